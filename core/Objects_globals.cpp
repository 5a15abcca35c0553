/*
 * Owns the model's global containers: a factory table indexed by container number makes each
 * container and points its typed global at it, and a parallel table holds the installed ones.
 * ObiektyUtworz installs every container that has a factory, ZamienKontenery swaps reloaded ones
 * in under the model's lock, and ZniszczKontenery tears a set down by first cutting all links and
 * then deleting in reverse number order. Device-layer factories must be registered with
 * UstawFabrykeKontenera before ObiektyUtworz, or their slots stay empty. The main window handle,
 * set by ObiektyUstawOkno, is the target of the message helpers, which drop messages while it is
 * null.
 */
#include "core/Objects_globals.h"

#include <atomic>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/Mozg.h"
#include "core/Object_Administrator.h"
#include "core/Object_Adres.h"
#include "core/Object_Brama.h"
#include "core/Object_Czytnik.h"
#include "core/Object_Gfx_Symbol.h"
#include "core/Object_Grupa_Lokali.h"
#include "core/Object_Grupa_Lokali_Lokal.h"
#include "core/Object_Grupa_Uzytkownikow.h"
#include "core/Object_Grupa_Uzytkownikow_Brama.h"
#include "core/Object_Grupa_Zdarzen.h"
#include "core/Object_Identyfikator.h"
#include "core/Object_Karta.h"
#include "core/Object_Lokal.h"
#include "core/Object_Magistrala.h"
#include "core/Object_Miejsce_Parkingowe.h"
#include "core/Object_Neuron.h"
#include "core/Object_Obszar.h"
#include "core/Object_Obszar_Obiekt.h"
#include "core/Object_Przejazd.h"
#include "core/Object_Przejazd_Podtrzymanie.h"
#include "core/Object_Przejazd_Posredni.h"
#include "core/Object_Przycisk.h"
#include "core/Object_Rodzaj_Identyfikatora.h"
#include "core/Object_Rodzaj_Zdarzenia.h"
#include "core/Object_Rodzaj_Zdarzenia_Wbudowane.h"
#include "core/Object_Synapsa.h"
#include "core/Object_Uzytkownik.h"
#include "core/Object_Uzytkownik_Lokal.h"
#include "core/Object_Uzytkownik_Urzadzenie.h"
#include "core/Object_Wejscie.h"
#include "core/Object_Wyjscie.h"
#include "core/Object_Zdarzenia_Akcja.h"
#include "core/Object_Zdarzenie.h"

// Typed views of the installed containers, kept in step with kontenery by each factory's ustaw;
// they are null before ObiektyUtworz, after ObiektyUsun, and for slots whose factory is never
// registered.
Objects_Trash* Kosz = nullptr;
Object_Grupy_Zdarzen* GrupyZdarzen = nullptr;
Objects_Gfx_Symbole* Symbole = nullptr;
Objects_Grupy_Uzytkownikow* GrupyUzytkownikow = nullptr;
Objects_Rodzaje_Identyfikatorow* RodzajeIdentyfikatorow = nullptr;
Objects_Magistrale* Magistrale = nullptr;
Objects_Karty* Karty = nullptr;
Objects_Wejscia* Wejscia = nullptr;
Objects_Przyciski* Przyciski = nullptr;
Objects_Wyjscia* Wyjscia = nullptr;
Objects_Rodzaje_Zdarzen* RodzajeZdarzen = nullptr;
Objects_Rodzaje_Zdarzen_Wbudowane* RodzajeZdarzenWbudowane = nullptr;
Objects_Neurony* Neurony = nullptr;
Objects_Synapsy* Synapsy = nullptr;
Objects_Zdarzenia* Zdarzenia = nullptr;
Objects_Uzytkownicy* Uzytkownicy = nullptr;
Objects_Administratorzy* Administratorzy = nullptr;
Objects_Czytniki* Czytniki = nullptr;
Objects_Bramy* Bramy = nullptr;
Objects_Identyfikatory* Identyfikatory = nullptr;
Objects_Przejazdy* Przejazdy = nullptr;
Objects_Przejazdy_Podtrzymanie* PrzejazdyPodtrzymanie = nullptr;
Objects_Przejazdy_Posrednie* PrzejazdyPosrednie = nullptr;
Objects_Grupy_Uzytkownikow_Bramy* GrupyUzytkownikowBramy = nullptr;
Objects_Zarvo_Klawiatury* Klawiatury = nullptr;
Objects_Coms* PortyCom = nullptr;
Objects_Zarvo_Centrale* Centrale = nullptr;
Objects_Sim_Modemy* ModemySim = nullptr;
Objects_Adresy* Adresy = nullptr;
Objects_Grupy_Lokali* GrupyLokali = nullptr;
Objects_Lokale* Lokale = nullptr;
Objects_Grupy_Lokali_Lokale* GrupyLokaliLokale = nullptr;
Objects_Obszary* Obszary = nullptr;
Objects_Obszary_Obiekty* ObszaryObiekty = nullptr;
Objects_Zdarzenia* ZdarzeniaCentrali = nullptr;
Objects_Zdarzenia_Akcje* ZdarzeniaAkcje = nullptr;
Objects_Enkodery* Enkodery = nullptr;
Objects_Miejsca_Parkingowe* MiejscaParkingowe = nullptr;
Objects_Uzytkownicy_Urzadzenia* UzytkownicyUrzadzenia = nullptr;
Objects_Uzytkownicy_Lokale* UzytkownicyLokale = nullptr;
Objects_Identyfikatory* Schowek = nullptr;

namespace {

// Slot 0 is unused and slot 1 is the trash, which is no Objects.
FabrykaKontenera fabryki[LiczbaKontenerow + 1] = {
    {},
    {},
    FabrykaDla<Object_Grupy_Zdarzen, GrupyZdarzen>(),
    FabrykaDla<Objects_Gfx_Symbole, Symbole>(),
    FabrykaDla<Objects_Grupy_Uzytkownikow, GrupyUzytkownikow>(),
    FabrykaDla<Objects_Rodzaje_Identyfikatorow, RodzajeIdentyfikatorow>(),
    FabrykaDla<Objects_Magistrale, Magistrale>(),
    FabrykaDla<Objects_Karty, Karty>(),
    FabrykaDla<Objects_Wejscia, Wejscia>(),
    FabrykaDla<Objects_Przyciski, Przyciski>(),
    FabrykaDla<Objects_Wyjscia, Wyjscia>(),
    FabrykaDla<Objects_Rodzaje_Zdarzen, RodzajeZdarzen>(),
    FabrykaDla<Objects_Rodzaje_Zdarzen_Wbudowane, RodzajeZdarzenWbudowane>(),
    FabrykaDla<Objects_Neurony, Neurony>(),
    FabrykaDla<Objects_Synapsy, Synapsy>(),
    FabrykaDla<Objects_Zdarzenia, Zdarzenia>(),
    FabrykaDla<Objects_Uzytkownicy, Uzytkownicy>(),
    FabrykaDla<Objects_Administratorzy, Administratorzy>(),
    FabrykaDla<Objects_Czytniki, Czytniki>(),
    FabrykaDla<Objects_Bramy, Bramy>(),
    FabrykaDla<Objects_Identyfikatory, Identyfikatory>(),
    FabrykaDla<Objects_Przejazdy, Przejazdy>(),
    FabrykaDla<Objects_Przejazdy_Podtrzymanie, PrzejazdyPodtrzymanie>(),
    FabrykaDla<Objects_Przejazdy_Posrednie, PrzejazdyPosrednie>(),
    FabrykaDla<Objects_Grupy_Uzytkownikow_Bramy, GrupyUzytkownikowBramy>(),
    {}, // Klawiatury: registered by the device layer
    {}, // PortyCom: registered by the device layer
    {}, // Centrale: registered by the device layer
    {}, // ModemySim: registered by the device layer
    FabrykaDla<Objects_Adresy, Adresy>(),
    FabrykaDla<Objects_Grupy_Lokali, GrupyLokali>(),
    FabrykaDla<Objects_Lokale, Lokale>(),
    FabrykaDla<Objects_Grupy_Lokali_Lokale, GrupyLokaliLokale>(),
    FabrykaDla<Objects_Obszary, Obszary>(),
    FabrykaDla<Objects_Obszary_Obiekty, ObszaryObiekty>(),
    FabrykaDla<Objects_Zdarzenia, ZdarzeniaCentrali>(),
    FabrykaDla<Objects_Zdarzenia_Akcje, ZdarzeniaAkcje>(),
    {}, // Enkodery: registered by the device layer
    FabrykaDla<Objects_Miejsca_Parkingowe, MiejscaParkingowe>(),
    FabrykaDla<Objects_Uzytkownicy_Urzadzenia, UzytkownicyUrzadzenia>(),
    FabrykaDla<Objects_Uzytkownicy_Lokale, UzytkownicyLokale>(),
};

// Installed containers by number; entries 0 and 1 stay null, since every install starts at
// NrGrupyZdarzen and the trash lives only in Kosz.
Objects* kontenery[LiczbaKontenerow + 1] = {};

// Atomic because posting threads read it while the main thread may set it; each helper loads it
// once into a local, so the null check and the call use the same pointer.
std::atomic<platform::WindowHandle*> oknoGlowne{nullptr};

} // namespace

// Only later UtworzKontener and Zainstaluj calls see the new factory; a container already
// installed keeps its typed global until it is replaced.
void UstawFabrykeKontenera(NumerKontenera numer, FabrykaKontenera fabryka) { fabryki[numer] = fabryka; }

Objects* KontenerGlobalny(NumerKontenera numer) { return kontenery[numer]; }

namespace {

// With no ustaw (an unregistered slot) the table entry changes but no typed global does.
void Zainstaluj(int nr, Objects* kontener) {
    kontenery[nr] = kontener;
    if (fabryki[nr].ustaw)
        fabryki[nr].ustaw(kontener);
}

} // namespace

Objects* UtworzKontener(NumerKontenera numer) {
    return fabryki[numer].utworz ? fabryki[numer].utworz() : nullptr;
}

void ZamienKontenery(NoweKontenery& nowe, void (*poZainstalowaniu)()) {
    NoweKontenery stare{};
    Objects::Zablokuj();
    for (int nr = NrGrupyZdarzen; nr <= LiczbaKontenerow; ++nr) {
        if (!nowe[nr])
            continue;
        // The replaced containers are kept in stare so they outlive the swap; nulling the caller's
        // entry hands ownership over, so the caller must not delete it.
        stare[nr] = kontenery[nr];
        Zainstaluj(nr, nowe[nr]);
        nowe[nr] = nullptr;
    }
    Objects::Odblokuj();
    // Runs after the lock is released but while the replaced containers still exist.
    if (poZainstalowaniu)
        poZainstalowaniu();
    // Outside the lock: destroying the old elements may close ports.
    ZniszczKontenery(stare);
}

void ZniszczKontenery(NoweKontenery& kontenery) {
    // A kind and its open event, a passage and its entries, a controller
    // and its modem point at each other from containers destroyed one
    // after the other: cut apart first, neither follows its link to the
    // other in its destructor.
    for (Objects* kontener : kontenery)
        if (kontener)
            kontener->RozlaczElementy();
    // Reverse number order: Zdarzenia (15) is deleted before RodzajeZdarzen (11), which it was
    // created after. Entries 0 and 1 are neither deleted nor cleared.
    for (int nr = LiczbaKontenerow; nr >= NrGrupyZdarzen; --nr) {
        delete kontenery[nr];
        kontenery[nr] = nullptr;
    }
}

void WyczyscKontenery(std::initializer_list<NumerKontenera> numery) {
    NoweKontenery puste{};
    // A number with no factory yields null, which ZamienKontenery reads as keep the live
    // container, so that container is not emptied.
    for (NumerKontenera numer : numery)
        puste[numer] = UtworzKontener(numer);
    ZamienKontenery(puste);
    ObiektyInicjalizuj();
}

std::vector<std::string> LinkiPozaModelem() {
    // Every element of every live container, so a link can be checked with one lookup.
    std::unordered_set<const Object*> model;
    for (int nr = NrGrupyZdarzen; nr <= LiczbaKontenerow; ++nr)
        if (const Objects* kontener = kontenery[nr])
            for (int i = 0; i < kontener->Rozmiar(); ++i)
                model.insert(kontener->Element(i));
    struct Sprawdz final : Linki {
        const std::unordered_set<const Object*>& model;
        std::vector<std::string> poza;
        std::string element;
        int numer = 0;
        explicit Sprawdz(const std::unordered_set<const Object*>& m) : model(m) {}
        void Link(Object*& cel) override {
            // Counted before the null test, so null links still take a number: an element of
            // container 15 with id 7 whose second Link call points outside the set is reported as
            // "container 15 element 7 link 2".
            ++numer;
            if (cel && !model.contains(cel))
                poza.push_back(element + " link " + std::to_string(numer));
        }
    } sprawdz(model);
    for (int nr = NrGrupyZdarzen; nr <= LiczbaKontenerow; ++nr) {
        Objects* kontener = kontenery[nr];
        for (int i = 0; kontener && i < kontener->Rozmiar(); ++i) {
            Object* element = kontener->Element(i);
            sprawdz.element = "container " + std::to_string(nr) + " element " + std::to_string(element->Id());
            sprawdz.numer = 0;
            element->DlaLinkow(sprawdz);
        }
    }
    return sprawdz.poza;
}

void ObiektyUtworz() {
    Kosz = new Objects_Trash;
    // Slots without a factory (device containers not yet registered) stay null here and in their
    // typed globals.
    for (int nr = NrGrupyZdarzen; nr <= LiczbaKontenerow; ++nr)
        if (fabryki[nr].utworz)
            Zainstaluj(nr, fabryki[nr].utworz());
}

void ObiektyUsun() {
    NoweKontenery stare{};
    for (int nr = NrGrupyZdarzen; nr <= LiczbaKontenerow; ++nr) {
        stare[nr] = kontenery[nr];
        // Installing null runs ustaw too, so each typed global is cleared before anything is
        // destroyed.
        Zainstaluj(nr, nullptr);
    }
    ZniszczKontenery(stare);
    delete Kosz;
    Kosz = nullptr;
}

bool ObiektyUstawOkno(platform::WindowHandle* okno) {
    oknoGlowne = okno;
    // Symbole must already be installed, so this follows ObiektyUtworz; its result is that of the
    // symbol load.
    return Symbole->Wczytaj();
}

void ObiektyZakoncz() {}

void ObiektyOdswiez() {}

void ObiektySortuj() {
    // Containers missing from this list, such as Symbole, Wyjscia, Zdarzenia and
    // ZdarzeniaCentrali, keep their order; the listed ones sort by kind 0, and null ones are
    // skipped.
    static const NumerKontenera kolejnosc[] = {
        NrGrupyZdarzen, NrRodzajeZdarzen, NrRodzajeZdarzenWbudowane, NrMagistrale, NrKarty,
        NrCzytniki, NrWejscia, NrPrzyciski, NrNeurony, NrSynapsy,
        NrGrupyUzytkownikow, NrGrupyUzytkownikowBramy, NrUzytkownicy, NrBramy, NrIdentyfikatory,
        NrPrzejazdy, NrPrzejazdyPodtrzymanie, NrPrzejazdyPosrednie, NrKlawiatury, NrCentrale,
        NrModemySim, NrAdresy, NrGrupyLokali, NrLokale, NrGrupyLokaliLokale,
        NrObszary, NrObszaryObiekty, NrMiejscaParkingowe, NrUzytkownicyUrzadzenia, NrUzytkownicyLokale,
    };
    for (NumerKontenera nr : kolejnosc)
        if (Objects* kontener = kontenery[nr])
            kontener->Sortuj(0);
}

// Kept outside kontenery, so swaps, teardown and LinkiPozaModelem never reach it.
void UtworzSchowek() { Schowek = new Objects_Identyfikatory; }

void UsunSchowek() {
    delete Schowek;
    Schowek = nullptr;
}

void PostujDoOkna(unsigned komunikat, std::intptr_t wParam, std::intptr_t lParam) {
    if (platform::WindowHandle* okno = oknoGlowne)
        okno->Post(komunikat, wParam, lParam);
}

void PostujDoOknaScalajac(const std::shared_ptr<platform::CoalescedMessage>& oczekujacy, unsigned komunikat,
                          std::intptr_t wParam, std::intptr_t lParam) {
    if (platform::WindowHandle* okno = oknoGlowne)
        okno->PostCoalesced(oczekujacy, komunikat, wParam, lParam);
}

std::intptr_t WyslijDoOkna(unsigned komunikat, std::intptr_t wParam, std::intptr_t lParam) {
    platform::WindowHandle* okno = oknoGlowne;
    // With no window the result is 0, the same as a handler that returns 0.
    return okno ? okno->Send(komunikat, wParam, lParam) : 0;
}
