#pragma once
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

// "Import bazy Vendrix": takes over the user groups, users and remote
// controls of a Vendrix parking system from its dump file. Made by the main
// window's import menu for one use.
//
// The reading and writing run on a thread of their own with a connection of
// their own, while the dialog waits with the event loop turning: a large
// dump takes seconds, and the logic tick must not stop for them.
class TFormImportVendrix : public QDialog {
    Q_OBJECT
public:
    explicit TFormImportVendrix(QWidget* parent = nullptr);

    QLineEdit* EditPlik = nullptr;
    QPushButton* ButtonPlik = nullptr;
    QCheckBox* CBImportIdentyfikatory = nullptr;
    QCheckBox* CBImportUzytkownicy = nullptr;
    QCheckBox* CBPominUzytkownikowBezIdent = nullptr;
    QCheckBox* CBMapowanieIndeksNazwisko = nullptr;
    QPushButton* ButtonImportuj = nullptr;
    QPushButton* ButtonAnuluj = nullptr;

    void ButtonPlikClick();
    // Reports the result in a message box; after a success the dialog
    // closes with Accepted.
    void ButtonImportujClick();

protected:
    // Not while the import runs.
    void reject() override;

private:
    bool Importuj();
    bool trwa_ = false;
};
