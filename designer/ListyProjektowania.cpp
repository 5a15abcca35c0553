/*
 * Describes each designer list window as an OpisListy for ListaElementow. A description holds the
 * container getter, the columns, the table and key that deletions remove rows from, and the dialog
 * that adds and edits. It also holds the reference queries that block a deletion, the deletion's
 * wording and what follows it. Column texts cast each element to the container's concrete type
 * with E and look linked elements up by id in the global containers, showing empty text when the
 * link is missing. Sort kinds given to columns are the container's own; columns left at -1 do not
 * sort.
 */
#include "designer/ListyProjektowania.h"

#include "core/Mozg.h"
#include "core/Object_Czytnik.h"
#include "core/Object_Grupa_Lokali.h"
#include "core/Object_Karta.h"
#include "core/Object_Magistrala.h"
#include "core/Object_Neuron.h"
#include "core/Object_Przycisk.h"
#include "core/Object_Rodzaj_Zdarzenia.h"
#include "core/Object_Rodzaj_Zdarzenia_Wbudowane.h"
#include "core/Object_Synapsa.h"
#include "core/Object_Wejscie.h"
#include "core/Object_Wyjscie.h"
#include "core/Object_Zdarzenia_Akcja.h"
#include "core/Objects_globals.h"
#include "core/TekstIPv4.h"
#include "core/UsunDoKosza.h"
#include "database/TDM.h"
#include "designer/EdycjaCentrali.h"
#include "designer/UnitCzytnikiEdycja.h"
#include "designer/UnitEnkoderyEdycja.h"
#include "designer/UnitKartyEdycja.h"
#include "designer/UnitMagistraleEdycja.h"
#include "designer/UnitNeuronEdycja.h"
#include "designer/UnitNeuronyLista.h"
#include "designer/UnitPrzyciskiEdycja.h"
#include "designer/UnitPrzyciskiLista.h"
#include "designer/UnitRodzajZdarzeniaEdycja.h"
#include "designer/UnitRodzajZdarzeniaLista.h"
#include "designer/UnitSynapsaEdycja.h"
#include "designer/UnitWejsciaEdycja.h"
#include "designer/UnitWyjsciaEdycja.h"
#include "designer/UnitZdarzeniaAkcjaEdycja.h"
#include "devices/MigawkaEnkoderow.h"
#include "devices/Object_Enkoder.h"
#include "devices/Object_Sim_Modem.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "devices/Object_Zarvo_Klawiatura.h"

namespace ui = platform::ui;

namespace {

// An unchecked downcast: each column below applies it only with the type of its list's container,
// so the element must be of that type.
template <class T>
const T& E(const Object& e) {
    return static_cast<const T&>(e);
}

// Built from the pointer and the length, so the view need not end in a zero byte.
QString Tekst(std::string_view tekst) { return QString::fromUtf8(tekst.data(), static_cast<qsizetype>(tekst.size())); }

// The name of the element with the id; empty when there is none.
template <class T>
QString Nazwa(const Objects* kontener, int id) {
    return NazwaLinku(Polaczony<T>(kontener, id));
}

// The data module's component the list deletes rows of, and its key.
void Tabela(OpisListy& opis, db::Table TDM::*tabela, const char* klucz) {
    // The member pointer is kept and DM is dereferenced only when a deletion runs, so the data
    // module need not exist when the list is described.
    opis.tabela = [tabela]() -> db::Table& { return DM->*tabela; };
    opis.klucz = klucz;
}

// Every list but the controllers' adds and edits through its dialog made at
// start-up; the global is read at the click, not when the list is described.
template <auto& Okno>
void Formularz(OpisListy& opis) {
    // Whatever the dialog's Dodaj returns counts as an addition when it converts to true.
    opis.dodaj = [] { return static_cast<bool>(Okno->Dodaj()); };
    opis.edytuj = [](int id) { return Okno->Edytuj(id); };
}

// Every list's deletion asks the same way, with its own words.
void Usuwanie(OpisListy& opis, const char* pytanie, const char* tytul) {
    // The text is converted once here, and every element gets the same question.
    opis.pytanie = [tekst = QString::fromUtf8(pytanie)](const Object&) { return tekst; };
    opis.tytulUsuwania = QString::fromUtf8(tytul);
}

// The first columns sort by the container's kinds 0, 1, ... in their order.
std::vector<KolumnaListy> SortowaneKolejno(std::vector<KolumnaListy> kolumny, int ile) {
    // Kinds go by position and stop at the vector's end: ile 6 over five columns gives them kinds
    // 0 to 4. Columns past ile keep their own kind.
    for (int i = 0; i < ile && i < static_cast<int>(kolumny.size()); ++i)
        kolumny[i].sortowanie = i;
    return kolumny;
}

QString TekstWersji(int wersja) {
    // Bus versions other than 1 and 2 show an empty cell.
    switch (wersja) {
    case 1: return QStringLiteral("128 kart");
    case 2: return QStringLiteral("4096 kart");
    default: return {};
    }
}

template <class T>
QString NazwaTekstem(const Object& e) {
    return NazwaLinku(&E<T>(e));
}
// Buttons are shown by their label rather than through NazwaLinku.
QString EtykietaElementu(const Object& e) { return Tekst(E<Object_Przycisk>(e).Etykieta); }

QString NazwaNeuronu(int id) { return Nazwa<Object_Neuron>(Neurony, id); }
// Short forms for the two links that several columns show.
QString NazwaCentrali(int id) { return Nazwa<Object_Zarvo_Centrala>(Centrale, id); }

// One end of a link, as "Kind: name".
struct KoniecSynapsy {
    int id;
    const char* rodzaj;
    const Objects* kontener;
    // How the end's element is shown once it is found in kontener.
    QString (*nazwa)(const Object&);
};

// The last of the ends that is set; empty when none is, or it is gone.
QString TekstKonca(std::initializer_list<KoniecSynapsy> konce) {
    // Every end that is set is walked and the last one is kept: a link with IdWejscia 3 and
    // IdNeuronuWe 7 shows the neuron. An id of 0 means the end is unset.
    const KoniecSynapsy* ostatni = nullptr;
    for (const KoniecSynapsy& k : konce)
        if (k.id != 0)
            ostatni = &k;
    // A set id whose element is gone gives empty text; no earlier end is tried instead.
    const Object* element = ostatni ? Polaczony<Object>(ostatni->kontener, ostatni->id) : nullptr;
    return element ? QStringLiteral("%1: %2").arg(QString::fromUtf8(ostatni->rodzaj), ostatni->nazwa(*element))
                   : QString();
}

template <class T>
KolumnaListy KolumnaNazwy(QString naglowek, int sortowanie = -1) {
    return {std::move(naglowek), NazwaTekstem<T>, ui::DoLewej, sortowanie};
}

// "Nazwa karty": the name of the element's board.
template <class T>
KolumnaListy KolumnaKarty(int sortowanie) {
    // The board is looked up by the element's IdKarty, so T needs that field; a missing board
    // shows empty.
    return {QStringLiteral("Nazwa karty"), [](const Object& e) { return Nazwa<Object_Karta>(Karty, E<T>(e).IdKarty); },
            ui::DoLewej, sortowanie};
}

// A controller's modem carries the controller's own id, so it is looked up by that id.
const Object_Sim_Modem* Modem(const Object& centrala) { return Polaczony<Object_Sim_Modem>(ModemySim, centrala.Id()); }

} // namespace

OpisListy OpisMagistral() {
    using M = Object_Magistrala;
    OpisListy opis;
    opis.kontener = Kontener<Magistrale>;
    // COM, name and version sort by kinds 0 to 2; speed does not sort.
    opis.kolumny = {
        KolumnaLiczby(QStringLiteral("COM"), [](const Object& e) { return E<M>(e).Com; }, 0),
        KolumnaNazwy<M>(QStringLiteral("Nazwa"), 1),
        {QStringLiteral("Wersja"), [](const Object& e) { return TekstWersji(E<M>(e).Wersja); }, ui::DoLewej, 2},
        KolumnaLiczby(QStringLiteral("Prędkość"), [](const Object& e) { return E<M>(e).Predkosc; }),
    };
    Tabela(opis, &TDM::TableMagistrale, "IdMagistrali");
    Formularz<FormMagistraleEdycja>(opis);
    // Any board still on this bus blocks the deletion.
    opis.odwolania = {{"SELECT count(*) FROM karty WHERE IdMagistrali = :Id",
                       QStringLiteral("Ta magistrala jest użyta w kartach. Usuń kartę a następnie tą magistralę.")}};
    Usuwanie(opis, "Czy na pewno usunąć wybraną magistralę?", "Usuwanie magistrali");
    return opis;
}

OpisListy OpisKart() {
    using K = Object_Karta;
    OpisListy opis;
    opis.kontener = Kontener<Karty>;
    // The board type does not sort; name, COM and address take kinds 0, 1 and 2.
    opis.kolumny = {
        KolumnaNazwy<K>(QStringLiteral("Nazwa karty"), 0),
        {QStringLiteral("Rodzaj karty"),
         [](const Object& e) { return TFormKartyEdycja::NazwaRodzaju(E<K>(e).IdRodzajKarty); }},
        {QStringLiteral("Magistrala COM"),
         [](const Object& e) {
             const auto* magistrala = Polaczony<Object_Magistrala>(Magistrale, E<K>(e).IdMagistrali);
             // Boards show their bus's COM number, or an empty cell when the bus is gone.
             return magistrala ? QString::number(magistrala->Com) : QString();
         },
         ui::DoPrawej, 1},
        KolumnaLiczby(QStringLiteral("Adres"), [](const Object& e) { return E<K>(e).Adres; }, 2),
    };
    Tabela(opis, &TDM::TableKarty, "IdKarty");
    Formularz<FormKartyEdycja>(opis);
    // Checked in order, inputs first, so a board used by both is refused with the inputs' warning.
    opis.odwolania = {
        {"SELECT count(*) FROM wejscia WHERE IdKarty = :Id",
         QStringLiteral("Ta karta jest użyta w wejściach. Usuń wejścia a następnie tą kartę.")},
        {"SELECT count(*) FROM wyjscia WHERE IdKarty = :Id",
         QStringLiteral("Ta karta jest użyta w wyjściach. Usuń wyjścia a następnie tą kartę.")},
    };
    Usuwanie(opis, "Czy na pewno usunąć wybraną kartę?", "Usuwanie karty");
    return opis;
}

OpisListy OpisCzytnikow() {
    using C = Object_Czytnik;
    OpisListy opis;
    opis.kontener = Kontener<Czytniki>;
    opis.kolumny = {
        KolumnaNazwy<C>(QStringLiteral("Nazwa czytnika"), 0),
        KolumnaKarty<C>(1),
        // The reader's number means nothing without its board.
        {QStringLiteral("Numer czytnika"),
         [](const Object& e) {
             const C& czytnik = E<C>(e);
             return Polaczony<Object_Karta>(Karty, czytnik.IdKarty) ? QString::number(czytnik.Czytnik) : QString();
         },
         ui::DoPrawej, 2},
    };
    Tabela(opis, &TDM::TableCzytniki, "IdCzytnika");
    Formularz<FormCzytnikiEdycja>(opis);
    // Journeys that name the reader block its deletion.
    opis.odwolania = {
        {"SELECT count(*) FROM przejazdy WHERE IdCzytnika = :Id",
         QStringLiteral("Ten czytnik jest użyty w przejazdach. Usuń przejazd a następnie ten czytnik.")}};
    Usuwanie(opis, "Czy na pewno usunąć wybrany czytnik?", "Usuwanie czytnika");
    return opis;
}

OpisListy OpisWejsc() {
    using W = Object_Wejscie;
    OpisListy opis;
    opis.kontener = Kontener<Wejscia>;
    // Name, board and input number sort by kinds 0 to 2.
    opis.kolumny = {
        KolumnaNazwy<W>(QStringLiteral("Nazwa wejścia"), 0),
        KolumnaKarty<W>(1),
        KolumnaLiczby(QStringLiteral("Wejscie"), [](const Object& e) { return E<W>(e).Wejscie; }, 2),
    };
    Tabela(opis, &TDM::TableWejscia, "IdWejscia");
    Formularz<FormWejsciaEdycja>(opis);
    // Any synapse wired to the input blocks its deletion; outputs below get the same check.
    opis.odwolania = {
        {"SELECT count(*) FROM synapsy WHERE IdWejscia = :Id",
         QStringLiteral("Z tym wejściem jest połączona synapsa. Usuń synapsę a następnie to wejście.")}};
    Usuwanie(opis, "Czy na pewno usunąć wybrane wejście?", "Usuwanie wejścia");
    return opis;
}

OpisListy OpisWyjsc() {
    using W = Object_Wyjscie;
    OpisListy opis;
    opis.kontener = Kontener<Wyjscia>;
    // Name, board and controller sort by kinds 0 to 2; the output number does not sort.
    opis.kolumny = {
        KolumnaNazwy<W>(QStringLiteral("Nazwa wyjścia"), 0),
        KolumnaKarty<W>(1),
        {QStringLiteral("Nazwa centrali Zarvo"),
         [](const Object& e) { return NazwaCentrali(E<W>(e).IdCentralaZarvoGsm); }, ui::DoLewej, 2},
        KolumnaLiczby(QStringLiteral("Wyjscie"), [](const Object& e) { return E<W>(e).Wyjscie; }),
    };
    Tabela(opis, &TDM::TableWyjscia, "IdWyjscia");
    Formularz<FormWyjsciaEdycja>(opis);
    opis.odwolania = {
        {"SELECT count(*) FROM synapsy WHERE IdWyjscia = :Id",
         QStringLiteral("Z tym wyjściem jest połączona synapsa. Usuń synapsę a następnie to wyjście.")}};
    Usuwanie(opis, "Czy na pewno usunąć wybrane wyjście?", "Usuwanie wyjścia");
    return opis;
}

OpisListy OpisRodzajowZdarzen() {
    OpisListy opis;
    opis.kontener = Kontener<RodzajeZdarzen>;
    // The event-kind list's own columns are reused, and its first five get kinds 0 to 4 whatever
    // kinds they came with.
    opis.kolumny = SortowaneKolejno(TFormRodzajZdarzeniaLista::Kolumny(), 5);
    Tabela(opis, &TDM::TableRodzajZdarzenia, "IdRodzajZdarzenia");
    Formularz<FormRodzajZdarzeniaEdycja>(opis);
    // Either end of a link may name the kind, so both columns are counted.
    opis.odwolania = {{"SELECT count(*) FROM synapsy WHERE IdRodzajZdarzeniaWe = :Id OR IdRodzajZdarzeniaWy = :Id",
                       QStringLiteral("Z tym rodzajem zdarzenia jest połączona synapsa. Usuń synapsę a następnie ten "
                                      "rodzaj zdarzenia.")}};
    Usuwanie(opis, "Czy na pewno usunąć wybrany rodzaj zdarzenia?", "Usuwanie zdarzenia");
    return opis;
}

OpisListy OpisPrzyciskow() {
    using P = Object_Przycisk;
    OpisListy opis;
    opis.kontener = Kontener<Przyciski>;
    // The button list's own columns come first, then the two colours and the group. The first six
    // of the combined vector sort 0 to 5, which reaches the added columns only if the list gives
    // fewer than six.
    std::vector<KolumnaListy> kolumny = TFormPrzyciskiLista::Kolumny();
    // Colours are filled in as the tables keep them; neither sorts unless it falls within the
    // first six.
    kolumny.push_back(KolumnaKoloru(QStringLiteral("Kolor"), [](const Object& e) { return E<P>(e).Kolor; }));
    kolumny.push_back(
        KolumnaKoloru(QStringLiteral("Kolor migania grupy"), [](const Object& e) { return E<P>(e).KolorGrupy; }));
    kolumny.push_back({QStringLiteral("W grupie przycisków"),
                       [](const Object& e) {
                           // The parent is another button in the same container, shown by its
                           // label; a parent that is not found leaves the cell empty.
                           const auto* rodzic = Polaczony<Object>(Przyciski, E<P>(e).IdPrzyciskuRodzic);
                           return rodzic ? EtykietaElementu(*rodzic) : QString();
                       }});
    opis.kolumny = SortowaneKolejno(std::move(kolumny), 6);
    Tabela(opis, &TDM::TablePrzyciski, "IdPrzycisku");
    Formularz<FormPrzyciskiEdycja>(opis);
    opis.odwolania = {
        {"SELECT count(*) FROM synapsy WHERE IdPrzycisku = :Id",
         QStringLiteral("Z tym przyciskiem jest połączona synapsa. Usuń synapsę a następnie ten przycis.")}};
    Usuwanie(opis, "Czy na pewno usunąć wybrany przycisk?", "Usuwanie przycisku");
    return opis;
}

OpisListy OpisNeuronow() {
    using N = Object_Neuron;
    OpisListy opis;
    opis.kontener = Kontener<Neurony>;
    // All four neuron columns sort, by kinds 0 to 3.
    opis.kolumny = SortowaneKolejno(
        {
            KolumnaNazwy<N>(QStringLiteral("Nazwa neuronu")),
            {QStringLiteral("Uaktywniany poprzez"),
             [](const Object& e) { return TFormNeuronyLista::NazwaRodzaju(E<N>(e).Rodzaj); }},
            {QStringLiteral("Aktywność"),
             [](const Object& e) { return TFormNeuronyLista::TekstAktywnosci(E<N>(e).GodzinaOd, E<N>(e).GodzinaDo); }},
            {QStringLiteral("Podtrzymanie"),
             [](const Object& e) {
                 const int sekundy = E<N>(e).Podtrzymanie;
                 // 0 seconds means no hold; 30 shows as "30".
                 return sekundy == 0 ? QStringLiteral("bez podtrzymania") : QString::number(sekundy);
             }},
        },
        4);
    Tabela(opis, &TDM::TableNeurony, "IdNeuronu");
    Formularz<FormNeuronEdycja>(opis);
    // Both ends are counted, so a neuron on either side of a synapse is refused.
    opis.odwolania = {
        {"SELECT count(*) FROM synapsy WHERE IdNeuronuWe = :Id OR IdNeuronuWy = :Id",
         QStringLiteral("Z tym neuronem jest połączona synapsa. Usuń synapsę a następnie ten neuron.")}};
    Usuwanie(opis, "Czy na pewno usunąć ten neuron?", "Usuwanie neuronu");
    return opis;
}

std::vector<KolumnaListy> KolumnySynaps() {
    using S = Object_Synapsa;
    // All four synapse columns sort, by kinds 0 to 3.
    return SortowaneKolejno(
        {
            {QStringLiteral("Początek"),
             [](const Object& e) {
                 const S& s = E<S>(e);
                 // A link starts at an input, a button, a neuron or an event kind. When several
                 // ids are set, the event kind wins over the neuron, the neuron over the button,
                 // and the button over the input.
                 return TekstKonca({{s.IdWejscia, "Wejście", Wejscia, NazwaTekstem<Object_Wejscie>},
                                    {s.IdPrzycisku, "Przycisk", Przyciski, EtykietaElementu},
                                    {s.IdNeuronuWe, "Neuron", Neurony, NazwaTekstem<Object_Neuron>},
                                    {s.IdRodzajZdarzeniaWe, "Zdarzenie", RodzajeZdarzen,
                                     NazwaTekstem<Object_Rodzaj_Zdarzenia>}});
             }},
            {QStringLiteral("Koniec"),
             [](const Object& e) {
                 const S& s = E<S>(e);
                 // The end is an output, a neuron or an event kind, chosen the same way.
                 return TekstKonca({{s.IdWyjscia, "Wyjście", Wyjscia, NazwaTekstem<Object_Wyjscie>},
                                    {s.IdNeuronuWy, "Neuron", Neurony, NazwaTekstem<Object_Neuron>},
                                    {s.IdRodzajZdarzeniaWy, "Zdarzenie", RodzajeZdarzen,
                                     NazwaTekstem<Object_Rodzaj_Zdarzenia>}});
             }},
            {QStringLiteral("Negowanie"),
             [](const Object& e) {
                 return E<S>(e).Negacja ? QStringLiteral("Zanegowany") : QStringLiteral("Bez zmian");
             }},
            KolumnaLiczby(QStringLiteral("Opóźnienie sygnału"), [](const Object& e) { return E<S>(e).Opoznienie; }),
        },
        4);
}

OpisListy OpisSynaps() {
    OpisListy opis;
    opis.kontener = Kontener<Synapsy>;
    opis.kolumny = KolumnySynaps();
    Tabela(opis, &TDM::TableSynapsy, "IdSynapsy");
    Formularz<FormSynapsaEdycja>(opis);
    // No reference query is set, so a synapse is held back only by the question.
    Usuwanie(opis, "Czy na pewno usunąć tą synapsę?", "Usuwanie synapsy");
    return opis;
}

OpisListy OpisCentral() {
    using C = Object_Zarvo_Centrala;
    OpisListy opis;
    opis.kontener = Kontener<Centrale>;
    // The first six of the seven columns sort, 0 to 5; the PC address does not.
    opis.kolumny = SortowaneKolejno(
        {
            KolumnaNazwy<C>(QStringLiteral("Nazwa")),
            KolumnaLiczby(QStringLiteral("COM Centrali"), [](const Object& e) { return E<C>(e).ComCentralaZarvo; }),
            KolumnaLiczby(QStringLiteral("Numer seryjny"), [](const Object& e) { return E<C>(e).NumerSeryjny; }),
            KolumnaLiczby(QStringLiteral("Numer sieciowy"), [](const Object& e) { return E<C>(e).Adres; }),
            {QStringLiteral("COM GSM"),
             [](const Object& e) {
                 const Object_Sim_Modem* modem = Modem(e);
                 // COM 0 and a missing modem show empty, and so does a PIN of 0 or below.
                 return modem && modem->ComGsm != 0 ? QString::number(modem->ComGsm) : QString();
             },
             ui::DoPrawej},
            {QStringLiteral("PIN"),
             [](const Object& e) {
                 const Object_Sim_Modem* modem = Modem(e);
                 return modem && modem->Pin > 0 ? QString::number(modem->Pin) : QString();
             },
             ui::DoPrawej},
            KolumnaLiczby(QStringLiteral("Adres Centrali PC"), [](const Object& e) { return E<C>(e).AdresCentraliPC; }),
        },
        6);
    Tabela(opis, &TDM::TableCentralaZarvoGsm, "IdCentralaZarvoGsm");
    // Controllers add and edit through the editor EdycjaCentraliTeraz gives at the click, not
    // through a dialog made at start-up. When there is none, nothing is added or edited.
    opis.dodaj = [] {
        EdycjaCentrali* edycja = EdycjaCentraliTeraz();
        return edycja && edycja->Dodaj();
    };
    opis.edytuj = [](int id) {
        EdycjaCentrali* edycja = EdycjaCentraliTeraz();
        return edycja && edycja->Edytuj(id);
    };
    // Asked before the reference query, so a running system refuses even a controller without
    // keyboards.
    opis.odmowa = [] {
        return MozgIsRunning() ? QStringLiteral("Nie można usunąć centrali podczas gdy system jest uruchomiony.")
                               : QString();
    };
    // Keyboards on the controller block the deletion; this is the only reference query for
    // controllers.
    opis.odwolania = {
        {"SELECT count(*) FROM zarvo_klawiatury WHERE IdCentralaZarvoGsm = :Id",
         QStringLiteral("Ta centrala ma skonfigurowane klawiatury. Usuń najpierw klawiatury tej centrali.")}};
    Usuwanie(opis, "Czy na pewno usunąć wybraną Centralę ZARVO?", "Usuwanie centrali Zarvo");
    // The question gets its own caption, while the warnings keep tytulUsuwania.
    opis.tytulPytania = QStringLiteral("Usuwanie Centrali ZARVO");
    // The controller's row holds its GSM modem too; the encoders' threads
    // look controllers up in their snapshot.
    opis.poUsunieciu = [](int id) {
        // Runs after the commit. The modem leaves memory under the controller's id when the modem
        // container exists, then the encoders' snapshot is published again without the controller.
        if (ModemySim)
            UsunDoKosza(*ModemySim, id);
        OpublikujMigawkeEnkoderow();
    };
    return opis;
}

OpisListy OpisAkcjiZdarzen() {
    using A = Object_Zdarzenia_Akcja;
    OpisListy opis;
    opis.kontener = Kontener<ZdarzeniaAkcje>;
    // Wraps a function of the action into a column text, so no column below casts the element
    // itself.
    const auto nazwa = [](auto nazwaId) {
        return [nazwaId](const Object& e) { return nazwaId(E<A>(e)); };
    };
    // Eight columns, of which the first six sort 0 to 5; Włącz and Czas do not sort.
    opis.kolumny = SortowaneKolejno(
        {
            {QStringLiteral("Rodzaj zdarzenia"), nazwa([](const A& a) {
                 // Built-in event kinds, not the user's own, are named here.
                 return Nazwa<Object_Rodzaj_Zdarzenia_Wbudowane>(RodzajeZdarzenWbudowane, a.IdRodzajZdarzeniaWbudowane);
             })},
            {QStringLiteral("Centrala Zarvo"), nazwa([](const A& a) { return NazwaCentrali(a.IdCentralaZarvoGsm); })},
            {QStringLiteral("Klawiatura"),
             nazwa([](const A& a) { return Nazwa<Object_Zarvo_Klawiatura>(Klawiatury, a.IdZarvoKlawiatury); })},
            {QStringLiteral("Grupa lokali"),
             nazwa([](const A& a) { return Nazwa<Object_Grupa_Lokali>(GrupyLokali, a.IdGrupyLokali); })},
            {QStringLiteral("Wyjście"), nazwa([](const A& a) { return Nazwa<Object_Wyjscie>(Wyjscia, a.IdWyjscia); })},
            {QStringLiteral("Neuron"), nazwa([](const A& a) { return NazwaNeuronu(a.IdNeuronu); })},
            {QStringLiteral("Włącz"),
             [](const Object& e) { return E<A>(e).Wlaczenie ? QStringLiteral("Tak") : QStringLiteral("Nie"); },
             ui::DoSrodka},
            KolumnaLiczby(QStringLiteral("Czas"), [](const Object& e) { return E<A>(e).Czas; }),
        },
        6);
    Tabela(opis, &TDM::TableZdarzeniaAkcja, "IdZdarzeniaAkcja");
    Formularz<FormZdarzeniaAkcjaEdycja>(opis);
    Usuwanie(opis, "Czy na pewno usunąć wybraną akcję dla zdarzenia?", "Usuwanie akcji zdarzenia");
    return opis;
}

OpisListy OpisEnkoderow() {
    using En = Object_Enkoder;
    OpisListy opis;
    opis.kontener = Kontener<Enkodery>;
    // The encoders keep one order, whichever column asks.
    opis.kolumny = {
        KolumnaNazwy<En>(QStringLiteral("Nazwa"), 0),
        {QStringLiteral("Adres IP"), [](const Object& e) { return Tekst(IPv4NaTekst(E<En>(e).IPv4)); }, ui::DoLewej,
         0},
        {QStringLiteral("Centrala Zarvo"), [](const Object& e) { return NazwaCentrali(E<En>(e).IdCentralaZarvoGsm); },
         ui::DoLewej, 0},
        KolumnaLiczby(QStringLiteral("Port wych."), [](const Object& e) { return E<En>(e).PortOut; }, 0),
        KolumnaLiczby(QStringLiteral("Port wych. zew."), [](const Object& e) { return E<En>(e).PortOutForwarded; }, 0),
        KolumnaLiczby(QStringLiteral("Port przych."), [](const Object& e) { return E<En>(e).PortIn; }),
        KolumnaLiczby(QStringLiteral("Port przych. zew."), [](const Object& e) { return E<En>(e).PortInForwarded; }),
    };
    Tabela(opis, &TDM::TableEnkodery, "IdEnkodera");
    Formularz<FormEnkoderyEdycja>(opis);
    Usuwanie(opis, "Czy na pewno usunąć enkoder?", "Usuwanie enkodera");
    // The server's and the health check's threads work from the snapshot.
    opis.podBlokadaModelu = true;
    // Published after the removal, so the snapshot the threads read no longer holds the encoder.
    opis.poUsunieciu = [](int) { OpublikujMigawkeEnkoderow(); };
    return opis;
}
