#pragma once
#include <cstdint>
#include <string>

#include "controllers/TFormOdczytKodu.h"
#include "core/DataCzas.h"
#include "core/Object_Czytnik.h"

class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QRadioButton;

// The dialog "Odczytywanie identyfikatora": the serial of a remote control
// (kind 1), a licence plate (3) or a temporary code (4) read at a reader of
// the boards, or typed; whether it is stored and whose it is; handed back in
// stored form. In search mode it finds a stored identifier.
//
// The reader read from is held (the scan keeps its code until the dialog
// takes it) from its selection until another is chosen, the kind changes or
// the dialog closes or goes. The dialog keeps the reader's id, never the
// element: the model may be reloaded while it is open.
class TFormIdentyfikatorOdczyt : public TFormOdczytKodu {
    Q_OBJECT
public:
    explicit TFormIdentyfikatorOdczyt(QWidget* parent = nullptr);
    ~TFormIdentyfikatorOdczyt() override;

    // Each shows the dialog modally; true when it closed with "&OK" or
    // "&Kolejny użytkownik" after a passed check. rodzaj in: the kind shown
    // first (1, 3, 4; any other shows 1); out: the kind chosen. wynik: the
    // serial in stored form, at most 32 characters. licznik: the counter of
    // the last read, 0 for a typed serial. od, do_: the period, both 0 for
    // "Stały". bezSprawdzeniaCzytnikow skips the refusal without readers.
    bool OdczytajZOkresem(int& rodzaj, std::string& wynik, std::int32_t& licznik, bool bezSprawdzeniaCzytnikow,
                          DataCzas& od, DataCzas& do_);
    bool Odczytaj(int& rodzaj, std::string& wynik, std::int32_t& licznik, bool bezSprawdzeniaCzytnikow);
    bool Szukaj(int& rodzaj, std::string& wynik, std::int32_t& licznik, bool bezSprawdzeniaCzytnikow);

    QComboBox* ComboBoxIdRodzajKarty = nullptr;
    platform::ui::DrawGrid* DrawGridCzytniki = nullptr;
    QLineEdit* EditLicznik = nullptr;
    QLineEdit* EditPrzycisk = nullptr;
    QPlainTextEdit* MemoIdentyfikator = nullptr;
    QRadioButton* RadioButtonStaly = nullptr;
    QRadioButton* RadioButtonTymczasowy = nullptr;
    QLabel* LabelOd = nullptr;
    QLabel* LabelDo = nullptr;
    QDateTimeEdit* DateTimePickerOd = nullptr;
    QDateTimeEdit* DateTimePickerDo = nullptr;
    QPushButton* ButtonOkIdentyfikator = nullptr;

    int Rodzaj = 1;
    int RodzajKarty = 1;
    std::string Wynik;
    std::int32_t LicznikOdczytu = 0;
    // The dialog's own copies of the readers offered.
    Objects_Czytniki Czytniki;
    // The reader of the global readers read from; 0 for none.
    int IdCzytnikaGlobalnego = 0;

protected:
    void showEvent(QShowEvent* event) override;
    int LiczbaWierszy() const override { return Czytniki.Rozmiar(); }
    QString NazwaWiersza(int indeks) const override;
    void WybranoWiersz(int wiersz) override;
    void Sortuj(int kolumna) override;
    void Odczyt() override;
    QChar Filtr(QChar znak) const override;
    bool Sprawdz() override;
    void Wpisano() override;
    void Zamykanie() override { Zwolnij(); }

private:
    bool Wejscie(bool szukaj, int& rodzaj, std::string& wynik, std::int32_t& licznik, bool bezSprawdzeniaCzytnikow,
                 DataCzas* od, DataCzas* do_);
    void ComboBoxIdRodzajKartyChange();
    void ListaCzytnikow();
    void Trzymaj(int idCzytnika);
    void Zwolnij();
    void UstawOkres();
};
