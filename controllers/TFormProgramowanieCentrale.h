#pragma once
#include <QPixmap>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "devices/Object_Zarvo_Klawiatura.h"
#include "devices/SkanowanieCentral.h"
#include "platform/ui/Dialogs.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;
class Object_Zarvo_Centrala;
class ProgramowanieCentral;

namespace platform::ui {
class DrawGrid;
}

// "Programowanie centrali ZARVO": sends the stored configuration and the
// key-fob slots into the controllers, reads their memory back into the
// database, and looks for controllers on a serial line. The runs are the
// window-less ProgramowanieCentral and SkanowanieCentral: a button starts or
// stops one and returns, and the window's step timer moves it on between
// the logic ticks that bring the answers, so nothing here waits.
//
// The window keeps controller ids, never records: the designer it opens may
// delete a controller, and the model may change under a modeless window.
// While it exists the main window refuses to stop the system, so the
// controller ports stay open under its runs. Main thread only.
class TFormProgramowanieCentrale : public QWidget {
    Q_OBJECT
public:
    explicit TFormProgramowanieCentrale(QWidget* owner = nullptr);
    ~TFormProgramowanieCentrale() override;

    QTabWidget* PageControl = nullptr;
    QWidget* TabSheetProgramowanie = nullptr;
    QWidget* TabSheetSkanowanie = nullptr;
    QGroupBox* GroupBoxZarvoCentrale = nullptr;
    platform::ui::DrawGrid* DrawGridZarvoCentrale = nullptr;
    QGroupBox* GroupBoxZarvoKlawiatury = nullptr;
    platform::ui::DrawGrid* DrawGridZarvoKlawiatury = nullptr;
    QCheckBox* CBTranspondery = nullptr;
    QCheckBox* CBProgramowanieRoznicowe = nullptr;
    QCheckBox* CBKonfiguracja = nullptr;
    QCheckBox* CBProgramowanieSpecjalne = nullptr;
    QPushButton* ButtonProgramuj = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* ButtonOdczytuj = nullptr;
    QCheckBox* CheckBoxZamknij = nullptr;
    QLabel* LabelProgramowanie = nullptr;
    QLabel* LabelElement = nullptr;
    QPlainTextEdit* MemoStatus = nullptr;
    QPushButton* ButtonKonfiguracjaZCentrali = nullptr;
    QPushButton* ButtonCentralaKonfiguracja = nullptr;
    QPushButton* ButtonZarvoCentrale = nullptr;
    QPushButton* ButtonLokale = nullptr;
    platform::ui::DrawGrid* DrawGridZarvoCentraleOdkryte = nullptr;
    QLineEdit* EditCom = nullptr;
    QLineEdit* EditOd = nullptr;
    QLineEdit* EditDo = nullptr;
    QPushButton* ButtonSkanuj = nullptr;
    QProgressBar* ProgressBarSkanowanie = nullptr;
    QLabel* LabelSkanowanie = nullptr;
    QLabel* LabelElementSkanowanie = nullptr;
    QPushButton* ButtonZamknij = nullptr;
    QTimer* TimerProgramowanie = nullptr;
    QTimer* TimerSkanowanie = nullptr;
    // Moves the run or the scan on; not a wait, one step per firing.
    QTimer* TimerKroku = nullptr;
    QMenu* PopupMenuCentrale = nullptr;

    // A programming run or a read-back is on.
    bool Praca = false;
    bool Skanowanie = false;
    // Czas::TickMs of the run's or the scan's start.
    std::uint32_t Start = 0;
    std::uint32_t StartSkanowania = 0;
    QPixmap Znacznik;
    // Copies of the keypads of the controller last clicked.
    Objects_Zarvo_Klawiatury KlawiaturyCentrali;
    // The controllers that answered the last scan, as the scan grid lists them.
    std::vector<SkanowanieCentral::Odkryta> Odkryte;

    void ButtonProgramujClick();
    void ButtonOdczytujClick();
    void ButtonSkanujClick();
    void ButtonZamknijClick();
    void ButtonZarvoCentraleClick();
    void ButtonLokaleClick();
    void ButtonCentralaKonfiguracjaClick();
    void ButtonKonfiguracjaZCentraliClick();
    void MenuZaznaczWszystkieClick() { ZaznaczWszystkie(true); }
    void MenuOdznaczWszystkieClick() { ZaznaczWszystkie(false); }
    void DrawGridZarvoCentraleHeaderClick(int kolumna);
    void DrawGridZarvoCentraleMouseUp(int kolumna, int wiersz);
    void DrawGridZarvoKlawiaturyHeaderClick();
    void TimerProgramowanieTimer();
    void TimerSkanowanieTimer();

    void WczytajKlawiatury(int idCentrali);
    void PokazKlawiatury(int idCentrali);

    // The run's log file, named when it started; written when it ends, and
    // only when the folder exists.
    const QString& PlikLogu() const { return plikLogu_; }
    // "logs" in the program's data folder.
    static QString FolderLogow();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* obiekt, QEvent* event) override;

private:
    void ZbudujProgramowanie();
    void ZbudujSkanowanie();
    void ZbudujZnacznik();
    platform::ui::DrawGrid* SiatkaCentral(const char* nazwa, int kolumny, bool odkryte);
    void RysujCentrale(platform::ui::DrawGrid& siatka, QPainter& painter, int kolumna, int wiersz, const QRect& komorka,
                       bool odkryte);
    void RysujKlawiature(QPainter& painter, int kolumna, int wiersz, const QRect& komorka);
    void OdswiezSiatki();
    void ZaznaczWszystkie(bool zaznacz);

    void Loguj(const std::string& linia);
    void RozpocznijLog(const char* nazwa);
    void ZapiszLog();
    void UstawKontrolki(bool odczyt, bool wlaczone);
    void RozpocznijPrace(bool odczyt);
    void ZatrzymajPrace();
    void KrokPracy();
    void KoniecPracy();
    void OdswiezPostep(bool zawsze);
    void ZatrzymajSkanowanie();
    void KrokSkanowania();
    void KoniecSkanowania();
    void Krok();
    // Hides this window while the modal one runs; nothing during a run.
    void Podokno(const std::function<void()>& pokaz);
    // The close option's close, once no box is open over the window.
    void ZamknijPoPracy();

    std::unique_ptr<ProgramowanieCentral> run_;
    bool odczyt_ = false;
    std::unique_ptr<SkanowanieCentral> skan_;
    bool wKroku_ = false;
    std::uint32_t odswiezono_ = 0;
    int zakladka_ = 0;
    QString plikLogu_;
};

// The residents window on its flats' tabs, which this folder cannot link:
// the program installs the opener, run modally over the given owner.
using OtwieraczLokali = std::function<void(QWidget& wlasciciel)>;
void UstawOtwieraczLokali(OtwieraczLokali otwieracz);
