#pragma once
#include <QElapsedTimer>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/Object_Przycisk.h"
#include "core/WarstwaWizualizacji.h"
#include "visualisation/engine/IrrlichtScene.h"

class QTimer;
class QPainter;
class SiatkaKafelkow;
class Object_Rodzaj_Zdarzenia;
class Objects;
namespace visualisation::engine {
class EngineWidget;
}
namespace platform::report {
class Worker;
}

// One button tile: the button and the event kind its event-kind id names,
// both by id, so a reload of the model leaves nothing dangling.
struct KafelekPrzycisku {
    int IdPrzycisku = 0;
    int IdRodzajuZdarzenia = 0;
};

// "Wizualizacja 3D": the porter's view of the estate. The scene of layers
// fills the window; on the right the tiles of the operator buttons of the
// layer shown, beside them the tiles of a button's group; along the bottom
// the active event kinds and the layer commands. Buildings and tiles bound
// to active event kinds blink in the kinds' colours. The porter enters
// layers by clicking buildings and presses buttons on the tiles, as on the
// button panel.
//
// The system runs while the scene loads: the layers are read on a thread of
// their own and the nodes are made between ticks, a few milliseconds at a
// time. Frames are drawn at most every 10 ms, and spaced further when
// drawing takes long, so the logic tick keeps its time.
class TFormWizualizacja : public QWidget {
    Q_OBJECT
public:
    // True when the window may close (an operator allowed to close it is
    // logged in, or logs in now).
    using Uprawnienia = std::function<bool()>;
    explicit TFormWizualizacja(Uprawnienia wymagajUprawnien = {}, QWidget* parent = nullptr);
    ~TFormWizualizacja() override;

    // Loads the scene and shows the window; once, right after it is made.
    void Pokaz();
    // The alarms and the active-event list anew, once for a burst of calls:
    // at the next turn of the event loop.
    void OdswiezZdarzenia();
    void WykonajPolecenieWarstwy(int indeks);
    // The layer tree read, and the buttons shown on every layer: their
    // nodes are made a slice at a time from here on.
    void PokazWarstwy(std::vector<WarstwaWizualizacji> warstwy, std::vector<int> wszystkieWarstwy);
    // Lets go of the tile held by the mouse or the Space key, when one is,
    // and forgets it: the release may never come once the focus, the window
    // or the application has gone elsewhere.
    void ZwolnijPrzycisk();

    QWidget* PanelClient = nullptr;
    QWidget* PanelClientAnimation = nullptr;
    visualisation::engine::EngineWidget* AnimationBox = nullptr;
    SiatkaKafelkow* DrawGridPrzyciskiGrupa = nullptr;
    SiatkaKafelkow* DrawGridPrzyciski = nullptr;
    QWidget* Panel = nullptr;
    SiatkaKafelkow* DrawGridWarstwy = nullptr;
    SiatkaKafelkow* DrawGridZdazreniaAktywne = nullptr;
    QTimer* TimerRefreshAnimation = nullptr;

    IrrlichtScene Scene;
    Objects_Przyciski KomendyWarstw;
    std::vector<Object_Przycisk*> ListaWarstw;
    std::vector<KafelekPrzycisku> ListaPrzyciskow;
    // The group's buttons and their event kinds, by id.
    std::vector<int> ListaGrupy;
    std::vector<int> ListaGrupyZdarzen;
    std::vector<IrrlichtScene::Node*> WezlyZdarzen;
    std::vector<int> ZdarzeniaAktywne;
    int RozmiarCzcionki = 8;
    bool FazaMigania = false;
    int BiezacaGrupa = 0;
    int WcisnietyWiersz = -1;
    int WcisnietaKolumna = -1;
    QPoint PunktMyszy;
    QRect ObszarKlikniecia;
    bool PierwszyTakt = true;

    // Whether the layers are still being read or made.
    bool Wczytywanie() const { return wczytywanie_; }
    // How often the alarms were brought up to date, and frames drawn.
    int LiczbaOdswiezenZdarzen = 0;
    int LiczbaKlatek = 0;

    // The tile's look: colour (as stored) and pressed.
    std::pair<std::int32_t, bool> WygladKafelka(int indeks) const;
    std::pair<std::int32_t, bool> WygladKafelkaGrupy(int indeks) const;

signals:
    // The layers are loaded and shown.
    void ScenaWczytana();

protected:
    bool event(QEvent* zdarzenie) override;
    bool eventFilter(QObject* obiekt, QEvent* zdarzenie) override;
    void closeEvent(QCloseEvent* zdarzenie) override;
    void keyPressEvent(QKeyEvent* zdarzenie) override;
    void resizeEvent(QResizeEvent* zdarzenie) override;

private:
    struct Wczytane;
    struct Poziom;
    enum class Kolumna { Przyciski, Grupa, Warstwy };

    void UtworzKomponenty();
    void UtworzKomendyWarstw();
    void CzytajUstawienia();
    void UstawMonitor();
    void WczytajScene();
    void PrzeladujScene();
    void ZbudujWezly();
    void ZakonczWczytywanie();
    void ZglosBladWczytania(const QString& powod);
    void AnimationBoxResize();
    void Rysuj3D();
    void TimerRefreshAnimationTimer();
    void OdswiezZdarzeniaTeraz();
    void OdswiezKafelkiISciezke();
    void OdswiezSciezke();
    void WypelnijPrzyciski();
    void WypelnijWarstwy();
    void PokazGrupe(int indeks);
    void RozmiescSiatki();
    void RozmiescKafelki(SiatkaKafelkow& siatka, int liczba);
    void SprawdzPrzyciski();
    // The buttons were reloaded or edited since the tiles were last taken.
    bool PrzyciskiZmienione() const;
    // The container the tiles were taken from, perhaps edited since; false
    // after a reload.
    bool TenSamKontener() const;
    void RysujKafelek(QPainter& painter, const QRect& komorka, const SiatkaKafelkow& siatka, const QString& etykieta,
                      std::int32_t kolor, bool wcisniety) const;
    void RysujZdarzenie(QPainter& painter, const QRect& komorka, int wiersz) const;
    void MyszPanelu(QEvent* zdarzenie);
    void MyszKafelkow(Kolumna kolumna, QEvent* zdarzenie);
    bool KlawiszKafelkow(Kolumna kolumna, QEvent* zdarzenie);
    SiatkaKafelkow& Siatka(Kolumna kolumna) const;
    Object_Przycisk* Kafelek(Kolumna kolumna, int indeks) const;
    // ZwolnijPrzycisk for the tiles of these columns only.
    void ZwolnijWKolumnach(std::initializer_list<Kolumna> kolumny);
    // Lets go of the tile held by the mouse, when one is, and forgets it.
    void ZwolnijZapamietany();
    void ZwolnijKafelek(Kolumna kolumna, int indeks);
    void Nacisnij(Kolumna kolumna, int indeks);
    void Zwolnij(Kolumna kolumna, int indeks);

    Uprawnienia wymagajUprawnien_;
    bool bezPytania_ = false;
    bool wczytywanie_ = false;
    bool odswiezenieZaplanowane_ = false;
    Kolumna kolumnaWcisnieta_ = Kolumna::Przyciski;
    // The tile held by the mouse, in the cell WcisnietyWiersz and
    // WcisnietaKolumna name: its index, −1 for none.
    int indeksMyszy_ = -1;
    // The tile held by the Space key: its index, −1 for none.
    int indeksKlawisza_ = -1;
    Kolumna kolumnaKlawisza_ = Kolumna::Przyciski;
    std::unique_ptr<platform::report::Worker> watek_;
    std::unique_ptr<Wczytane> wczytane_;
    // The generation of the tables the scene, or the read under way, comes
    // from.
    std::uint64_t pokolenieSceny_ = 0;
    std::vector<Poziom> stos_;
    QElapsedTimer zegarKlatek_;
    std::int64_t odstepKlatekNs_ = 0;
    std::int64_t sredniaKlatkiNs_ = 0;
    const Objects* kontenerPrzyciskow_ = nullptr;
    std::uint64_t zmianyPrzyciskow_ = 0;
};
