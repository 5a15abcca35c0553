#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "core/Object.h"
#include "core/PulaElementow.h"

namespace {

std::uintptr_t Adres(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
std::uintptr_t BlokSlotu(const void* p) { return Adres(p) & ~(PulaElementow::RozmiarBloku - 1); }

} // namespace

// What the tick gains from the pool: elements made one after another lie one
// after another, block by block.
TEST(PulaElementowTest, ElementsMadeInTurnLieSideBySide) {
    for (const std::size_t rozmiar : {8u, 88u, 112u, 1000u}) {
        SCOPED_TRACE(rozmiar);
        PulaElementow pula(rozmiar);
        ASSERT_EQ(pula.RozmiarSlotu() % alignof(void*), 0u);
        ASSERT_GE(pula.RozmiarSlotu(), rozmiar);
        const std::size_t ilosc = 3 * PulaElementow::RozmiarBloku / pula.RozmiarSlotu();
        std::vector<void*> sloty;
        for (std::size_t i = 0; i < ilosc; ++i)
            sloty.push_back(pula.Przydziel());
        std::size_t przejscia = 0;
        for (std::size_t i = 1; i < ilosc; ++i) {
            EXPECT_EQ(Adres(sloty[i]) % alignof(void*), 0u);
            if (BlokSlotu(sloty[i]) != BlokSlotu(sloty[i - 1]))
                ++przejscia;
            else
                EXPECT_EQ(Adres(sloty[i]), Adres(sloty[i - 1]) + pula.RozmiarSlotu()) << i;
        }
        EXPECT_LE(przejscia, 3u);
        EXPECT_EQ(pula.Bloki(), przejscia + 1);
        for (void* slot : sloty)
            pula.Zwolnij(slot);
        EXPECT_EQ(pula.Bloki(), 1u) << "emptied blocks but the current one go back";
    }
}

// Random takes and gives back, as edits and reloads make them: no two live
// slots overlap, a slot's contents survive the others' traffic, freed room
// is used again before the pool grows, and an emptied pool keeps one block.
TEST(PulaElementowTest, TakesAndGivesBackInAnyOrderWithoutOverlapOrGrowth) {
    constexpr std::size_t Rozmiar = 88;
    PulaElementow pula(Rozmiar);
    const std::size_t naBlok = (PulaElementow::RozmiarBloku - 64) / pula.RozmiarSlotu();
    std::map<std::uintptr_t, std::uint32_t> zywe; // slot -> what was written in it
    std::vector<std::uintptr_t> kolejnosc;         // the same slots, to pick one at random
    std::mt19937 los(11);
    std::size_t najwiecej = 0;
    for (int krok = 0; krok < 200000; ++krok) {
        // Phases of growth and shrinking, like a load beside the old model
        // and the old model's release.
        const bool rosnie = (krok / 20000) % 2 == 0;
        const bool bierz = zywe.empty() || (los() % 8) < (rosnie ? 6u : 2u);
        if (bierz) {
            void* slot = pula.Przydziel();
            ASSERT_EQ(BlokSlotu(slot), BlokSlotu(static_cast<char*>(slot) + Rozmiar - 1)) << "slot crosses a block";
            const auto [it, nowy] = zywe.emplace(Adres(slot), static_cast<std::uint32_t>(krok));
            ASSERT_TRUE(nowy) << "a live slot handed out again";
            kolejnosc.push_back(Adres(slot));
            if (it != zywe.begin())
                ASSERT_GE(Adres(slot), std::prev(it)->first + Rozmiar) << "overlaps the slot before";
            if (std::next(it) != zywe.end())
                ASSERT_LE(Adres(slot) + Rozmiar, std::next(it)->first) << "overlaps the slot after";
            std::memset(slot, 0xA5, Rozmiar);
            std::memcpy(static_cast<char*>(slot) + Rozmiar - sizeof(std::uint32_t), &it->second, sizeof(std::uint32_t));
        } else {
            const std::size_t ktory = los() % kolejnosc.size();
            std::swap(kolejnosc[ktory], kolejnosc.back());
            const auto it = zywe.find(kolejnosc.back());
            kolejnosc.pop_back();
            std::uint32_t zapisane = 0;
            std::memcpy(&zapisane, reinterpret_cast<char*>(it->first) + Rozmiar - sizeof(std::uint32_t),
                        sizeof(std::uint32_t));
            ASSERT_EQ(zapisane, it->second) << "a slot's contents changed under it";
            pula.Zwolnij(reinterpret_cast<void*>(it->first));
            zywe.erase(it);
        }
        najwiecej = std::max(najwiecej, zywe.size());
        // A new block is made only when every block is full: never more
        // blocks than the most ever live fill, plus one.
        ASSERT_LE(pula.Bloki(), najwiecej / naBlok + 1);
    }
    while (!zywe.empty()) {
        pula.Zwolnij(reinterpret_cast<void*>(zywe.begin()->first));
        zywe.erase(zywe.begin());
    }
    EXPECT_EQ(pula.Bloki(), 1u);
}

// Loaders make elements on their own threads and the main thread frees them.
TEST(PulaElementowTest, ThreadsTakeAndGiveBackAtOnce) {
    PulaElementow pula(112);
    std::vector<std::thread> watki;
    std::vector<std::vector<void*>> wziete(4);
    for (int w = 0; w < 4; ++w)
        watki.emplace_back([&, w] {
            for (int i = 0; i < 20000; ++i) {
                void* slot = pula.Przydziel();
                std::memset(slot, w, 112);
                wziete[static_cast<std::size_t>(w)].push_back(slot);
                if (i % 3 == 0) {
                    pula.Zwolnij(wziete[static_cast<std::size_t>(w)].back());
                    wziete[static_cast<std::size_t>(w)].pop_back();
                }
            }
        });
    for (auto& w : watki)
        w.join();
    std::vector<void*> wszystkie;
    for (int w = 0; w < 4; ++w)
        for (void* slot : wziete[static_cast<std::size_t>(w)]) {
            EXPECT_EQ(*static_cast<unsigned char*>(slot), w);
            wszystkie.push_back(slot);
        }
    std::sort(wszystkie.begin(), wszystkie.end());
    EXPECT_EQ(std::adjacent_find(wszystkie.begin(), wszystkie.end()), wszystkie.end());
    for (void* slot : wszystkie)
        pula.Zwolnij(slot);
    EXPECT_EQ(pula.Bloki(), 1u);
}

TEST(PulaElementowTest, OneSharedPoolPerSizeAndNoneForLargeElements) {
    PulaElementow* a = PulaElementow::DlaRozmiaru(88);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(PulaElementow::DlaRozmiaru(88), a);
    EXPECT_NE(PulaElementow::DlaRozmiaru(96), a);
    EXPECT_EQ(PulaElementow::DlaRozmiaru(PulaElementow::NajwiekszySlot + 1), nullptr);
}

// Elements are made by Object's own new and deleted through a pointer to
// the base: the pool of the element's own size must get the slot back.
TEST(PulaElementowTest, ElementsComeFromTheirSizesPoolAndGoBackToIt) {
    // A size no element class of the program has, so the pool is this
    // test's alone.
    struct Element : Object {
        using Object::Object;
        char pole[1000 - sizeof(Object)] = {};
    };
    std::vector<std::uintptr_t> adresy;
    std::vector<Object*> elementy;
    for (int i = 0; i < 3; ++i) {
        elementy.push_back(new Element(i));
        adresy.push_back(Adres(elementy.back()));
    }
    for (Object* e : elementy)
        delete e; // the sanitizer's build checks the size handed back
    const PulaElementow* pula = PulaElementow::DlaRozmiaru(sizeof(Element));
    ASSERT_NE(pula, nullptr);
    if (!PulaElementow::Wlaczone) {
        EXPECT_EQ(pula->Bloki(), 0u) << "under the address sanitizer each element has an allocation of its own";
        return;
    }
    EXPECT_EQ(pula->RozmiarSlotu(), sizeof(Element));
    const auto odstep = [](std::uintptr_t a, std::uintptr_t b) { return a > b ? a - b : b - a; };
    EXPECT_EQ(odstep(adresy[1], adresy[0]), sizeof(Element));
    EXPECT_EQ(odstep(adresy[2], adresy[1]), sizeof(Element));
    Object* znowu = new Element(9);
    EXPECT_EQ(Adres(znowu), adresy[2]) << "the slot freed last is taken first";
    delete znowu;
}
