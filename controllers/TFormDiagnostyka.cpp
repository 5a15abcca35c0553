/*
 * Builds and keeps up a read-only health tree of the installation's buses, boards, encoders and
 * controller ports with their controllers. Wypelnij rebuilds the tree from the global containers.
 * A one-second timer calls Odswiez, which walks every node and re-finds its element by the kind
 * and id stored in the node's data roles. When any lookup fails, the walk stops and the tree is
 * rebuilt. OdswiezKarte updates only the board nodes of one bus, and the static Opis functions
 * produce each node's line of text.
 */
#include "controllers/TFormDiagnostyka.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/Czas.h"
#include "core/ZegarCzasu.h"
#include "core/Object_Karta.h"
#include "core/Object_Magistrala.h"
#include "core/Objects_globals.h"
#include "core/TekstIPv4.h"
#include "core/WersjaProgramu.h"
#include "devices/Object_Com.h"
#include "devices/Object_Enkoder.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "platform/ui/PozycjaOkna.h"
#include "platform/ui/RysowanieSiatki.h"

namespace ui = platform::ui;

namespace {

// Three item-data roles under column 0 hold a node's kind, element id and icon state; RodzajWezla,
// IdWezla and ObrazWezla read them back.
constexpr int RolaRodzaju = Qt::UserRole;
constexpr int RolaId = Qt::UserRole + 1;
constexpr int RolaObrazu = Qt::UserRole + 2;

// Ages are counted in units of 100 ns, 10,000 to a millisecond, so the window below is 300 s ×
// 1000 ms × 10,000 = 3,000,000,000 units, five minutes.
constexpr std::uint64_t JednostekNaMs = 10'000;
// A controller or encoder heard within this long counts as healthy on the
// refresh.
constexpr std::uint64_t OknoOdswiezania = 300ull * 1000 * JednostekNaMs;

// Both icons are drawn once, on the first call, into a function-local static array: index 0 is the
// faulty red circle with a white cross, index 1 the healthy plain green circle.
QIcon Ikona(bool zdrowy) {
    static const QIcon ikony[2] = {[] {
                                       QPixmap obraz(16, 16);
                                       obraz.fill(Qt::transparent);
                                       QPainter p(&obraz);
                                       p.setRenderHint(QPainter::Antialiasing);
                                       p.setBrush(QColor(200, 30, 30));
                                       p.setPen(Qt::NoPen);
                                       p.drawEllipse(2, 2, 12, 12);
                                       p.setPen(QPen(Qt::white, 2));
                                       p.drawLine(5, 5, 11, 11);
                                       p.drawLine(11, 5, 5, 11);
                                       return QIcon(obraz);
                                   }(),
                                   [] {
                                       QPixmap obraz(16, 16);
                                       obraz.fill(Qt::transparent);
                                       QPainter p(&obraz);
                                       p.setRenderHint(QPainter::Antialiasing);
                                       p.setBrush(QColor(30, 150, 50));
                                       p.setPen(Qt::NoPen);
                                       p.drawEllipse(2, 2, 12, 12);
                                       return QIcon(obraz);
                                   }()};
    return ikony[zdrowy ? 1 : 0];
}

// The state is recorded as Zdrowy or Wadliwy in the image role as well as shown as the icon, so
// ObrazWezla can report it without comparing icons.
void UstawObraz(QTreeWidgetItem& wezel, bool zdrowy) {
    wezel.setData(0, RolaObrazu, zdrowy ? TFormDiagnostyka::Zdrowy : TFormDiagnostyka::Wadliwy);
    wezel.setIcon(0, Ikona(zdrowy));
}

// " - (code) text" of a port's last error; empty without one.
QString TekstBledu(std::uint32_t kod) {
    // Code 0 means no error, so nothing is appended; code 5 gives " - (5) " followed by the
    // system's description of error 5.
    if (kod == 0)
        return {};
    return QStringLiteral(" - (%1) %2").arg(kod).arg(QString::fromStdString(OpisBleduSystemu(static_cast<int>(kod))));
}

// The last activity is a monotonic time; it is shown as the local time that
// lies as far back as it does, so setting the wall clock changes no age.
QString TekstAktywnosci(std::uint64_t wiek) {
    // The age is turned into milliseconds by dividing by JednostekNaMs; an age of 30,000,000 units
    // is 3,000 ms, shown as the current local time minus three seconds.
    const QDateTime kiedy = QDateTime::currentDateTime().addMSecs(-static_cast<qint64>(wiek / JednostekNaMs));
    return QStringLiteral("aktywność sieciowa: ") + ui::TekstDatyCzasu(kiedy);
}

// Clamped at zero, so a stamp later than the clock reading gives age 0 instead of wrapping the
// unsigned subtraction to a huge value.
std::uint64_t Wiek(std::uint64_t teraz, std::uint64_t kiedy) { return teraz > kiedy ? teraz - kiedy : 0; }

bool SwiezaCentrala(const Object_Zarvo_Centrala& centrala) {
    // An OstatniaRamka of 0 means no frame was ever heard, which counts as not fresh whatever the
    // clock says.
    return centrala.OstatniaRamka != 0 && Wiek(OdczytajZegarCzasu(), centrala.OstatniaRamka) < OknoOdswiezania;
}

// The encoder's last packet, as its threads stamp it: monotonic, an atomic
// of its own, so read without the objects lock.
std::uint64_t OstatniaAktywnosc(const Object_Enkoder& enkoder) { return enkoder.Stan()->OstatniaAktywnosc; }

// A zero stamp means no packet yet and counts as not fresh; otherwise the age against
// Czas::ZegarMonotoniczny must be under the five-minute window.
bool SwiezyEnkoder(const Object_Enkoder& enkoder) {
    const std::uint64_t aktywnosc = OstatniaAktywnosc(enkoder);
    return aktywnosc != 0 && Wiek(Czas::ZegarMonotoniczny(), aktywnosc) < OknoOdswiezania;
}

// Maps a node kind to the global container holding its elements; Grupa and any unknown kind have
// none, so Element_ yields null for them.
Objects* Kontener(int rodzaj) {
    switch (rodzaj) {
    case TFormDiagnostyka::Magistrala: return Magistrale;
    case TFormDiagnostyka::Karta: return Karty;
    case TFormDiagnostyka::Port: return PortyCom;
    case TFormDiagnostyka::Centrala: return Centrale;
    case TFormDiagnostyka::Enkoder: return Enkodery;
    default: return nullptr;
    }
}

// Finds a node's element by id in the container for its kind and casts it to Element unchecked.
// The type each caller asks for must therefore match the kind it switched on; a missing container
// or id gives null.
template <class Element>
Element* Element_(const QTreeWidgetItem& wezel) {
    Objects* kontener = Kontener(TFormDiagnostyka::RodzajWezla(wezel));
    return kontener ? static_cast<Element*>(kontener->Znajdz(TFormDiagnostyka::IdWezla(wezel))) : nullptr;
}

// Visits the whole tree in pre-order, parents before children, and stops at the first node for
// which f returns false.
template <class F>
void DlaWezlow(QTreeWidget& drzewo, F&& f) {
    for (QTreeWidgetItemIterator it(&drzewo); *it; ++it)
        if (!f(**it))
            return;
}

} // namespace

// Builds the tree view and close button and starts the one-second refresh timer at once. It then
// restores the saved window placement after the default size is set, and fills the tree for the
// first time.
TFormDiagnostyka::TFormDiagnostyka(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormDiagnostyka"));
    setWindowTitle(QStringLiteral("Diagnostyka urządzeń"));
    TVSieci = new QTreeWidget(this);
    TVSieci->setObjectName(QStringLiteral("TVSieci"));
    TVSieci->setHeaderHidden(true);
    TVSieci->setFrameShape(QFrame::NoFrame);
    TVSieci->setBackgroundRole(QPalette::Button);
    TVSieci->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ButtonClose = new QPushButton(QStringLiteral("&Zamknij"), this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    connect(ButtonClose, &QPushButton::clicked, this, &TFormDiagnostyka::ButtonCloseClick);

    auto* dol = new QHBoxLayout;
    dol->addStretch();
    dol->addWidget(ButtonClose);
    auto* uklad = new QVBoxLayout(this);
    uklad->setContentsMargins(0, 0, 0, 4);
    uklad->addWidget(TVSieci);
    uklad->addLayout(dol);

    Timer = new QTimer(this);
    Timer->setInterval(1000);
    connect(Timer, &QTimer::timeout, this, &TFormDiagnostyka::Odswiez);
    Timer->start();

    resize(520, 400);
    ui::PrzywrocPozycjeOkna(*this, true);
    Wypelnij();
}

// The placement is saved whenever the window is destroyed, for PrzywrocPozycjeOkna to restore next
// time.
TFormDiagnostyka::~TFormDiagnostyka() { ui::ZapiszPozycjeOkna(*this); }

int TFormDiagnostyka::RodzajWezla(const QTreeWidgetItem& wezel) { return wezel.data(0, RolaRodzaju).toInt(); }
int TFormDiagnostyka::IdWezla(const QTreeWidgetItem& wezel) { return wezel.data(0, RolaId).toInt(); }
int TFormDiagnostyka::ObrazWezla(const QTreeWidgetItem& wezel) { return wezel.data(0, RolaObrazu).toInt(); }

QTreeWidgetItem* TFormDiagnostyka::Dodaj(QTreeWidgetItem* rodzic, int rodzaj, int id, const QString& tekst,
                                         bool zdrowy) {
    // A null parent makes a top-level node of the tree.
    auto* wezel = rodzic ? new QTreeWidgetItem(rodzic) : new QTreeWidgetItem(TVSieci);
    wezel->setText(0, tekst);
    wezel->setData(0, RolaRodzaju, rodzaj);
    wezel->setData(0, RolaId, id);
    UstawObraz(*wezel, zdrowy);
    return wezel;
}

// Buses, "Enkodery", controller ports: the roots in that order. When built,
// a controller is judged by its answer to the last command and an encoder by
// activity within 120 s; the refresh judges both by activity within 5 min.
void TFormDiagnostyka::Wypelnij() {
    // Every node is recreated, so QTreeWidgetItem pointers taken before this call no longer point
    // into the tree.
    TVSieci->clear();
    for (int i = 0; Magistrale && i < Magistrale->Rozmiar(); ++i) {
        const auto& magistrala = *static_cast<const Object_Magistrala*>(Magistrale->Element(i));
        QTreeWidgetItem* wezel =
            Dodaj(nullptr, Magistrala, magistrala.Id(), OpisMagistrali(magistrala), magistrala.PortOtwarty());
        // Boards go under the bus whose id matches their IdMagistrali; a board whose bus is not
        // listed gets no node.
        for (int k = 0; Karty && k < Karty->Rozmiar(); ++k) {
            const auto& karta = *static_cast<const Object_Karta*>(Karty->Element(k));
            if (karta.IdMagistrali == magistrala.Id())
                Dodaj(wezel, Karta, karta.Id(), OpisKarty(karta), karta.Dostepna());
        }
    }
    if (Enkodery && Enkodery->Rozmiar() > 0) {
        // The group is healthy only when every encoder reports active; the loop stops at the first
        // inactive one. With no encoders the group node is not created at all.
        bool wszystkie = true;
        for (int i = 0; i < Enkodery->Rozmiar() && wszystkie; ++i)
            wszystkie = static_cast<const Object_Enkoder*>(Enkodery->Element(i))->JestAktywny();
        QTreeWidgetItem* grupa = Dodaj(nullptr, Grupa, 0, QStringLiteral("Enkodery"), wszystkie);
        for (int i = 0; i < Enkodery->Rozmiar(); ++i) {
            const auto& enkoder = *static_cast<const Object_Enkoder*>(Enkodery->Element(i));
            Dodaj(grupa, Enkoder, enkoder.Id(), OpisEnkodera(enkoder), enkoder.JestAktywny());
        }
    }
    for (int i = 0; PortyCom && i < PortyCom->Rozmiar(); ++i) {
        const auto& port = *static_cast<const Object_Com*>(PortyCom->Element(i));
        QTreeWidgetItem* wezel = Dodaj(nullptr, Port, port.Id(), OpisPortu(port), port.PortOtwarty());
        // Controllers go under the port whose Com number matches their ComCentralaZarvo; a
        // controller on no listed port is not shown.
        for (int c = 0; Centrale && c < Centrale->Rozmiar(); ++c) {
            const auto& centrala = *static_cast<const Object_Zarvo_Centrala*>(Centrale->Element(c));
            if (centrala.ComCentralaZarvo == port.Com())
                Dodaj(wezel, Centrala, centrala.Id(), OpisCentrali(centrala), centrala.Odpowiada());
        }
    }
    TVSieci->expandAll();
}

void TFormDiagnostyka::Odswiez() {
    // Assigning each result to kompletne also ends the walk: the first node whose element is gone
    // returns false, DlaWezlow stops, and the whole tree is rebuilt instead of patched.
    bool kompletne = true;
    DlaWezlow(*TVSieci, [&](QTreeWidgetItem& wezel) { return kompletne = OdswiezWezel(wezel); });
    if (!kompletne)
        Wypelnij();
}

bool TFormDiagnostyka::OdswiezWezel(QTreeWidgetItem& wezel) {
    // Each case re-finds the element by id before touching it, so an element deleted since the
    // last tick is not read; a failed lookup returns false to trigger a rebuild.
    switch (RodzajWezla(wezel)) {
    case Magistrala:
        if (const auto* m = Element_<Object_Magistrala>(wezel)) {
            wezel.setText(0, OpisMagistrali(*m));
            UstawObraz(wezel, m->PortOtwarty());
            return true;
        }
        return false;
    case Karta:
        if (const auto* k = Element_<Object_Karta>(wezel)) {
            wezel.setText(0, OpisKarty(*k));
            UstawObraz(wezel, k->Dostepna());
            return true;
        }
        return false;
    case Port:
        if (const auto* p = Element_<Object_Com>(wezel)) {
            wezel.setText(0, OpisPortu(*p));
            UstawObraz(wezel, p->PortOtwarty());
            return true;
        }
        return false;
    case Centrala:
        if (const auto* c = Element_<Object_Zarvo_Centrala>(wezel)) {
            wezel.setText(0, OpisCentrali(*c));
            UstawObraz(wezel, SwiezaCentrala(*c));
            return true;
        }
        return false;
    case Enkoder:
        if (const auto* e = Element_<Object_Enkoder>(wezel)) {
            wezel.setText(0, OpisEnkodera(*e));
            UstawObraz(wezel, SwiezyEnkoder(*e));
            return true;
        }
        return false;
    default:
        // "Enkodery" keeps the icon it was built with.
        return true;
    }
}

void TFormDiagnostyka::OdswiezKarte(int com, int adres) {
    // Other node kinds are skipped by returning true, which keeps the walk going.
    DlaWezlow(*TVSieci, [&](QTreeWidgetItem& wezel) {
        if (RodzajWezla(wezel) != Karta)
            return true;
        const auto* karta = Element_<Object_Karta>(wezel);
        // A board matches when it still exists and has a bus whose Com equals com, and either
        // adres is -1 or its address equals adres. Non-matching boards keep the walk going.
        if (!karta || !karta->Magistrala || karta->Magistrala->Com != com || (adres != -1 && karta->Adres != adres))
            return true;
        wezel.setText(0, OpisKarty(*karta));
        UstawObraz(wezel, karta->Dostepna());
        // For a single address the walk stops after the first matching node; for -1 it goes on to
        // every board of the bus.
        return adres == -1;
    });
}

void TFormDiagnostyka::ButtonCloseClick() {
    // Inside an MDI area the window is the widget of a QMdiSubWindow, so the frame is closed;
    // otherwise the widget closes itself.
    if (auto* ramka = qobject_cast<QMdiSubWindow*>(parentWidget()))
        ramka->close();
    else
        close();
}

// The counters and the error code are the bus thread's atomics; the two
// counters may come from different seconds, which a line of text can bear.
QString TFormDiagnostyka::OpisMagistrali(const Object_Magistrala& magistrala) {
    // For example, COM 3 with 12 answers and 15 queries per second reads "COM:3 name (12/15)",
    // followed by any error suffix.
    return QStringLiteral("COM:%1 %2 (%3/%4)")
               .arg(magistrala.Com)
               .arg(QString::fromStdString(magistrala.Nazwa.str()))
               .arg(magistrala.OdpowiedziNaSekunde.load())
               .arg(magistrala.ZapytaniaNaSekunde.load()) +
           TekstBledu(magistrala.OstatniBlad.load());
}

// The status comes from the bus image under the bus's lock.
QString TFormDiagnostyka::OpisKarty(const Object_Karta& karta) {
    const std::uint32_t status = karta.Status();
    // A status above StatusBladNieznany has no text and adds nothing after the name.
    const char* tekst = status <= StatusBladNieznany ? TekstStatusu(status) : "";
    // The address is zero-padded to four digits, so address 7 shows as "Adres:0007"; the status
    // text follows the name directly.
    return QStringLiteral("Adres:%1 - %2")
               .arg(karta.Adres, 4, 10, QLatin1Char('0'))
               .arg(QString::fromStdString(karta.Nazwa.str())) +
           QString::fromUtf8(tekst);
}

QString TFormDiagnostyka::OpisPortu(const Object_Com& port) {
    return QStringLiteral("COM:%1 Sieć central").arg(port.Com()) + TekstBledu(port.OstatniBlad());
}

QString TFormDiagnostyka::OpisCentrali(const Object_Zarvo_Centrala& centrala) {
    // The serial number is shown in the address position, zero-padded to four digits like a
    // board's address.
    QString tekst = QStringLiteral("Adres:%1 - %2, ")
                        .arg(static_cast<unsigned>(centrala.NumerSeryjny), 4, 10, QLatin1Char('0'))
                        .arg(QString::fromStdString(centrala.Nazwa.str()));
    // A zero OstatniaRamka means no frame ever arrived, so no age is computed from it.
    if (centrala.OstatniaRamka != 0)
        return tekst + TekstAktywnosci(Wiek(OdczytajZegarCzasu(), centrala.OstatniaRamka));
    return tekst + QStringLiteral("brak aktywności sieciowej");
}

// The activity and the packet type are the server's atomics, the token comes
// under the model's lock; the note the server would keep is always empty, so
// the line ends in " | ".
QString TFormDiagnostyka::OpisEnkodera(const Object_Enkoder& enkoder) {
    // The name and the IPv4 text come first, each followed by a space.
    QString tekst = QString::fromStdString(enkoder.Nazwa.str()) + QLatin1Char(' ') +
                    QString::fromStdString(IPv4NaTekst(enkoder.IPv4)) + QLatin1Char(' ');
    // With activity, the line gets its time and, in parentheses, the type of the last packet.
    if (const std::uint64_t aktywnosc = OstatniaAktywnosc(enkoder); aktywnosc != 0)
        tekst += TekstAktywnosci(Wiek(Czas::ZegarMonotoniczny(), aktywnosc)) +
                 QStringLiteral(" (%1)").arg(enkoder.OstatniTypPakietu());
    else
        tekst += QStringLiteral("brak aktywności sieciowej");
    // The token part is added only when the token's text is non-empty.
    if (const std::string token = TekstTokenu(enkoder.PobierzToken()); !token.empty())
        tekst += QStringLiteral(", token:") + QString::fromStdString(token);
    return tekst + QStringLiteral(" | ");
}
