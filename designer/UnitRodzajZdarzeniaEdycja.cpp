/*
 * The event kind dialog: the constructor builds the fields, wires the colour, duration and sound
 * controls, and describes to Edycja the table, key, container, three combo boxes bound to start
 * ids, the checks, the columns and the load, create, update and tag callbacks. Wczytaj fills the
 * fields and start ids from a kind, its tags included. Zapisz writes the fields back and calls
 * Polacz, while zapiszPowiazane stores the tag text under the kind's id. The "nie przerywaj
 * zdarzenia" box disables the duration and the follow-up, and a confirmation with it ticked sets
 * the duration to 0 and the follow-up combo box to its first item.
 */
#include "designer/UnitRodzajZdarzeniaEdycja.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

#include <set>

#include "core/Object_Gfx_Symbol.h"
#include "core/Object_Grupa_Zdarzen.h"
#include "core/Object_Rodzaj_Zdarzenia.h"
#include "core/Objects_globals.h"
#include "database/TDM.h"
#include "designer/IkonySymboli.h"
#include "designer/PoleKoloru.h"
#include "designer/TagiZdarzen.h"
#include "platform/ui/Dialogs.h"

namespace ui = platform::ui;

TFormRodzajZdarzeniaEdycja* FormRodzajZdarzeniaEdycja = nullptr;

namespace {

// The order of the dialog's combo boxes in its description.
enum Wybor { WyborGrupy, WyborSymbolu, WyborKolejnego };

// The colour the colour field starts with, kept until Wczytaj loads a kind's own.
constexpr std::int32_t Bialy = 0xFFFFFF;
// Both the icon size of the symbol list and the fixed height of each of its items.
constexpr int WysokoscSymbolu = 32;
// The longest sound path: the field's limit and ButtonDzwiekClick's check, which counts code
// points.
constexpr int NajdluzszaSciezka = 255;

// A symbol of the list: its icon as large as it is at the item's left
// edge and top, its name 34 pixels in, vertically centred.
class DelegatSymbolu : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The background is filled here rather than by the style, so selection shows only as the
    // highlight colour.
    void paint(QPainter* painter, const QStyleOptionViewItem& opcje, const QModelIndex& indeks) const override {
        const bool wybrany = opcje.state & QStyle::State_Selected;
        const QPalette& paleta = opcje.palette;
        painter->fillRect(opcje.rect, paleta.color(wybrany ? QPalette::Highlight : QPalette::Base));
        const QIcon ikona = indeks.data(Qt::DecorationRole).value<QIcon>();
        if (!ikona.isNull()) {
            // The icon's first listed size, or 32×32 when it lists none; the pixmap is drawn at
            // that size from the item's top-left corner, not scaled to the item.
            const QSize rozmiar = ikona.availableSizes().value(0, QSize(WysokoscSymbolu, WysokoscSymbolu));
            painter->drawPixmap(opcje.rect.topLeft(), ikona.pixmap(rozmiar));
        }
        painter->setPen(paleta.color(wybrany ? QPalette::HighlightedText : QPalette::Text));
        // 34 pixels leave the 32-pixel icon column and a 2-pixel gap before the name.
        painter->drawText(opcje.rect.adjusted(34, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          indeks.data(Qt::DisplayRole).toString());
    }
    QSize sizeHint(const QStyleOptionViewItem& opcje, const QModelIndex& indeks) const override {
        // The height is fixed at the symbol height whatever the font, and the width grows by the
        // icon column.
        return {QStyledItemDelegate::sizeHint(opcje, indeks).width() + 34, WysokoscSymbolu};
    }
};

// The follow-up combo box's name function, given as a plain function rather than a lambda.
std::string NazwaRodzaju(const Object& r) { return static_cast<const Object_Rodzaj_Zdarzenia&>(r).Nazwa.str(); }

} // namespace

TFormRodzajZdarzeniaEdycja::TFormRodzajZdarzeniaEdycja(QWidget* parent) : TFormEdycji(parent) {
    setObjectName(QStringLiteral("FormRodzajZdarzeniaEdycja"));
    EditNazwa = PoleTekstu("EditNazwa", QString(), 40);
    ComboBoxGrupaZdarzen = Lista("ComboBoxGrupaZdarzen");
    ComboBoxSymbole = Lista("ComboBoxSymbole");
    // The delegate is parented to the combo box, which deletes it with itself.
    ComboBoxSymbole->setItemDelegate(new DelegatSymbolu(ComboBoxSymbole));
    ComboBoxSymbole->setIconSize(QSize(WysokoscSymbolu, WysokoscSymbolu));
    PaintBoxKolor = new PoleKoloru("PaintBoxKolor", Bialy, this);
    ButtonKolory = Przycisk("ButtonKolory", QStringLiteral("Próbnik kolorów"));
    EditCzasTrwania = EdycjaCyfr("EditCzasTrwania", QStringLiteral("0"), 9);
    CheckBoxTrwaZawsze = new QCheckBox(QStringLiteral("nie przerywaj zdarzenia"), this);
    CheckBoxTrwaZawsze->setObjectName(QStringLiteral("CheckBoxTrwaZawsze"));
    // A new dialog starts as without end; the handler connected below does not see this first
    // tick, so the show callback applies it.
    CheckBoxTrwaZawsze->setChecked(true);
    ComboBoxRodzajZdarzeniaKolejne = Lista("ComboBoxRodzajZdarzeniaKolejne");
    EditDzwiek = PoleTekstu("EditDzwiek", QString(), NajdluzszaSciezka);
    // Only the two sound buttons change the path: "Wybierz" replaces it and "Usuń" clears it.
    EditDzwiek->setReadOnly(true);
    EditDzwiek->setMinimumWidth(240);
    ButtonDzwiek = Przycisk("ButtonDzwiek", QStringLiteral("Wybierz"));
    ButtonDzwiekUsun = Przycisk("ButtonDzwiekUsun", QStringLiteral("Usuń"));
    EditTagi = PoleTekstu("EditTagi", QString(), 300);
    connect(ButtonKolory, &QPushButton::clicked, PaintBoxKolor, &PoleKoloru::Wybierz);
    connect(CheckBoxTrwaZawsze, &QCheckBox::toggled, this, &TFormRodzajZdarzeniaEdycja::CheckBoxTrwaZawszeClick);
    connect(ButtonDzwiek, &QPushButton::clicked, this, &TFormRodzajZdarzeniaEdycja::ButtonDzwiekClick);
    connect(ButtonDzwiekUsun, &QPushButton::clicked, EditDzwiek, &QLineEdit::clear);

    DodajWiersz(QStringLiteral("Nazwa zdarzenia"), EditNazwa);
    DodajWiersz(QStringLiteral("Rodzaj"), ComboBoxGrupaZdarzen);
    DodajWiersz(QStringLiteral("Symbol"), ComboBoxSymbole);
    DodajWiersz(QStringLiteral("Kolor"), Obok({ButtonKolory, PaintBoxKolor}));
    DodajWiersz(QStringLiteral("Czas trwania [sek.]"), Obok({EditCzasTrwania, CheckBoxTrwaZawsze}));
    DodajWiersz(QStringLiteral("Wywołaj zdarzenie"), ComboBoxRodzajZdarzeniaKolejne);
    DodajWiersz(QStringLiteral("Dźwięk zdarzenia"), Obok({ButtonDzwiek, ButtonDzwiekUsun, EditDzwiek}));
    DodajWiersz(QStringLiteral("Tagi zdarzenia"), EditTagi);

    OpisEdycji opis;
    opis.tytulDodawania = QStringLiteral("Dodawanie zdarzenia");
    opis.tytulEdycji = QStringLiteral("Edycja zdarzenia");
    opis.tabela = []() -> db::Table& { return DM->TableRodzajZdarzenia; };
    opis.klucz = "IdRodzajZdarzenia";
    opis.kontener = [] { return static_cast<Objects*>(RodzajeZdarzen); };
    // The entries follow the Wybor enum, which Wybrany indexes them by; each binds a combo box to
    // its container, a name function, a flag set only for the follow-up list, and the start id it
    // is selected from.
    opis.wybory = {
        {ComboBoxGrupaZdarzen, [] { return static_cast<Objects*>(GrupyZdarzen); },
         [](const Object& g) { return static_cast<const Object_Grupa_Zdarzen&>(g).Nazwa.str(); }, false,
         &IdGrupyZdarzen},
        {ComboBoxSymbole, [] { return static_cast<Objects*>(Symbole); },
         [](const Object& s) { return static_cast<const Object_Gfx_Symbol&>(s).Nazwa.str(); }, false, &IdSymbolu},
        {ComboBoxRodzajZdarzeniaKolejne, [] { return static_cast<Objects*>(RodzajeZdarzen); }, NazwaRodzaju, true,
         &IdRodzajZdarzeniaKolejne},
    };
    // The duration check fails for an unticked box with 0 in the field; the follow-up check is
    // skipped for a kind without end, since such a kind hands over to nothing.
    opis.sprawdzenia = {
        {[this] { return ComboBoxSymbole->currentIndex() >= 0; }, QStringLiteral("Należy wybrać symbol zdarzenia.")},
        {[this] { return ComboBoxGrupaZdarzen->currentIndex() >= 0; },
         QStringLiteral("Należy wybrać grupą zdarzeń, do której zdarzenie należy.")},
        {[this] { return CheckBoxTrwaZawsze->isChecked() || LiczbaPola(*EditCzasTrwania, 0) != 0; },
         QStringLiteral("Należy podać czas trwania zdarzenia lub zaznaczyć opcję \"nie przerywaj zdarzenia\".")},
        // A kind without end hands over to nothing, whatever its disabled
        // follow-up still shows.
        {[this] { return CheckBoxTrwaZawsze->isChecked() || KolejneNieWraca(); },
         QStringLiteral("Zdarzenie nie może wywoływać samego siebie. Należy wybrać inne zdarzenie do wywołania.")},
        {[this] { return TagiZTekstu(EditTagi->text()).has_value(); },
         QStringLiteral("Maksymalna długość każdego z tagów zdarzenia to 40 znaków.")},
    };
    // Tags are no column here: zapiszPowiazane stores them after the row.
    opis.kolumny = {
        {"Grupa", [this] { return db::Value(Wybrany(WyborGrupy)); }},
        {"Symbol", [this] { return db::Value(Wybrany(WyborSymbolu)); }},
        {"Kolor", [this] { return db::Value(PaintBoxKolor->Kolor()); }},
        {"Nazwa", [this] { return db::Value(EditNazwa->text().toStdString()); }},
        {"CzasTrwania", [this] { return db::Value(LiczbaPola(*EditCzasTrwania, 0)); }},
        {"IdRodzajZdarzeniaKolejne", [this] { return db::Value(Wybrany(WyborKolejnego)); }},
        {"Dzwiek", [this] { return db::Value(EditDzwiek->text().toStdString()); }},
    };
    opis.duplikatDodawania = opis.duplikatEdycji = QStringLiteral("Takie rodzaj zdarzenia już istnieje");
    // A zero id marks adding, which makes KolejneNieWraca skip its walk; the tag text and every
    // other field keep what the dialog showed last.
    opis.resetDodawania = [this] { IdRodzajZdarzenia = 0; };
    opis.wczytaj = [this](Object& e) { Wczytaj(static_cast<Object_Rodzaj_Zdarzenia&>(e)); };
    opis.poPokazaniu = [this] {
        // Item i gets the icon of Symbole's element i; the loop stops at the shorter of the combo
        // box and the container.
        for (int i = 0; i < ComboBoxSymbole->count() && i < Symbole->Rozmiar(); ++i)
            ComboBoxSymbole->setItemIcon(i, QIcon(IkonaSymbolu(Symbole->Element(i)->Id(), 0)));
        // A follow-up that is gone shows none.
        if (ComboBoxRodzajZdarzeniaKolejne->currentIndex() < 0)
            ComboBoxRodzajZdarzeniaKolejne->setCurrentIndex(0);
        // Applied by hand because the toggled signal fires only when the tick changes.
        CheckBoxTrwaZawszeClick();
        EditNazwa->setFocus();
    };
    opis.utworz = [this](int id) -> Object* {
        // The blank record is filled by Zapisz at once, so its values come from the dialog's
        // fields.
        Object_Rodzaj_Zdarzenia* rodzaj = RodzajeZdarzen->DodajRekord(id, "", 0, 0, 0, 0, 0, "");
        Zapisz(*rodzaj);
        return rodzaj;
    };
    opis.zaktualizuj = [this](Object& e) { Zapisz(static_cast<Object_Rodzaj_Zdarzenia&>(e)); };
    // The add-or-edit flag and the transaction are not used; the tags go under the kind's id
    // either way.
    opis.zapiszPowiazane = [this](int id, bool, db::Transaction&) { ZapiszTagi(id, EditTagi->text()); };
    Edycja.Opisz(std::move(opis));
    // An event without end keeps no duration and hands over to nothing;
    // the fields say so from the confirmation on.
    connect(this, &QDialog::accepted, this, [this] {
        if (!CheckBoxTrwaZawsze->isChecked())
            return;
        EditCzasTrwania->setText(QStringLiteral("0"));
        ComboBoxRodzajZdarzeniaKolejne->setCurrentIndex(0);
    });
}

// The cast relies on Edycja creating its objects through the utworz callback, which makes event
// kinds.
Object_Rodzaj_Zdarzenia* TFormRodzajZdarzeniaEdycja::Dodaj() {
    return static_cast<Object_Rodzaj_Zdarzenia*>(Edycja.Dodaj());
}

bool TFormRodzajZdarzeniaEdycja::Edytuj(int idRodzajZdarzenia) { return Edycja.Edytuj(idRodzajZdarzenia); }

// A kind its follow-ups lead back to would be activated again by its own
// chain while it is still on: the source's release would leave it on, and it
// would open no event again until the next start. Only a kind that runs out
// hands over. A new kind has no kind handing over to it yet; a cycle stored
// among the other kinds ends the walk without blaming this one.
bool TFormRodzajZdarzeniaEdycja::KolejneNieWraca() const {
    std::set<int> odwiedzone;
    // Example: editing kind 4 whose follow-up 7 lasts 10 seconds and hands over to 4: id 7 leads
    // on to 4, which matches, so the result is false. Were kind 7 without end, the walk would stop
    // there with true.
    for (int id = Wybrany(WyborKolejnego); IdRodzajZdarzenia != 0 && id != 0 && odwiedzone.insert(id).second;) {
        if (id == IdRodzajZdarzenia)
            return false;
        const auto* rodzaj = Polaczony<Object_Rodzaj_Zdarzenia>(RodzajeZdarzen, id);
        // A kind without end or missing from the container ends the chain, since it hands over to
        // no other.
        id = rodzaj && rodzaj->CzasTrwania > 0 ? rodzaj->IdRodzajZdarzeniaKolejne : 0;
    }
    return true;
}

void TFormRodzajZdarzeniaEdycja::CheckBoxTrwaZawszeClick() {
    // Unticked means the event has a duration and may hand over to a follow-up, so both fields
    // take input.
    const bool ograniczone = !CheckBoxTrwaZawsze->isChecked();
    EditCzasTrwania->setEnabled(ograniczone);
    ComboBoxRodzajZdarzeniaKolejne->setEnabled(ograniczone);
}

// A longer path would be cut into one that names no file.
void TFormRodzajZdarzeniaEdycja::ButtonDzwiekClick() {
    // The picker opens at the current path and lists only .wav files; a cancel leaves the path as
    // it was.
    const std::optional<QString> plik = ui::FileDialog({this, ui::FileDialogKind::Open, QString(),
                                                        QStringLiteral("Pliki dźwiękowe|*.wav"), EditDzwiek->text()});
    if (!plik)
        return;
    // Counted in code points, so a path of 255 characters outside the BMP still passes.
    if (plik->toUcs4().size() > NajdluzszaSciezka) {
        ui::MessageBox(this, QStringLiteral("Błąd"), QStringLiteral("Ścieżka pliku dźwiękowego jest za długa."),
                       ui::Icon::Error);
        return;
    }
    EditDzwiek->setText(*plik);
}

void TFormRodzajZdarzeniaEdycja::Wczytaj(const Object_Rodzaj_Zdarzenia& rodzaj) {
    IdRodzajZdarzenia = rodzaj.Id();
    IdGrupyZdarzen = rodzaj.Grupa;
    IdSymbolu = rodzaj.Symbol;
    EditNazwa->setText(QString::fromStdString(rodzaj.Nazwa.str()));
    PaintBoxKolor->UstawKolor(rodzaj.Kolor);
    EditCzasTrwania->setText(QString::number(rodzaj.CzasTrwania));
    // A stored duration of 0 or less shows as without end; if this changes the tick, the handler
    // enables or disables the fields.
    CheckBoxTrwaZawsze->setChecked(rodzaj.CzasTrwania <= 0);
    IdRodzajZdarzeniaKolejne = rodzaj.IdRodzajZdarzeniaKolejne;
    EditDzwiek->setText(QString::fromStdString(rodzaj.Dzwiek.str()));
    // The tags are read for the kind's id, not taken from the kind object.
    EditTagi->setText(WczytajTagi(rodzaj.Id()));
}

void TFormRodzajZdarzeniaEdycja::Zapisz(Object_Rodzaj_Zdarzenia& rodzaj) {
    rodzaj.Grupa = Wybrany(WyborGrupy);
    rodzaj.Symbol = Wybrany(WyborSymbolu);
    rodzaj.Kolor = PaintBoxKolor->Kolor();
    rodzaj.Nazwa = EditNazwa->text().toStdString();
    rodzaj.Dzwiek = EditDzwiek->text().toStdString();
    // An unreadable duration is written as 0.
    rodzaj.CzasTrwania = LiczbaPola(*EditCzasTrwania, 0);
    rodzaj.IdRodzajZdarzeniaKolejne = Wybrany(WyborKolejnego);
    // Polacz runs only after the group, symbol and follow-up ids are written.
    rodzaj.Polacz();
}
