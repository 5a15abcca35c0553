#pragma once
#include "designer/TFormEdycji.h"

class Object_Synapsa;
class QCheckBox;

// The dialog of a logic link from one start (an input, a node, a button or
// an event kind) to one end (an output, a node or an event kind).
class TFormSynapsaEdycja : public TFormEdycji {
    Q_OBJECT
public:
    explicit TFormSynapsaEdycja(QWidget* parent = nullptr);

    // The start and end show the presets; true when a link was added.
    bool Dodaj();
    bool Edytuj(int idSynapsy);

    // The presets, one per list (0: none). The designer's link commands set
    // them, and an edit sets them to the edited link; the dialog does not
    // clear them, but an edit confirmed keeps the event kinds it chose.
    int WstepneIdWejscia = 0;
    int WstepneIdNeuronuWe = 0;
    int WstepneIdPrzycisku = 0;
    int WstepneIdRodzajZdarzeniaWe = 0;
    int WstepneIdWyjscia = 0;
    int WstepneIdNeuronuWy = 0;
    int WstepneIdRodzajZdarzeniaWy = 0;

    QComboBox* ComboBoxWejscia = nullptr;
    QComboBox* ComboBoxNeuronyWe = nullptr;
    QComboBox* ComboBoxPrzyciski = nullptr;
    // Hidden, with its label: the desk offers no event kind as a start, but
    // an edited link that starts at one keeps it.
    QComboBox* ComboBoxRodzajZdarzeniaWe = nullptr;
    QComboBox* ComboBoxWyjscia = nullptr;
    QComboBox* ComboBoxNeuronyWy = nullptr;
    QComboBox* ComboBoxRodzajZdarzeniaWy = nullptr;
    QCheckBox* CheckBoxNegacja = nullptr;
    QLineEdit* EditOpoznienie = nullptr;

private:
    bool Wybrano(std::initializer_list<int> wybory) const;
    int Opoznienie() const;
    void Zapisz(Object_Synapsa& synapsa);
};

extern TFormSynapsaEdycja* FormSynapsaEdycja;
