#include "core/UsunDoKosza.h"

#include "core/Object.h"
#include "core/Objects_globals.h"

namespace {

class DoElementu final : public ObchodPowiazan {
public:
    explicit DoElementu(const Object& element) : element_(element) {}
    bool Odetnij(const Object& cel) override { return &cel == &element_; }

private:
    const Object& element_;
};

class Wszystkie final : public ObchodPowiazan {
public:
    bool Odetnij(const Object&) override { return true; }
};

template <class Dzialanie>
void DlaKontenerow(Dzialanie dzialanie) {
    for (int nr = NrGrupyZdarzen; nr <= LiczbaKontenerow; ++nr)
        if (Objects* kontener = KontenerGlobalny(static_cast<NumerKontenera>(nr)))
            dzialanie(*kontener);
    if (Schowek)
        dzialanie(*Schowek);
}

} // namespace

bool UsunDoKosza(Objects& kontener, int id) {
    Object* element = kontener.Znajdz(id);
    if (!element)
        return false;
    kontener.Odlacz(element);
    DlaKontenerow([&](Objects& k) {
        if (k.Znajdz(id) == element)
            k.Odlacz(element);
    });
    // Both ways: the element's own sign-ins (a passage's entries, a modem's
    // controller) are cut on both sides, so whichever of the two goes first
    // later finds nothing of the other.
    DoElementu doElementu(*element);
    DlaKontenerow([&](Objects& k) {
        for (int i = 0; i < k.Rozmiar(); ++i)
            k.Element(i)->ObejdzPowiazania(doElementu);
    });
    Wszystkie wszystkie;
    element->ObejdzPowiazania(wszystkie);
    // Cut off as it is, nothing but its caller can reach it: without the
    // trash (no model, or no memory to grow it) it goes at once.
    if (!Kosz || !Kosz->Dodaj(element))
        delete element;
    return true;
}
