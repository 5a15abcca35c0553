#pragma once

class Object_Zarvo_Centrala;

// The controller dialog as the designer calls it. The dialog lives with the
// controllers' windows, which open the designer themselves, so the designer
// cannot link them: the desk installs the dialog at start-up. Until then
// the designer cannot add or edit controllers.
class EdycjaCentrali {
public:
    virtual ~EdycjaCentrali() = default;
    // The new controller, or null when cancelled or refused.
    virtual Object_Zarvo_Centrala* Dodaj() = 0;
    // True when the controller was changed.
    virtual bool Edytuj(int idCentraliZarvoGsm) = 0;
};

// Main thread; null takes it away.
void UstawEdycjeCentrali(EdycjaCentrali* edycja);
EdycjaCentrali* EdycjaCentraliTeraz();
