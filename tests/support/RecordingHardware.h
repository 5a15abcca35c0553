#pragma once
#include <vector>

#include "core/Object.h"
#include "core/Objects_globals.h"
#include "core/Uslugi.h"

// The controllers' container, which the device layer fills in the program,
// made as a plain container for tests that run without that layer.
inline Objects* testControllers = nullptr;

class TestControllers {
public:
    TestControllers() { UstawFabrykeKontenera(NrCentrale, FabrykaDla<Objects, testControllers>()); }
    ~TestControllers() { UstawFabrykeKontenera(NrCentrale, {}); }
};

// The device layer as the tick sees it, recording the controller outputs it
// is told to open.
class RecordingHardware : public SprzetMozgu {
public:
    RecordingHardware() { UstawSprzetMozgu(this); }
    ~RecordingHardware() override { UstawSprzetMozgu(nullptr); }
    bool PrzygotujCentrale() override { return true; }
    bool PrzygotujSim() override { return true; }
    void KrokCentrali() override {}
    void KrokModemow() override {}
    void OtworzWyjscieCentrali(Object* centrala, int wyjscie) override { opens.push_back({centrala->Id(), wyjscie}); }

    struct Open {
        int controller, output;
        bool operator==(const Open&) const = default;
    };
    std::vector<Open> opens;
};
