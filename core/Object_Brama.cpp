/*
 * Drives gates through their open and close outputs and tracks each movement until it ends. Steruj
 * switches one output on and stamps the time. Once per tick, Krok calls SprawdzRuch to mark the
 * movement ended and SprawdzImpuls to switch the output off. All outputs and switches are reached
 * through the pointers Polacz sets after a load.
 */
#include "core/Object_Brama.h"

#include "core/Czas.h"
#include "core/Komunikaty.h"
#include "core/Object_Wejscie.h"
#include "core/Object_Wyjscie.h"
#include "core/Objects_globals.h"

void Object_Brama::Polacz() {
    WyjscieOtworz = Polaczony<Object_Wyjscie>(Wyjscia, IdWyjsciaOtworz);
    WyjscieZamknij = Polaczony<Object_Wyjscie>(Wyjscia, IdWyjsciaZamknij);
    KrancowkaOtwarcia = Polaczony<Object_Wejscie>(Wejscia, IdWejsciaKrancowkaOtwarcia);
    KrancowkaZamkniecia = Polaczony<Object_Wejscie>(Wejscia, IdWejsciaKrancowkaZamkniecia);
}

void Object_Brama::ObejdzPowiazania(ObchodPowiazan& obchod) {
    obchod(WyjscieOtworz, WyjscieZamknij, WyjscieImpulsu, KrancowkaOtwarcia, KrancowkaZamkniecia);
}

// A new command cuts the running impulse short and starts its own output
// afresh; a gate without that output has nothing to wait for.
void Object_Brama::Steruj(bool otworz) {
    // Both end flags drop together, so SprawdzRuch times the new movement until one of them is set
    // again.
    Otwarta = false;
    Zamknieta = false;
    Kierunek = otworz;
    // The previous command's output goes off before the new one goes on, so a close sent
    // mid-opening does not leave the open output held.
    if (WyjscieImpulsu)
        WyjscieImpulsu->Wylacz();
    WyjscieImpulsu = otworz ? WyjscieOtworz : WyjscieZamknij;
    if (WyjscieImpulsu) {
        WyjscieImpulsu->Wlacz();
        CzasPolecenia = Czas::TickMs();
    } else if (otworz) {
        Otwarta = true;
    } else {
        Zamknieta = true;
    }
    WyslijDoOkna(WM_BRAMA, 0, 0);
}

bool Object_Brama::WRuchu(bool kierunek, const Object_Wyjscie* wyjscie, const Object_Wejscie* krancowka,
                          std::uint32_t czasRuchu) const {
    // The unsigned subtraction stays right across a wrap of the tick counter. A command at
    // 4294967000 read at 200 gives 496 elapsed.
    return Kierunek == kierunek && wyjscie && !(krancowka && krancowka->Stan) &&
           Czas::TickMs() - CzasPolecenia < czasRuchu;
}

bool Object_Brama::Otwiera() const { return WRuchu(true, WyjscieOtworz, KrancowkaOtwarcia, CzasOtwierania); }

bool Object_Brama::Zamyka() const { return WRuchu(false, WyjscieZamknij, KrancowkaZamkniecia, CzasZamykania); }

void Object_Brama::SprawdzRuch(std::uint32_t terazMs) {
    if (Otwarta || Zamknieta)
        return;
    const std::uint32_t uplynelo = terazMs - CzasPolecenia;
    const std::uint32_t limit = Kierunek ? CzasOtwierania : CzasZamykania;
    const Object_Wejscie* krancowka = Kierunek ? KrancowkaOtwarcia : KrancowkaZamkniecia;
    // The comparison is strictly greater. With CzasOtwierania 5000 the movement ends at the first
    // tick at least 5001 ms after the command, or earlier once the matching limit switch reports.
    if (uplynelo > limit || (krancowka && krancowka->Stan)) {
        (Kierunek ? Otwarta : Zamknieta) = true;
        WyslijDoOkna(WM_BRAMA, 0, 0);
    }
}

void Object_Brama::SprawdzImpuls(std::uint32_t terazMs) {
    // Clearing the pointer marks the impulse done, so later ticks and the next Steruj leave that
    // output alone.
    if (WyjscieImpulsu && terazMs - CzasPolecenia > (Kierunek ? CzasImpulsOtworz : CzasImpulsZamknij)) {
        WyjscieImpulsu->Wylacz();
        WyjscieImpulsu = nullptr;
    }
}

int Objects_Bramy::Porownaj(int rodzaj, const Object* a, const Object* b) const {
    if (rodzaj == 0)
        return PorownajNaturalnie(static_cast<const Object_Brama*>(a)->Nazwa,
                                  static_cast<const Object_Brama*>(b)->Nazwa);
    // Ids are unique, so by id no two gates compare equal.
    return PorownajLiczby(a->Id(), b->Id());
}

Object_Brama* Objects_Bramy::DodajRekord(int id, std::string_view nazwa, int idWyjsciaOtworz, int idWyjsciaZamknij,
                                         std::uint32_t czasImpulsOtworz, std::uint32_t czasImpulsZamknij,
                                         std::uint32_t czasOtwierania, std::uint32_t czasZamykania,
                                         int idWejsciaKrancowkaOtwarcia, int idWejsciaKrancowkaZamkniecia,
                                         double geoSzerokosc, double geoDlugosc) {
    auto* b = static_cast<Object_Brama*>(Nowy(id));
    b->Nazwa = nazwa;
    b->IdWyjsciaOtworz = idWyjsciaOtworz;
    b->IdWyjsciaZamknij = idWyjsciaZamknij;
    b->CzasImpulsOtworz = czasImpulsOtworz;
    b->CzasImpulsZamknij = czasImpulsZamknij;
    b->CzasOtwierania = czasOtwierania;
    b->CzasZamykania = czasZamykania;
    b->IdWejsciaKrancowkaOtwarcia = idWejsciaKrancowkaOtwarcia;
    b->IdWejsciaKrancowkaZamkniecia = idWejsciaKrancowkaZamkniecia;
    b->GeoSzerokosc = geoSzerokosc;
    b->GeoDlugosc = geoDlugosc;
    return b;
}

void Objects_Bramy::Krok() {
    // One reading for the whole step, as the outputs do. By position: the
    // message is sent and the gates window may walk the gates itself.
    const std::uint32_t teraz = Czas::TickMs();
    for (int i = 0; i < Rozmiar(); ++i) {
        auto* brama = static_cast<Object_Brama*>(Element(i));
        brama->SprawdzRuch(teraz);
        brama->SprawdzImpuls(teraz);
    }
}
