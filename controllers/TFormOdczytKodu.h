#pragma once
#include <QClipboard>
#include <QDialog>

#include <cstdint>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace platform::ui {
class DrawGrid;
}

// What the two capture dialogs share: a list of the devices codes come
// from, the serial that came or was typed, the information lines, the
// buttons "&OK" and "&Kolejny użytkownik" with the check both run, and the
// 100 ms timer that takes reads and closes the dialog after 15 s without
// one unless "&Nie zamykaj" is ticked.
//
// The 15 s are measured on the logic's clock, so a wall-clock change does
// not close or hold the dialog.
class TFormOdczytKodu : public QDialog {
    Q_OBJECT
public:
    // "&Kolejny użytkownik" offered (so it is until set otherwise).
    void UstawKolejny(bool kolejny) { Kolejny = kolejny; }
    void UstawNieZamykaj(bool nieZamykaj);
    // Milliseconds since the last read, selection, show or reset.
    std::uint64_t CzasBezOdczytu() const;

    platform::ui::DrawGrid* Siatka = nullptr;
    QLineEdit* EditNumerSeryjny = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QCheckBox* CBIdentWiele = nullptr;
    QCheckBox* CBNieZamykaj = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QPushButton* ButtonKolejny = nullptr;
    QPushButton* ButtonOk = nullptr;
    QTimer* Timer = nullptr;

    bool Szukanie = false;
    bool Kolejny = true;
    bool ZamknietoOk = false;

    void done(int wynik) override;

protected:
    // The grid's header of the name column, and the object names of the
    // grid, the memo and the "&Kolejny użytkownik" button.
    TFormOdczytKodu(QWidget* parent, const QString& nazwaFormy, const QString& naglowek, const QString& nazwaSiatki,
                    const QString& nazwaMemo, const QString& nazwaKolejny);

    // The list's rows and the name in one.
    virtual int LiczbaWierszy() const = 0;
    virtual QString NazwaWiersza(int indeks) const = 0;
    // Another row became current (1 = the first element).
    virtual void WybranoWiersz(int wiersz) = 0;
    virtual void Sortuj(int kolumna) = 0;
    // The timer's look for a new read.
    virtual void Odczyt() = 0;
    // The character a typed one becomes, or a null character to drop it.
    virtual QChar Filtr(QChar znak) const = 0;
    // The check of both buttons; false keeps the dialog open.
    virtual bool Sprawdz() = 0;
    // Every character of the text is one the filter lets through: a paste
    // or a read's text reaches the serial past the key filter.
    bool PrzechodziFiltr(const QString& tekst) const;
    // The serial was typed in.
    virtual void Wpisano() {}
    // The dialog closes however it does.
    virtual void Zamykanie() {}

    // What the show does in both: buttons shown, the count started, the
    // grid focused.
    void Pokazano();
    void ZerujCzas();
    // The grid's row count anew, and a repaint.
    void OdswiezSiatke();
    void UstawPrzyciski(bool wlaczone);
    // A check's message; the dialog stays open while it is up, and the idle
    // close counts again from its answer.
    void Blad(const QString& tekst);
    bool eventFilter(QObject* obiekt, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Wklej(QClipboard::Mode tryb);
    void TimerTimer();
    void ButtonOkClick();
    void ButtonKolejnyClick();
    void RysujKomorke(QPainter& painter, int kolumna, int wiersz, const QRect& komorka);

    std::uint64_t poczatek_ = 0;
    int wiersz_ = 0;
    bool komunikat_ = false;
};
