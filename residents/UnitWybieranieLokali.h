#pragma once
#include <set>

#include "core/Object_Lokal.h"
#include "residents/TFormWybierania.h"

// The picker of flats: the flats of the chosen address (of every address
// without one) whose number in their controller one of the filter's tokens
// names (-N, N-, A-B, N), and every flat chosen.
class TFormWybieranieLokali : public TFormWybierania {
    Q_OBJECT
public:
    explicit TFormWybieranieLokali(QWidget* owner = nullptr);

    // The caller's set of flat ids, changed in place; true on OK.
    bool Wybierz(std::set<int>& zaznaczone);

    QLineEdit* EditLokale = nullptr;
    QComboBox* ComboBoxIdAdresu = nullptr;

protected:
    void Listuj(Objects& widoczne) override;

private:
    Objects_Lokale Lista;
};

extern TFormWybieranieLokali* FormWybieranieLokali;
