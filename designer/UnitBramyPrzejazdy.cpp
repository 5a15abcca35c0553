/*
 * Shows the gates and the passages as two tabbed lists, each driven by a ListaElementow built from
 * an OpisListy. The description gives the global container, the grid columns with their sort
 * kinds, the table and its key, the add and edit calls into the edit dialogs, and, for deletion,
 * the reference queries, the question and the clean-up steps. The dialog itself only builds the
 * pages, wires each page's three buttons to its list, refreshes both lists when shown, and
 * restores and saves its window position.
 */
#include "designer/UnitBramyPrzejazdy.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/Object_Brama.h"
#include "core/Object_Czytnik.h"
#include "core/Object_Przejazd.h"
#include "core/Object_Przejazd_Podtrzymanie.h"
#include "core/Object_Przejazd_Posredni.h"
#include "core/Object_Wyjscie.h"
#include "core/Objects_globals.h"
#include "database/TDM.h"
#include "designer/ListaElementow.h"
#include "designer/UnitBramyEdycja.h"
#include "designer/UnitPrzejazdyEdycja.h"
#include "platform/db/Query.h"
#include "platform/ui/DrawGrid.h"
#include "platform/ui/PozycjaOkna.h"
#include "platform/ui/RysowanieSiatki.h"

namespace ui = platform::ui;

namespace {

template <class T>
QString Nazwa(const T* element) {
    // A null element gives an empty cell, so a passage whose gate or reader is not linked shows a
    // blank.
    return element ? QString::fromStdString(element->Nazwa.str()) : QString();
}

// The output is looked up by id each time the cell is drawn; if no output with that id is linked,
// the name is empty.
QString NazwaWyjscia(int id) { return Nazwa(Polaczony<Object_Wyjscie>(Wyjscia, id)); }

QString TakNie(bool wartosc) { return wartosc ? QStringLiteral("Tak") : QStringLiteral("Nie"); }

// These are unchecked casts: each one is used only in the columns of the list whose container
// holds that type.
const Object_Brama& Brama(const Object& e) { return static_cast<const Object_Brama&>(e); }
const Object_Przejazd& Przejazd(const Object& e) { return static_cast<const Object_Przejazd&>(e); }

OpisListy OpisBram() {
    OpisListy opis;
    opis.kontener = [] { return static_cast<Objects*>(Bramy); };
    // The gates compare by name for kind 0 and by id for every other kind.
    opis.kolumny = {
        {QStringLiteral("Nazwa bramy"), [](const Object& e) { return Nazwa(&Brama(e)); }, ui::DoLewej, 0},
        // By id: the designer may have deleted an output since the load.
        {QStringLiteral("Wyjscie otwierajace"),
         [](const Object& e) { return NazwaWyjscia(Brama(e).IdWyjsciaOtworz); }, ui::DoLewej, 1},
        {QStringLiteral("Wyjscie zamykające"),
         [](const Object& e) { return NazwaWyjscia(Brama(e).IdWyjsciaZamknij); }, ui::DoLewej, 2},
    };
    opis.sortowanieNumeru = -1;
    opis.tabela = []() -> db::Table& { return DM->TableBramy; };
    opis.klucz = "IdBramy";
    opis.dodaj = [] { return static_cast<Object*>(FormBramyEdycja->Dodaj()); };
    opis.edytuj = [](int id) { return FormBramyEdycja->Edytuj(id); };
    // Each query counts the rows of another table that still name the gate through :Id, and each
    // is paired with the message for when such rows exist.
    opis.odwolania = {
        {"SELECT count(*) FROM przejazdy WHERE IdBramy = :Id",
         QStringLiteral("Brama jest powiązana z przejazdami. Usuń najpierw przejazdy powiązane z tą bramą.")},
        {"SELECT count(*) FROM grupy_uzytkownikow_bramy WHERE IdBramy = :Id",
         QStringLiteral("Brama jest powiązana z grupami użytkowników. Usuń najpierw grupy użytkowników powiązane z "
                        "tą bramą.")},
    };
    opis.pytanie = [](const Object&) { return QStringLiteral("Czy na pewno usunąć wybraną bramę?"); };
    opis.tytulUsuwania = QStringLiteral("Usuwanie bramy");
    return opis;
}

OpisListy OpisPrzejazdow() {
    OpisListy opis;
    opis.kontener = [] { return static_cast<Objects*>(Przejazdy); };
    // Only the first three columns name a sort kind; the other three leave it to OpisListy's
    // defaults, and the reader column also takes the default alignment.
    opis.kolumny = {
        {QStringLiteral("Nazwa przejazdu"), [](const Object& e) { return Nazwa(&Przejazd(e)); }, ui::DoLewej, 0},
        {QStringLiteral("Pośredni"), [](const Object& e) { return TakNie(Przejazd(e).Posredni); }, ui::DoSrodka, 1},
        {QStringLiteral("Brama"), [](const Object& e) { return Nazwa(Przejazd(e).Brama); }, ui::DoLewej, 2},
        {QStringLiteral("Czytnik"), [](const Object& e) { return Nazwa(Przejazd(e).Czytnik); }},
        {QStringLiteral("Czas do ruszenia"),
         [](const Object& e) { return QString::number(Przejazd(e).MaxCzasNiekatywnosciZamkniecie / 1000); },
         ui::DoPrawej},
        {QStringLiteral("Funkcja wycofania"), [](const Object& e) { return TakNie(Przejazd(e).FunkcjaWycofania); },
         ui::DoSrodka},
    };
    // The time field is divided by 1000 in integer arithmetic, so 2500 shows as 2 and 999 as 0.
    opis.tabela = []() -> db::Table& { return DM->TablePrzejazdy; };
    opis.klucz = "IdPrzejazdu";
    opis.dodaj = [] { return static_cast<Object*>(FormPrzejazdyEdycja->Dodaj()); };
    opis.edytuj = [](int id) { return FormPrzejazdyEdycja->Edytuj(id); };
    opis.pytanie = [](const Object&) { return QStringLiteral("Czy na pewno usunąć wybrany przejazd?"); };
    opis.tytulUsuwania = QStringLiteral("Usuwanie przejazdu");
    // Its holding inputs and every intermediate row that names it, as the
    // intermediate passage or as the parent: a row left pointing at a
    // deleted passage would be linked to nothing at the next start.
    opis.usunPowiazane = [](int id, db::Transaction&) {
        WykonajDlaId("DELETE FROM przejazdy_podtrzymanie WHERE IdPrzejazdu = :Id", id);
        WykonajDlaId("DELETE FROM przejazdy_posrednie WHERE IdPrzejazdu = :Id OR IdPrzejazduMacierzystego = :Id", id);
    };
    // This is the in-memory side of the deletes above: the passage's holding inputs, and the
    // intermediate rows that name it either as the passage or as the parent.
    opis.poUsunieciu = [](int id) {
        PrzejazdyPodtrzymanie->UsunPrzejazdu(id);
        PrzejazdyPosrednie->UsunPrzejazdu(id);
        PrzejazdyPosrednie->UsunMacierzystego(id);
    };
    return opis;
}

} // namespace

TFormBramyPrzejazdy::TFormBramyPrzejazdy(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormBramyPrzejazdy"));
    setWindowTitle(QStringLiteral("Bramy i przejazdy"));
    PageControlPrzejazdy = new QTabWidget(this);
    PageControlPrzejazdy->setObjectName(QStringLiteral("PageControlPrzejazdy"));
    TabSheetBramy = Strona(QStringLiteral("Bramy"), DrawGridBramy, "DrawGridBramy", ButtonBramyDodaj,
                           ButtonBramyEdytuj, ButtonBramyUsun);
    TabSheetPrzejazdy = Strona(QStringLiteral("Przejazdy"), DrawGridPrzejazdy, "DrawGridPrzejazdy",
                               ButtonPrzejazdyDodaj, ButtonPrzejazdyEdytuj, ButtonPrzejazdyUsun);
    (new QVBoxLayout(this))->addWidget(PageControlPrzejazdy);
    // Edytuj is the dialog's default button, so Enter edits the selected row.
    ButtonBramyEdytuj->setDefault(true);

    ListaBram = new ListaElementow(*DrawGridBramy, OpisBram());
    ListaPrzejazdow = new ListaElementow(*DrawGridPrzejazdy, OpisPrzejazdow());
    // Both pages are wired alike. Each list is the receiver of its connections, so the connections
    // go away when the list does.
    for (auto [lista, dodaj, edytuj, usun] :
         {std::tuple{ListaBram, ButtonBramyDodaj, ButtonBramyEdytuj, ButtonBramyUsun},
          std::tuple{ListaPrzejazdow, ButtonPrzejazdyDodaj, ButtonPrzejazdyEdytuj, ButtonPrzejazdyUsun}}) {
        connect(dodaj, &QPushButton::clicked, lista, &ListaElementow::Dodaj);
        connect(edytuj, &QPushButton::clicked, lista, &ListaElementow::Edytuj);
        connect(usun, &QPushButton::clicked, lista, &ListaElementow::Usun);
    }
    // The destructor saves the geometry back.
    ui::PrzywrocPozycjeOkna(*this, true);
}

TFormBramyPrzejazdy::~TFormBramyPrzejazdy() { ui::ZapiszPozycjeOkna(*this); }

// Builds one page with its grid and buttons and hands them back through the reference parameters,
// so the caller's members are set. Tabs get indexes in call order, Bramy 0 and Przejazdy 1, which
// keyPressEvent relies on.
QWidget* TFormBramyPrzejazdy::Strona(const QString& tytul, ui::DrawGrid*& siatka, const char* nazwaSiatki,
                                     QPushButton*& dodaj, QPushButton*& edytuj, QPushButton*& usun) {
    auto* strona = new QWidget(PageControlPrzejazdy);
    siatka = new ui::DrawGrid(strona);
    siatka->setObjectName(QString::fromLatin1(nazwaSiatki));
    dodaj = new QPushButton(QStringLiteral("Dodaj"), strona);
    edytuj = new QPushButton(QStringLiteral("Edytuj"), strona);
    usun = new QPushButton(QStringLiteral("Usuń"), strona);
    auto* przyciski = new QHBoxLayout;
    przyciski->addWidget(dodaj);
    przyciski->addWidget(edytuj);
    przyciski->addWidget(usun);
    przyciski->addStretch();
    auto* uklad = new QVBoxLayout(strona);
    uklad->addWidget(siatka);
    uklad->addLayout(przyciski);
    PageControlPrzejazdy->addTab(strona, tytul);
    return strona;
}

void TFormBramyPrzejazdy::showEvent(QShowEvent* event) {
    // Both lists are refreshed on every show, before the base handler runs, so changes made while
    // the dialog was hidden appear.
    ListaBram->Odswiez();
    ListaPrzejazdow->Odswiez();
    QDialog::showEvent(event);
}

void TFormBramyPrzejazdy::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        // Ctrl+F1 maps to page 0 and Ctrl+F2 to page 1. Any other key gives -1 and goes to
        // QDialog, as does an index beyond the tab count.
        const int strona = event->key() == Qt::Key_F1 ? 0 : event->key() == Qt::Key_F2 ? 1 : -1;
        if (strona >= 0 && strona < PageControlPrzejazdy->count()) {
            PageControlPrzejazdy->setCurrentIndex(strona);
            return;
        }
    }
    QDialog::keyPressEvent(event);
}
