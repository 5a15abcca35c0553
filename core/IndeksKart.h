#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/Object.h"
#include "core/Object_Karta.h"
#include "core/Objects_globals.h"

// The elements of one kind that a board step visits, grouped by their board
// in the order their container holds them. A step looks at each board's
// image entry and visits the board's elements only when the entry changed
// or they wait for a visit, so a quiet estate costs a pass over its boards,
// not over every pin. It holds pointers only, and is rebuilt whenever the
// container, the boards or the buses change or an element is linked again
// (a load, or a designer's edit), so it never outlives an element it names
// or misses a pin that moved.
template <class Element>
class IndeksKart {
public:
    struct Grupa {
        Object_Karta* karta;
        int pierwszy; // of the group's elements in `elementy`
        int ilosc;
        // The entry's bits the elements last took; -1, which no entry
        // holds, until the first visit after a build.
        int widziane;
        // The elements need the next step's visit whatever the entry holds.
        bool odwiedz;
    };

    // Whether the index still describes `kontener` and the boards and
    // buses it was built from.
    bool Aktualny(const Objects& kontener) const { return stan_ == Stan(kontener); }

    // Groups the elements for which `wGrupie` is true (their board lies in
    // a bus image); every group waits for a visit.
    template <class WGrupie>
    void Zbuduj(const Objects& kontener, WGrupie&& wGrupie) {
        stan_ = Stan(kontener);
        grupy.clear();
        // Each element's group, counted first and placed after: the first
        // tick after an edit of a large estate builds it.
        std::unordered_map<const Object_Karta*, int> grupaKarty;
        std::vector<std::pair<Element*, int>> wGrupach;
        wGrupach.reserve(static_cast<std::size_t>(kontener.Rozmiar()));
        for (int i = 0; i < kontener.Rozmiar(); ++i) {
            auto* element = static_cast<Element*>(kontener.Element(i));
            if (!wGrupie(*element))
                continue;
            const auto [it, nowa] = grupaKarty.try_emplace(element->Karta, static_cast<int>(grupy.size()));
            if (nowa)
                grupy.push_back({element->Karta, 0, 0, -1, true});
            ++grupy[it->second].ilosc;
            wGrupach.emplace_back(element, it->second);
        }
        std::vector<int> miejsce(grupy.size());
        int pierwszy = 0;
        for (std::size_t g = 0; g < grupy.size(); ++g) {
            grupy[g].pierwszy = miejsce[g] = pierwszy;
            pierwszy += grupy[g].ilosc;
        }
        elementy.resize(wGrupach.size());
        for (const auto& [element, g] : wGrupach)
            elementy[miejsce[g]++] = element;
    }

    std::vector<Grupa> grupy;
    std::vector<Element*> elementy;

private:
    struct Pochodzenie {
        const Objects* kontener = nullptr;
        std::uint64_t zmiany = 0;
        const Objects* karty = nullptr;
        std::uint64_t zmianyKart = 0;
        const Objects* magistrale = nullptr;
        std::uint64_t zmianyMagistral = 0;
        std::uint64_t polaczenia = 0;
        bool operator==(const Pochodzenie&) const = default;
    };
    static Pochodzenie Stan(const Objects& kontener) {
        const Objects* karty = Karty;
        const Objects* magistrale = Magistrale;
        return {&kontener,  kontener.Zmiany(),
                karty,      karty ? karty->Zmiany() : 0,
                magistrale, magistrale ? magistrale->Zmiany() : 0,
                PolaczeniaKart()};
    }

    // Nothing yet: no container lives at null.
    Pochodzenie stan_{};
};
