/*
 * Edits one passage record in a form and keeps two working lists beside it: the holding sensors,
 * which refer to inputs from Wejscia, and the intermediate passages, which are copied from
 * PrzejazdyPosrednie. The constructor builds the widgets and hands an OpisEdycji to Edycja, which
 * drives the add or edit run through its callbacks (reset or load, validations, column values,
 * create or update, related rows, after-save). Related rows are written inside the save
 * transaction by the Zapisz* methods, which record the new keys in zapisane*_. The Zastap* methods
 * then use those keys to rebuild the global containers, so they must run after the Zapisz*
 * methods. Dodaj and Edytuj empty the working lists once each run ends.
 */
#include "designer/UnitPrzejazdyEdycja.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "core/Object_Brama.h"
#include "core/Object_Czytnik.h"
#include "core/Object_Przejazd.h"
#include "core/Object_Przejazd_Podtrzymanie.h"
#include "core/Object_Przejazd_Posredni.h"
#include "core/Object_Wejscie.h"
#include "core/Object_Wyjscie.h"
#include "core/Objects_globals.h"
#include "core/UsunDoKosza.h"
#include "database/TDM.h"
#include "designer/KolumnyListy.h"
#include "designer/ListaRobocza.h"
#include "designer/UnitPrzejazdyPosrednie.h"
#include "designer/UnitPrzejazdyWejsciaPodtrzymujace.h"
#include "platform/db/Transaction.h"
#include "platform/ui/DrawGrid.h"
#include "platform/ui/Dialogs.h"

// Global form pointer; it starts null and nothing in this file assigns it.
TFormPrzejazdyEdycja* FormPrzejazdyEdycja = nullptr;

namespace ui = platform::ui;

namespace {

// Key column names passed to UsunWiersze and DopiszWiersz for the two related tables.
constexpr char kKluczPodtrzymania[] = "IdPrzejazdPodtrzymanie";
constexpr char kKluczPosredniego[] = "IdPrzejazdPosredni";

// Display name of an element of type T; the caller must pass an element that really is a T, as the
// cast is unchecked.
template <class T>
std::string Nazwa(const Object& e) {
    return static_cast<const T&>(e).Nazwa.str();
}

// The lambda keeps a reference to the global pointer, not its value, so each call returns whatever
// the variable holds at that moment. The referenced variable must outlive every copy of the
// lambda.
template <class T>
std::function<Objects*()> Kontener(T* const& kontener) {
    return [&kontener] { return static_cast<Objects*>(kontener); };
}

// Lists the events that activate the intermediate passage, in a fixed order. For example, the
// parent-gate flag set and AktywacjaIdWejscia 7 give "Przejazd macierzysty, Wejście"; no events
// give an empty string.
QString AktywacjaPrzez(const Object_Przejazd_Posredni& p) {
    QStringList zdarzenia;
    if (p.AktywacjaOtwarcieBramyMacierzystej)
        zdarzenia << QStringLiteral("Przejazd macierzysty");
    if (p.AktywacjaIdWejscia != 0)
        zdarzenia << QStringLiteral("Wejście");
    if (p.AktywacjaIdNeuronu != 0)
        zdarzenia << QStringLiteral("Neuron");
    return zdarzenia.join(QStringLiteral(", "));
}

// Returns an empty string when no passage with this id is linked, so a grid row still shows.
QString NazwaPrzejazdu(int id) {
    const auto* przejazd = Polaczony<Object_Przejazd>(Przejazdy, id);
    return przejazd ? QString::fromStdString(przejazd->Nazwa.str()) : QString();
}

} // namespace

// Builds the widgets in layout order, wires their signals, and describes the whole edit run to
// Edycja in one OpisEdycji.
TFormPrzejazdyEdycja::TFormPrzejazdyEdycja(QWidget* parent)
    : TFormEdycji(parent), podtrzymanie_(std::make_unique<Objects_Wejscia>()),
      posrednie_(std::make_unique<Objects_Przejazdy_Posrednie>()) {
    setObjectName(QStringLiteral("FormPrzejazdyEdycja"));
    EditNazwa = PoleTekstu("EditNazwa", QString(), 20);
    ComboBoxBrama = Lista("ComboBoxBrama");
    CheckBoxBezCzytnika = new QCheckBox(QStringLiteral("Bez czytnika"), this);
    CheckBoxBezCzytnika->setObjectName(QStringLiteral("CheckBoxBezCzytnika"));
    ComboBoxCzytnik = Lista("ComboBoxCzytnik");
    // Ticking "no reader" disables the reader list; unticking it enables the list again.
    connect(CheckBoxBezCzytnika, &QCheckBox::toggled, ComboBoxCzytnik, &QWidget::setDisabled);
    EditMaszCzasNiekatywnosci = EdycjaCyfr("EditMaszCzasNiekatywnosci", QStringLiteral("0"), 4);
    ComboBoxCzujnikStart = Lista("ComboBoxCzujnikStart");
    ComboBoxCzujnikKoniec = Lista("ComboBoxCzujnikKoniec");

    DrawGridCzujnikiPodtrzymujace = new ui::DrawGrid(this);
    DrawGridCzujnikiPodtrzymujace->setObjectName(QStringLiteral("DrawGridCzujnikiPodtrzymujace"));
    // The grid reads podtrzymanie_ through the lambda on each paint, so it shows the current list
    // contents once OdswiezListy sets the row count.
    UstawSiatkeListy(*DrawGridCzujnikiPodtrzymujace, [this] { return static_cast<Objects*>(podtrzymanie_.get()); },
                     {{QStringLiteral("Czujnik"), [](const Object& e) {
                           return QString::fromStdString(Nazwa<Object_Wejscie>(e));
                       }}});
    ButtonPodtrzymanieEdycja = new QPushButton(QStringLiteral("Edycja"), this);
    ButtonPodtrzymanieEdycja->setObjectName(QStringLiteral("ButtonPodtrzymanieEdycja"));

    // Creates a signal output list together with its mode list. The mode index is stored as-is in
    // the Tryb* columns and restored with setCurrentIndex in Wczytaj, so the order of the two mode
    // items is part of the stored data.
    const auto swiatlo = [this](const char* nazwa, const char* nazwaTrybu, QComboBox*& tryb) {
        QComboBox* wyjscie = Lista(nazwa);
        tryb = Lista(nazwaTrybu);
        tryb->addItems({QStringLiteral("Ciągły"), QStringLiteral("Przerywany 1 sek.")});
        tryb->setCurrentIndex(0);
        return wyjscie;
    };
    ComboBoxSygnalizatorStop =
        swiatlo("ComboBoxSygnalizatorStop", "ComboBoxSygnalizatorStopTryb", ComboBoxSygnalizatorStopTryb);
    ComboBoxSygnalizatorCzujnikStartowy = swiatlo("ComboBoxSygnalizatorCzujnikStartowy",
                                                  "ComboBoxSygnalizatorCzujnikStartowyTryb",
                                                  ComboBoxSygnalizatorCzujnikStartowyTryb);
    ComboBoxSygnalizatorCzekaj =
        swiatlo("ComboBoxSygnalizatorCzekaj", "ComboBoxSygnalizatorCzekajTryb", ComboBoxSygnalizatorCzekajTryb);
    ComboBoxSygnalizatorJedz =
        swiatlo("ComboBoxSygnalizatorJedz", "ComboBoxSygnalizatorJedzTryb", ComboBoxSygnalizatorJedzTryb);

    CBPosredni = new QCheckBox(QStringLiteral("Przejazd pośredni"), this);
    CBPosredni->setObjectName(QStringLiteral("CBPosredni"));
    CBFunkcjaWycofania = new QCheckBox(QStringLiteral("Funkcja wycofania"), this);
    CBFunkcjaWycofania->setObjectName(QStringLiteral("CBFunkcjaWycofania"));
    // The reverse-function box starts disabled and then follows the intermediate-passage box
    // through the connection below.
    CBFunkcjaWycofania->setEnabled(false);
    connect(CBPosredni, &QCheckBox::toggled, CBFunkcjaWycofania, &QWidget::setEnabled);
    EditOpis = PoleTekstu("EditOpis", QString(), 200);

    DrawGridPrzejazdyPosrednie = new ui::DrawGrid(this);
    DrawGridPrzejazdyPosrednie->setObjectName(QStringLiteral("DrawGridPrzejazdyPosrednie"));
    // Each row of this grid is an Object_Przejazd_Posredni from posrednie_, shown as its target
    // passage name and its activation events.
    UstawSiatkeListy(*DrawGridPrzejazdyPosrednie, [this] { return static_cast<Objects*>(posrednie_.get()); },
                     {{QStringLiteral("Przejazd"),
                       [](const Object& e) {
                           return NazwaPrzejazdu(static_cast<const Object_Przejazd_Posredni&>(e).IdPrzejazdu);
                       }},
                      {QStringLiteral("Aktywacja przez"), [](const Object& e) {
                           return AktywacjaPrzez(static_cast<const Object_Przejazd_Posredni&>(e));
                       }}});
    ButtonPosredniEdycja = new QPushButton(QStringLiteral("Edycja"), this);
    ButtonPosredniEdycja->setObjectName(QStringLiteral("ButtonPosredniEdycja"));
    ButtonPosredniDodaj = new QPushButton(QStringLiteral("Dodaj"), this);
    ButtonPosredniDodaj->setObjectName(QStringLiteral("ButtonPosredniDodaj"));
    ButtonPosredniUsun = new QPushButton(QStringLiteral("Usuń"), this);
    ButtonPosredniUsun->setObjectName(QStringLiteral("ButtonPosredniUsun"));

    DodajWiersz(QStringLiteral("Nazwa przejazdu"), EditNazwa);
    DodajWiersz(QStringLiteral("Brama przejazdowa"), ComboBoxBrama);
    DodajWiersz(QStringLiteral("Czytnik"), Obok({ComboBoxCzytnik, CheckBoxBezCzytnika}, 0));
    DodajWiersz(QStringLiteral("Max. czas do ruszenia [s]"), EditMaszCzasNiekatywnosci);
    DodajWiersz(QStringLiteral("Startowy"), ComboBoxCzujnikStart);
    DodajWiersz(QStringLiteral("Końcowy"), ComboBoxCzujnikKoniec);
    DodajWiersz(QStringLiteral("Podtrzymanie przejazdu"),
                ZPrzyciskami(DrawGridCzujnikiPodtrzymujace, {ButtonPodtrzymanieEdycja}));
    DodajWiersz(QStringLiteral("Stop"), Obok({ComboBoxSygnalizatorStop, ComboBoxSygnalizatorStopTryb}, 0));
    DodajWiersz(QStringLiteral("Czujnik start"),
                Obok({ComboBoxSygnalizatorCzujnikStartowy, ComboBoxSygnalizatorCzujnikStartowyTryb}, 0));
    DodajWiersz(QStringLiteral("Czekaj"), Obok({ComboBoxSygnalizatorCzekaj, ComboBoxSygnalizatorCzekajTryb}, 0));
    DodajWiersz(QStringLiteral("Jedź"), Obok({ComboBoxSygnalizatorJedz, ComboBoxSygnalizatorJedzTryb}, 0));
    DodajWiersz(QString(), Obok({CBPosredni, CBFunkcjaWycofania}, 0));
    DodajWiersz(QStringLiteral("Opis własny"), EditOpis);
    DodajWiersz(QStringLiteral("Przejazy pośrednie"),
                ZPrzyciskami(DrawGridPrzejazdyPosrednie,
                             {ButtonPosredniEdycja, ButtonPosredniDodaj, ButtonPosredniUsun}));

    connect(ButtonPodtrzymanieEdycja, &QPushButton::clicked, this,
            &TFormPrzejazdyEdycja::ButtonPodtrzymanieEdycjaClick);
    connect(ButtonPosredniEdycja, &QPushButton::clicked, this, &TFormPrzejazdyEdycja::ButtonPosredniEdycjaClick);
    connect(ButtonPosredniDodaj, &QPushButton::clicked, this, &TFormPrzejazdyEdycja::ButtonPosredniDodajClick);
    connect(ButtonPosredniUsun, &QPushButton::clicked, this, &TFormPrzejazdyEdycja::ButtonPosredniUsunClick);
    // Both grids report header clicks to the same handler.
    for (ui::DrawGrid* siatka : {DrawGridCzujnikiPodtrzymujace, DrawGridPrzejazdyPosrednie})
        connect(siatka, &ui::DrawGrid::headerClicked, this, &TFormPrzejazdyEdycja::NaglowekClick);

    OpisEdycji opis;
    opis.tytulDodawania = QStringLiteral("Dodawanie przejazdu");
    opis.tytulEdycji = QStringLiteral("Edycja przejazdu");
    // The table is looked up through DM each time the lambda is called, not when the form is
    // built.
    opis.tabela = []() -> db::Table& { return DM->TablePrzejazdy; };
    opis.klucz = "IdPrzejazdu";
    opis.kontener = Kontener(Przejazdy);
    const auto wejscia = Kontener(Wejscia);
    const auto wyjscia = Kontener(Wyjscia);
    // In the order of Wybor. With no gate chosen the first one is offered.
    opis.wybory = {
        {ComboBoxBrama, Kontener(Bramy), Nazwa<Object_Brama>, false, &IdBramy, true},
        {ComboBoxCzytnik, Kontener(Czytniki), Nazwa<Object_Czytnik>, true, &IdCzytnika},
        {ComboBoxCzujnikStart, wejscia, Nazwa<Object_Wejscie>, true, &IdWejsciaStart},
        {ComboBoxCzujnikKoniec, wejscia, Nazwa<Object_Wejscie>, true, &IdWejsciaKoniec},
        {ComboBoxSygnalizatorStop, wyjscia, Nazwa<Object_Wyjscie>, true, &IdWyjsciaStop},
        {ComboBoxSygnalizatorCzujnikStartowy, wyjscia, Nazwa<Object_Wyjscie>, true, &IdWyjsciaCzujnikStartowy},
        {ComboBoxSygnalizatorCzekaj, wyjscia, Nazwa<Object_Wyjscie>, true, &IdWyjsciaCzekaj},
        {ComboBoxSygnalizatorJedz, wyjscia, Nazwa<Object_Wyjscie>, true, &IdWyjsciaJedz},
    };
    // The reverse function asks for its end sensor as long as its box is
    // ticked, even while the box is disabled and the row stores false.
    opis.sprawdzenia = {
        {[this] { return !EditNazwa->text().isEmpty(); }, QStringLiteral("Proszę podać nazwę przejazdu."),
         EditNazwa},
        {[this] { return ComboBoxBrama->currentIndex() >= 0; }, QStringLiteral("Proszę wybrać bramę."),
         ComboBoxBrama},
        {[this] {
             // Passes when the "no reader" box is ticked, when the passage is intermediate, or
             // when a list entry past index 0 is chosen. These checks treat index 0 of the
             // optional lists as no selection.
             return CheckBoxBezCzytnika->isChecked() || ComboBoxCzytnik->currentIndex() >= 1 ||
                    CBPosredni->isChecked();
         },
         QStringLiteral("Proszę wybrać czytnik."), ComboBoxCzytnik},
        {[this] { return !CBFunkcjaWycofania->isChecked() || ComboBoxCzujnikKoniec->currentIndex() >= 1; },
         QStringLiteral("Dla funkcji wycofania wymagany jest czujnik końcowy."), ComboBoxCzujnikKoniec},
        {[this] { return !CheckBoxBezCzytnika->isChecked() || ComboBoxCzujnikStart->currentIndex() >= 1; },
         QStringLiteral("Proszę wybrać czujnik startowy."), ComboBoxCzujnikStart},
        {[this] {
             // Passes when no start sensor is chosen. For example, start 2 with end 2 fails, start
             // 2 with end 3 passes, and start 0 with end 0 passes.
             return ComboBoxCzujnikStart->currentIndex() < 1 ||
                    ComboBoxCzujnikKoniec->currentIndex() != ComboBoxCzujnikStart->currentIndex();
         },
         QStringLiteral("Czujnik startowy i końcowy muszą być innymi czujnikami."), ComboBoxCzujnikKoniec},
    };
    // Column values are built the same way Zapisz fills the in-memory record, so a change to one
    // must be made to the other. FunkcjaWycofania stores false whenever its box is disabled.
    opis.kolumny = {
        {"Nazwa", [this] { return db::Value(EditNazwa->text().toStdString()); }},
        {"IdBramy", [this] { return db::Value(Wybrany(WyborBramy)); }},
        {"BezCzytnika", [this] { return db::Value(CheckBoxBezCzytnika->isChecked()); }},
        {"IdCzytnika", [this] { return db::Value(Wybrany(WyborCzytnika)); }},
        {"IdWejsciaStart", [this] { return db::Value(Wybrany(WyborStartu)); }},
        {"MaxCzasNiekatywnosciZamkniecie",
         [this] { return db::Value(SekundyNaMs(LiczbaPola(*EditMaszCzasNiekatywnosci, 0))); }},
        {"IdWejsciaKoniec", [this] { return db::Value(Wybrany(WyborKonca)); }},
        {"IdWyjsciaStop", [this] { return db::Value(Wybrany(WyborStop)); }},
        {"TrybStop", [this] { return db::Value(ComboBoxSygnalizatorStopTryb->currentIndex()); }},
        {"IdWyjsciaCzujnikStartowy", [this] { return db::Value(Wybrany(WyborCzujnikStartowy)); }},
        {"TrybCzujnikStartowy", [this] { return db::Value(ComboBoxSygnalizatorCzujnikStartowyTryb->currentIndex()); }},
        {"IdWyjsciaCzekaj", [this] { return db::Value(Wybrany(WyborCzekaj)); }},
        {"TrybCzekaj", [this] { return db::Value(ComboBoxSygnalizatorCzekajTryb->currentIndex()); }},
        {"IdWyjsciaJedz", [this] { return db::Value(Wybrany(WyborJedz)); }},
        {"TrybJedz", [this] { return db::Value(ComboBoxSygnalizatorJedzTryb->currentIndex()); }},
        {"Posredni", [this] { return db::Value(CBPosredni->isChecked()); }},
        {"FunkcjaWycofania", [this] { return db::Value(FunkcjaWycofania()); }},
        {"Opis", [this] { return db::Value(EditOpis->text().toStdString()); }},
    };
    // Messages Edycja shows for a duplicate main record when adding or editing, and for a
    // duplicate related intermediate row.
    opis.duplikatDodawania = QStringLiteral("Taki przejazd już istnieje");
    opis.duplikatEdycji = QStringLiteral("Taki przejazd już istnieje");
    opis.duplikatPowiazanych = QStringLiteral("Przejazd pośredni już istnieje");
    // Clears every chosen id, including IdPrzejazdu. A new passage therefore has id 0 until utworz
    // sets it, and any intermediate passage added before then is given parent 0.
    opis.resetDodawania = [this] {
        EditNazwa->clear();
        IdPrzejazdu = IdBramy = IdCzytnika = IdWejsciaStart = IdWejsciaKoniec = 0;
        IdWyjsciaStop = IdWyjsciaCzujnikStartowy = IdWyjsciaCzekaj = IdWyjsciaJedz = 0;
        OproznijListy();
    };
    // Load the record into the form when an edit starts.
    opis.wczytaj = [this](Object& e) { Wczytaj(static_cast<const Object_Przejazd&>(e)); };
    // The grids are resized only here, after loading has filled the working lists.
    opis.poPokazaniu = [this] {
        OdswiezListy();
        EditNazwa->setFocus();
    };
    // IdPrzejazdu is set first so the form knows the new id. The record is added with blank
    // values, which Zapisz then overwrites from the form.
    opis.utworz = [this](int id) -> Object* {
        IdPrzejazdu = id;
        Object_Przejazd* przejazd =
            Przejazdy->DodajRekord(id, "", 0, false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, false, "");
        Zapisz(*przejazd);
        return przejazd;
    };
    opis.zaktualizuj = [this](Object& e) { Zapisz(static_cast<Object_Przejazd&>(e)); };
    // Runs inside the save transaction with the saved passage id. The bool argument is ignored.
    opis.zapiszPowiazane = [this](int id, bool, db::Transaction& transakcja) {
        ZapiszPodtrzymanie(id, transakcja);
        ZapiszPosrednie(id, transakcja);
    };
    // Depends on zapisane*_ having been filled by zapiszPowiazane in the same save.
    opis.poZapisie = [this](Object& przejazd, bool) {
        ZastapPodtrzymanie(przejazd.Id());
        ZastapPosrednie(przejazd.Id());
    };
    Edycja.Opisz(std::move(opis));
}

TFormPrzejazdyEdycja::~TFormPrzejazdyEdycja() = default;

// The working lists hold data only while one Add or Edit runs: the
// borrowed inputs may be gone by the next.
Object_Przejazd* TFormPrzejazdyEdycja::Dodaj() {
    auto* przejazd = static_cast<Object_Przejazd*>(Edycja.Dodaj());
    // Also drops the saved key pairs, which poZapisie has already used by the time Edycja.Dodaj
    // returns.
    OproznijListy();
    return przejazd;
}

bool TFormPrzejazdyEdycja::Edytuj(int idPrzejazdu) {
    const bool zmieniony = Edycja.Edytuj(idPrzejazdu);
    OproznijListy();
    return zmieniony;
}

// Indexes the wybory vector by the Wybor enum, so the order of the entries in that vector must
// match the enum.
int TFormPrzejazdyEdycja::Wybrany(Wybor wybor) const { return IdWyboru(Edycja.Opis().wybory[wybor]); }

// A ticked box counts only while it is enabled, which it is only while the passage is
// intermediate.
bool TFormPrzejazdyEdycja::FunkcjaWycofania() const {
    return CBFunkcjaWycofania->isEnabled() && CBFunkcjaWycofania->isChecked();
}

void TFormPrzejazdyEdycja::Wczytaj(const Object_Przejazd& przejazd) {
    IdPrzejazdu = przejazd.Id();
    IdBramy = przejazd.IdBramy;
    IdCzytnika = przejazd.IdCzytnika;
    IdWejsciaStart = przejazd.IdWejsciaStart;
    IdWejsciaKoniec = przejazd.IdWejsciaKoniec;
    IdWyjsciaStop = przejazd.IdWyjsciaStop;
    IdWyjsciaCzujnikStartowy = przejazd.IdWyjsciaCzujnikStartowy;
    IdWyjsciaCzekaj = przejazd.IdWyjsciaCzekaj;
    IdWyjsciaJedz = przejazd.IdWyjsciaJedz;
    EditNazwa->setText(QString::fromStdString(przejazd.Nazwa.str()));
    EditOpis->setText(QString::fromStdString(przejazd.Opis.str()));
    // The stored time is shown through MsNaSekundy and read back with SekundyNaMs, so the field is
    // edited in the unit MsNaSekundy produces.
    EditMaszCzasNiekatywnosci->setText(MsNaSekundy(static_cast<int>(przejazd.MaxCzasNiekatywnosciZamkniecie)));
    ComboBoxSygnalizatorStopTryb->setCurrentIndex(przejazd.TrybStop);
    ComboBoxSygnalizatorCzujnikStartowyTryb->setCurrentIndex(przejazd.TrybCzujnikStartowy);
    ComboBoxSygnalizatorCzekajTryb->setCurrentIndex(przejazd.TrybCzekaj);
    ComboBoxSygnalizatorJedzTryb->setCurrentIndex(przejazd.TrybJedz);
    // Ticked through their handlers, which enable the boxes that follow.
    CheckBoxBezCzytnika->setChecked(przejazd.BezCzytnika);
    CBPosredni->setChecked(przejazd.Posredni);
    // A stored reverse flag is ticked only for an intermediate passage, because the box is
    // disabled otherwise.
    CBFunkcjaWycofania->setChecked(przejazd.FunkcjaWycofania && przejazd.Posredni);

    // Empties the lists before filling them, so nothing from an earlier record remains.
    OproznijListy();
    // Copies the intermediate passages whose parent is this record into posrednie_. Edits made in
    // the dialog change only these copies until the record is saved.
    for (int i = 0; i < PrzejazdyPosrednie->Rozmiar(); ++i) {
        const auto& p = *static_cast<const Object_Przejazd_Posredni*>(PrzejazdyPosrednie->Element(i));
        if (p.IdPrzejazduMacierzystego == przejazd.Id())
            posrednie_->DodajRekord(p.Id(), p.IdPrzejazduMacierzystego, p.IdPrzejazdu,
                                    p.AktywacjaOtwarcieBramyMacierzystej, p.AktywacjaIdWejscia,
                                    p.AktywacjaIdNeuronu);
    }
    // Collects the holding inputs of this passage as references to the live Wejscia objects.
    for (int i = 0; i < PrzejazdyPodtrzymanie->Rozmiar(); ++i) {
        const auto& p = *static_cast<const Object_Przejazd_Podtrzymanie*>(PrzejazdyPodtrzymanie->Element(i));
        if (p.IdPrzejazdu != przejazd.Id())
            continue;
        // Entries whose input no longer exists are skipped, and DodajJesliBrak keeps an input that
        // appears twice from being listed twice.
        if (Object* wejscie = Wejscia->Znajdz(p.IdWejscia))
            podtrzymanie_->DodajJesliBrak(wejscie);
    }
}

// Writes every form value into the in-memory record, in the same way opis.kolumny builds the table
// row.
void TFormPrzejazdyEdycja::Zapisz(Object_Przejazd& przejazd) const {
    przejazd.Nazwa = EditNazwa->text().toStdString();
    przejazd.IdBramy = Wybrany(WyborBramy);
    przejazd.BezCzytnika = CheckBoxBezCzytnika->isChecked();
    przejazd.IdCzytnika = Wybrany(WyborCzytnika);
    przejazd.IdWejsciaStart = Wybrany(WyborStartu);
    przejazd.MaxCzasNiekatywnosciZamkniecie =
        static_cast<std::uint32_t>(SekundyNaMs(LiczbaPola(*EditMaszCzasNiekatywnosci, 0)));
    przejazd.IdWejsciaKoniec = Wybrany(WyborKonca);
    przejazd.IdWyjsciaStop = Wybrany(WyborStop);
    przejazd.TrybStop = ComboBoxSygnalizatorStopTryb->currentIndex();
    przejazd.IdWyjsciaCzujnikStartowy = Wybrany(WyborCzujnikStartowy);
    przejazd.TrybCzujnikStartowy = ComboBoxSygnalizatorCzujnikStartowyTryb->currentIndex();
    przejazd.IdWyjsciaCzekaj = Wybrany(WyborCzekaj);
    przejazd.TrybCzekaj = ComboBoxSygnalizatorCzekajTryb->currentIndex();
    przejazd.IdWyjsciaJedz = Wybrany(WyborJedz);
    przejazd.TrybJedz = ComboBoxSygnalizatorJedzTryb->currentIndex();
    przejazd.Posredni = CBPosredni->isChecked();
    przejazd.FunkcjaWycofania = FunkcjaWycofania();
    przejazd.Opis = EditOpis->text().toStdString();
    // Called last, after every id field has its new value.
    przejazd.Polacz();
}

// podtrzymanie_ only refers to objects owned by Wejscia, so it is emptied with Zapomnij, while
// posrednie_ holds its own records and is emptied with Wyczysc.
void TFormPrzejazdyEdycja::OproznijListy() {
    zapisanePodtrzymanie_.clear();
    zapisanePosrednie_.clear();
    podtrzymanie_->Zapomnij();
    posrednie_->Wyczysc();
}

// Row counts must follow the list sizes after any change, or the grids paint stale or missing
// rows.
void TFormPrzejazdyEdycja::OdswiezListy() {
    ui::UstawLiczbeWierszy(*DrawGridCzujnikiPodtrzymujace, podtrzymanie_->Rozmiar());
    ui::UstawLiczbeWierszy(*DrawGridPrzejazdyPosrednie, posrednie_->Rozmiar());
    DrawGridCzujnikiPodtrzymujace->viewport()->update();
    DrawGridPrzejazdyPosrednie->viewport()->update();
}

// Column 0 maps to Sortuj(-1) and column 1 to Sortuj(0); clicks on any other column are ignored.
void TFormPrzejazdyEdycja::NaglowekClick(int kolumna) {
    if (kolumna != 0 && kolumna != 1)
        return;
    podtrzymanie_->Sortuj(kolumna == 0 ? -1 : 0);
    DrawGridCzujnikiPodtrzymujace->viewport()->update();
}

// The selection dialog edits podtrzymanie_ in place. The grids are refreshed only when Wybierz
// returns true.
void TFormPrzejazdyEdycja::ButtonPodtrzymanieEdycjaClick() {
    TFormPrzejazdyWejsciaPodtrzymujace wybor(this);
    if (wybor.Wybierz(*podtrzymanie_))
        OdswiezListy();
}

// Row 0 is the header, so rows 1 to Rozmiar map to elements 0 to Rozmiar-1. For example, row 3
// gives element 2, and row 0 or a row past the end gives nullptr.
Object_Przejazd_Posredni* TFormPrzejazdyEdycja::PosredniWBiezacymWierszu() const {
    const int wiersz = DrawGridPrzejazdyPosrednie->row();
    if (wiersz < 1 || wiersz > posrednie_->Rozmiar())
        return nullptr;
    return static_cast<Object_Przejazd_Posredni*>(posrednie_->Element(wiersz - 1));
}

// The dialog edits the working copy in place, so nothing reaches the database until the passage is
// saved.
void TFormPrzejazdyEdycja::ButtonPosredniEdycjaClick() {
    Object_Przejazd_Posredni* posredni = PosredniWBiezacymWierszu();
    if (!posredni)
        return;
    TFormPrzejazdyPosrednie okno(this);
    if (okno.Edytuj(*posredni))
        OdswiezListy();
}

void TFormPrzejazdyEdycja::ButtonPosredniDodajClick() {
    TFormPrzejazdyPosrednie okno(this);
    // While a new passage is being added, IdPrzejazdu is still 0. ZapiszPosrednie writes the real
    // parent id from its own argument, not from this field.
    if (okno.Dodaj(*posrednie_, IdPrzejazdu))
        OdswiezListy();
}

// Removes the row from the working list only, after a Yes/No prompt that defaults to Yes. The
// table row is deleted when the passage is saved.
void TFormPrzejazdyEdycja::ButtonPosredniUsunClick() {
    Object_Przejazd_Posredni* posredni = PosredniWBiezacymWierszu();
    if (!posredni)
        return;
    if (ui::MessageBox(this, QStringLiteral("Usuwanie przejazdu pośredniego"),
                       QStringLiteral("Czy usunąć wybrany przejazd pośredni?"), ui::Icon::Question, ui::Yes | ui::No,
                       ui::Yes) != ui::Yes)
        return;
    posrednie_->Usun(posredni->Id());
    OdswiezListy();
}

// Deletes the table rows of every holding entry that the global list has for this passage. It then
// inserts one row per listed input and keeps each new key with its input id for
// ZastapPodtrzymanie.
void TFormPrzejazdyEdycja::ZapiszPodtrzymanie(int idPrzejazdu, db::Transaction& transakcja) {
    db::Table& tabela = DM->TablePrzejazdyPodtrzymanie;
    UsunWiersze(tabela, transakcja, kKluczPodtrzymania,
                Wpisy(*PrzejazdyPodtrzymanie, &Object_Przejazd_Podtrzymanie::IdPrzejazdu, idPrzejazdu));
    zapisanePodtrzymanie_.clear();
    for (int i = 0; i < podtrzymanie_->Rozmiar(); ++i) {
        Object* wejscie = podtrzymanie_->Element(i);
        // An input deleted while the dialog was open holds nothing.
        if (Wejscia->Znajdz(wejscie->Id()) != wejscie)
            continue;
        const int klucz =
            DopiszWiersz(tabela, kKluczPodtrzymania, {{"IdPrzejazdu", idPrzejazdu}, {"IdWejscia", wejscie->Id()}});
        zapisanePodtrzymanie_.emplace_back(klucz, wejscie->Id());
    }
}

// Replaces this passage's intermediate rows in the same way. It keeps each new key with a pointer
// into posrednie_, so posrednie_ must not be emptied before ZastapPosrednie runs.
void TFormPrzejazdyEdycja::ZapiszPosrednie(int idPrzejazdu, db::Transaction& transakcja) {
    db::Table& tabela = DM->TablePrzejazdyPosrednie;
    UsunWiersze(tabela, transakcja, kKluczPosredniego,
                Wpisy(*PrzejazdyPosrednie, &Object_Przejazd_Posredni::IdPrzejazduMacierzystego, idPrzejazdu));
    zapisanePosrednie_.clear();
    for (int i = 0; i < posrednie_->Rozmiar(); ++i) {
        const auto* p = static_cast<const Object_Przejazd_Posredni*>(posrednie_->Element(i));
        const int klucz = DopiszWiersz(tabela, kKluczPosredniego,
                                      {{"IdPrzejazduMacierzystego", idPrzejazdu},
                                       {"IdPrzejazdu", p->IdPrzejazdu},
                                       {"AktywacjaOtwarcieBramyMacierzystej", p->AktywacjaOtwarcieBramyMacierzystej},
                                       {"AktywacjaIdWejscia", p->AktywacjaIdWejscia},
                                       {"AktywacjaIdNeuronu", p->AktywacjaIdNeuronu}});
        zapisanePosrednie_.emplace_back(klucz, p);
    }
}

// Drops this passage's holding entries from the global list and adds one per saved row, using the
// database keys, then links each new entry.
void TFormPrzejazdyEdycja::ZastapPodtrzymanie(int idPrzejazdu) {
    PrzejazdyPodtrzymanie->UsunPrzejazdu(idPrzejazdu);
    for (const auto& [klucz, idWejscia] : zapisanePodtrzymanie_)
        PrzejazdyPodtrzymanie->DodajRekord(klucz, idPrzejazdu, idWejscia)->Polacz();
}

// Rebuilds this passage's global intermediate entries from the saved rows, using the database keys
// and the working copies, then links each new entry.
void TFormPrzejazdyEdycja::ZastapPosrednie(int idPrzejazdu) {
    PrzejazdyPosrednie->UsunMacierzystego(idPrzejazdu);
    for (const auto& [klucz, p] : zapisanePosrednie_)
        PrzejazdyPosrednie
            ->DodajRekord(klucz, idPrzejazdu, p->IdPrzejazdu, p->AktywacjaOtwarcieBramyMacierzystej,
                          p->AktywacjaIdWejscia, p->AktywacjaIdNeuronu)
            ->Polacz();
}
