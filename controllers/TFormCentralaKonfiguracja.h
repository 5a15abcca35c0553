#pragma once
#include <QAbstractTableModel>
#include <QDialog>
#include <QTableView>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devices/KonfiguracjaPamieciCentrali.h"
#include "devices/SiatkiKonfiguracji.h"
#include "platform/ui/Dialogs.h"

class QComboBox;
class QKeyEvent;
class QPushButton;
class QStatusBar;
class QTabBar;
class Object_Zarvo_Centrala;
class Object_Zarvo_Klawiatura;

// The texts of one of the editor's grids, with its fixed first column (and
// row) as the headers.
class ModelSiatkiKonfiguracji : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ModelSiatkiKonfiguracji(SiatkaTekstow& siatka, QObject* parent = nullptr)
        : QAbstractTableModel(parent), siatka_(siatka) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The texts changed.
    void Odswiez();

private:
    SiatkaTekstow& siatka_;
};

// One grid of the editor: never edited in place, a block of cells selected;
// cells are addressed as the window-less grid does, fixed cells included.
class SiatkaKonfiguracji : public QTableView {
    Q_OBJECT
public:
    SiatkaKonfiguracji(RodzajSiatki rodzaj, SiatkaTekstow& siatka, QWidget* parent = nullptr);

    RodzajSiatki Rodzaj() const { return rodzaj_; }
    SiatkaTekstow& Teksty() { return siatka_; }
    void Odswiez() { model_.Odswiez(); }
    // The current cell alone becomes the selection.
    void UstawKomorke(int kolumna, int wiersz);
    void ZaznaczBlok(const Zaznaczenie& blok);
    // The current cell; (-1, -1) when none.
    std::pair<int, int> Komorka() const;
    // The selected block, or the current cell alone.
    Zaznaczenie Blok() const;
    QRect ProstokatKomorki(int kolumna, int wiersz) const;

    std::function<void(Qt::MouseButton, int kolumna, int wiersz)> PoNacisnieciu;
    std::function<void()> PoWyborzeKomorki;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    RodzajSiatki rodzaj_;
    SiatkaTekstow& siatka_;
    ModelSiatkiKonfiguracji model_;
};

// "Konfiguracja centrali": the header parameters, keypads, flat entries,
// allowed addresses and cameras of the configuration next to be programmed
// into a controller, edited in its memory image and stored in its row, its
// flats' rows and its slot rows. Runs modally under the programming window,
// which refuses to stop the system meanwhile; it still keeps only the ids
// of the controller and keypad it shows and finds them again for each step.
class TFormCentralaKonfiguracja : public QDialog {
    Q_OBJECT
public:
    explicit TFormCentralaKonfiguracja(QWidget* parent = nullptr);
    ~TFormCentralaKonfiguracja() override;

    QComboBox* ComboBoxCentrala = nullptr;
    QPushButton* ButtonHelp = nullptr;
    QPushButton* ButtonDefault = nullptr;
    QPushButton* ButtonDefaultLokale = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QPushButton* ButtonZapisz = nullptr;
    QStatusBar* StatusBar = nullptr;
    QTabBar* TabControlKlawiatura = nullptr;
    SiatkaKonfiguracji* StringGridCentrala = nullptr;
    SiatkaKonfiguracji* StringGridPinyLokale = nullptr;
    SiatkaKonfiguracji* StringGridDozwolone = nullptr;
    SiatkaKonfiguracji* StringGridKamery = nullptr;
    SiatkaKonfiguracji* StringGridKlawiatura = nullptr;
    SiatkaKonfiguracji* StringGridGuziki = nullptr;

    // The open image; null while no controller with a layout is open.
    KonfiguracjaPamieciCentrali* Pamiec() const { return pamiec_.get(); }
    // Found again by id each time; null when none or gone.
    Object_Zarvo_Centrala* Centrala() const;
    Object_Zarvo_Klawiatura* Klawiatura() const;
    bool NowyWpis = true;

    void FormShow();
    void FormClose();
    void ComboBoxCentralaChange();
    void TabControlKlawiaturaChange();
    void ButtonDefaultClick();
    void ButtonDefaultLokaleClick();
    void ButtonCancelClick();
    void ButtonZapiszClick() { ZapiszZmiany(true); }
    void ButtonHelpClick();

    void WyczyscCentrale(bool lista);
    void WyczyscKlawiature(bool zakladki);
    void PokazCentrale();
    void PokazKlawiature();
    void PobierzCentrale();
    void PobierzKlawiature();
    void UstawZLokali();
    void UstawKamery();
    void WczytajSloty();
    void WczytajSlotyOdNowa();
    void ZapiszZmiany(bool wymus);
    void ZapiszKonfiguracje();
    void ZapiszLokale();
    void ZapiszKamery();
    void ZapiszSloty();
    void ZapiszMape();
    void WczytajMape();

    // Key and mouse handlers of the grids; true when the key was taken.
    bool FormKeyDown(QKeyEvent* event);
    bool StringGridKeyDown(SiatkaKonfiguracji& siatka, QKeyEvent* event);
    void StringGridMouseDown(SiatkaKonfiguracji& siatka, Qt::MouseButton przycisk, int kolumna, int wiersz);
    void StringGridSelectCell() { NowyWpis = true; }
    void KopiujWszystko(SiatkaKonfiguracji& siatka);
    void Kopiuj(SiatkaKonfiguracji& siatka);
    void Wytnij(SiatkaKonfiguracji& siatka);
    void Wklej(SiatkaKonfiguracji& siatka);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int wynik) override;
    bool eventFilter(QObject* obiekt, QEvent* event) override;

private:
    SiatkaKonfiguracji* Utworz(RodzajSiatki rodzaj, const char* nazwa, std::initializer_list<int> szerokosci);
    std::array<SiatkaKonfiguracji*, LiczbaSiatek> Siatki() const;
    void Odswiez();
    void UstawPrzyciski(bool wlaczone);
    void ZamknijObraz();
    void PokazBlad(const std::string& naglowek, const std::exception& blad);
    std::optional<QString> WybierzPlikMapy(const Object_Zarvo_Centrala& centrala, platform::ui::FileDialogKind rodzaj);
    MapaPamieciCentraliInterface* Mapa() const { return pamiec_ ? pamiec_->Mapa.get() : nullptr; }

    SiatkiKonfiguracji siatki_;
    std::unique_ptr<KonfiguracjaPamieciCentrali> pamiec_;
    // The header leaving the controller compares against: the record's with
    // the flats merged, then the one last saved. The record itself changes
    // only when saved, since the programming window sends what it holds.
    std::vector<std::uint8_t> naglowek_;
    int idCentrali_ = 0;
    int idKlawiatury_ = 0;
};

extern TFormCentralaKonfiguracja* FormCentralaKonfiguracja;

// Shows the editor modally (creating it on first use), as the programming
// window's "Konfiguracja centrali" does.
void PokazKonfiguracjeCentrali(QWidget* rodzic);
