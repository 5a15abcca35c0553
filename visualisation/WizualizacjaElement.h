#pragma once
#include <QString>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "visualisation/engine/DesignerSceneNodes.h"

// The designer's record of one layer, kept by its tree node: its scene node
// and what is stored of it. Buttons and event kinds are held by id, never
// by element.
struct WIZUALIZACJA_ELEMENT {
    visualisation::engine::DesignerLayerNode Wezel;
    int IdObiekt = 0; // the row it was read from; 0 for a layer made here
    QString Nazwa;
    float Wysokosc = 0;
    float Poziom = 0;
    std::uint8_t Widok = 0; // 0 none, 1 from the front, 2 from above
    int Rodzaj = 0;         // 0 building, 1 button, 2 event kind
    std::int32_t KolorDach = 0, KolorSciany = 0, KolorPodloga = 0; // 0x00BBGGRR
    int NazwaPolozenie = 0; // 0 hidden, 1 above, 2 left, 3 right
    std::vector<int> IdPrzyciskow;
    std::vector<int> IdRodzajowZdarzen;

    bool ZawieraPrzycisk(int id) const {
        return std::find(IdPrzyciskow.begin(), IdPrzyciskow.end(), id) != IdPrzyciskow.end();
    }
    bool ZawieraRodzajZdarzenia(int id) const {
        return std::find(IdRodzajowZdarzen.begin(), IdRodzajowZdarzen.end(), id) != IdRodzajowZdarzen.end();
    }
};

// Layer kinds.
enum : int { WarstwaBudynek = 0, WarstwaPrzycisk = 1, WarstwaZdarzenie = 2 };

// The name cut to the characters the tables keep, never inside one.
QString PrzytnijNazweWarstwy(const QString& nazwa);
