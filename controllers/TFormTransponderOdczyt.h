#pragma once
#include <string>

#include "controllers/TFormOdczytKodu.h"

// The dialog "Odczytywanie transpondera": the serial of a transponder held
// to a keypad of one of the controllers, or typed; whether it is stored and
// to which flat it belongs; handed back in stored form (lower-case
// hexadecimal without leading zeros). In search mode it finds a stored
// transponder.
//
// Only reads of the selected controller, made since it was selected or the
// dialog shown, count. The dialog keeps the controller's id, never the
// element: the model may be reloaded while it is open.
class TFormTransponderOdczyt : public TFormOdczytKodu {
    Q_OBJECT
public:
    explicit TFormTransponderOdczyt(QWidget* parent = nullptr);

    // Each shows the dialog modally; true when it closed with "&OK" or
    // "&Kolejny użytkownik" after a passed check, wynik then the serial, at
    // most 32 characters. bezSprawdzeniaCentral skips the refusal without
    // controllers.
    bool Odczytaj(std::string& wynik, bool bezSprawdzeniaCentral);
    bool Szukaj(std::string& wynik, bool bezSprawdzeniaCentral);

    platform::ui::DrawGrid* DrawGridCentrale = nullptr;
    QPlainTextEdit* MemoTransponder = nullptr;
    QPushButton* ButtonOkTransponder = nullptr;

    std::string NumerSprawdzony;
    // The selected controller of the global ones; 0 for none.
    int IdCentrali = 0;

protected:
    void showEvent(QShowEvent* event) override;
    int LiczbaWierszy() const override;
    QString NazwaWiersza(int indeks) const override;
    void WybranoWiersz(int wiersz) override;
    void Sortuj(int kolumna) override;
    void Odczyt() override;
    QChar Filtr(QChar znak) const override;
    bool Sprawdz() override;

private:
    bool Wejscie(bool szukaj, std::string& wynik, bool bezSprawdzeniaCentral);
    // The controller of the row, made the selected one with no read waiting.
    void Wybierz(int wiersz);
};
