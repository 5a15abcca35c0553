#include "visualisation/UnitWizualizacja.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/Czas.h"
#include "core/Komunikaty.h"
#include "core/Mozg.h"
#include "core/Object_Grupa_Zdarzen.h"
#include "core/Object_Rodzaj_Zdarzenia.h"
#include "core/Object_Zdarzenie.h"
#include "core/Objects_globals.h"
#include "core/ZapiszWyjatek.h"
#include "database/TDM.h"
#include "database/WarstwyWizualizacji.h"
#include "designer/IkonySymboli.h"
#include "platform/db/RowStream.h"
#include "platform/registry/Registry.h"
#include "platform/report/Worker.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Kolory.h"
#include "platform/ui/PozycjaOkna.h"
#include "platform/ui/RysowanieSiatki.h"
#include "visualisation/SiatkaKafelkow.h"
#include "visualisation/engine/EngineWidget.h"

namespace db = platform::db;
namespace ui = platform::ui;
using visualisation::engine::engineDriverFromEnvironment;

namespace {

constexpr int RozmiarKafelka = 100;
constexpr int WysokoscPanelu = 103;
constexpr int WysokoscWierszaZdarzen = 21;
// Nodes are made for at most this long at a time, between ticks.
constexpr std::int64_t PorcjaBudowyNs = 2'000'000;
// Frames come at most this often, and spaced so drawing takes about a
// fortieth of the main thread: a frame longer than the tick's 10 ms costs
// the logic ticks, so the frames must be rare when they are slow.
constexpr std::int64_t NajkrotszyOdstepNs = 9'000'000;
constexpr int KrotnoscOdstepu = 40;

struct KomendaWarstwy {
    const char* etykieta;
    int rodzaj;
};
constexpr KomendaWarstwy Komendy[] = {{"Tylko warstwy z alarmem", Object_Przycisk::Bistabilny},
                                      {"Cały widok", Object_Przycisk::Klik},
                                      {"Powrót", Object_Przycisk::Klik},
                                      {"Przybliż", Object_Przycisk::Klik},
                                      {"Oddal", Object_Przycisk::Klik},
                                      {"Zamknij", Object_Przycisk::Klik}};

QDateTime CzasQt(DataCzas czas) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(czas.time_since_epoch()).count();
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
    return QDateTime(utc.date(), utc.time());
}

const Object_Rodzaj_Zdarzenia* Rodzaj(int id) { return Polaczony<Object_Rodzaj_Zdarzenia>(RodzajeZdarzen, id); }

// The smaller group priority first, a kind without a group after every
// group; then a kind without an open event before one with; then the
// earlier open event.
bool PorownajZdarzenia(const Object_Rodzaj_Zdarzenia& a, const Object_Rodzaj_Zdarzenia& b) {
    const auto grupa = [](const Object_Rodzaj_Zdarzenia& r) {
        return r.GrupaZdarzen ? std::pair(0, r.GrupaZdarzen->Priorytet) : std::pair(1, 0);
    };
    if (grupa(a) != grupa(b))
        return grupa(a) < grupa(b);
    if (!a.Zdarzenie || !b.Zdarzenie)
        return !a.Zdarzenie && b.Zdarzenie;
    return a.Zdarzenie->DataCzasWystapienie < b.Zdarzenie->DataCzasWystapienie;
}

} // namespace

// What the reader thread hands back: the layer tree and the buttons shown
// on every layer.
struct TFormWizualizacja::Wczytane {
    std::vector<WarstwaWizualizacji> warstwy;
    std::vector<int> wszystkieWarstwy;
    // Why nothing could be read; empty when the read went through.
    std::string blad;
};

// One level of the loading walk: the layers under a node are made first,
// then its buttons and event kinds, then each layer's own level.
struct TFormWizualizacja::Poziom {
    IrrlichtScene::Node* wezel;
    const WarstwaWizualizacji* warstwa; // null for the engine's root
    const std::vector<WarstwaWizualizacji>* dzieci;
    std::size_t nastepne = 0;
    std::vector<IrrlichtScene::Node*> zrobione;
    bool dodatki = false;
    std::size_t zejscie = 0;
};

TFormWizualizacja::TFormWizualizacja(Uprawnienia wymagajUprawnien, QWidget* parent)
    : QWidget(parent), wymagajUprawnien_(std::move(wymagajUprawnien)), watek_(std::make_unique<platform::report::Worker>()),
      wczytane_(std::make_unique<Wczytane>()), pokolenieSceny_(PokolenieTabelDM()) {
    setObjectName(QStringLiteral("FormWizualizacja"));
    setWindowTitle(QStringLiteral("Wizualizacja 3D"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    QFont czcionka(QStringLiteral("Tahoma"));
    setFont(czcionka);
    UtworzKomponenty();
    CzytajUstawienia();
    DrawGridZdazreniaAktywne->setColumnWidth(0, DrawGridZdazreniaAktywne->viewport()->width());
    UtworzKomendyWarstw();
    const auto sterownik = engineDriverFromEnvironment();
    if (const auto okno = IrrlichtScene::panelWindow(*AnimationBox, sterownik))
        Scene.init(*okno, std::max(AnimationBox->width(), 1), std::max(AnimationBox->height(), 1), sterownik);
    ui::PrzywrocPozycjeOkna(*this, true);
    RozmiescSiatki();
}

// The reader thread is stopped and waited for before the scene goes.
TFormWizualizacja::~TFormWizualizacja() {
    watek_.reset();
    ui::ZapiszPozycjeOkna(*this);
}

SiatkaKafelkow& TFormWizualizacja::Siatka(Kolumna kolumna) const {
    switch (kolumna) {
    case Kolumna::Przyciski: return *DrawGridPrzyciski;
    case Kolumna::Grupa: return *DrawGridPrzyciskiGrupa;
    default: return *DrawGridWarstwy;
    }
}

void TFormWizualizacja::UtworzKomponenty() {
    const auto siatkaKafelkow = [this](QWidget* rodzic, const char* nazwa, Kolumna kolumna) {
        auto* siatka = new SiatkaKafelkow(rodzic);
        siatka->setObjectName(QString::fromLatin1(nazwa));
        siatka->UstawWysokoscWiersza(RozmiarKafelka);
        QFont czcionka(QStringLiteral("Tahoma"));
        czcionka.setPixelSize(13);
        siatka->setFont(czcionka);
        siatka->setFrameShape(QFrame::NoFrame);
        siatka->installEventFilter(this);
        siatka->viewport()->installEventFilter(this);
        siatka->UstawMalarza([this, siatka, kolumna](QPainter& painter, const QRect& komorka, int wiersz, int k) {
            const int indeks = siatka->IndeksKomorki(wiersz, k);
            const Object_Przycisk* przycisk = Kafelek(kolumna, indeks);
            if (!przycisk) {
                painter.fillRect(komorka, siatka->palette().color(QPalette::Base));
                return;
            }
            const auto [kolor, wcisniety] = kolumna == Kolumna::Przyciski ? WygladKafelka(indeks)
                                            : kolumna == Kolumna::Grupa
                                                ? WygladKafelkaGrupy(indeks)
                                                : std::pair(przycisk->Kolor, przycisk->Wcisniety);
            RysujKafelek(painter, komorka, *siatka, QString::fromStdString(przycisk->Etykieta.str()), kolor,
                         wcisniety);
        });
        return siatka;
    };

    auto* uklad = new QVBoxLayout(this);
    uklad->setContentsMargins(0, 0, 0, 0);
    uklad->setSpacing(0);
    PanelClient = new QWidget(this);
    PanelClient->setObjectName(QStringLiteral("PanelClient"));
    Panel = new QWidget(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    Panel->setFixedHeight(WysokoscPanelu);
    uklad->addWidget(PanelClient, 1);
    uklad->addWidget(Panel);

    auto* klient = new QHBoxLayout(PanelClient);
    klient->setContentsMargins(0, 0, 0, 0);
    klient->setSpacing(0);
    PanelClientAnimation = new QWidget(PanelClient);
    PanelClientAnimation->setObjectName(QStringLiteral("PanelClientAnimation"));
    DrawGridPrzyciski = siatkaKafelkow(PanelClient, "DrawGridPrzyciski", Kolumna::Przyciski);
    DrawGridPrzyciski->hide();
    klient->addWidget(PanelClientAnimation, 1);
    klient->addWidget(DrawGridPrzyciski);

    auto* animacja = new QHBoxLayout(PanelClientAnimation);
    animacja->setContentsMargins(0, 0, 0, 0);
    animacja->setSpacing(0);
    AnimationBox = new visualisation::engine::EngineWidget(PanelClientAnimation);
    AnimationBox->setObjectName(QStringLiteral("AnimationBox"));
    AnimationBox->installEventFilter(this);
    AnimationBox->setFocusPolicy(Qt::ClickFocus);
    DrawGridPrzyciskiGrupa = siatkaKafelkow(PanelClientAnimation, "DrawGridPrzyciskiGrupa", Kolumna::Grupa);
    DrawGridPrzyciskiGrupa->hide();
    animacja->addWidget(AnimationBox, 1);
    animacja->addWidget(DrawGridPrzyciskiGrupa);
    connect(AnimationBox, &visualisation::engine::EngineWidget::resized, this, [this] { AnimationBoxResize(); });
    connect(AnimationBox, &visualisation::engine::EngineWidget::frameRequested, this, [this] { Rysuj3D(); });

    auto* dol = new QHBoxLayout(Panel);
    dol->setContentsMargins(0, 0, 0, 0);
    dol->setSpacing(0);
    DrawGridZdazreniaAktywne = new SiatkaKafelkow(Panel);
    DrawGridZdazreniaAktywne->setObjectName(QStringLiteral("DrawGridZdazreniaAktywne"));
    DrawGridZdazreniaAktywne->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    DrawGridZdazreniaAktywne->UstawWysokoscWiersza(WysokoscWierszaZdarzen);
    DrawGridZdazreniaAktywne->setFrameShape(QFrame::NoFrame);
    QFont czcionkaListy(QStringLiteral("MS Sans Serif"));
    czcionkaListy.setPixelSize(19);
    DrawGridZdazreniaAktywne->setFont(czcionkaListy);
    DrawGridZdazreniaAktywne->UstawRozmiar(2, 1);
    DrawGridZdazreniaAktywne->installEventFilter(this);
    DrawGridZdazreniaAktywne->UstawMalarza(
        [this](QPainter& painter, const QRect& komorka, int wiersz, int) { RysujZdarzenie(painter, komorka, wiersz); });
    DrawGridWarstwy = siatkaKafelkow(Panel, "DrawGridWarstwy", Kolumna::Warstwy);
    dol->addWidget(DrawGridZdazreniaAktywne, 1);
    dol->addWidget(DrawGridWarstwy);

    TimerRefreshAnimation = new QTimer(this);
    TimerRefreshAnimation->setObjectName(QStringLiteral("TimerRefreshAnimation"));
    TimerRefreshAnimation->setInterval(10);
    connect(TimerRefreshAnimation, &QTimer::timeout, this, [this] { TimerRefreshAnimationTimer(); });
    TimerRefreshAnimation->start();

    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState stan) {
        if (stan != Qt::ApplicationActive)
            ZwolnijPrzycisk();
    });
}

void TFormWizualizacja::CzytajUstawienia() {
    platform::registry::Registry rejestr;
    if (!rejestr.openKey(ui::KluczUstawien, false))
        return;
    RozmiarCzcionki = rejestr.readInteger("PrzyciskiWielkoscCzcionki").value_or(8);
}

void TFormWizualizacja::UtworzKomendyWarstw() {
    int id = 0;
    for (const KomendaWarstwy& k : Komendy)
        KomendyWarstw.DodajRekord(++id, k.etykieta, "", k.rodzaj, 0xFFFFFF, 0xFFFFFF, 0, 1, false);
}

// ---------------------------------------------------------------- showing

void TFormWizualizacja::Pokaz() {
    if (!Scene.hasDevice()) {
        ui::MessageBox(this, QStringLiteral("Błąd"), QStringLiteral("Nie udało się uruchomić widoku 3D."),
                       ui::Icon::Error);
        bezPytania_ = true;
        close();
        return;
    }
    WczytajScene();
    UstawMonitor();
    AnimationBoxResize();
    Scene.showWholeView();
    WypelnijPrzyciski();
    WypelnijWarstwy();
    RozmiescSiatki();
    OdswiezZdarzeniaTeraz();
    OdswiezSciezke();
}

// On the monitor the options name, when it is attached, maximised there.
void TFormWizualizacja::UstawMonitor() {
    int monitor = 1;
    platform::registry::Registry rejestr;
    if (rejestr.openKey(ui::KluczUstawien, false))
        monitor = rejestr.readInteger("WizualizacjaMonitor").value_or(1);
    QWidget* okno = qobject_cast<QMdiSubWindow*>(parentWidget()) ? parentWidget() : this;
    int lewa = 0, gora = 0, prawa = 0, dol = 0;
    if (ui::GranicaMonitora(monitor, lewa, gora, prawa, dol))
        okno->move(okno->x() + lewa, okno->y() + gora);
    okno->showMaximized();
}

void TFormWizualizacja::resizeEvent(QResizeEvent* zdarzenie) {
    QWidget::resizeEvent(zdarzenie);
    DrawGridZdazreniaAktywne->setColumnWidth(0, DrawGridZdazreniaAktywne->viewport()->width());
    RozmiescSiatki();
}

void TFormWizualizacja::closeEvent(QCloseEvent* zdarzenie) {
    if (!bezPytania_ && wymagajUprawnien_ && !wymagajUprawnien_()) {
        zdarzenie->ignore();
        return;
    }
    ZwolnijPrzycisk();
    const QModelIndex biezacy = DrawGridWarstwy->currentIndex();
    const int indeks = DrawGridWarstwy->IndeksKomorki(biezacy.row(), biezacy.column());
    if (Kafelek(Kolumna::Warstwy, indeks))
        Zwolnij(Kolumna::Warstwy, indeks);
    TimerRefreshAnimation->stop();
    zdarzenie->accept();
}

// ---------------------------------------------------------------- loading

// The layers are read on a thread with a connection of its own, so the
// tick goes on; a view closed meanwhile never hears of them. Layers read
// from tables that a restore or an import has replaced since are not shown:
// their button and event-kind ids may name other rows now (PrzeladujScene
// reads the new tables).
void TFormWizualizacja::WczytajScene() {
    WezlyZdarzen.clear();
    if (!DM)
        return;
    const db::Connection& wzor = DM->FDConnection;
    const std::uint64_t pokolenie = PokolenieTabelDM();
    pokolenieSceny_ = pokolenie;
    wczytywanie_ = true;
    const bool poszlo = watek_->start(
        this,
        [host = wzor.host(), port = wzor.port(), baza = wzor.database(), uzytkownik = wzor.user(),
         haslo = wzor.password(), pokolenie,
         this](const platform::report::Worker::Stop& stop) -> std::function<void()> {
            auto wynik = std::make_shared<Wczytane>();
            try {
                db::Connection polaczenie;
                polaczenie.setHost(host);
                polaczenie.setPort(port);
                polaczenie.setDatabase(baza);
                polaczenie.setUser(uzytkownik);
                polaczenie.setPassword(haslo);
                polaczenie.setConnectTimeout(TDM::CzasPolaczenia);
                polaczenie.setInterrupt(stop.fd);
                polaczenie.open();
                wynik->warstwy = WczytajWarstwy(polaczenie, &wynik->wszystkieWarstwy);
            } catch (const std::exception& wyjatek) {
                ZapiszWyjatek(wyjatek, "TFormWizualizacja", __LINE__);
                wynik->warstwy.clear();
                wynik->wszystkieWarstwy.clear();
                wynik->blad = wyjatek.what();
            }
            return [this, wynik, pokolenie] {
                if (PokolenieTabelDM() != pokolenie) {
                    wczytywanie_ = false;
                    return;
                }
                PokazWarstwy(std::move(wynik->warstwy), std::move(wynik->wszystkieWarstwy));
                if (!wynik->blad.empty())
                    ZglosBladWczytania(QString::fromStdString(wynik->blad));
            };
        },
        [this] { ZakonczWczytywanie(); });
    if (!poszlo)
        wczytywanie_ = false;
}

// The scene of tables that a restore or an import has replaced gives way to
// the new tables' once the system runs on them: while it is stopped the
// replacement may not be over, and a read then would take the old tables,
// or none. Held tiles are let go as the tiles go.
void TFormWizualizacja::PrzeladujScene() {
    stos_.clear();
    wczytane_->warstwy.clear();
    wczytane_->wszystkieWarstwy.clear();
    WezlyZdarzen.clear();
    Scene.removeLayers();
    OdswiezKafelkiISciezke();
    OdswiezZdarzeniaTeraz();
    WczytajScene();
}

// An empty scene must not pass for an estate with nothing designed. The box
// comes at the next turn of the event loop, outside the reader's hand-back,
// and not at all when the view is closed by then.
void TFormWizualizacja::ZglosBladWczytania(const QString& powod) {
    QTimer::singleShot(0, this, [this, powod] {
        if (!isVisible())
            return;
        ui::MessageBox(this, QStringLiteral("Błąd"), QStringLiteral("Nie udało się wczytać wizualizacji.\n") + powod,
                       ui::Icon::Error);
    });
}

void TFormWizualizacja::PokazWarstwy(std::vector<WarstwaWizualizacji> warstwy, std::vector<int> wszystkieWarstwy) {
    wczytywanie_ = true;
    wczytane_->warstwy = std::move(warstwy);
    wczytane_->wszystkieWarstwy = std::move(wszystkieWarstwy);
    stos_.clear();
    if (!wczytane_->warstwy.empty())
        stos_.push_back(Poziom{Scene.getSceneRoot(), nullptr, &wczytane_->warstwy, 0, {}, false, 0});
    ZbudujWezly();
}

// One slice of the walk that makes the nodes.
void TFormWizualizacja::ZbudujWezly() {
    QElapsedTimer czas;
    czas.start();
    while (!stos_.empty() && czas.nsecsElapsed() < PorcjaBudowyNs) {
        Poziom& p = stos_.back();
        if (p.nastepne < p.dzieci->size()) {
            const WarstwaWizualizacji& warstwa = (*p.dzieci)[p.nastepne++];
            IrrlichtScene::Node* wezel = Scene.createLayerNode(p.wezel, warstwa);
            if (!p.warstwa)
                Scene.setTopLayer(wezel);
            p.zrobione.push_back(wezel);
        } else if (!p.dodatki) {
            p.dodatki = true;
            for (int id : wczytane_->wszystkieWarstwy)
                Scene.createButtonNode(p.wezel, id);
            if (p.warstwa) {
                for (int id : p.warstwa->IdPrzyciskow)
                    Scene.createButtonNode(p.wezel, id);
                for (int id : p.warstwa->IdRodzajowZdarzen)
                    WezlyZdarzen.push_back(Scene.createEventKindNode(p.wezel, id));
            }
        } else if (p.zejscie < p.zrobione.size()) {
            const std::size_t i = p.zejscie++;
            const WarstwaWizualizacji* warstwa = &(*p.dzieci)[i];
            stos_.push_back(Poziom{p.zrobione[i], warstwa, &warstwa->Dzieci, 0, {}, false, 0});
        } else {
            stos_.pop_back();
        }
    }
    if (stos_.empty())
        ZakonczWczytywanie();
}

void TFormWizualizacja::ZakonczWczytywanie() {
    if (!wczytywanie_)
        return;
    wczytywanie_ = false;
    wczytane_->warstwy.clear();
    wczytane_->warstwy.shrink_to_fit();
    Scene.layoutLayer(Scene.getSceneRoot());
    Scene.showWholeView();
    OdswiezKafelkiISciezke();
    OdswiezZdarzeniaTeraz();
    emit ScenaWczytana();
}

// ---------------------------------------------------------------- 3D panel

void TFormWizualizacja::AnimationBoxResize() {
    Scene.resize(AnimationBox->width(), AnimationBox->height());
    zegarKlatek_.invalidate();
    Rysuj3D();
}

void TFormWizualizacja::Rysuj3D() {
    if (zegarKlatek_.isValid() && zegarKlatek_.nsecsElapsed() < odstepKlatekNs_)
        return;
    zegarKlatek_.start();
    Scene.refreshHighlight();
    if (Scene.renderFrame())
        ++LiczbaKlatek;
    // Spaced by the frames' running mean, so one slow frame does not stop
    // the view for long.
    const std::int64_t trwala = zegarKlatek_.nsecsElapsed();
    sredniaKlatkiNs_ = sredniaKlatkiNs_ == 0 ? trwala : (3 * sredniaKlatkiNs_ + trwala) / 4;
    odstepKlatekNs_ = std::max<std::int64_t>(NajkrotszyOdstepNs, sredniaKlatkiNs_ * KrotnoscOdstepu);
}

void TFormWizualizacja::TimerRefreshAnimationTimer() {
    if (pokolenieSceny_ != PokolenieTabelDM() && MozgIsRunning() && !watek_->busy())
        PrzeladujScene();
    if (!stos_.empty())
        ZbudujWezly();
    if (PierwszyTakt) {
        Scene.showWholeView();
        PierwszyTakt = false;
    }
    SprawdzPrzyciski();
    Rysuj3D();
    const bool faza = Czas::TickMs() % 1000 > 350;
    if (faza != FazaMigania) {
        FazaMigania = faza;
        if (DrawGridPrzyciskiGrupa->isVisible())
            DrawGridPrzyciskiGrupa->Odswiez();
        DrawGridPrzyciski->Odswiez();
    }
}

void TFormWizualizacja::MyszPanelu(QEvent* zdarzenie) {
    const auto* mysz = static_cast<QMouseEvent*>(zdarzenie);
    const QPoint punkt = mysz->position().toPoint();
    switch (zdarzenie->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        PunktMyszy = punkt;
        ObszarKlikniecia = QRect(punkt.x() - 8, punkt.y() - 8, 16, 16);
        break;
    case QEvent::MouseMove:
        if (mysz->buttons() & (Qt::LeftButton | Qt::RightButton)) {
            Scene.dragCamera(punkt.x() - PunktMyszy.x(), punkt.y() - PunktMyszy.y(),
                             (mysz->buttons() & Qt::RightButton) != 0);
            PunktMyszy = punkt;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (ObszarKlikniecia.contains(punkt) && Scene.pickLayerAt(punkt.x(), punkt.y()))
            OdswiezKafelkiISciezke();
        break;
    default:
        break;
    }
}

void TFormWizualizacja::keyPressEvent(QKeyEvent* zdarzenie) {
    if (zdarzenie->key() == Qt::Key_Escape) {
        WykonajPolecenieWarstwy(1);
        return;
    }
    QWidget::keyPressEvent(zdarzenie);
}

// The main window hands its deactivation on to every widget in it, so this
// comes whether the view is a window of its own or one of the main window's.
bool TFormWizualizacja::event(QEvent* zdarzenie) {
    if (zdarzenie->type() == QEvent::WindowDeactivate)
        ZwolnijPrzycisk();
    return QWidget::event(zdarzenie);
}

bool TFormWizualizacja::eventFilter(QObject* obiekt, QEvent* zdarzenie) {
    // Events come while the components are still being made.
    if (!DrawGridWarstwy)
        return QWidget::eventFilter(obiekt, zdarzenie);
    const auto typ = zdarzenie->type();
    if (typ == QEvent::KeyPress && static_cast<QKeyEvent*>(zdarzenie)->key() == Qt::Key_Escape) {
        WykonajPolecenieWarstwy(1);
        return true;
    }
    const bool mysz = typ == QEvent::MouseButtonPress || typ == QEvent::MouseButtonDblClick ||
                      typ == QEvent::MouseButtonRelease || typ == QEvent::MouseMove;
    if (obiekt == AnimationBox) {
        if (mysz)
            MyszPanelu(zdarzenie);
        return false;
    }
    for (Kolumna kolumna : {Kolumna::Przyciski, Kolumna::Grupa, Kolumna::Warstwy}) {
        SiatkaKafelkow& siatka = Siatka(kolumna);
        if (obiekt == siatka.viewport() && mysz) {
            MyszKafelkow(kolumna, zdarzenie);
            return true;
        }
        if (obiekt == &siatka && typ == QEvent::FocusOut)
            ZwolnijPrzycisk();
        if (obiekt == &siatka && KlawiszKafelkow(kolumna, zdarzenie))
            return true;
    }
    return QWidget::eventFilter(obiekt, zdarzenie);
}

// ---------------------------------------------------------------- commands

void TFormWizualizacja::WypelnijWarstwy() {
    ListaWarstw.clear();
    for (int i = 0; i < KomendyWarstw.Rozmiar(); ++i)
        ListaWarstw.push_back(static_cast<Object_Przycisk*>(KomendyWarstw.Element(i)));
}

void TFormWizualizacja::WykonajPolecenieWarstwy(int indeks) {
    switch (indeks) {
    case 0:
        Scene.setAlarmOnly(!ListaWarstw.empty() && ListaWarstw[0]->Wcisniety);
        break;
    case 1:
        Scene.showWholeView();
        OdswiezKafelkiISciezke();
        break;
    case 2:
        Scene.goBack();
        OdswiezKafelkiISciezke();
        break;
    case 3: Scene.zoomIn(); break;
    case 4: Scene.zoomOut(); break;
    case 5: close(); break;
    default: break;
    }
}

void TFormWizualizacja::OdswiezKafelkiISciezke() {
    WypelnijPrzyciski();
    RozmiescSiatki();
    OdswiezSciezke();
}

void TFormWizualizacja::OdswiezSciezke() {
    std::string sciezka;
    for (const std::string& nazwa : Scene.currentLayerNames())
        sciezka += nazwa + " / ";
    Scene.setPathText(sciezka);
}

// ---------------------------------------------------------------- tiles

// A held tile of the lists taken anew goes from under the finger: the
// release that comes later would find another tile or none in its place.
void TFormWizualizacja::WypelnijPrzyciski() {
    ZwolnijWKolumnach({Kolumna::Przyciski, Kolumna::Grupa});
    ListaPrzyciskow.clear();
    int wcisniety = 0;
    std::vector<int> idy;
    if (Przyciski && Scene.collectLayerButtons(Scene.getCurrentLayer(), idy))
        for (int id : idy) {
            const auto* przycisk = Polaczony<Object_Przycisk>(Przyciski, id);
            if (!przycisk)
                continue;
            ListaPrzyciskow.push_back({id, przycisk->IdZdarzenia});
            if (przycisk->Wcisniety && wcisniety == 0)
                wcisniety = id;
        }
    std::stable_sort(ListaPrzyciskow.begin(), ListaPrzyciskow.end(),
                     [](const KafelekPrzycisku& a, const KafelekPrzycisku& b) { return a.IdPrzycisku < b.IdPrzycisku; });
    int indeks = -1;
    for (std::size_t i = 0; i < ListaPrzyciskow.size() && wcisniety != 0 && indeks < 0; ++i)
        if (ListaPrzyciskow[i].IdPrzycisku == wcisniety)
            indeks = static_cast<int>(i);
    BiezacaGrupa = 0;
    PokazGrupe(indeks);
    kontenerPrzyciskow_ = Przyciski;
    zmianyPrzyciskow_ = Przyciski ? Przyciski->Zmiany() : 0;
}

bool TFormWizualizacja::PrzyciskiZmienione() const {
    return kontenerPrzyciskow_ != Przyciski || (Przyciski && Przyciski->Zmiany() != zmianyPrzyciskow_);
}

// The count of changes tells one container from another made later at the
// same address.
bool TFormWizualizacja::TenSamKontener() const {
    return Przyciski && Przyciski == kontenerPrzyciskow_ &&
           Objects::Kontener(Przyciski->Zmiany()) == Objects::Kontener(zmianyPrzyciskow_);
}

// After a reload or an edit of the buttons the tiles are taken anew. A held
// tile may stand for another button then: its button is let go first while
// the container is the same one, since no release will find it any more,
// and the tile is forgotten.
void TFormWizualizacja::SprawdzPrzyciski() {
    if (!PrzyciskiZmienione())
        return;
    ZwolnijWKolumnach({Kolumna::Przyciski, Kolumna::Grupa});
    WypelnijPrzyciski();
    RozmiescSiatki();
}

void TFormWizualizacja::PokazGrupe(int indeks) {
    ZwolnijWKolumnach({Kolumna::Grupa});
    const int id = indeks >= 0 && indeks < static_cast<int>(ListaPrzyciskow.size())
                       ? ListaPrzyciskow[static_cast<std::size_t>(indeks)].IdPrzycisku
                       : 0;
    ListaGrupy.clear();
    ListaGrupyZdarzen.clear();
    if (id != 0 && id != BiezacaGrupa && Przyciski) {
        BiezacaGrupa = id;
        for (int i = 0; i < Przyciski->Rozmiar(); ++i) {
            const auto* przycisk = static_cast<const Object_Przycisk*>(Przyciski->Element(i));
            if (przycisk->IdPrzyciskuRodzic == id) {
                ListaGrupy.push_back(przycisk->Id());
                ListaGrupyZdarzen.push_back(przycisk->IdZdarzenia);
            }
        }
    } else {
        BiezacaGrupa = 0;
    }
    RozmiescKafelki(*DrawGridPrzyciskiGrupa, static_cast<int>(ListaGrupy.size()));
}

void TFormWizualizacja::RozmiescSiatki() {
    RozmiescKafelki(*DrawGridPrzyciski, static_cast<int>(ListaPrzyciskow.size()));
    RozmiescKafelki(*DrawGridWarstwy, static_cast<int>(ListaWarstw.size()));
}

// Square tiles in as few columns as the grid's height allows.
void TFormWizualizacja::RozmiescKafelki(SiatkaKafelkow& siatka, int liczba) {
    if (liczba <= 0) {
        siatka.hide();
        siatka.UstawRozmiar(0, 0);
        return;
    }
    siatka.show();
    const int wysokosc = siatka.WysokoscWiersza();
    const int mieszczace = std::max(siatka.viewport()->height() / wysokosc, 1);
    const int kolumny = (liczba + mieszczace - 1) / mieszczace;
    siatka.setFixedWidth(kolumny * wysokosc + siatka.frameWidth() * 2 +
                         (siatka.verticalScrollBar()->isVisible() ? siatka.verticalScrollBar()->width() : 0));
    siatka.UstawRozmiar((liczba + kolumny - 1) / kolumny, kolumny);
    const int szerokosc = siatka.viewport()->width();
    for (int k = 0; k < kolumny - 1; ++k)
        siatka.setColumnWidth(k, szerokosc / kolumny);
    siatka.setColumnWidth(kolumny - 1, szerokosc - szerokosc / kolumny * (kolumny - 1));
    siatka.Odswiez();
}

Object_Przycisk* TFormWizualizacja::Kafelek(Kolumna kolumna, int indeks) const {
    if (indeks < 0)
        return nullptr;
    const auto i = static_cast<std::size_t>(indeks);
    switch (kolumna) {
    case Kolumna::Przyciski:
        return i < ListaPrzyciskow.size() ? Polaczony<Object_Przycisk>(Przyciski, ListaPrzyciskow[i].IdPrzycisku)
                                          : nullptr;
    case Kolumna::Grupa: return i < ListaGrupy.size() ? Polaczony<Object_Przycisk>(Przyciski, ListaGrupy[i]) : nullptr;
    default: return i < ListaWarstw.size() ? ListaWarstw[i] : nullptr;
    }
}

std::pair<std::int32_t, bool> TFormWizualizacja::WygladKafelka(int indeks) const {
    const Object_Przycisk* przycisk = Kafelek(Kolumna::Przyciski, indeks);
    if (!przycisk)
        return {Object_Przycisk::KolorPrzycisku, false};
    std::int32_t kolor = przycisk->Kolor;
    bool wcisniety = przycisk->Wcisniety;
    const Object_Rodzaj_Zdarzenia* rodzaj = Rodzaj(ListaPrzyciskow[static_cast<std::size_t>(indeks)].IdRodzajuZdarzenia);
    if (rodzaj && FazaMigania && rodzaj->Aktywny())
        kolor = rodzaj->Kolor;
    bool grupowy = false;
    for (int i = 0; i < Przyciski->Rozmiar(); ++i) {
        const auto* dziecko = static_cast<const Object_Przycisk*>(Przyciski->Element(i));
        if (dziecko->IdPrzyciskuRodzic != przycisk->Id())
            continue;
        wcisniety = wcisniety || dziecko->Wcisniety;
        if (!rodzaj && !grupowy && FazaMigania && dziecko->Zdarzenie && dziecko->Zdarzenie->Aktywny()) {
            kolor = przycisk->KolorGrupy;
            grupowy = true;
        }
    }
    return {kolor, wcisniety};
}

std::pair<std::int32_t, bool> TFormWizualizacja::WygladKafelkaGrupy(int indeks) const {
    const Object_Przycisk* przycisk = Kafelek(Kolumna::Grupa, indeks);
    if (!przycisk)
        return {Object_Przycisk::KolorPrzycisku, false};
    const Object_Rodzaj_Zdarzenia* rodzaj = Rodzaj(ListaGrupyZdarzen[static_cast<std::size_t>(indeks)]);
    return {rodzaj && FazaMigania && rodzaj->Aktywny() ? rodzaj->Kolor : przycisk->Kolor, przycisk->Wcisniety};
}

void TFormWizualizacja::RysujKafelek(QPainter& painter, const QRect& komorka, const SiatkaKafelkow& siatka,
                                     const QString& etykieta, std::int32_t kolor, bool wcisniety) const {
    const QPalette& paleta = siatka.palette();
    painter.fillRect(komorka, paleta.color(QPalette::Base));
    QRect r = komorka.adjusted(1, 1, -1, -1);
    const ui::Kolor malowany = ui::KolorKafelka(kolor, paleta);
    ui::RysujKafelek(painter, r, wcisniety, malowany, 0);
    painter.setPen(ui::JasnoscKoloru(malowany) > 39 ? Qt::black : Qt::white);
    r.adjust(3, 3, -3, -3);
    QFont czcionka = siatka.font();
    czcionka.setPointSize(std::max(RozmiarCzcionki, 1));
    painter.setFont(czcionka);
    const int flagi = Qt::AlignHCenter | Qt::TextWordWrap;
    const int wysokosc = painter.boundingRect(r, flagi, etykieta).height();
    QRect tekst(r.left(), r.center().y() - wysokosc / 2, r.width(), wysokosc);
    if (wcisniety)
        tekst.translate(2, 1);
    painter.drawText(tekst, flagi, etykieta);
}

void TFormWizualizacja::MyszKafelkow(Kolumna kolumna, QEvent* zdarzenie) {
    SprawdzPrzyciski();
    SiatkaKafelkow& siatka = Siatka(kolumna);
    const QPoint komorka = siatka.KomorkaW(static_cast<QMouseEvent*>(zdarzenie)->position().toPoint());
    const int indeks = siatka.IndeksKomorki(komorka.y(), komorka.x());
    const bool zapamietana = WcisnietyWiersz >= 0 && WcisnietaKolumna >= 0 && kolumnaWcisnieta_ == kolumna;
    // The cell and the tile both: a resize may have put another tile in the
    // held one's cell.
    const bool taSama = zapamietana && komorka.y() == WcisnietyWiersz && komorka.x() == WcisnietaKolumna &&
                        indeks == indeksMyszy_;
    switch (zdarzenie->type()) {
    case QEvent::MouseMove:
        // Dragged off the held tile: released once, and forgotten.
        if (zapamietana && !taSama)
            ZwolnijZapamietany();
        break;
    case QEvent::MouseButtonRelease:
        // Released is done with: a later move must not release it again.
        // A release that lands off the held tile with no move before it
        // lets go of the held tile all the same.
        ZwolnijZapamietany();
        break;
    default:
        // A press on another cell while a tile is held (a second button, a
        // touch beside the mouse) comes with no move off the held tile.
        if (!taSama)
            ZwolnijZapamietany();
        if (Kafelek(kolumna, indeks)) {
            WcisnietyWiersz = komorka.y();
            WcisnietaKolumna = komorka.x();
            indeksMyszy_ = indeks;
            kolumnaWcisnieta_ = kolumna;
            Nacisnij(kolumna, indeks);
        }
        break;
    }
}

// Space presses and releases the grid's current tile; the keyboard's own
// repeats of a held key are no new presses.
bool TFormWizualizacja::KlawiszKafelkow(Kolumna kolumna, QEvent* zdarzenie) {
    const auto typ = zdarzenie->type();
    if (typ != QEvent::KeyPress && typ != QEvent::KeyRelease)
        return false;
    const auto* klawisz = static_cast<QKeyEvent*>(zdarzenie);
    if (klawisz->key() != Qt::Key_Space)
        return false;
    if (klawisz->isAutoRepeat())
        return true;
    SprawdzPrzyciski();
    // The release lets go of the tile the press took, wherever the arrows
    // have moved the current one since, as a mouse release does.
    if (typ == QEvent::KeyRelease) {
        const int indeks = std::exchange(indeksKlawisza_, -1);
        if (indeks >= 0 && Kafelek(kolumnaKlawisza_, indeks))
            Zwolnij(kolumnaKlawisza_, indeks);
        return true;
    }
    SiatkaKafelkow& siatka = Siatka(kolumna);
    const QModelIndex biezacy = siatka.currentIndex();
    const int indeks = siatka.IndeksKomorki(biezacy.row(), biezacy.column());
    if (!Kafelek(kolumna, indeks))
        return true;
    indeksKlawisza_ = indeks;
    kolumnaKlawisza_ = kolumna;
    Nacisnij(kolumna, indeks);
    return true;
}

void TFormWizualizacja::ZwolnijPrzycisk() {
    ZwolnijWKolumnach({Kolumna::Przyciski, Kolumna::Grupa, Kolumna::Warstwy});
}

// Only lets go: nothing is laid out anew here, since the focus leaves a
// grid while it is being hidden.
void TFormWizualizacja::ZwolnijWKolumnach(std::initializer_list<Kolumna> kolumny) {
    const auto dotyczy = [&](Kolumna kolumna) {
        return std::find(kolumny.begin(), kolumny.end(), kolumna) != kolumny.end();
    };
    if (WcisnietyWiersz >= 0 && WcisnietaKolumna >= 0 && dotyczy(kolumnaWcisnieta_))
        ZwolnijZapamietany();
    if (indeksKlawisza_ >= 0 && dotyczy(kolumnaKlawisza_))
        ZwolnijKafelek(kolumnaKlawisza_, std::exchange(indeksKlawisza_, -1));
}

// The tile by its index in the list, not by its cell: a resize may have
// laid the tiles out in other columns since.
void TFormWizualizacja::ZwolnijZapamietany() {
    if (WcisnietyWiersz < 0 || WcisnietaKolumna < 0)
        return;
    WcisnietyWiersz = WcisnietaKolumna = -1;
    ZwolnijKafelek(kolumnaWcisnieta_, std::exchange(indeksMyszy_, -1));
}

// The tiles still name the buttons they were taken from while the container
// is the same one, edited perhaps. A reloaded container's buttons are new
// and pressed by nobody: a tile of the old one lets none of them go.
void TFormWizualizacja::ZwolnijKafelek(Kolumna kolumna, int indeks) {
    if ((kolumna == Kolumna::Warstwy || TenSamKontener()) && Kafelek(kolumna, indeks))
        Zwolnij(kolumna, indeks);
}

void TFormWizualizacja::Nacisnij(Kolumna kolumna, int indeks) {
    Object_Przycisk* przycisk = Kafelek(kolumna, indeks);
    if (!przycisk)
        return;
    przycisk->Nacisnij();
    if (kolumna == Kolumna::Przyciski)
        PokazGrupe(indeks);
    else if (kolumna == Kolumna::Warstwy)
        WykonajPolecenieWarstwy(indeks);
    Siatka(kolumna).Odswiez();
    if (kolumna == Kolumna::Grupa)
        DrawGridPrzyciski->Odswiez();
}

void TFormWizualizacja::Zwolnij(Kolumna kolumna, int indeks) {
    Object_Przycisk* przycisk = Kafelek(kolumna, indeks);
    if (!przycisk)
        return;
    PostujDoOkna(WM_ODSWIEZ_PRZYCISKI, 0, 0);
    przycisk->Zwolnij(true);
    // The alarm-only tile switches the mode off on the release that lets it
    // up.
    if (kolumna == Kolumna::Warstwy && indeks == 0 && przycisk->Rodzaj == Object_Przycisk::Bistabilny &&
        !przycisk->Wcisniety)
        Scene.setAlarmOnly(ListaWarstw[0]->Wcisniety);
    Siatka(kolumna).Odswiez();
    if (kolumna == Kolumna::Grupa)
        DrawGridPrzyciski->Odswiez();
}

// ---------------------------------------------------------------- events

void TFormWizualizacja::OdswiezZdarzenia() {
    if (odswiezenieZaplanowane_)
        return;
    odswiezenieZaplanowane_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            odswiezenieZaplanowane_ = false;
            OdswiezZdarzeniaTeraz();
        },
        Qt::QueuedConnection);
}

void TFormWizualizacja::OdswiezZdarzeniaTeraz() {
    ++LiczbaOdswiezenZdarzen;
    std::unordered_map<int, std::vector<IrrlichtScene::Node*>> wezly;
    for (IrrlichtScene::Node* wezel : WezlyZdarzen) {
        IrrlichtScene::clearLayerAlarm(wezel);
        wezly[IrrlichtScene::eventKindId(wezel)].push_back(wezel);
    }
    ZdarzeniaAktywne.clear();
    std::vector<const Object_Rodzaj_Zdarzenia*> aktywne;
    for (int i = 0; RodzajeZdarzen && i < RodzajeZdarzen->Rozmiar(); ++i) {
        const auto* rodzaj = static_cast<const Object_Rodzaj_Zdarzenia*>(RodzajeZdarzen->Element(i));
        const bool aktywny = rodzaj->Aktywny();
        if (aktywny)
            aktywne.push_back(rodzaj);
        if (const auto it = wezly.find(rodzaj->Id()); it != wezly.end())
            for (IrrlichtScene::Node* wezel : it->second)
                IrrlichtScene::setLayerAlarm(wezel, rodzaj->Kolor, aktywny);
    }
    DrawGridPrzyciski->Odswiez();
    std::stable_sort(aktywne.begin(), aktywne.end(),
                     [](const auto* a, const auto* b) { return PorownajZdarzenia(*a, *b); });
    for (const auto* rodzaj : aktywne)
        ZdarzeniaAktywne.push_back(rodzaj->Id());
    DrawGridZdazreniaAktywne->UstawRozmiar(std::max(static_cast<int>(aktywne.size()) + 1, 2), 1);
    DrawGridZdazreniaAktywne->setColumnWidth(0, DrawGridZdazreniaAktywne->viewport()->width());
    DrawGridZdazreniaAktywne->Odswiez();
}

// A kind without a group is drawn without a group name, one whose symbol
// is missing without an icon.
void TFormWizualizacja::RysujZdarzenie(QPainter& painter, const QRect& komorka, int wiersz) const {
    const QPalette& paleta = DrawGridZdazreniaAktywne->palette();
    const Object_Rodzaj_Zdarzenia* rodzaj =
        wiersz < static_cast<int>(ZdarzeniaAktywne.size()) ? Rodzaj(ZdarzeniaAktywne[static_cast<std::size_t>(wiersz)])
                                                            : nullptr;
    painter.fillRect(komorka, paleta.color(QPalette::Base));
    if (!rodzaj)
        return;
    painter.fillRect(komorka.adjusted(0, 0, 0, -1), ui::KolorQt(ui::KolorKafelka(rodzaj->Kolor, paleta)));
    const QPixmap ikona = IkonaSymbolu(rodzaj->Symbol, 16);
    if (!ikona.isNull())
        painter.drawPixmap(komorka.left() + 1, komorka.top() + 1, ikona);
    painter.setFont(DrawGridZdazreniaAktywne->font());
    painter.setPen(paleta.color(QPalette::Text));
    QStringList teksty;
    if (rodzaj->Zdarzenie)
        teksty << ui::TekstDatyCzasuSystemu(CzasQt(rodzaj->Zdarzenie->DataCzasWystapienie));
    if (rodzaj->GrupaZdarzen)
        teksty << QString::fromStdString(rodzaj->GrupaZdarzen->Nazwa.str());
    teksty << QString::fromStdString(rodzaj->Nazwa.str());
    int x = komorka.left() + 20;
    for (const QString& tekst : teksty) {
        const QRect miejsce(x, komorka.top(), std::max(komorka.right() - x, 0), komorka.height());
        painter.drawText(miejsce, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, tekst);
        x += painter.fontMetrics().horizontalAdvance(tekst) + 10;
    }
}
