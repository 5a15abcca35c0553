#pragma once
#include <QString>

#include <vector>

class Object;
class Object_Synapsa;
class QPainter;
class QRect;
class TFormSynapsaEdycja;

// The kinds of element a logic link joins, as the designer's connections
// view and link menus name them.
enum class ElementLogiki { Brak, Wejscie, Przycisk, Wyjscie, Zdarzenie, Neuron };

// One element of the logic network by kind and id. The designer keeps the
// id, never the element: a deletion may take the element while a dialog
// runs the event loop.
struct ElementSieci {
    ElementLogiki rodzaj = ElementLogiki::Brak;
    int id = 0;

    bool operator==(const ElementSieci&) const = default;
};

// The element in its global container; null for none or when it is gone.
const Object* ZnajdzElement(ElementSieci element);

// The ids of the links that end at the element (incoming) and that start
// at it (outgoing), in the order of Synapsy. A node linked to itself is in
// both; an element that is gone has none.
struct SynapsyElementu {
    std::vector<int> wchodzace;
    std::vector<int> wychodzace;
};
SynapsyElementu ZbierzSynapsy(ElementSieci element);

// Where a double click on a link leads: back to its start (an input,
// overridden by a button or else a node; a link from an event kind leads
// nowhere, so the view stays), or on to its end (an output, else a node,
// else an event kind).
ElementSieci PoczatekSynapsy(const Object_Synapsa& synapsa, ElementSieci obecny);
ElementSieci KoniecSynapsy(const Object_Synapsa& synapsa, ElementSieci obecny);

// The centre of the connections view: "Kind: name", and the lines that
// describe the element. Both empty when the element is gone.
QString TytulElementu(ElementSieci element);
QString OpisElementu(ElementSieci element);

// Draws the title in bold, centred, and below it the description, both
// wrapped to the width, inside the area less 5 pixels on every side; below
// them an event kind's symbol at its own size.
void RysujElement(QPainter& painter, const QRect& obszar, ElementSieci element);

// The link dialog opens with exactly this start and end chosen: all seven
// presets are set, the five others to 0.
void UstawWstepne(TFormSynapsaEdycja& dialog, ElementSieci poczatek, ElementSieci koniec);
