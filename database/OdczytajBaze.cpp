/*
 * Loads the whole database into a fresh set of containers and then swaps them in for the running
 * model. PorzadkujPrzedOdczytem opens the connection if needed, drops links to residents or flats
 * that no longer exist and refreshes the user devices. OdczytajKontenery then reads the tables
 * group by group through OdczytajTabele, in an order where each group comes after the groups read
 * before it. The keypad, controller and encoder tables go through hooks set by
 * UstawOdczytUrzadzen. Large containers are sorted on background threads tracked by the one active
 * Zestaw, which must finish before the repeated identifiers are reported and the containers are
 * installed. OdczytajUrzadzeniaUzytkownikow rereads only the user devices into the running model.
 */
#include "database/OdczytajBaze.h"

#include <algorithm>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/Object_Adres.h"
#include "core/Object_Brama.h"
#include "core/Object_Czytnik.h"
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
#include "core/Tekst.h"
#include "core/UsunDoKosza.h"
#include "core/ZapiszWyjatek.h"
#include "database/TDM.h"

namespace {

using W = const WierszOdczytu&;
// The sort choice each OdczytajTabele call gets; the identifiers are read in table order and
// sorted afterwards by SortujPoOdczycie, beside the rest of the load.
constexpr Sortowanie Sortuj = Sortowanie::Tak;
constexpr Sortowanie WKolejnosciTabeli = Sortowanie::Nie;

// Device-table hooks set by UstawOdczytUrzadzen; the enkodery, klawiatury and centrale hooks are
// each checked before use, so a load without them still runs, and poZainstalowaniu goes to
// ZamienKontenery as it is.
OdczytUrzadzen odczytUrzadzen;

// Below this many elements a sort takes less than starting a thread.
constexpr int SortowanieWTleOd = 10'000;

// Threads the sort of a large fresh container is shared among: the sort of
// the identifiers takes longer than reading the tables after theirs, so the
// load would wait for it. Half the processors, so the reading goes on.
int WatkiSortowania() {
    // Half the reported processors, kept between 1 and 4: 8 gives 4, 2 gives 1, 32 gives 4, and a
    // report of 0 or 1 gives 1.
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u));
}

// The fresh containers of one load, with the sorts still running on them;
// those not installed are destroyed, never while a sort works on one.
struct Zestaw {
    // Filled by the load and handed to ZamienKontenery; whatever remains here is passed to
    // ZniszczKontenery in the destructor.
    NoweKontenery kontenery{};
    // One future per background sort; each lambda holds a reference to its container, so none may
    // outlive kontenery.
    std::vector<std::future<void>> sortowania;

    // Registers itself so that SortujPoOdczycie, called deep in the reads, can hand its sorts to
    // this load; only one Zestaw can be current at a time.
    Zestaw() { biezacy = this; }
    // Unregisters first, so no new sort is queued, then waits for every sort still valid, as after
    // an exception part-way through the load, and only then frees the containers the sorts work
    // on.
    ~Zestaw() {
        biezacy = nullptr;
        for (auto& s : sortowania)
            if (s.valid())
                s.wait();
        ZniszczKontenery(kontenery);
    }
    // Waits for every sort; a sort's failure is the load's.
    void ZakonczSortowania() {
        // get rethrows a sort's exception into the load; any futures after it stay valid and are
        // waited for by the destructor.
        for (auto& s : sortowania)
            s.get();
        sortowania.clear();
    }

    // Null outside OdczytajKontenery, so a sort requested then runs at once on the calling thread.
    static inline Zestaw* biezacy = nullptr;
};

// Event groups, event kinds and built-in event kinds; each lambda passes the row's columns to
// DodajRekord in that method's argument order.
void Wydarzenia(TDM& dm, NoweKontenery& n) {
    OdczytajTabele<Object_Grupy_Zdarzen>(dm, dm.TableGrupyZdarzen, n, NrGrupyZdarzen, Sortuj, [](auto& k, W w) {
        k.DodajRekord(w.Liczba("IdGrupyZdarzen"), w.Tekst("Nazwa"), w.Liczba("Priorytet"));
    });
    OdczytajTabele<Objects_Rodzaje_Zdarzen>(dm, dm.TableRodzajZdarzenia, n, NrRodzajeZdarzen, Sortuj, [](auto& k, W w) {
        k.DodajRekord(w.Liczba("IdRodzajZdarzenia"), w.Tekst("Nazwa"), w.Liczba("Grupa"), w.Liczba("Symbol"),
                      w.Liczba("Kolor"), w.Liczba("CzasTrwania"), w.Liczba("IdRodzajZdarzeniaKolejne"),
                      w.Tekst("Dzwiek"));
    });
    OdczytajTabele<Objects_Rodzaje_Zdarzen_Wbudowane>(
        dm, dm.TableRodzajZdarzeniaWbudowane, n, NrRodzajeZdarzenWbudowane, Sortuj, [](auto& k, W w) {
            k.DodajRekord(w.Liczba("IdRodzajZdarzeniaWbudowane"), w.Tekst("Nazwa"), w.Liczba("Symbol"),
                          w.Liczba("Kolor"));
        });
}

// Buses, boards, readers, inputs and outputs, in that order.
void Plytki(TDM& dm, NoweKontenery& n) {
    OdczytajTabele<Objects_Magistrale>(dm, dm.TableMagistrale, n, NrMagistrale, Sortuj, [](auto& k, W w) {
        k.Dodaj(w.Liczba("IdMagistrali"), w.Liczba("Com"), w.Liczba("Wersja"), w.Liczba("Predkosc"), w.Tekst("Nazwa"));
    });
    OdczytajTabele<Objects_Karty>(dm, dm.TableKarty, n, NrKarty, Sortuj, [](auto& k, W w) {
        k.DodajRekord(w.Liczba("IdKarty"), w.Liczba("IdRodzajKarty"), w.Liczba("IdMagistrali"), w.Liczba("Adres"),
                      w.Tekst("Nazwa"));
    });
    OdczytajTabele<Objects_Czytniki>(dm, dm.TableCzytniki, n, NrCzytniki, Sortuj, [](auto& k, W w) {
        k.DodajRekord(w.Liczba("IdCzytnika"), w.Liczba("IdKarty"), w.Liczba("Czytnik"), w.Tekst("Nazwa"));
    });
    OdczytajTabele<Objects_Wejscia>(dm, dm.TableWejscia, n, NrWejscia, Sortuj, [](auto& k, W w) {
        k.DodajRekord(w.Liczba("IdWejscia"), w.Liczba("IdKarty"), w.Liczba("Wejscie"), w.Tekst("Nazwa"));
    });
    // The pulse times have columns of their own, which the load has never
    // read: the outputs start without pulsing.
    OdczytajTabele<Objects_Wyjscia>(dm, dm.TableWyjscia, n, NrWyjscia, WKolejnosciTabeli, [](auto& k, W w) {
        k.DodajRekord(w.Liczba("IdWyjscia"), w.Liczba("IdKarty"), w.Liczba("IdCentralaZarvoGsm"), w.Liczba("Wyjscie"),
                      w.Tekst("Nazwa"), 0, 0);
    });
}

// Buttons, neurons and synapses; a synapse row names inputs, neurons, a button, event kinds and
// outputs by id.
void Logika(TDM& dm, NoweKontenery& n) {
    OdczytajTabele<Objects_Przyciski>(dm, dm.TablePrzyciski, n, NrPrzyciski, Sortuj, [](auto& k, W w) {
        k.DodajRekord(w.Liczba("IdPrzycisku"), w.Tekst("Etykieta"), w.Tekst("Opis"), w.Liczba("Rodzaj"),
                      w.Liczba("Kolor"), w.Liczba("KolorGrupy"), w.Liczba("IdZdarzenia"), w.Liczba("IdPrzyciskuRodzic"),
                      w.Flaga("WszystkieWarstwy"));
    });
    OdczytajTabele<Objects_Neurony>(dm, dm.TableNeurony, n, NrNeurony, Sortuj, [](auto& k, W w) {
        k.DodajRekord(w.Liczba("IdNeuronu"), w.Tekst("Nazwa"), w.Liczba("Rodzaj"), w.Liczba("GodzinaOd"),
                      w.Liczba("GodzinaDo"), w.Liczba("Podtrzymanie"));
    });
    OdczytajTabele<Objects_Synapsy>(dm, dm.TableSynapsy, n, NrSynapsy, Sortuj, [](auto& k, W w) {
        k.DodajRekord(w.Liczba("IdSynapsy"), w.Liczba("IdWejscia"), w.Liczba("IdNeuronuWe"), w.Liczba("IdPrzycisku"),
                      w.Liczba("IdRodzajZdarzeniaWe"), w.Liczba("IdWyjscia"), w.Liczba("IdNeuronuWy"),
                      w.Liczba("IdRodzajZdarzeniaWy"), w.Flaga("Negacja"), w.Liczba("Opoznienie"));
    });
    // The 3D objects are read by the visualisation itself; opening them
    // here only proves the tables are there.
    for (db::Table* t :
         {&dm.TableObiekty, &dm.TableObiektyVertices, &dm.TableObiektyIndices, &dm.TableObiektyPrzyciski}) {
        // Closing first makes the open a fresh one, and closing again afterwards leaves nothing
        // held for the rest of the load.
        t->close();
        t->open(false);
        t->close();
    }
}

// User groups, their gate links and the users; Rodzaj is narrowed to one byte.
void Mieszkancy(TDM& dm, NoweKontenery& n) {
    OdczytajTabele<Objects_Grupy_Uzytkownikow>(
        dm, dm.TableGrupyUzytkownikow, n, NrGrupyUzytkownikow, Sortuj,
        [](auto& k, W w) { k.DodajRekord(w.Liczba("IdGrupyUzytkownikow"), w.Tekst("Nazwa")); });
    OdczytajTabele<Objects_Grupy_Uzytkownikow_Bramy>(
        dm, dm.TableGrupyUzytkownikowBramy, n, NrGrupyUzytkownikowBramy, Sortuj, [](auto& k, W w) {
            k.DodajRekord(w.Liczba("IdGrupyUzytkownikowBramy"), w.Liczba("IdGrupyUzytkownikow"), w.Liczba("IdBramy"),
                          w.Liczba("Przycisk"));
        });
    OdczytajTabele<Objects_Uzytkownicy>(dm, dm.TableUzytkownicy, n, NrUzytkownicy, Sortuj, [](auto& k, W w) {
        k.DodajRekord(w.Liczba("IdUzytkownika"), w.Liczba("IdGrupyUzytkownikow"), w.Tekst("Imie"), w.Tekst("Nazwisko"),
                      w.Tekst("Adres"), w.Tekst("KodPocztowy"), w.Tekst("Miejscowosc"), w.Tekst("Email"),
                      static_cast<std::uint8_t>(w.Liczba("Rodzaj")), w.Flaga("Wynajmujacy"), w.Tekst("Komentarz"));
    });
}

void PrzejazdyIBramy(TDM& dm, NoweKontenery& n) {
    // Gates are kept in table order; BrakPolozenia is given to Rzeczywista for each coordinate so
    // a gate without a position has a fixed marker value.
    OdczytajTabele<Objects_Bramy>(dm, dm.TableBramy, n, NrBramy, WKolejnosciTabeli, [](auto& k, W w) {
        k.DodajRekord(w.Liczba("IdBramy"), w.Tekst("Nazwa"), w.Liczba("IdWyjsciaOtworz"), w.Liczba("IdWyjsciaZamknij"),
                      w.Liczba("CzasImpulsOtworz"), w.Liczba("CzasImpulsZamknij"), w.Liczba("CzasOtwierania"),
                      w.Liczba("CzasZamykania"), w.Liczba("IdWejsciaKrancowkaOtwarcia"),
                      w.Liczba("IdWejsciaKrancowkaZamkniecia"), w.Rzeczywista("GeoSzerokosc", BrakPolozenia),
                      w.Rzeczywista("GeoDlugosc", BrakPolozenia));
    });
    // Serial numbers are stored lower case through MaleLitery, the case in which readers report
    // codes.
    auto* identyfikatory = OdczytajTabele<Objects_Identyfikatory>(
        dm, dm.TableIdentyfikatory, n, NrIdentyfikatory, WKolejnosciTabeli, [](auto& k, W w) {
            k.DodajRekord(w.Liczba("IdIdentyfikatora"), w.Liczba("IdUzytkownika"), w.Liczba("IdLokalu"),
                          w.Liczba("Rodzaj"), MaleLitery(std::string(w.Tekst("NumerSeryjny"))), w.Liczba("Licznik"),
                          w.Liczba("LicznikUzycia"), w.Czas("DataCzasUtworzenia"), w.Czas("OgraniczenieOd"),
                          w.Czas("OgraniczenieDo"));
        });
    // The lookups' index of the sorted identifiers is built beside the sort,
    // not by the first lookup in a tick; the load reports the numbers that
    // repeat from it.
    SortujPoOdczycie(*identyfikatory,
                     [](Objects& k) { static_cast<const Objects_Identyfikatory&>(k).Powtorzone(); });
    // Passages with their hold inputs and intermediate passages; the intermediate ones stay in
    // table order.
    OdczytajTabele<Objects_Przejazdy>(dm, dm.TablePrzejazdy, n, NrPrzejazdy, Sortuj, [](auto& k, W w) {
        k.DodajRekord(w.Liczba("IdPrzejazdu"), w.Tekst("Nazwa"), w.Liczba("IdBramy"), w.Flaga("BezCzytnika"),
                      w.Liczba("IdCzytnika"), w.Liczba("IdWejsciaStart"), w.Liczba("MaxCzasNiekatywnosciZamkniecie"),
                      w.Liczba("IdWejsciaKoniec"), w.Liczba("IdWyjsciaStop"), w.Liczba("TrybStop"),
                      w.Liczba("IdWyjsciaCzujnikStartowy"), w.Liczba("TrybCzujnikStartowy"),
                      w.Liczba("IdWyjsciaCzekaj"), w.Liczba("TrybCzekaj"), w.Liczba("IdWyjsciaJedz"),
                      w.Liczba("TrybJedz"), w.Flaga("Posredni"), w.Flaga("FunkcjaWycofania"), w.Tekst("Opis"));
    });
    OdczytajTabele<Objects_Przejazdy_Podtrzymanie>(
        dm, dm.TablePrzejazdyPodtrzymanie, n, NrPrzejazdyPodtrzymanie, Sortuj, [](auto& k, W w) {
            k.DodajRekord(w.Liczba("IdPrzejazdPodtrzymanie"), w.Liczba("IdPrzejazdu"), w.Liczba("IdWejscia"));
        });
    OdczytajTabele<Objects_Przejazdy_Posrednie>(
        dm, dm.TablePrzejazdyPosrednie, n, NrPrzejazdyPosrednie, WKolejnosciTabeli, [](auto& k, W w) {
            k.DodajRekord(w.Liczba("IdPrzejazdPosredni"), w.Liczba("IdPrzejazduMacierzystego"), w.Liczba("IdPrzejazdu"),
                          w.Flaga("AktywacjaOtwarcieBramyMacierzystej"), w.Liczba("AktywacjaIdWejscia"),
                          w.Liczba("AktywacjaIdNeuronu"));
        });
}

// Addresses, flat groups, flats, group memberships, areas and area members; the flat's Pin is
// narrowed to 16 bits.
void LokaleIObszary(TDM& dm, NoweKontenery& n) {
    OdczytajTabele<Objects_Adresy>(dm, dm.TableAdresy, n, NrAdresy, Sortuj, [](auto& k, W w) {
        k.DodajRekord(w.Liczba("IdAdresu"), w.Tekst("KodPocztowy"), w.Tekst("Miejscowosc"), w.Tekst("Ulica"),
                      w.Tekst("Numer"));
    });
    OdczytajTabele<Objects_Grupy_Lokali>(dm, dm.TableGrupyLokali, n, NrGrupyLokali, Sortuj, [](auto& k, W w) {
        k.DodajRekord(w.Liczba("IdGrupyLokali"), w.Tekst("Nazwa"));
    });
    OdczytajTabele<Objects_Lokale>(dm, dm.TableLokale, n, NrLokale, Sortuj, [](auto& k, W w) {
        k.DodajRekord(w.Liczba("IdLokalu"), w.Liczba("IdAdresu"), w.Tekst("Lokal"), w.Liczba("IdCentralaZarvoGsm"),
                      static_cast<std::uint16_t>(w.Liczba("Pin")), w.Flaga("PinWlaczony"),
                      w.Liczba("LokalCentralaZarvo"), w.Flaga("Wylaczony"), w.Tekst("TelefonDomofonu"),
                      w.Liczba("KodDomofonu"), w.Flaga("KodDomofonuWlaczony"), w.Flaga("PowiadamianieWlaczone"),
                      w.Liczba("IdPlaceCloud"));
    });
    OdczytajTabele<Objects_Grupy_Lokali_Lokale>(
        dm, dm.TableGrupyLokaliLokale, n, NrGrupyLokaliLokale, Sortuj, [](auto& k, W w) {
            k.DodajRekord(w.Liczba("IdGrupyLokaliLokale"), w.Liczba("IdGrupyLokali"), w.Liczba("IdLokalu"));
        });
    OdczytajTabele<Objects_Obszary>(dm, dm.TableObszary, n, NrObszary, Sortuj,
                                    [](auto& k, W w) { k.DodajRekord(w.Liczba("IdObszaru"), w.Tekst("Nazwa")); });
    OdczytajTabele<Objects_Obszary_Obiekty>(dm, dm.TableObszaryObiekty, n, NrObszaryObiekty, Sortuj, [](auto& k, W w) {
        k.DodajRekord(w.Liczba("IdObszaryObiekty"), w.Liczba("IdObszaru"), w.Liczba("IdZarvoKlawiatury"),
                      w.Liczba("IdGrupyLokali"), w.Liczba("IdLokalu"));
    });
}

// Event actions, then encoders through their hook when one is set, then parking places.
void AkcjeIParking(TDM& dm, NoweKontenery& n) {
    OdczytajTabele<Objects_Zdarzenia_Akcje>(dm, dm.TableZdarzeniaAkcja, n, NrZdarzeniaAkcje, Sortuj, [](auto& k, W w) {
        k.DodajRekord(w.Liczba("IdZdarzeniaAkcja"), w.Liczba("IdRodzajZdarzeniaWbudowane"),
                      w.Liczba("IdCentralaZarvoGsm"), w.Liczba("IdZarvoKlawiatury"), w.Liczba("IdGrupyLokali"),
                      w.Liczba("IdWyjscia"), w.Liczba("IdNeuronu"), w.Flaga("Wlaczenie"), w.Liczba("Czas"));
    });
    if (odczytUrzadzen.enkodery)
        odczytUrzadzen.enkodery(dm, n);
    OdczytajTabele<Objects_Miejsca_Parkingowe>(
        dm, dm.TableMiejscaParkingowe, n, NrMiejscaParkingowe, Sortuj, [](auto& k, W w) {
            k.DodajRekord(w.Liczba("IdMiejscaParkingowego"), w.Liczba("IdAdresu"), w.Liczba("IdLokalu"),
                          w.Tekst("Nazwa"), w.Flaga("DoWynajecia"), w.Liczba("IdUzytkownikaWynajmujacego"),
                          w.Liczba("IdUzytkownikaZajmujacego"), w.Liczba("IdParkingPlaceCloud"),
                          w.Liczba("IdGrupyUzytkownikowWynajmujacy"), w.Liczba("IdBramy"));
        });
}

// Shared by the load and by OdczytajUrzadzeniaUzytkownikow, so both fill a device from the same
// columns.
void DodajUrzadzenie(Objects_Uzytkownicy_Urzadzenia& k, W w) {
    k.DodajRekord(w.Liczba("IdUzytkownikUrzadzenie"), w.Liczba("IdUserDeviceCloud"), w.Liczba("IdUzytkownika"),
                  w.Liczba("IdLokalu"), w.Liczba("IdUrzadzenia"), w.Tekst("Email"), w.Liczba("Rodzaj"),
                  w.Flaga("Istnieje"), w.Liczba("IdZarvoKlawiatury"), w.Czas("DataCzasAktualizacji"));
}

void UrzadzeniaUzytkownikow(TDM& dm, NoweKontenery& n) {
    // The devices table is only opened and closed again; its rows are not read here.
    dm.TableUrzadzenia.close();
    dm.TableUrzadzenia.open(false);
    dm.TableUrzadzenia.close();
    OdczytajTabele<Objects_Uzytkownicy_Urzadzenia>(dm, dm.TableUzytkownicyUrzadzenia, n, NrUzytkownicyUrzadzenia,
                                                   WKolejnosciTabeli, DodajUrzadzenie);

    // The links are read with a query of their own, ordered by key, into a container made
    // directly, without the sort choice OdczytajTabele takes.
    auto* linki =
        static_cast<Objects_Uzytkownicy_Lokale*>(n[NrUzytkownicyLokale] = UtworzKontener(NrUzytkownicyLokale));
    CzytajWiersze(dm, "SELECT * FROM uzytkownicy_lokale ORDER BY IdUzytkownikLokal", [&](W w) {
        linki->DodajRekord(w.Liczba("IdUzytkownikLokal"), w.Liczba("IdUzytkownika"), w.Liczba("IdLokalu"),
                           w.Czas("DataCzasAktualizacji"));
    });
}

// Rows of one kind and number: a code goes to the first in display order,
// the lowest id, and the others are never found. Said once per load, so
// that the table can be tidied.
void ZglosPowtorzone(const Objects_Identyfikatory& identyfikatory) {
    // Logged only when the count is nonzero, with 0 as the line, through the same log as the
    // load's exceptions.
    if (const int ile = identyfikatory.Powtorzone())
        ZapiszWyjatek(std::to_string(ile) +
                          " identifiers repeat the kind and number of another; each number goes to its lowest id",
                      "OdczytajBaze", 0);
}

} // namespace

platform::db::Connection& PolaczenieOdczytu(TDM& dm) { return dm.FDConnection; }

// Sorts on the calling thread when no load is active or the container is small: 9,999 elements
// sort at once, 10,000 go to a thread owned by the current Zestaw. potem, which may be null, runs
// after the sort on the same thread.
void SortujPoOdczycie(Objects& kontener, void (*potem)(Objects&)) {
    const auto sortuj = [&kontener, potem] {
        kontener.Sortuj(0, WatkiSortowania());
        if (potem)
            potem(kontener);
    };
    if (!Zestaw::biezacy || kontener.Rozmiar() < SortowanieWTleOd) {
        sortuj();
        return;
    }
    Zestaw::biezacy->sortowania.push_back(std::async(std::launch::async, sortuj));
}

// Asks PostgreSQL's catalogue for its row estimate of the table, for reserving space.
int PrzewidywaneWiersze(TDM& dm, const platform::db::Table& tabela) {
    // Only a hint: capped, so a wild estimate cannot reserve a wild amount.
    db::Query q(dm.FDConnection);
    // A negative estimate becomes 0, and an unknown table name makes to_regclass null so no row
    // matches and the eof check returns 0.
    q.setSql("SELECT LEAST(GREATEST(reltuples, 0), 10000000)::integer FROM pg_class WHERE oid = to_regclass(:Tabela)");
    q.param("Tabela") = tabela.tableName();
    q.open();
    const int wiersze = q.eof() ? 0 : q.field(0).asInt();
    q.close();
    return wiersze;
}

// A column asked for out of the usual order, or for the first time.
int WierszOdczytu::SzukajPozycji(std::string_view kolumna) const {
    auto ta = [&](const Kolumna& k) { return k.nazwa == kolumna.data() && k.dlugosc == kolumna.size(); };
    const auto znana = std::find_if(kolumny_.begin(), kolumny_.end(), ta);
    if (znana != kolumny_.end()) {
        nastepna_ = static_cast<std::size_t>(znana - kolumny_.begin());
    } else {
        kolumny_.push_back({kolumna.data(), kolumna.size(), wiersze_.fieldIndex(kolumna)});
        nastepna_ = kolumny_.size() - 1;
    }
    return kolumny_[nastepna_++].pozycja;
}

// Replaces every hook at once; it must come before OdczytajKontenery for the device tables to be
// read.
void UstawOdczytUrzadzen(OdczytUrzadzen odczyt) { odczytUrzadzen = odczyt; }

void PorzadkujPrzedOdczytem() {
    TDM& dm = *DM;
    // The load may be the first use of the connection.
    if (!dm.FDConnection.connected())
        dm.FDConnection.open();
    // Links of residents and flats that were deleted meanwhile.
    dm.FDConnection.execute("DELETE FROM uzytkownicy_lokale WHERE IdUzytkownika NOT IN "
                            "(SELECT IdUzytkownika FROM uzytkownicy) OR IdLokalu NOT IN (SELECT IdLokalu FROM lokale)");
    // Runs after the orphaned links are gone, so the refresh does not see them.
    dm.OdswiezUrzadzeniaUzytkownikow();
}

// Event history starts empty rather than being read.
void OdczytajKontenery() {
    TDM& dm = *DM;
    Zestaw zestaw;
    NoweKontenery& n = zestaw.kontenery;
    // The run's events start again with the new model.
    n[NrZdarzenia] = UtworzKontener(NrZdarzenia);
    n[NrZdarzeniaCentrali] = UtworzKontener(NrZdarzeniaCentrali);

    Wydarzenia(dm, n);
    Plytki(dm, n);
    Logika(dm, n);
    Mieszkancy(dm, n);
    PrzejazdyIBramy(dm, n);
    // Keypads are read after the gates and identifiers, and their ports are made empty just before
    // the controllers hook runs.
    if (odczytUrzadzen.klawiatury)
        odczytUrzadzen.klawiatury(dm, n);
    // The controllers' ports are made again by the controllers' link step.
    n[NrPortyCom] = UtworzKontener(NrPortyCom);
    if (odczytUrzadzen.centrale)
        odczytUrzadzen.centrale(dm, n);
    LokaleIObszary(dm, n);
    AkcjeIParking(dm, n);
    UrzadzeniaUzytkownikow(dm, n);
    // A device table without a reader still replaces its containers with
    // empty ones, so no element of the old load survives.
    for (NumerKontenera nr : {NrKlawiatury, NrCentrale, NrModemySim, NrEnkodery})
        if (!n[nr])
            n[nr] = UtworzKontener(nr);

    // Every sort must end before the identifiers are checked and anything is installed; a failed
    // sort throws here, and Zestaw's destructor then disposes of the new set.
    zestaw.ZakonczSortowania();
    // The identifiers container always exists here, since PrzejazdyIBramy creates it.
    ZglosPowtorzone(*static_cast<const Objects_Identyfikatory*>(n[NrIdentyfikatory]));
    // Installs the new set; Zestaw is destroyed only at the end of this scope, after the swap.
    ZamienKontenery(n, odczytUrzadzen.poZainstalowaniu);
}

// Returns false when there is no running model, or when the read throws, which is logged and
// leaves the model as it was.
bool OdczytajUrzadzeniaUzytkownikow() {
    if (!UzytkownicyUrzadzenia)
        return false;
    // The whole table is read before the model changes: a read that fails
    // half-way leaves the devices as they were.
    Objects_Uzytkownicy_Urzadzenia odczytane;
    try {
        CzytajWiersze(*DM, DM->TableUzytkownicyUrzadzenia, [&](W w) { DodajUrzadzenie(odczytane, w); });
    } catch (const std::exception& wyjatek) {
        ZapiszWyjatek(wyjatek, "OdczytajBaze", __LINE__);
        return false;
    }
    Objects_Uzytkownicy_Urzadzenia& model = *UzytkownicyUrzadzenia;
    std::vector<int> usuniete;
    // Ids in the model but missing from the table go to the trash together: model {1,2,3} and
    // table {2,3,4} trash 1.
    for (int i = 0; i < model.Rozmiar(); ++i)
        if (!odczytane.Znajdz(model.Element(i)->Id()))
            usuniete.push_back(model.Element(i)->Id());
    if (!usuniete.empty())
        UsunDoKosza(model, usuniete);
    // A kept row changes its element in place. New rows are appended: the
    // rebuild numbers them above the old ones, so the running model keeps
    // the table's order, in which the start read it.
    for (int i = 0; i < odczytane.Rozmiar(); ++i) {
        const auto& wiersz = *static_cast<const Object_Uzytkownik_Urzadzenie*>(odczytane.Element(i));
        // Continuing the example, 2 and 3 are updated in place and 4 is created with Nowy under
        // its own id.
        auto* urzadzenie = static_cast<Object_Uzytkownik_Urzadzenie*>(model.Znajdz(wiersz.Id()));
        if (!urzadzenie)
            urzadzenie = static_cast<Object_Uzytkownik_Urzadzenie*>(model.Nowy(wiersz.Id()));
        urzadzenie->IdUserDeviceCloud = wiersz.IdUserDeviceCloud;
        urzadzenie->IdUzytkownika = wiersz.IdUzytkownika;
        urzadzenie->IdLokalu = wiersz.IdLokalu;
        urzadzenie->IdUrzadzenia = wiersz.IdUrzadzenia;
        urzadzenie->Email = wiersz.Email;
        urzadzenie->Rodzaj = wiersz.Rodzaj;
        urzadzenie->Istnieje = wiersz.Istnieje;
        urzadzenie->IdZarvoKlawiatury = wiersz.IdZarvoKlawiatury;
        urzadzenie->DataCzasAktualizacji = wiersz.DataCzasAktualizacji;
        // Called after every field is set, so it sees the row's new values.
        urzadzenie->Polacz();
    }
    return true;
}

void OdczytajBaze() {
    // One statement timeout, CzasDlugiejPracy, covers both the cleanup and the whole read, and the
    // scope ends when this function returns.
    platform::db::StatementTimeoutScope czas(DM->FDConnection, TDM::CzasDlugiejPracy);
    PorzadkujPrzedOdczytem();
    OdczytajKontenery();
}
