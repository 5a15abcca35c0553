/*
 * The operator button dialog: the constructor builds its fields and rows, then hands Edycja one
 * description of the table, key column, container, combo boxes, checks, written columns and the
 * load, create and update callbacks. Wczytaj copies a button into the fields and the start ids,
 * and Zapisz copies the fields back into a button before calling Polacz on it. The event and
 * parent ids come from Zdarzenie and Rodzic, which give 0 while their box is unticked. Their combo
 * boxes are selected from IdZdarzenia and IdPrzyciskuRodzic after each show, and each finish of
 * the dialog stores the combo boxes' ids back into those start values.
 */
#include "designer/UnitPrzyciskiEdycja.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <set>

#include "core/Object_Przycisk.h"
#include "core/Object_Rodzaj_Zdarzenia.h"
#include "core/Objects_globals.h"
#include "database/TDM.h"
#include "designer/PoleKoloru.h"

TFormPrzyciskiEdycja* FormPrzyciskiEdycja = nullptr;

namespace {

// The order of the dialog's combo boxes in its description.
enum Wybor { WyborZdarzenia, WyborRodzica };

// The colour both colour fields start with, kept until Wczytaj loads a button's own colours.
constexpr std::int32_t Szary = 0x808080;

} // namespace

TFormPrzyciskiEdycja::TFormPrzyciskiEdycja(QWidget* parent) : TFormEdycji(parent) {
    setObjectName(QStringLiteral("FormPrzyciskiEdycja"));
    EditEtykieta = PoleTekstu("EditEtykieta", QString(), 40);
    EditOpis = PoleTekstu("EditOpis", QString(), 200);
    ComboBoxRodzaj = Lista("ComboBoxRodzaj");
    // The item index is the stored kind: it is written as Rodzaj, and Wczytaj selects Rodzaj as an
    // index, so the items must stay in the order of Object_Przycisk::Klik and
    // Object_Przycisk::Bistabilny.
    ComboBoxRodzaj->addItems({QStringLiteral("Klik"), QStringLiteral("Bistabilny")});
    // No kind is chosen at first, so the first check refuses the dialog until one is picked.
    ComboBoxRodzaj->setCurrentIndex(-1);
    PaintBoxKolor = new PoleKoloru("PaintBoxKolor", Szary, this);
    ButtonKolory = Przycisk("ButtonKolory", QStringLiteral("Próbnik kolorów"));
    PaintBoxKolorGrupy = new PoleKoloru("PaintBoxKolorGrupy", Szary, this);
    ButtonKoloryGrupy = Przycisk("ButtonKoloryGrupy", QStringLiteral("Próbnik kolorów"));
    ComboBoxRodzajZdarzenia = Lista("ComboBoxRodzajZdarzenia");
    // The box is paired with its combo box, and Zdarzenie reads that combo box only while the box
    // is ticked.
    CheckBoxSygnalizacjaZadrzenia = PoleWlaczajace("CheckBoxSygnalizacjaZadrzenia",
                                                   QStringLiteral("Sygnalizacja zdarzenia"), ComboBoxRodzajZdarzenia);
    ComboBoxPrzyciskRodzic = Lista("ComboBoxPrzyciskRodzic");
    CheckBoxUkrytyPodPrzyciskiem = PoleWlaczajace("CheckBoxUkrytyPodPrzyciskiem", QStringLiteral("Grupa przycisków"),
                                                  ComboBoxPrzyciskRodzic);
    CheckBoxWszystkieWarstwy = new QCheckBox(QStringLiteral("Pokaż na wszystkich warstwach wizualizacji"), this);
    CheckBoxWszystkieWarstwy->setObjectName(QStringLiteral("CheckBoxWszystkieWarstwy"));
    // Each "Próbnik kolorów" button opens the picker of the colour field beside it.
    connect(ButtonKolory, &QPushButton::clicked, PaintBoxKolor, &PoleKoloru::Wybierz);
    connect(ButtonKoloryGrupy, &QPushButton::clicked, PaintBoxKolorGrupy, &PoleKoloru::Wybierz);

    DodajWiersz(QStringLiteral("Etykieta przycisku"), EditEtykieta);
    DodajWiersz(QStringLiteral("Opis"), EditOpis);
    DodajWiersz(QStringLiteral("Rodzaj przycisku"), ComboBoxRodzaj);
    DodajWiersz(QStringLiteral("Kolor"), Obok({ButtonKolory, PaintBoxKolor}));
    DodajWiersz(QStringLiteral("Kolor migania grupy"), Obok({ButtonKoloryGrupy, PaintBoxKolorGrupy}));
    // The box rows have no label of their own; the box's text names them.
    DodajWiersz(QString(), Obok({CheckBoxSygnalizacjaZadrzenia, ComboBoxRodzajZdarzenia}));
    DodajWiersz(QString(), Obok({CheckBoxUkrytyPodPrzyciskiem, ComboBoxPrzyciskRodzic}));
    DodajWiersz(QString(), CheckBoxWszystkieWarstwy);

    OpisEdycji opis;
    opis.tytulDodawania = QStringLiteral("Dodawanie przycisku");
    opis.tytulEdycji = QStringLiteral("Edycja przycisku");
    // The table is looked up through DM each time it is needed, not taken once here.
    opis.tabela = []() -> db::Table& { return DM->TablePrzyciski; };
    opis.klucz = "IdPrzycisku";
    opis.kontener = [] { return static_cast<Objects*>(Przyciski); };
    // Selected by the show from the start values, which the close sets as
    // what was confirmed: an unticked box means none, whatever its combo
    // box still shows.
    opis.wybory = {
        {ComboBoxRodzajZdarzenia, [] { return static_cast<Objects*>(RodzajeZdarzen); },
         [](const Object& r) { return static_cast<const Object_Rodzaj_Zdarzenia&>(r).Nazwa.str(); }},
        {ComboBoxPrzyciskRodzic, [] { return static_cast<Objects*>(Przyciski); },
         [](const Object& p) { return static_cast<const Object_Przycisk&>(p).Etykieta.str(); }},
    };
    // Each check pairs a test with the message shown when it fails; the parent check also names
    // the parent combo box.
    opis.sprawdzenia = {
        {[this] { return ComboBoxRodzaj->currentIndex() >= 0; }, QStringLiteral("Nalezy wybrać rodzaj przycisku.")},
        // A group inside itself would hide its buttons from the panel and
        // the 3-D tiles for good.
        {[this] { return RodzicPozaGrupa(); }, QStringLiteral("Przycisk nie może należeć do własnej grupy."),
         ComboBoxPrzyciskRodzic},
    };
    // Every value is read from the fields when the row is written: Rodzaj is the combo index, the
    // event and parent ids are 0 for an unticked box, and WszystkieWarstwy is stored as 1 or 0.
    opis.kolumny = {
        {"Etykieta", [this] { return db::Value(EditEtykieta->text().toStdString()); }},
        {"Opis", [this] { return db::Value(EditOpis->text().toStdString()); }},
        {"Rodzaj", [this] { return db::Value(ComboBoxRodzaj->currentIndex()); }},
        {"Kolor", [this] { return db::Value(PaintBoxKolor->Kolor()); }},
        {"KolorGrupy", [this] { return db::Value(PaintBoxKolorGrupy->Kolor()); }},
        {"IdZdarzenia", [this] { return db::Value(Zdarzenie()); }},
        {"IdPrzyciskuRodzic", [this] { return db::Value(Rodzic()); }},
        {"WszystkieWarstwy", [this] { return db::Value(CheckBoxWszystkieWarstwy->isChecked() ? 1 : 0); }},
    };
    opis.duplikatDodawania = opis.duplikatEdycji = QStringLiteral("Taki przycisk już istnieje");
    // A zero id marks the dialog as adding, which makes RodzicPozaGrupa skip its walk; the other
    // start values keep what the last close left in them.
    opis.resetDodawania = [this] { IdPrzycisku = 0; };
    opis.wczytaj = [this](Object& e) { Wczytaj(static_cast<Object_Przycisk&>(e)); };
    opis.poPokazaniu = [this] {
        // Ticked through their handlers: each combo box follows its box.
        CheckBoxSygnalizacjaZadrzenia->setChecked(IdZdarzenia > 0);
        // The combo boxes are taken from the description by the Wybor index, so the order of
        // opis.wybory must match that enum.
        WybierzElement(Edycja.Opis().wybory[WyborZdarzenia], IdZdarzenia);
        CheckBoxUkrytyPodPrzyciskiem->setChecked(IdPrzyciskuRodzic > 0);
        WybierzElement(Edycja.Opis().wybory[WyborRodzica], IdPrzyciskuRodzic);
        EditEtykieta->setFocus();
    };
    // The record starts blank and Zapisz fills it from the fields at once, so the new button's
    // values come from the dialog, not from these zeros.
    opis.utworz = [this](int id) -> Object* {
        Object_Przycisk* przycisk = Przyciski->DodajRekord(id, "", "", 0, 0, 0, 0, 0, false);
        Zapisz(*przycisk);
        return przycisk;
    };
    opis.zaktualizuj = [this](Object& e) { Zapisz(static_cast<Object_Przycisk&>(e)); };
    Edycja.Opisz(std::move(opis));
    // This runs on a cancel as well as a confirmation, so the next Dodaj starts from whatever the
    // combo boxes and boxes last held.
    connect(this, &QDialog::finished, this, [this] {
        IdZdarzenia = Zdarzenie();
        IdPrzyciskuRodzic = Rodzic();
    });
}

// The cast relies on Edycja creating its objects through the utworz callback, which makes buttons.
Object_Przycisk* TFormPrzyciskiEdycja::Dodaj() { return static_cast<Object_Przycisk*>(Edycja.Dodaj()); }

bool TFormPrzyciskiEdycja::Edytuj(int idPrzycisku) { return Edycja.Edytuj(idPrzycisku); }

// Unticked gives 0, whatever the event combo box still shows.
int TFormPrzyciskiEdycja::Zdarzenie() const {
    return CheckBoxSygnalizacjaZadrzenia->isChecked() ? IdWyboru(Edycja.Opis().wybory[WyborZdarzenia]) : 0;
}

// Unticked gives 0: the button then sits on the panel's top level.
int TFormPrzyciskiEdycja::Rodzic() const {
    return CheckBoxUkrytyPodPrzyciskiem->isChecked() ? IdWyboru(Edycja.Opis().wybory[WyborRodzica]) : 0;
}

bool TFormPrzyciskiEdycja::RodzicPozaGrupa() const {
    // A new button has no buttons under it yet. A cycle stored among the
    // other buttons ends the walk without blaming this one.
    std::set<int> odwiedzone;
    // Example: editing button 5 with parent 8 whose parent is 5: id 8 is not 5, its parent gives
    // id 5, which matches, so the result is false. A stored loop 8→9→8 stops when 8 is inserted
    // twice, and the result is true.
    for (int id = Rodzic(); IdPrzycisku != 0 && id != 0 && odwiedzone.insert(id).second;) {
        if (id == IdPrzycisku)
            return false;
        // A parent missing from the container ends the walk as if the chain had reached the top.
        const auto* przycisk = Polaczony<Object_Przycisk>(Przyciski, id);
        id = przycisk ? przycisk->IdPrzyciskuRodzic : 0;
    }
    return true;
}

void TFormPrzyciskiEdycja::Wczytaj(const Object_Przycisk& przycisk) {
    IdPrzycisku = przycisk.Id();
    // A kind the combo box does not list leaves it unselected, so the first check makes the user
    // choose again.
    const bool znany = przycisk.Rodzaj == Object_Przycisk::Klik || przycisk.Rodzaj == Object_Przycisk::Bistabilny;
    ComboBoxRodzaj->setCurrentIndex(znany ? przycisk.Rodzaj : -1);
    EditEtykieta->setText(QString::fromStdString(przycisk.Etykieta.str()));
    EditOpis->setText(QString::fromStdString(przycisk.Opis.str()));
    PaintBoxKolor->UstawKolor(przycisk.Kolor);
    PaintBoxKolorGrupy->UstawKolor(przycisk.KolorGrupy);
    // The combo boxes are not set here; the show callback selects them from these ids.
    IdZdarzenia = przycisk.IdZdarzenia;
    IdPrzyciskuRodzic = przycisk.IdPrzyciskuRodzic;
    CheckBoxWszystkieWarstwy->setChecked(przycisk.WszystkieWarstwy);
}

void TFormPrzyciskiEdycja::Zapisz(Object_Przycisk& przycisk) {
    przycisk.Rodzaj = ComboBoxRodzaj->currentIndex();
    przycisk.Etykieta = EditEtykieta->text().toStdString();
    przycisk.Opis = EditOpis->text().toStdString();
    przycisk.Kolor = PaintBoxKolor->Kolor();
    przycisk.KolorGrupy = PaintBoxKolorGrupy->Kolor();
    przycisk.IdZdarzenia = Zdarzenie();
    przycisk.IdPrzyciskuRodzic = Rodzic();
    przycisk.WszystkieWarstwy = CheckBoxWszystkieWarstwy->isChecked();
    // Polacz is called only after every id is written, so it sees the new event and parent.
    przycisk.Polacz();
}
