#pragma once
// Plain data without engine types: the stored layer tree of the 3D view, as
// the storage reads and writes it and as the clipboard carries it. Compiles
// as C++17 too, for the engine's side.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One footprint vertex: position (y is the layer's level) and normal.
struct WierzcholekWarstwy {
    float PosX = 0, PosY = 0, PosZ = 0;
    float NormalX = 0, NormalY = 0, NormalZ = 0;
};

// One layer of the tree: a building (Rodzaj 0), a button (1) or an event
// kind (2), with its sublayers in tree order.
struct WarstwaWizualizacji {
    int IdObiekt = 0;
    int Rodzaj = 0;
    std::string Nazwa;
    int KolorDach = 0, KolorSciany = 0, KolorPodloga = 0; // 0x00BBGGRR
    double X = 0, Y = 0, Z = 0;
    double Wysokosc = 0;
    double Poziom = 0;
    int Widok = 0;
    int NazwaPolozenie = 0;
    // The footprint: three indices a triangle, each below the vertex count.
    std::vector<WierzcholekWarstwy> Wierzcholki;
    std::vector<std::uint16_t> Indeksy;
    std::vector<int> IdPrzyciskow;
    std::vector<int> IdRodzajowZdarzen;
    std::vector<WarstwaWizualizacji> Dzieci;
};

// The name column holds 40 characters.
constexpr std::size_t MaksZnakowNazwyWarstwy = 40;

// The name as a layer keeps it: its first 40 characters, cut between two
// UTF-8 characters, never inside one (a byte that begins no character
// counts as one). For a typed name and a pasted one alike.
std::string ObetnijNazweWarstwy(std::string_view nazwa);

// A designer's building layer holds, in its unselected and selected
// triangles together, at most this many vertices and as many indices, so
// no 16-bit index wraps.
constexpr std::size_t MaksWierzcholkowWarstwy = 65535;
constexpr std::size_t MaksIndeksowWarstwy = 65535;

// Whether a layer holding the first two counts (both buffers together)
// can take the vertices and indices to be added without passing the limits.
bool ZmiesciSieWWarstwie(std::size_t maWierzcholkow, std::size_t maIndeksow, std::size_t dochodziWierzcholkow,
                         std::size_t dochodziIndeksow);
