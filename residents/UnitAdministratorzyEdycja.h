#pragma once
#include <string>

#include "designer/TFormEdycji.h"

class Object_Administrator;

// The operator account dialog: name, password typed twice, role.
class TFormAdministratorzyEdycja : public TFormEdycji {
    Q_OBJECT
public:
    explicit TFormAdministratorzyEdycja(QWidget* parent = nullptr);

    // Add empties the name and both passwords; the role stays as last shown.
    Object_Administrator* Dodaj();
    // A blank password keeps the stored one.
    bool Edytuj(int idAdministratora);

    // The role's name, empty for a number that is no role.
    static QString NazwaRodzaju(int rodzaj);

    // Start values: the edited account (0 while adding) and its role.
    int IdAdministratora = 0;
    int Rodzaj = 0;

    QLineEdit* EditNazwa = nullptr;
    QLineEdit* EditHaslo = nullptr;
    QLineEdit* EditHasloPonownie = nullptr;
    QComboBox* ComboBoxRodzaj = nullptr;

private:
    std::string Nazwa() const;
    std::string Skrot() const;
    bool HasloWpisane() const;
    // No other account's row has the name: login takes the first row of a
    // name, so a second one could never log in.
    bool NazwaWolna() const;
    // The name as the row holds it: the element keeps only its first 20
    // characters, and writing that back would change the login.
    QString NazwaWiersza(const Object_Administrator& administrator) const;
};

extern TFormAdministratorzyEdycja* FormAdministratorzyEdycja;
