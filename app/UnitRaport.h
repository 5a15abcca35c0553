#pragma once
#include <vector>

#include "app/OknoRaportu.h"
#include "database/ZapytaniaRaportow.h"
#include "platform/report/Report.h"

class ListaZaznaczen;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QRadioButton;
class QTableWidget;
class QTabWidget;

// "Raporty": the events of the vehicle log and of the controllers over a
// time range, filtered, with the columns the operator picks, previewed and
// exported. Made for each use by its opener, which passes the logged-in
// operator's login for the PDF's author.
class TFormRaport : public OknoRaportu {
    Q_OBJECT
public:
    explicit TFormRaport(const QString& login, QWidget* parent = nullptr);

    // The report's elements: a title, a field of the statement or an
    // expression, the alignment of its data, a default width.
    static constexpr int LiczbaElementow = 17;
    struct ElementRaportu {
        const char* tytul;
        const char* tresc;
        bool wyrazenie;
        platform::report::Align wyrownanie;
        int szerokosc;
    };
    static const ElementRaportu ElementyRaportu[LiczbaElementow];

    struct Kolumna {
        int element;
        int szerokosc;
    };
    // The report over the chosen columns on the page: widths in proportion
    // to fill the width between the margins. Without columns, the title
    // only.
    static platform::report::Report ZbudujRaport(const platform::report::PageSetup& strona,
                                                 const std::vector<Kolumna>& kolumny);

    QTabWidget* PageControl = nullptr;
    QDateTimeEdit* DateTimePickerOd = nullptr;
    QDateTimeEdit* DateTimePickerDo = nullptr;
    QComboBox* ComboBoxSortowanie = nullptr;
    QCheckBox* CheckBoxRuchKolowy = nullptr;
    QCheckBox* CheckBoxRuchPieszy = nullptr;
    QLabel* LabelDrukarka = nullptr;
    QPushButton* ButtonDrukarka = nullptr;
    QRadioButton* RadioButtonPionowa = nullptr;
    QRadioButton* RadioButtonPoziomo = nullptr;
    QTabWidget* PageControlFiltry = nullptr;
    ListaZaznaczen* CheckListBoxRodzajeZdarzen = nullptr;
    ListaZaznaczen* CheckListBoxRodzajeZdarzenWbudowane = nullptr;
    ListaZaznaczen* CheckListBoxTagi = nullptr;
    ListaZaznaczen* CheckListBoxZarvoCentrale = nullptr;
    ListaZaznaczen* CheckListBoxZarvoKlawiatury = nullptr;
    ListaZaznaczen* CheckListBoxBramy = nullptr;
    ListaZaznaczen* CheckListBoxPrzejazdy = nullptr;
    QPlainTextEdit* MemoIdentyfikatory = nullptr;
    QPlainTextEdit* MemoLokale = nullptr;
    QListWidget* ListBoxAvailableElements = nullptr;
    QTableWidget* ListViewRaport = nullptr;

    void ButtonRaportClick();
    void ButtonDrukarkaClick();
    void CheckBoxPionowoClick();
    void PokazDrukarke();
    void ListBoxAvailableElementsClickCheck(QListWidgetItem* pozycja);
    // The list view's columns in their order, with their widths.
    std::vector<Kolumna> Kolumny() const;
    // The filters as the controls hold them; blank lines leave the memo of
    // identifiers.
    FiltrRaportuZdarzen Filtr();

private:
    QWidget* StronaZakresu();
    QWidget* StronaZawartosci();
    void FormCreate();
};
