/*
 * Checks the in-memory image of a controller's memory, 65536 bytes in two layouts: Std for types 1
 * and 2 with a 1982-byte header, and Ext for types 3 and 4 with a 2332-byte header. The tests pin
 * capacity by type and version and the byte offsets of every slot region. They also cover header
 * defaults and the seeded code generator behind flat codes, the inverted keypad masks, how setters
 * pack fields and refuse indices out of range, per-pass marking of sent words, and saving and
 * loading the image as a map file. The file tests include named pipes, folders, devices and writes
 * cut short by a size limit. obraz and utworz are the shared helpers: one copies an image for
 * comparison, the other picks the layout for a type.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "devices/KonfiguracjaPamieciCentrali.h"
#include "devices/PamiecCentrali.h"
#include "tests/database/PotokBezPisarza.h"
#include "tests/support/FileSizeLimit.h"

namespace {

using Mapa = MapaPamieciCentraliInterface;
using Bytes = std::vector<std::uint8_t>;

// The image is copied out by value from Wskaznik(0) for RozmiarObrazu bytes, so tests can compare
// an image before and after a call.
Bytes obraz(const Mapa& mapa) {
    const std::uint8_t* p = mapa.Wskaznik(0);
    return Bytes(p, p + Mapa::RozmiarObrazu());
}

// Types 1 and 2 get Std; every other type, 0 and 5 included, gets Ext, which the tests then expect
// to have no regions.
std::unique_ptr<Mapa> utworz(std::uint8_t typ, std::uint8_t wersja) {
    if (typ == 1 || typ == 2)
        return std::make_unique<MapaPamieciCentraliStd>(wersja);
    return std::make_unique<MapaPamieciCentraliExt>(typ, wersja);
}

// The cases pin the version edges: Std gives 1000 up to 79, 2000 from 80 to 95, 6000 from 96 to
// 111, 8000 at 112, 15000 at 113 and 0 at 0, 114 and 255. Ext gives 1024 at version 1, 12288 or
// 7680 at version 18 for types 3 and 4, and 0 for any other version.
TEST(PamiecCentrali, CapacityFollowsTypeAndVersion) {
    struct Case {
        std::uint8_t typ, wersja;
        int pojemnosc;
    };
    const Case cases[] = {
        {1, 0, 0},      {1, 1, 1000},    {2, 79, 1000},  {1, 80, 2000},   {2, 95, 2000},
        {1, 96, 6000},  {2, 111, 6000},  {1, 112, 8000}, {2, 113, 15000}, {1, 114, 0},
        {2, 255, 0},    {3, 1, 1024},    {4, 1, 1024},   {3, 18, 12288},  {3, 2, 0},
        {4, 17, 0},     {0, 1, 0},       {5, 18, 0},
        // 12288 slots of four tables would run past the image: what they hold.
        {4, 18, 7680},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.typ) << " version " << int(c.wersja));
        EXPECT_EQ(KonfiguracjaPamieciCentrali::Pojemnosc(c.typ, c.wersja), c.pojemnosc);
        KonfiguracjaPamieciCentrali konfiguracja(c.typ, c.wersja, 7);
        // Only types 1 to 4 get a map; for any other type the configuration holds null.
        if (c.typ >= 1 && c.typ <= 4) {
            ASSERT_NE(konfiguracja.Mapa, nullptr);
            EXPECT_EQ(konfiguracja.Mapa->Pojemnosc(), c.pojemnosc);
        } else {
            EXPECT_EQ(konfiguracja.Mapa, nullptr);
        }
    }
}

// s is a slot number and pozycja the expected offset of that slot in each region, with 0 meaning
// the region has no such slot.
TEST(PamiecCentrali, RegionOffsetsOfEachLayout) {
    using R = Mapa::Region;
    struct Case {
        std::string_view name;
        std::uint8_t typ, wersja;
        int s;
        std::array<std::size_t, Mapa::LiczbaRegionow> pozycja;
        std::size_t rozmiarSlotow;
    };
    // Worked case for Std with 1000 slots, slot 3. Identifiers take 2 bytes from 1982, so 1982+6;
    // the next region starts after 2000 bytes; a 1-byte region comes after 4000, so 1982+4000+3;
    // one region is absent; the last starts after 5000. That makes 5000 slot bytes in all.
    const Case cases[] = {
        {"Std 1000 slots", 1, 1, 3, {1982 + 6, 1982 + 2000 + 6, 1982 + 4000 + 3, 0, 1982 + 5000 + 6}, 5000},
        {"Std 6000 slots", 2, 100, 9, {1982 + 18, 1982 + 12000 + 18, 1982 + 24000 + 9, 0, 1982 + 30000 + 18}, 30000},
        {"Std 15000 slots keeps identifiers only", 2, 113, 14999, {1982 + 29998, 0, 0, 0, 0}, 30000},
        {"Std 0 slots has no regions", 1, 114, 0, {0, 0, 0, 0, 0}, 0},
        {"Ext type 3", 3, 18, 12287, {0x1000 + 4 * 12287, 0, 0, 0xD000 + 12287, 0}, 0xF000},
        {"Ext type 4 version 1", 4, 1, 5, {0x1000 + 20, 0x8800 + 10, 0xC400 + 5, 0xE200 + 5, 2332 + 10}, 0xF000},
        {"Ext type 4 last slot", 4, 18, 7679, {0x87FC, 0xC3FE, 0xE1FF, 0xFFFF, 0}, 0xF000},
        {"Ext type 4 past capacity", 4, 18, 7680, {0, 0, 0, 0, 0}, 0xF000},
        {"Ext of another type", 5, 18, 0, {0, 0, 0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A zero offset and a null pointer must go together, so no caller gets a pointer to offset
        // 0 of the header.
        auto mapa = utworz(c.typ, c.wersja);
        for (int r = 0; r < Mapa::LiczbaRegionow; ++r) {
            SCOPED_TRACE(r);
            EXPECT_EQ(mapa->PozycjaWRegionie(R(r), c.s), c.pozycja[r]);
            EXPECT_EQ(mapa->WskaznikWRegionie(R(r), c.s) == nullptr, c.pozycja[r] == 0);
        }
        // For Ext, 0xF000 slot bytes run from 0x1000 to 0x10000, the end of the 65536-byte image.
        EXPECT_EQ(mapa->RozmiarSlotow(), c.rozmiarSlotow);
    }
}

// Every slot of every region of every type and version lies past the header,
// inside the image, and in no other region: the programming pass writes all of them.
TEST(PamiecCentrali, RegionsStayInsideTheImageAndApart) {
    // Covers all 4 × 256 type and version pairs.
    for (int typ = 1; typ <= 4; ++typ)
        for (int wersja = 0; wersja <= 255; ++wersja) {
            SCOPED_TRACE(testing::Message() << "type " << typ << " version " << wersja);
            auto mapa = utworz(static_cast<std::uint8_t>(typ), static_cast<std::uint8_t>(wersja));
            std::vector<std::pair<std::size_t, std::size_t>> zakresy;
            for (int r = 0; r < Mapa::LiczbaRegionow; ++r) {
                const auto region = Mapa::Region(r);
                // The camera region has 10 entries whatever the capacity; every other region has
                // one entry per slot.
                const int liczba = region == Mapa::RegionKamery ? 10 : mapa->Pojemnosc();
                if (liczba == 0 || mapa->PozycjaWRegionie(region, 0) == 0)
                    continue;
                const std::size_t ostatni = mapa->PozycjaWRegionie(region, liczba - 1);
                ASSERT_NE(ostatni, 0u) << "region " << r;
                // The entry just past the last one must read 0, so the map ends each region
                // instead of running on.
                EXPECT_EQ(mapa->PozycjaWRegionie(region, liczba), 0u) << "region " << r;
                // Entry widths by region index: identifiers take 2 bytes in Std and 4 in Ext, then
                // 2, 1, 1 and 2. Each range ends at the last offset plus that width.
                const std::size_t szerokosc[] = {typ <= 2 ? 2u : 4u, 2, 1, 1, 2};
                zakresy.emplace_back(mapa->PozycjaWRegionie(region, 0), ostatni + szerokosc[r]);
            }
            // Once sorted by start, each range must begin at or past the header, end inside the
            // image, and start no earlier than the previous one ends.
            std::sort(zakresy.begin(), zakresy.end());
            for (std::size_t i = 0; i < zakresy.size(); ++i) {
                EXPECT_GE(zakresy[i].first, mapa->RozmiarNaglowka());
                EXPECT_LE(zakresy[i].second, Mapa::RozmiarObrazu());
                if (i > 0) {
                    EXPECT_LE(zakresy[i - 1].second, zakresy[i].first);
                }
            }
        }
}

TEST(PamiecCentrali, NewImageIsOnesWithAZeroHeader) {
    // Header sizes are 1982 for Std and 2332 for Ext; all bytes after the header are 65536 −
    // header bytes of 0xFF.
    for (const auto& [typ, naglowek] : {std::pair{1, 1982}, std::pair{4, 2332}}) {
        auto mapa = utworz(static_cast<std::uint8_t>(typ), 1);
        const Bytes b = obraz(*mapa);
        EXPECT_EQ(mapa->RozmiarNaglowka(), std::size_t(naglowek));
        EXPECT_EQ(std::count(b.begin(), b.begin() + naglowek, 0), naglowek);
        EXPECT_EQ(std::count(b.begin() + naglowek, b.end(), 0xFF), 65536 - naglowek);
    }
}

// For each offset the case gives the expected byte after UstawDomyslne, per layout.
TEST(PamiecCentrali, DefaultHeaderBytes) {
    struct Case {
        std::size_t offset;
        int std, ext; // -1: not checked for that layout
    };
    const Case cases[] = {
        {0, 0xFF, 4},     {1, 62, 62},      {2, 2, 2},        {8, 2, 2},        {9, 10, 10},
        {16, 5, 5},       {23, 30, 30},     {30, 3, 3},       {37, 2, 2},       {43, 2, 2},
        // keypad 1's word, big-endian 1, and keypad 7's
        {44, 0, 0},       {45, 1, 1},       {56, 0, 0},       {57, 7, 7},
        {58, 0x7F, 0x7F}, {59, 0x7F, 0x7F}, {60, 3, 3},
        // the pair of keypad 1: Std 61/62, Ext 61/68
        {61, 3, 3},       {62, 3, -1},      {68, -1, 3},      {74, 3, 3},
        {75, 3, 3},       {76, 3, 3},       {83, 2, 2},       {90, 1, 1},
        {97, 0, 0},       {98, 200, 200},   {99, 0x01, 0x01}, {100, 0x2C, 0x2C},
        {101, 0x04, 0x04}, {102, 0xD2, 0xD2}, {103, 10, 10},  {104, 5, 5},      {105, 30, 30},
        {106, 0xFF, 0xFF}, {107, 0xFF, 0xFF},
        // flat 1 (flags on in Std bit 15), flat 21 (off)
        {708, 0x80, 0x00}, {709, 1, 1},     {748, 0x00, 0x00}, {749, 21, 21},
        // button A keypad 1 button 0 -> flat 1; keypad 4 unset
        {1310, 0, 0},     {1311, 1, 1},     {1454, 0xFF, 0xFF},
        // button B keypad 1 button 0 -> the controller number
        {1646, 0x04, 0x04}, {1647, 0xD2, 0xD2},
        // Std allowed table is button B of keypad 7
        {1934, 0xFF, 0xFF}, {1981, 0xFF, 0xFF},
        {1982, 0xFF, 0xFF}, {1984, -1, 7},  {2003, -1, 7},    {2004, -1, 0},    {2283, -1, 0},
        {2284, -1, 0xFF}, {2331, -1, 0xFF},
    };
    MapaPamieciCentraliStd std(1);
    MapaPamieciCentraliExt ext(4, 1);
    // The number 1234 is 0x04D2, which is why 0x04 and 0xD2 appear at 101/102 and at 1646/1647.
    std.UstawDomyslne(1, 1234);
    ext.UstawDomyslne(4, 1234);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        if (c.std >= 0) {
            EXPECT_EQ(*std.Wskaznik(c.offset), c.std);
        }
        if (c.ext >= 0) {
            EXPECT_EQ(*ext.Wskaznik(c.offset), c.ext);
        }
    }
    // Ext stores its type code and Std reports 1; the Ext PC address defaults to 0xFFFF.
    EXPECT_EQ(ext.KodTypu(), 4);
    EXPECT_EQ(std.KodTypu(), 1);
    EXPECT_EQ(ext.AdresPC(), 0xFFFF);
    EXPECT_EQ(std.NumerCentralki(), 1234);
}

// Flat e gets the e-th value of a DefaultCodeGenerator seeded with the controller number, and the
// value after flat 300 becomes the spare operator code.
TEST(PamiecCentrali, DefaultCodesAreFourDigitsAndRepeatForASeed) {
    MapaPamieciCentraliStd std(1);
    MapaPamieciCentraliExt ext(4, 1), ext2(4, 1), inny(4, 1);
    std.UstawDomyslne(1, 77);
    ext.UstawDomyslne(4, 77);
    ext2.UstawDomyslne(4, 77);
    inny.UstawDomyslne(4, 78);
    // The same seed gives identical images.
    EXPECT_EQ(obraz(ext), obraz(ext2));

    DefaultCodeGenerator generator(77);
    int rozne = 0;
    for (int e = 1; e <= 300; ++e) {
        SCOPED_TRACE(e);
        const std::uint16_t kod = generator.Next();
        EXPECT_EQ(ext.KodLokalu(e), kod);
        EXPECT_EQ(std.KodLokalu(e), kod);
        EXPECT_EQ(std.NumerLokalu(e), e);
        for (const Mapa* m : {static_cast<const Mapa*>(&std), static_cast<const Mapa*>(&ext)}) {
            // The PIN and code flags are on only for flats 1 to 20, in both layouts.
            EXPECT_EQ(m->FlagaPin(e), e <= 20);
            EXPECT_EQ(m->FlagaKod(e), e <= 20);
        }
        EXPECT_EQ(ext.FlagaPowiadamiania(e), e <= 20);
        // With seed 78, more than 250 of the 300 codes must differ from those of seed 77.
        rozne += inny.KodLokalu(e) != kod;
    }
    EXPECT_EQ(ext.ZapasowyKodOperatora(), generator.Next());
    EXPECT_EQ(std.ZapasowyKodOperatora(), ext.ZapasowyKodOperatora());
    EXPECT_GT(rozne, 250);

    // The editor's "default flats" alone gives the same codes as the full defaults.
    MapaPamieciCentraliExt lokale(4, 1);
    // The controller number is set first; UstawDomyslneLokale alone must then give the same codes
    // as the full defaults.
    lokale.UstawNumerCentralki(77);
    lokale.UstawDomyslneLokale(77);
    for (int e = 1; e <= 300; ++e)
        ASSERT_EQ(lokale.KodLokalu(e), ext.KodLokalu(e));
}

TEST(PamiecCentrali, GeneratorStaysInRangeForEverySeed) {
    std::set<std::uint16_t> widziane;
    // Seeds step by 257 from 0 to 65535, since 0xFFFF = 255 × 257. That is 256 seeds and 102400
    // draws in all, each checked against a twin generator.
    for (std::uint32_t seed = 0; seed <= 0xFFFF; seed += 257) {
        DefaultCodeGenerator a(static_cast<std::uint16_t>(seed)), b(static_cast<std::uint16_t>(seed));
        for (int i = 0; i < 400; ++i) {
            const std::uint16_t kod = a.Next();
            ASSERT_GE(kod, 1000) << seed;
            ASSERT_LE(kod, 9999) << seed;
            ASSERT_EQ(kod, b.Next()) << seed;
            widziane.insert(kod);
        }
    }
    // The whole range is reached, not a few values of it.
    EXPECT_TRUE(widziane.count(1000) && widziane.count(9999));
    // Over 8900 of the 9000 values from 1000 to 9999 must be seen.
    EXPECT_GT(widziane.size(), 8900u);
}

// In byte 58, bit k−1 set means keypad k is off, so the defaults of 0x7F leave all seven off.
TEST(PamiecCentrali, InvertedKeypadMasks) {
    MapaPamieciCentraliExt mapa(4, 1);
    mapa.UstawDomyslne(4, 1);
    // 0x7F: every keypad bit set, so all are off.
    for (int k = 1; k <= 7; ++k)
        EXPECT_FALSE(mapa.KlawiaturaWlaczonaA(k)) << k;

    // Keypad 3 clears bit 2: 0x7F becomes 0x7B.
    mapa.UstawKlawiaturaWlaczonaA(3, true);
    EXPECT_EQ(*mapa.Wskaznik(58), 0x7B);
    EXPECT_TRUE(mapa.KlawiaturaWlaczonaA(3));
    EXPECT_FALSE(mapa.KlawiaturaWlaczonaA(2));
    EXPECT_EQ(*mapa.Wskaznik(59), 0x7F) << "the second mask is its own byte";

    mapa.UstawKlawiaturaWlaczonaA(1, true);
    EXPECT_EQ(*mapa.Wskaznik(58), 0x7A);
    // Switching one off sets bit 7 too, which turns every keypad off.
    mapa.UstawKlawiaturaWlaczonaA(1, false);
    // Switching keypad 1 off sets bit 0 and bit 7: 0x7A | 0x81 = 0xFB. Keypad 3 then reads off
    // even though its bit stays clear.
    EXPECT_EQ(*mapa.Wskaznik(58), 0xFB);
    EXPECT_FALSE(mapa.KlawiaturaWlaczonaA(3));

    mapa.UstawKlawiaturaWlaczonaB(7, true);
    // Keypad 7 in mask B clears bit 6: 0x7F becomes 0x3F.
    EXPECT_EQ(*mapa.Wskaznik(59), 0x3F);
    EXPECT_TRUE(mapa.KlawiaturaWlaczonaB(7));
    // Keypads outside 1..7 are refused.
    mapa.UstawKlawiaturaWlaczonaB(8, true);
    // Keypads 8 and 0 leave byte 59 at 0x3F.
    mapa.UstawKlawiaturaWlaczonaB(0, true);
    EXPECT_EQ(*mapa.Wskaznik(59), 0x3F);
}

TEST(PamiecCentrali, HeaderFieldsLandWhereEachLayoutKeepsThem) {
    MapaPamieciCentraliStd std(1);
    MapaPamieciCentraliExt ext(4, 1);
    for (Mapa* m : {static_cast<Mapa*>(&std), static_cast<Mapa*>(&ext)}) {
        // Keypad k's word sits at 44 + 2(k−1): keypad 2 at 46, and keypad 7 at 56 as in the
        // defaults.
        m->UstawSlowoKlawiatury(2, 9);
        EXPECT_EQ(*m->Wskaznik(46), 9) << "little-endian: value first";
        EXPECT_EQ(*m->Wskaznik(47), 0);
        EXPECT_EQ(m->SlowoKlawiatury(2), 9);
        m->UstawGlosnoscKasetaUnifon(2, 7);
        m->UstawGlosnoscUnifonKaseta(2, 8);
        // The high byte 0x12 of the caretaker's flat lands at 97.
        m->UstawMieszkanieDozorcy(0x1234);
        EXPECT_EQ(*m->Wskaznik(97), 0x12);
        m->UstawKodTypu(3);
        m->UstawWywolaniePodwojne(true);
        m->UstawRejestracjaZdarzen(true);
        // Byte 1 reads 0x20 in both layouts once the flags are set on a header that starts at
        // zero.
        EXPECT_EQ(*m->Wskaznik(1), 0x20);
    }
    // Keypad 2's volume pair is Std 63/64, two bytes per keypad after keypad 1's 61/62; in Ext it
    // is 62/69, one byte per keypad in two tables seven bytes apart.
    EXPECT_EQ(*std.Wskaznik(63), 7);
    EXPECT_EQ(*std.Wskaznik(64), 8);
    EXPECT_EQ(*ext.Wskaznik(62), 7);
    EXPECT_EQ(*ext.Wskaznik(69), 8);
    // Ext byte 0 holds type 3 with 0x20 beside it, while Std keeps 0 there and reads
    // WywolaniePodwojne back as false.
    EXPECT_EQ(*ext.Wskaznik(0), 0x23);
    EXPECT_EQ(*std.Wskaznik(0), 0) << "Std keeps no type code";
    EXPECT_FALSE(std.WywolaniePodwojne());

    // Std flags share the code and number words: each keeps the other's bits.
    std.UstawKodLokalu(5, 1234);
    std.UstawFlagaKod(5, true);
    std.UstawKodLokalu(5, 0xFFFF);
    EXPECT_EQ(pamiec::Czytaj16(std.Wskaznik(116)), 0xFFFF);
    std.UstawKodLokalu(5, 1234);
    EXPECT_EQ(pamiec::Czytaj16(std.Wskaznik(116)), 0x84D2);
    EXPECT_EQ(std.KodLokalu(5), 1234);
    EXPECT_TRUE(std.FlagaKod(5));
    EXPECT_FALSE(std.FlagaPin(5));

    // Std's allowed table is button table B of keypad 7, byte for byte.
    std.UstawDozwolonyAdres(0, 0x4321);
    EXPECT_EQ(std.KlatkaGuzika(7, 0), 0x4321);
    ext.UstawDozwolonyAdres(0, 0x4321);
    EXPECT_EQ(pamiec::Czytaj16(ext.Wskaznik(2284)), 0x4321);
    EXPECT_NE(ext.KlatkaGuzika(7, 0), 0x4321);
}

TEST(PamiecCentrali, ExtSlotStoresIdentifierBigEndianAndItsFirstByte) {
    MapaPamieciCentraliExt mapa(4, 1);
    // Slot 5's identifier sits at 0x1000 + 4·5 = 0x1014, big-endian. Its first-byte copy goes to
    // 0xE200 + 5, its value to 0x8800 + 2·5 with the high byte first, and camera 9 to 2332 + 2·9.
    mapa.UstawIdSlotu(5, 0x1234FFFF);
    EXPECT_EQ(Bytes(mapa.Wskaznik(0x1014), mapa.Wskaznik(0x1018)), (Bytes{0x12, 0x34, 0xFF, 0xFF}));
    EXPECT_EQ(*mapa.Wskaznik(0xE205), 0x34);
    EXPECT_EQ(mapa.IdSlotu(5), 0x1234FFFFu);
    mapa.UstawWartoscSlotu(5, 0xABCD);
    EXPECT_EQ(*mapa.Wskaznik(0x8800 + 10), 0xAB);
    mapa.UstawMaskaSlotu(5, 0x42);
    EXPECT_EQ(mapa.MaskaSlotu(5), 0x42);
    mapa.UstawKamera(9, 0x0102);
    EXPECT_EQ(*mapa.Wskaznik(2332 + 18), 0x01);
    std::array<std::uint16_t, 10> kamery;
    kamery.fill(0xFFFF);
    // KameryInne is true while the stored cameras differ from the given array, and false once they
    // match.
    EXPECT_TRUE(mapa.KameryInne(kamery));
    kamery[9] = 0x0102;
    EXPECT_FALSE(mapa.KameryInne(kamery));

    struct Case {
        std::uint32_t id;
        std::uint8_t pierwszy;
    };
    // The cases take the lowest byte that is not 0xFF, or 0xFF when all four are.
    for (const auto& c : {Case{0x12345678, 0x78}, Case{0x1234FFFF, 0x34}, Case{0x00FFFFFF, 0x00},
                          Case{0xFFFFFFFF, 0xFF}, Case{0xFF12FFFF, 0x12}})
        EXPECT_EQ(PierwszyBajtId(c.id), c.pierwszy) << std::hex << c.id;

    struct IdCase {
        std::uint8_t typ;
        std::uint32_t zapisany;
    };
    // Std types keep the low 16 bits of an identifier and Ext types all 32; any other type keeps
    // 0.
    for (const auto& c : {IdCase{1, 0x5678}, IdCase{2, 0x5678}, IdCase{3, 0x12345678}, IdCase{4, 0x12345678},
                          IdCase{0, 0}, IdCase{5, 0}})
        EXPECT_EQ(KonfiguracjaPamieciCentrali::IdWPamieci(c.typ, 0x12345678), c.zapisany) << int(c.typ);
}

TEST(PamiecCentrali, MissingRegionsReadAbsentAndIgnoreWrites) {
    // Std of 15000 slots: identifiers only.
    MapaPamieciCentraliStd duza(113);
    // This Std has no mask region, so 0xABCD1234 keeps only 0x1234. The mask reads 126 for a slot
    // with an identifier and 255 for an empty one.
    duza.UstawIdSlotu(14999, 0xABCD1234);
    EXPECT_EQ(duza.IdSlotu(14999), 0x1234u);
    EXPECT_EQ(duza.MaskaSlotu(14999), 126);
    EXPECT_EQ(duza.MaskaSlotu(0), 255);
    EXPECT_EQ(duza.Kamera(0), 0xFFFF);
    EXPECT_EQ(duza.WartoscSlotu(0), 0xFFFF);
    EXPECT_EQ(duza.PozycjaKoduLokalu(1), 0u);

    MapaPamieciCentraliStd pusta(114);
    MapaPamieciCentraliExt typ3(3, 18);
    MapaPamieciCentraliExt obcy(5, 18);
    // For each of these maps, every write below aims at a missing region or an index out of range,
    // such as slot −1, slot Pojemnosc(), flat 301, flat 0, keypad 8 or allowed entry 24. The image
    // must stay unchanged, missing reads give 0xFFFF, and Wskaznik past the image gives null.
    for (Mapa* m : {static_cast<Mapa*>(&duza), static_cast<Mapa*>(&pusta), static_cast<Mapa*>(&typ3),
                    static_cast<Mapa*>(&obcy)}) {
        const Bytes przed = obraz(*m);
        m->UstawWartoscSlotu(0, 1);
        m->UstawKamera(0, 1);
        m->UstawMaskaSlotu(0, 1);
        m->UstawIdSlotu(-1, 1);
        m->UstawIdSlotu(m->Pojemnosc(), 1);
        m->UstawKodLokalu(301, 1);
        m->UstawFlagaPin(0, true);
        m->UstawLokalGuzika(8, 0, 1);
        m->UstawDozwolonyAdres(24, 1);
        EXPECT_EQ(obraz(*m), przed);
        EXPECT_EQ(m->Kamera(0), 0xFFFF);
        EXPECT_EQ(m->WartoscSlotu(0), 0xFFFF);
        EXPECT_EQ(m->Wskaznik(65536), nullptr);
    }
    EXPECT_EQ(pusta.IdSlotu(0), 0xFFFFu);
    EXPECT_EQ(pusta.PoczatekSlotow(), 0u);
    EXPECT_EQ(obcy.IdSlotu(0), 0xFFFFFFFFu);
    EXPECT_EQ(typ3.MaskaSlotu(0), 255);
    EXPECT_EQ(typ3.PozycjaFlagLokalu(1), 0u);
    // Type 3 also has no mask region, yet its mask goes from 255 to 126 once an identifier is set,
    // and 0xD000 takes the identifier's first byte, 0x44.
    typ3.UstawIdSlotu(0, 0x11223344);
    EXPECT_EQ(typ3.MaskaSlotu(0), 126);
    EXPECT_EQ(*typ3.Wskaznik(0xD000), 0x44);
}

TEST(PamiecCentrali, SentWordsAreMarkedOncePerPass) {
    KonfiguracjaPamieciCentrali ext(4, 1, 1);
    // In Ext, 0x1004 and 0x1006 fall in one group and 0x1008 starts the next; WyczyscWyslane
    // begins a new pass in which every group can be marked again.
    EXPECT_TRUE(ext.OznaczWyslane(0x1000 + 4));
    EXPECT_FALSE(ext.OznaczWyslane(0x1000 + 6)) << "same word";
    EXPECT_TRUE(ext.OznaczWyslane(0x1000 + 8));
    EXPECT_TRUE(ext.OznaczWyslane(0xFFFF));
    ext.WyczyscWyslane();
    EXPECT_TRUE(ext.OznaczWyslane(0x1000 + 6));

    // Std slots start at 1982: words count from there, not from 0.
    KonfiguracjaPamieciCentrali std(1, 1, 1);
    // In Std, groups count from 1982: 1984 and 1985 share one and 1986 starts the next. An offset
    // of 1982 + 61440 throws out_of_range.
    EXPECT_TRUE(std.OznaczWyslane(1982 + 2));
    EXPECT_FALSE(std.OznaczWyslane(1982 + 3));
    EXPECT_TRUE(std.OznaczWyslane(1982 + 4));
    EXPECT_THROW(std.OznaczWyslane(1982 + 4 * 15360), std::out_of_range);
}

TEST(PamiecCentrali, HeaderCopiesStopAtTheHeader) {
    MapaPamieciCentraliExt mapa(4, 1);
    const Bytes wejscie(3000, 0x5A);
    // From a 3000-byte source only the 2332 header bytes are copied: 2331 takes 0x5A and 2332
    // keeps 0xFF.
    mapa.WczytajNaglowek(wejscie.data(), wejscie.size());
    EXPECT_EQ(*mapa.Wskaznik(2331), 0x5A);
    EXPECT_EQ(*mapa.Wskaznik(2332), 0xFF);
    EXPECT_FALSE(mapa.NaglowekInny(wejscie.data(), wejscie.size()));
    Bytes wyjscie(3000, 0);
    // PobierzNaglowek fills only 2332 of the 3000 output bytes.
    mapa.PobierzNaglowek(wyjscie.data(), wyjscie.size());
    EXPECT_EQ(std::count(wyjscie.begin(), wyjscie.end(), 0x5A), 2332);
    mapa.UstawCzasRozmowyDozorcy(1);
    // After one header field changes, the image's header differs from the buffer it was loaded
    // from.
    EXPECT_TRUE(mapa.NaglowekRozny(wejscie.data(), wejscie.size()));
}

class PamiecCentraliPlik : public testing::Test {
protected:
    void SetUp() override {
        // The folder is named by process id under the temp folder and removed in TearDown.
        folder_ = std::filesystem::temp_directory_path() / ("kandor-map-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

TEST_F(PamiecCentraliPlik, MapFileRoundTripsByteForByte) {
    MapaPamieciCentraliExt mapa(4, 18);
    mapa.UstawDomyslne(4, 4321);
    // Every 97th slot gets its own identifier, so the file carries more than the defaults.
    for (int s = 0; s < mapa.Pojemnosc(); s += 97)
        mapa.UstawIdSlotu(s, 0x01020300u + static_cast<std::uint32_t>(s));
    const auto plik = folder_ / "centrala.map";
    ASSERT_TRUE(mapa.ZapiszPlik(plik));

    // The raw file must equal the image; reloading and saving again must give the same bytes.
    std::ifstream in(plik, std::ios::binary);
    const Bytes naDysku((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(naDysku, obraz(mapa));

    MapaPamieciCentraliExt wczytana(4, 18);
    ASSERT_TRUE(wczytana.WczytajPlik(plik));
    EXPECT_EQ(obraz(wczytana), obraz(mapa));
    const auto kopia = folder_ / "kopia.map";
    ASSERT_TRUE(wczytana.ZapiszPlik(kopia));
    std::ifstream in2(kopia, std::ios::binary);
    EXPECT_EQ(Bytes((std::istreambuf_iterator<char>(in2)), std::istreambuf_iterator<char>()), naDysku);
}

TEST_F(PamiecCentraliPlik, MapFileOfAnotherSizeIsRefused) {
    MapaPamieciCentraliStd mapa(1);
    const Bytes przed = obraz(mapa);
    // Files of 0 bytes, one byte short of 65536 and one byte over are all refused. So are a
    // missing file and a save into a missing folder, and the image stays as it was.
    for (const std::size_t rozmiar : {std::size_t{0}, std::size_t{65535}, std::size_t{65537}}) {
        const auto plik = folder_ / ("zly" + std::to_string(rozmiar) + ".map");
        std::ofstream(plik, std::ios::binary) << std::string(rozmiar, '\x11');
        EXPECT_FALSE(mapa.WczytajPlik(plik)) << rozmiar;
    }
    EXPECT_FALSE(mapa.WczytajPlik(folder_ / "brak.map"));
    EXPECT_FALSE(mapa.ZapiszPlik(folder_ / "brak" / "x.map"));
    EXPECT_EQ(obraz(mapa), przed);
}

Bytes zawartosc(const std::filesystem::path& plik) {
    std::ifstream in(plik, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs zapis, which opens the named pipe potok for writing, and says whether
// it returned without anyone reading the pipe. After a generous cap a reader
// comes and takes all until the writer closes, so a writer waiting in its
// open returns and the test fails instead of hanging.
template <class Zapis>
bool ZwracaBezCzytelnika(const std::string& potok, Zapis zapis) {
    return ZwracaSam(zapis, [&](auto wrocilo) {
        // O_NONBLOCK lets this open return without a writer; if it fails, the reader gives up.
        const int fd = ::open(potok.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        char bufor[4096];
        for (bool koniec = false; !koniec;) {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 100);
            const ssize_t n = ::read(fd, bufor, sizeof bufor);
            // A read of 0 means the writer closed; an error other than EAGAIN also ends the loop.
            koniec = n == 0 || (n < 0 && errno != EAGAIN) || wrocilo();
        }
        ::close(fd);
    });
}

// The operator picks the file: what is no regular file is refused without
// being read or waited on (the open of a named pipe waits for a writer, on
// the main thread), and the image stays as it was.
TEST_F(PamiecCentraliPlik, WhatIsNoRegularFileIsNotReadAndChangesNothing) {
    MapaPamieciCentraliStd mapa(1);
    // Defaults with seed 17 give an image that is not blank, so any change would show.
    mapa.UstawDomyslne(1, 17);
    const Bytes przed = obraz(mapa);
    const auto potok = folder_ / "potok.map";
    ASSERT_EQ(::mkfifo(potok.c_str(), 0600), 0);
    const struct {
        const char* nazwa;
        std::filesystem::path plik;
    } cases[] = {
        {"a named pipe", potok},
        {"a folder", folder_},
        {"a device", "/dev/zero"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nazwa);
        EXPECT_TRUE(ZwracaBezPisarza(c.plik, [&] { EXPECT_FALSE(mapa.WczytajPlik(c.plik)); }))
            << "the whole load returns without a writer";
        EXPECT_TRUE(ZwracaBezPisarza(c.plik, [&] { EXPECT_EQ(mapa.WczytajPoczatekPliku(c.plik), std::nullopt); }))
            << "the editor's load returns without a writer";
        EXPECT_EQ(obraz(mapa), przed);
    }
}

// A save the disk refuses part-way (here the file size limit, as a full
// disk would) is no success, and the earlier file of that name stays as it
// was; a named pipe in its place is not waited on.
TEST_F(PamiecCentraliPlik, ASaveThatFailsLeavesTheEarlierFileAndWaitsOnNothing) {
    MapaPamieciCentraliExt mapa(4, 18);
    mapa.UstawDomyslne(4, 4321);
    const auto plik = folder_ / "centrala.map";
    const Bytes wczesniej{'p', 'o', 'p', 'r', 'z', 'e', 'd', 'n', 'i'};
    // A 4096-byte limit stops the save early, and RozmiarObrazu() − 1 stops it one byte short.
    // Either way the earlier 9-byte file must stay, and it must be the only entry in the folder.
    for (const rlim_t limit : {rlim_t{4096}, rlim_t{Mapa::RozmiarObrazu() - 1}}) {
        SCOPED_TRACE("limited to " + std::to_string(limit) + " bytes");
        std::ofstream(plik, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(wczesniej.data()), static_cast<std::streamsize>(wczesniej.size()));
        bool zapisany = false;
        {
            // The limit holds only inside this block, so the file is read back without it.
            const FileSizeLimit maly(limit);
            ASSERT_TRUE(maly.active());
            zapisany = mapa.ZapiszPlik(plik);
        }
        EXPECT_FALSE(zapisany);
        EXPECT_EQ(zawartosc(plik), wczesniej);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), std::filesystem::directory_iterator()), 1)
            << "no part of the save is left beside it";
    }

    const auto potok = folder_ / "potok.map";
    ASSERT_EQ(::mkfifo(potok.c_str(), 0600), 0);
    // A save into a named pipe must return even with no reader.
    const bool bezCzytelnika = ZwracaBezCzytelnika(potok, [&] { EXPECT_TRUE(mapa.ZapiszPlik(potok)); });
    EXPECT_TRUE(bezCzytelnika) << "returns without a reader";
    // The pipe's contents are compared with the image only when a regular file has taken its
    // place.
    if (bezCzytelnika && std::filesystem::is_regular_file(potok))
        EXPECT_EQ(zawartosc(potok), obraz(mapa));
}

} // namespace
