#include "core/UsunDoKosza.h"

#include <algorithm>

#include "core/Object.h"
#include "core/Objects_globals.h"

namespace {

// Cuts every link to the elements, a sorted list.
class DoElementow final : public Linki {
public:
    explicit DoElementow(const std::vector<Object*>& elementy) : elementy_(elementy) {}

protected:
    void Link(Object*& cel) override {
        if (cel && std::binary_search(elementy_.begin(), elementy_.end(), cel))
            cel = nullptr;
    }

private:
    const std::vector<Object*>& elementy_;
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

bool UsunDoKosza(Objects& kontener, int id) { return UsunDoKosza(kontener, std::vector<int>{id}) > 0; }

int UsunDoKosza(Objects& kontener, const std::vector<int>& ids) {
    std::vector<Object*> elementy;
    for (int id : ids) {
        Object* element = kontener.Znajdz(id);
        if (!element)
            continue;
        kontener.Odlacz(element);
        DlaKontenerow([&](Objects& k) {
            if (k.Znajdz(id) == element)
                k.Odlacz(element);
        });
        elementy.push_back(element);
    }
    if (elementy.empty())
        return 0;
    std::sort(elementy.begin(), elementy.end());
    // Both ways: the elements' own sign-ins (a passage's entries, a modem's
    // controller) are cut on both sides, so whichever of the two goes first
    // later finds nothing of the other.
    DoElementow doElementow(elementy);
    DlaKontenerow([&](Objects& k) {
        for (int i = 0; i < k.Rozmiar(); ++i)
            k.Element(i)->DlaLinkow(doElementow);
    });
    for (Object* element : elementy) {
        element->RozlaczLinki();
        // Cut off as it is, nothing but its caller can reach it: without the
        // trash (no model, or no memory to grow it) it goes at once.
        if (!Kosz || !Kosz->Dodaj(element))
            delete element;
    }
    return static_cast<int>(elementy.size());
}
