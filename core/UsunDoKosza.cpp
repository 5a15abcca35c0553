#include "core/UsunDoKosza.h"

#include "core/Object.h"
#include "core/Object_Identyfikator.h"
#include "core/Objects_globals.h"

namespace {

// Cuts every link to one element.
class DoElementu final : public Linki {
public:
    explicit DoElementu(const Object& element) : element_(element) {}

protected:
    void Link(Object*& cel) override {
        if (cel == &element_)
            cel = nullptr;
    }

private:
    const Object& element_;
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
            k.Element(i)->DlaLinkow(doElementu);
    });
    element->RozlaczLinki();
    // Cut off as it is, nothing but its caller can reach it: without the
    // trash (no model, or no memory to grow it) it goes at once.
    if (!Kosz || !Kosz->Dodaj(element))
        delete element;
    return true;
}
