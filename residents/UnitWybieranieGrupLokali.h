#pragma once
#include <set>

#include "core/Object_Grupa_Lokali.h"
#include "residents/TFormWybierania.h"

// The picker of flat groups: every group whose name holds one of the
// filter's tokens, and every group chosen.
class TFormWybieranieGrupLokali : public TFormWybierania {
    Q_OBJECT
public:
    explicit TFormWybieranieGrupLokali(QWidget* owner = nullptr);

    // The caller's set of group ids, changed in place; true on OK.
    bool Wybierz(std::set<int>& zaznaczone);

    QLineEdit* EditGrupyLokali = nullptr;

protected:
    void Listuj(Objects& widoczne) override;

private:
    Objects_Grupy_Lokali Lista;
};

extern TFormWybieranieGrupLokali* FormWybieranieGrupLokali;
