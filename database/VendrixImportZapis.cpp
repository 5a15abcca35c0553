/*
 * Moves a Vendrix dump into the desk's database. ImportujBazeVendrix loads the file, sets a long
 * statement timeout, opens the connection and passes the rows to ZapiszImportVendrix, which writes
 * groups, then users, then remote controls in one transaction. Each step fills or reads a NoweId
 * map, so a later table can swap the dump's old keys for the ids the server gave the rows just
 * posted; that is why groups go before users and users before controls.
 */
#include "database/VendrixImportZapis.h"

#include <exception>
#include <unordered_map>
#include <unordered_set>

#include "core/DataCzas.h"
#include "core/ZapiszWyjatek.h"
#include "database/TDM.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"

namespace {

// The other system's remote controls; its kind 2 is not one.
bool Pilot(const IDENTIFIER& identyfikator) {
    return identyfikator.kind == 1 || identyfikator.kind == 5;
}

// The new id of each old one; 0 for an old id two rows of the dump share (a
// key the dump repeats, or two numbers beyond 32 bits that the reader holds
// at the range's end): what refers to it cannot tell which row is meant, and
// is linked to none, as to a row not imported.
using NoweId = std::unordered_map<std::int32_t, int>;

// A third row with the same old id also finds the entry present and leaves it 0; for example,
// groups 7, 7, 7 all map to 0.
void Zapamietaj(NoweId& noweId, std::int32_t stare, int nowe) {
    const auto [it, nowy] = noweId.emplace(stare, nowe);
    if (!nowy)
        it->second = 0;
}

// Any old id that no written row had, such as the owner of a user skipped below, gives 0.
int NoweIdLubZero(const NoweId& noweId, std::int32_t stare) {
    const auto it = noweId.find(stare);
    return it == noweId.end() ? 0 : it->second;
}

NoweId ZapiszGrupy(db::Table& tabela, const VendrixImport& dane) {
    NoweId noweId;
    for (const USER_GROUP& grupa : dane.groups) {
        tabela.append();
        tabela.field("Nazwa") = grupa.nazwa.str();
        tabela.post();
        // The new id is read after post, once the row is stored, and is filed under the dump's
        // key.
        Zapamietaj(noweId, grupa.id, tabela.field("IdGrupyUzytkownikow").asInt());
    }
    return noweId;
}

NoweId ZapiszUzytkownikow(db::Table& tabela, const VendrixImport& dane, const OpcjeImportuVendrix& opcje,
                          const NoweId& noweGrupy) {
    // Only kinds 1 and 5 count here, so when the option is on, a user whose only identifiers are
    // of kind 2 is skipped.
    std::unordered_set<std::int32_t> zPilotem;
    for (const IDENTIFIER& identyfikator : dane.identifiers)
        if (Pilot(identyfikator))
            zPilotem.insert(identyfikator.userId);
    NoweId noweId;
    for (const USER& uzytkownik : dane.users) {
        if (opcje.pominUzytkownikowBezIdentyfikatorow && !zPilotem.contains(uzytkownik.id))
            continue;
        tabela.append();
        tabela.field("IdGrupyUzytkownikow") = NoweIdLubZero(noweGrupy, uzytkownik.groupId);
        tabela.field("Nazwisko") = opcje.indeksJakoNazwisko ? uzytkownik.nazwa.str() : uzytkownik.nazwisko.str();
        tabela.field("Imie") = uzytkownik.imie.str();
        tabela.field("Adres") = uzytkownik.adres.str();
        tabela.field("Miejscowosc") = uzytkownik.miejscowosc.str();
        tabela.field("KodPocztowy") = uzytkownik.kod.str();
        tabela.field("Rodzaj") = 1;
        tabela.post();
        Zapamietaj(noweId, uzytkownik.id, tabela.field("IdUzytkownika").asInt());
    }
    return noweId;
}

void ZapiszPiloty(db::Table& tabela, const VendrixImport& dane, const NoweId& nowiUzytkownicy) {
    // Taken once before the loop, so every control from one import gets the same creation time.
    const DataCzas teraz = TerazLokalnie();
    for (const IDENTIFIER& identyfikator : dane.identifiers) {
        if (!Pilot(identyfikator))
            continue;
        tabela.append();
        tabela.field("Rodzaj") = 1;
        tabela.field("IdUzytkownika") = NoweIdLubZero(nowiUzytkownicy, identyfikator.userId);
        tabela.field("IdLokalu") = 0;
        tabela.field("NumerSeryjny") = identyfikator.serial.str();
        tabela.field("Licznik") = identyfikator.counter;
        tabela.field("DataCzasUtworzenia") = DataCzasDoBazy(teraz);
        tabela.post();
    }
}

} // namespace

void ZapiszImportVendrix(db::Connection& polaczenie, const VendrixImport& dane, const OpcjeImportuVendrix& opcje) {
    // Opened without rows: they only append.
    db::Table grupy(polaczenie, "grupy_uzytkownikow");
    db::Table uzytkownicy(polaczenie, "uzytkownicy");
    db::Table identyfikatory(polaczenie, "identyfikatory");
    for (db::Table* tabela : {&grupy, &uzytkownicy, &identyfikatory})
        tabela->open(false);
    // Begun after the tables are opened; every row written below belongs to it.
    db::Transaction transakcja(polaczenie);
    NoweId nowiUzytkownicy;
    if (opcje.uzytkownicy)
        nowiUzytkownicy = ZapiszUzytkownikow(uzytkownicy, dane, opcje, ZapiszGrupy(grupy, dane));
    if (opcje.identyfikatory)
        ZapiszPiloty(identyfikatory, dane, nowiUzytkownicy);
    transakcja.commit();
}

bool ImportujBazeVendrix(db::Connection& polaczenie, const std::string& plik, const OpcjeImportuVendrix& opcje) {
    try {
        VendrixImport dane;
        // A bad file is logged and reported before the connection is touched.
        if (!dane.LoadFile(plik)) {
            ZapiszWyjatek("Import bazy Vendrix: " + dane.Error(), "VendrixImportZapis", __LINE__);
            return false;
        }
        // Held for the opening and for the whole write.
        db::StatementTimeoutScope czas(polaczenie, TDM::CzasDlugiejPracy);
        polaczenie.open();
        ZapiszImportVendrix(polaczenie, dane, opcje);
        return true;
    } catch (const std::exception& e) {
        ZapiszWyjatek(e, "VendrixImportZapis", __LINE__);
        return false;
    }
}
