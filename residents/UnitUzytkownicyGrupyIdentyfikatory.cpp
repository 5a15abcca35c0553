// The residents window's identifiers: reading them in for the residents
// and flats one after the other, looking up a presented one's owner, and
// giving the flats' transponders to the flats' only residents.
#include <QPushButton>

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/DataCzas.h"
#include "core/KontrolaTekstu.h"
#include "core/Mozg.h"
#include "core/Object_Identyfikator.h"
#include "core/Object_Lokal.h"
#include "core/Object_Uzytkownik.h"
#include "core/Object_Uzytkownik_Lokal.h"
#include "core/Objects_globals.h"
#include "core/ZapiszWyjatek.h"
#include "database/TDM.h"
#include "designer/EdycjaElementu.h"
#include "designer/PracaWWatku.h"
#include "devices/MigawkaEnkoderow.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/DrawGrid.h"
#include "residents/OdczytKodow.h"
#include "residents/SiatkaIdentyfikatorow.h"
#include "residents/UnitUzytkownicyGrupy.h"
#include "residents/UnitWyborLokali.h"
#include "residents/UnitWyborUzytkownikow.h"
#include "residents/UzytkownicyLokali.h"
#include "residents/ZapisIdentyfikatorow.h"

namespace ui = platform::ui;

namespace {

constexpr int kTransponder = 2;

struct Kod {
    int rodzaj = 0;
    std::string numer;
    std::int32_t licznik = 0;
    DataCzas od{};
    DataCzas do_{};
};

// One capture: "&Dodaj kolejny" set to the run's repeat flag, or disabled
// outside a run; the flags read back once a code came.
bool Pokaz(OdczytKodu& odczyt, bool* powtarzaj, bool* przyciskOk, const std::function<bool()>& czytaj) {
    odczyt.UstawCBIdentWiele(powtarzaj && *powtarzaj, powtarzaj != nullptr);
    if (!czytaj())
        return false;
    if (powtarzaj)
        *powtarzaj = odczyt.CBIdentWiele();
    if (przyciskOk)
        *przyciskOk = odczyt.ZamknietoOk();
    return true;
}

// A code from the readers (kind chosen in the capture; a temporary code with
// its period) or a transponder from the keypads; nothing when cancelled.
std::optional<Kod> Odczytaj(QWidget* okno, bool transponder, int rodzaj, bool* powtarzaj, bool* przyciskOk) {
    Kod kod;
    kod.rodzaj = transponder ? kTransponder : rodzaj;
    bool odczytany = false;
    if (transponder) {
        if (const auto odczyt = UtworzOdczytTranspondera(okno))
            odczytany = Pokaz(*odczyt, powtarzaj, przyciskOk, [&] { return odczyt->Odczytaj(kod.numer, false); });
    } else if (const auto odczyt = UtworzOdczytIdentyfikatora(okno)) {
        odczytany = Pokaz(*odczyt, powtarzaj, przyciskOk, [&] {
            return odczyt->OdczytajZOkresem(kod.rodzaj, kod.numer, kod.licznik, false, kod.od, kod.do_);
        });
    }
    if (!odczytany || kod.numer.empty())
        return std::nullopt;
    return kod;
}

// The one element of the list, or the one chosen from several (none
// chosen: 0); 0 for an empty list; nothing when the chooser was cancelled.
template <class Wybor, class Lista>
std::optional<int> JedenZ(QWidget* okno, const Lista& lista) {
    if (lista.Rozmiar() <= 1)
        return lista.Rozmiar() == 1 ? lista.Element(0)->Id() : 0;
    WybraneElementy wybrane;
    Wybor wybor(okno, &lista);
    if (wybor.Wybierz(wybrane, 1) != TFormWyboru::WynikOk)
        return std::nullopt;
    return wybrane.empty() ? 0 : wybrane.begin()->first;
}

// A new identifier's row and element, and when asked its flat's
// change-register row in the same transaction; false, with the operator
// told, when the database refused either, which then leaves neither.
bool Zapisz(QWidget* okno, const Kod& kod, int idUzytkownika, int idLokalu, bool rejestr = false) {
    Object_Identyfikator wpis(0);
    wpis.UstawRodzaj(kod.rodzaj);
    wpis.UstawNumerSeryjny(kod.numer);
    wpis.Licznik = kod.licznik;
    wpis.IdLokalu = idLokalu;
    wpis.DataCzasUtworzenia = TerazLokalnie();
    wpis.OgraniczenieOd = kod.od;
    wpis.OgraniczenieDo = kod.do_;
    ZapisIdentyfikatorow zapis;
    try {
        db::Transaction transakcja(DM->FDConnection);
        zapis.Wstaw(wpis, idUzytkownika);
        if (rejestr)
            DM->RejestrujZmianeLokalu(true, static_cast<std::int32_t>(LiczbaHex32(kod.numer).value_or(0)),
                                      idUzytkownika, idLokalu);
        transakcja.commit();
    } catch (const db::DbError& blad) {
        EdycjaElementu::ZglosBladBazy(okno, blad, IdentyfikatorIstnieje());
        return false;
    } catch (const std::exception& blad) {
        EdycjaElementu::ZglosNieudanyZapis(okno, QString::fromUtf8(blad.what()));
        return false;
    }
    zapis.Zastosuj();
    return true;
}

} // namespace

// Codes read twice are refused wherever they are stored, in any letter
// case, and the capture opens again.
bool TFormUzytkownicyGrupy::DodajIdentyfikator(int& rodzaj, bool* powtarzaj, bool* przyciskOk) {
    const QString tytul = QStringLiteral("Dodawanie identyfikatora");
    if (!SystemDziala(this, tytul,
                      QStringLiteral("Nie można dodać identyfikatora podczas gdy system nie jest uruchomiony.")))
        return false;
    const Object* uzytkownik = Biezacy(ZakladkaUzytkownikow);
    if (!uzytkownik || !Identyfikatory)
        return false;
    const int idUzytkownika = uzytkownik->Id();
    for (;;) {
        const std::optional<Kod> kod = Odczytaj(this, false, rodzaj, powtarzaj, przyciskOk);
        if (!kod)
            return false;
        rodzaj = kod->rodzaj;
        if (!IdentyfikatorWModelu(this, tytul, kod->rodzaj, kod->numer))
            return Zapisz(this, *kod, idUzytkownika, 0);
    }
}

// The transponder's flat gets a change-register row, also without a flat.
bool TFormUzytkownicyGrupy::DodajTransponder(int idUzytkownika, int idLokalu, bool* powtarzaj, bool* przyciskOk) {
    const QString tytul = QStringLiteral("Dodawanie transpondera");
    if (!SystemDziala(this, tytul,
                      QStringLiteral("Nie można dodać transpondera podczas gdy system nie jest uruchomiony.")))
        return false;
    if (!Uzytkownicy || Uzytkownicy->Rozmiar() == 0 || !Identyfikatory)
        return false;
    for (;;) {
        const std::optional<Kod> kod = Odczytaj(this, true, kTransponder, powtarzaj, przyciskOk);
        if (!kod)
            return false;
        if (!IdentyfikatorWModelu(this, tytul, kTransponder, kod->numer))
            return Zapisz(this, *kod, idUzytkownika, idLokalu, true);
    }
}

// "&OK" with "&Dodaj kolejny" ticked reads the next code for the same row,
// "&Kolejny użytkownik" for the next one; the last row ends the run.
bool TFormUzytkownicyGrupy::NastepnyKrok(ui::DrawGrid& siatka, bool& powtarzaj, bool przyciskOk) {
    if (siatka.row() >= siatka.rowCount() - 1)
        powtarzaj = false;
    Przelicz();
    siatka.viewport()->update();
    if (powtarzaj && !przyciskOk)
        siatka.setRow(siatka.row() + 1);
    return powtarzaj;
}

void TFormUzytkownicyGrupy::DodawanieIdentyfikatorow() {
    int rodzaj = 0;
    bool powtarzaj = true;
    bool przyciskOk = false;
    while (DodajIdentyfikator(rodzaj, &powtarzaj, &przyciskOk) &&
           NastepnyKrok(*DrawGridUzytkownicy, powtarzaj, przyciskOk)) {
    }
}

void TFormUzytkownicyGrupy::DodawanieTransponderowUzytkownikow() {
    if (!SystemDziala(this, QStringLiteral("Dodawanie transpondera"),
                      QStringLiteral("Nie można dodać transpondera podczas gdy system nie jest uruchomiony.")))
        return;
    DodawanieTransponderow(ZakladkaUzytkownikow, [this](int idUzytkownika) -> std::optional<Para> {
        Objects_Lokale lokale;
        UzytkownicyLokale->LokaleUzytkownika(idUzytkownika, lokale);
        const std::optional<int> idLokalu = JedenZ<TFormWyborLokali>(this, lokale);
        lokale.Zapomnij();
        if (!idLokalu)
            return std::nullopt;
        return Para{idUzytkownika, *idLokalu};
    });
}

void TFormUzytkownicyGrupy::DodawanieTransponderowLokali() {
    DodawanieTransponderow(ZakladkaLokali, [this](int idLokalu) -> std::optional<Para> {
        Objects_Uzytkownicy uzytkownicy;
        UzytkownicyLokale->UzytkownicyLokalu(idLokalu, uzytkownicy);
        std::optional<int> idUzytkownika;
        if (uzytkownicy.Rozmiar() == 0)
            ui::MessageBox(this, QStringLiteral("Dodawanie breloków"),
                           QStringLiteral("Najpierw dodaj użytkownika do tego lokalu."), ui::Icon::Warning);
        else
            idUzytkownika = JedenZ<TFormWyborUzytkownikow>(this, uzytkownicy);
        uzytkownicy.Zapomnij();
        if (!idUzytkownika)
            return std::nullopt;
        return Para{*idUzytkownika, idLokalu};
    });
}

// The element on the tab's current row and the owner chosen with it get the
// transponder; the run goes down the tab.
void TFormUzytkownicyGrupy::DodawanieTransponderow(Zakladka zakladka,
                                                   const std::function<std::optional<Para>(int id)>& wlasciciele) {
    bool powtarzaj = true;
    bool przyciskOk = false;
    for (;;) {
        const Object* element = Biezacy(zakladka);
        if (!element || !UzytkownicyLokale)
            return;
        const std::optional<Para> para = wlasciciele(element->Id());
        if (!para || !DodajTransponder(para->idUzytkownika, para->idLokalu, &powtarzaj, &przyciskOk) ||
            !NastepnyKrok(*Siatka(zakladka), powtarzaj, przyciskOk))
            return;
    }
}

// The owner's row becomes current and its dialog opens on the identifier.
bool TFormUzytkownicyGrupy::OtworzWlasciciela(Zakladka zakladka, const Object* znaleziony) {
    const auto* identyfikator = static_cast<const Object_Identyfikator*>(znaleziony);
    if (!identyfikator)
        return false;
    const bool uzytkownika = zakladka == ZakladkaUzytkownikow;
    const Objects* kontener = Kontener(zakladka);
    const int idWlasciciela = uzytkownika ? identyfikator->IdUzytkownika : identyfikator->IdLokalu;
    const int indeks = kontener && idWlasciciela != 0 ? kontener->IndeksId(idWlasciciela) : -1;
    if (indeks < 0)
        return false;
    Siatka(zakladka)->setRow(indeks + 1);
    const int id = identyfikator->Id();
    uzytkownika ? EdytujUzytkownika(id) : EdytujLokal(id);
    return true;
}

bool TFormUzytkownicyGrupy::SzukajIdentyfikatora() {
    if (!SystemDziala(this, QStringLiteral("Szukanie identyfikatora"),
                      QStringLiteral("Trzeba uruchomić system, aby wyszukać identyfikator.")))
        return false;
    if (!Uzytkownicy || Uzytkownicy->Rozmiar() == 0 || !Identyfikatory)
        return false;
    int rodzaj = 0;
    std::string kod;
    std::int32_t licznik = 0;
    {
        const auto odczyt = UtworzOdczytIdentyfikatora(this);
        if (!odczyt || !Pokaz(*odczyt, nullptr, nullptr, [&] { return odczyt->Szukaj(rodzaj, kod, licznik, false); }))
            return false;
    }
    return OtworzWlasciciela(ZakladkaUzytkownikow, Identyfikatory->ZnajdzNumer(rodzaj, kod));
}

bool TFormUzytkownicyGrupy::SzukajTranspondera() { return SzukajTransponderaW(ZakladkaUzytkownikow); }

bool TFormUzytkownicyGrupy::SzukajTransponderaLokalu() { return SzukajTransponderaW(ZakladkaLokali); }

// The search needs rows on the tab whose owner it opens.
bool TFormUzytkownicyGrupy::SzukajTransponderaW(Zakladka zakladka) {
    if (!SystemDziala(this, QStringLiteral("Szukanie transpondera"),
                      QStringLiteral("Trzeba uruchomić system, aby wyszukać transponder.")))
        return false;
    if (!Kontener(zakladka) || Kontener(zakladka)->Rozmiar() == 0 || !Identyfikatory)
        return false;
    std::string kod;
    {
        const auto odczyt = UtworzOdczytTranspondera(this);
        if (!odczyt || !Pokaz(*odczyt, nullptr, nullptr, [&] { return odczyt->Szukaj(kod, false); }))
            return false;
    }
    return OtworzWlasciciela(zakladka, Identyfikatory->ZnajdzNumer(kTransponder, kod));
}

// All of a run or nothing: a refusal keeps every identifier as it was, and
// the operator hears of it once.
void TFormUzytkownicyGrupy::PrzepiszBreloki() {
    if (ui::MessageBox(this, QStringLiteral("Zmiana przypisania breloków"),
                       QStringLiteral("Czy na pewno chcesz przepisać breloki z lokalu do użytkownika tego lokalu?\r\n"
                                      "Przepisanie będzie wykonane dla wszystkich lokali, które mają powiązanego "
                                      "tylko jednego użytkownika."),
                       ui::Icon::Question, ui::Yes | ui::No, ui::Yes) != ui::Yes ||
        !Identyfikatory || !UzytkownicyLokale)
        return;
    // One walk of the identifiers against the index by flat; the run's rows
    // go in one statement on a thread of its own, the tick going on, and
    // the model follows once the server has taken them all.
    std::vector<std::pair<int, int>> przepisane; // identifier, resident
    std::string ids = "{", uzytkownicy = "{";
    for (int i = 0; i < Identyfikatory->Rozmiar(); ++i) {
        const auto& identyfikator = static_cast<const Object_Identyfikator&>(*Identyfikatory->Element(i));
        if (identyfikator.IdLokalu == 0 || identyfikator.IdUzytkownika != 0)
            continue;
        const std::vector<int>& mieszkancy = UzytkownicyLokaluZIndeksu(identyfikator.IdLokalu);
        if (mieszkancy.size() != 1)
            continue;
        const char* przecinek = przepisane.empty() ? "" : ",";
        ids += przecinek + std::to_string(identyfikator.Id());
        uzytkownicy += przecinek + std::to_string(mieszkancy.front());
        przepisane.emplace_back(identyfikator.Id(), mieszkancy.front());
    }
    const auto zapisz = [&](db::Connection& polaczenie) {
        polaczenie.open();
        db::Query q(polaczenie);
        q.setSql("UPDATE identyfikatory SET IdUzytkownika = v.u FROM unnest(CAST(:Ids AS int[]), "
                 "CAST(:Uzytkownicy AS int[])) AS v(i, u) WHERE IdIdentyfikatora = v.i");
        q.param("Ids") = ids + "}";
        q.param("Uzytkownicy") = uzytkownicy + "}";
        q.execSql();
        return true;
    };
    if (przepisane.empty() || PracaWWatku(*this, zapisz)) {
        for (const auto& [id, idUzytkownika] : przepisane)
            if (auto* identyfikator = static_cast<Object_Identyfikator*>(Identyfikatory->Znajdz(id))) {
                identyfikator->IdUzytkownika = idUzytkownika;
                identyfikator->Polacz();
            }
    } else {
        EdycjaElementu::ZglosNieudanyZapis(this, QString());
    }
    Przelicz();
    DrawGridUzytkownicy->viewport()->update();
    DrawGridLokale->viewport()->update();
    OpublikujMigawkeEnkoderow();
}
