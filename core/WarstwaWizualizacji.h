#pragma once
// Plain data without engine types: the stored layer tree of the 3D view, as
// the storage reads and writes it and as the clipboard carries it. Compiles
// as C++17 too, for the engine's side.
#include <cstdint>
#include <string>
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
