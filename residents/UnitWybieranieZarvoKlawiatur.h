#pragma once
#include "residents/TFormWybierania.h"

class Objects_Zarvo_Klawiatury;

// The picker of controller keypads: the keypads of the chosen controller
// (of every controller without one) whose name holds one of the filter's
// tokens. It keeps no choice: the keypads listed at OK are the result.
class TFormWybieranieZarvoKlawiatur : public TFormWybierania {
    Q_OBJECT
public:
    explicit TFormWybieranieZarvoKlawiatur(QWidget* owner = nullptr);

    // The caller's collection is the list: each filtering empties and
    // refills it, and after OK it holds the keypads listed. True on OK.
    bool Wybierz(Objects_Zarvo_Klawiatury& klawiatury);

    QLineEdit* EditZarvoKlawiatury = nullptr;
    QComboBox* ComboBoxIdCentrali = nullptr;

protected:
    void Listuj(Objects& widoczne) override;
};

extern TFormWybieranieZarvoKlawiatur* FormWybieranieZarvoKlawiatur;
