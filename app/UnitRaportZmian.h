#pragma once
#include "app/OknoRaportu.h"
#include "platform/report/Report.h"

class ListaZaznaczen;
class QComboBox;
class QDateEdit;

// "Raport zmian": the change register's rows (identifiers added to or
// removed from flats, flats to or from areas) over a range of days and the
// chosen kinds of change, in a fixed layout. Made for each use by its
// opener, which passes the logged-in operator's login for the PDF's author.
class TFormRaportZmian : public OknoRaportu {
    Q_OBJECT
public:
    explicit TFormRaportZmian(const QString& login, QWidget* parent = nullptr);

    static platform::report::Report ZbudujRaportZmian();

    QDateEdit* DateTimePickerOd = nullptr;
    QDateEdit* DateTimePickerDo = nullptr;
    QComboBox* ComboBoxSortowanie = nullptr;
    ListaZaznaczen* CheckListBoxRodzajeZmianZmiana = nullptr;

    void ButtonRaportClick();

private:
    void FormCreate();
};
