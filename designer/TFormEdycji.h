#pragma once
#include <QDialog>
#include <QString>

#include <initializer_list>

#include "designer/EdycjaElementu.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLineEdit;
class QPushButton;

// The window every editing dialog shares: its labelled controls in tab
// order above "OK" (the default button) and "Anuluj". The dialog's class
// adds its controls and describes itself to Edycja; the flow is Edycja's.
class TFormEdycji : public QDialog {
    Q_OBJECT
public:
    explicit TFormEdycji(QWidget* parent = nullptr);

    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonCancel = nullptr;

    void ButtonOkClick() { Edycja.Zatwierdz(); }

protected:
    void showEvent(QShowEvent* event) override;
    // Fills the combo boxes, selects their start values, sets the focus.
    void FormShow() { Edycja.Pokazany(); }
    void keyPressEvent(QKeyEvent* event) override;
    void FormKeyDown(int klawisz);

    void DodajWiersz(const QString& etykieta, QWidget* kontrolka);
    // A row without a label, across the whole form.
    void DodajWiersz(QWidget* kontrolka);
    // A heading over the rows that follow.
    void DodajTytul(const QString& tytul);
    // The control's row, its label included, is not shown.
    void UkryjWiersz(QWidget* kontrolka);
    QLineEdit* PoleTekstu(const char* nazwa, const QString& tekst, int maksimum);
    // Takes digits only (the field's ES_NUMBER).
    QLineEdit* EdycjaCyfr(const char* nazwa, const QString& tekst, int maksimum = 0);
    QComboBox* Lista(const char* nazwa, bool edytowalna = false);
    QPushButton* Przycisk(const char* nazwa, const QString& tekst);
    // A check box that enables the control only while it is ticked.
    QCheckBox* PoleWlaczajace(const char* nazwa, const QString& tekst, QWidget* kontrolka);
    // Controls side by side as one row of the form; the one at `rozciagany` (the last by default)
    // takes the spare width.
    QWidget* Obok(std::initializer_list<QWidget*> kontrolki, int rozciagany = -1);
    // A list (a grid) beside its buttons, which stand at its top.
    QWidget* ZPrzyciskami(QWidget* lista, std::initializer_list<QPushButton*> przyciski);
    // The same in a titled frame.
    QGroupBox* Ramka(const char* nazwa, const QString& tytul, QWidget* lista,
                     std::initializer_list<QPushButton*> przyciski);
    // The operator's choice in one of the combo boxes clears the others;
    // what the dialog selects itself (its start values) clears nothing.
    void WyborWykluczajacy(std::initializer_list<QComboBox*> listy);
    // The id chosen in the description's combo box at that position.
    int Wybrany(int wybor) const { return IdWyboru(Edycja.Opis().wybory[wybor]); }
    // That id as the value of a column.
    std::function<platform::db::Value()> KolumnaWyboru(int wybor) const {
        return [this, wybor] { return platform::db::Value(Wybrany(wybor)); };
    }

    EdycjaElementu Edycja{*this};

private:
    QFormLayout* uklad_ = nullptr;
};
