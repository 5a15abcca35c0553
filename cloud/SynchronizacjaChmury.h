#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/DataCzas.h"
#include "database/WynajemMiejsc.h"

// What the cloud's synchronisations of parking places and residents'
// devices and its rentals send and answer, without a window or the network.
// The requests are built on the main thread from the model; the answers are
// read on the worker and applied on the main thread.

// ---------------------------------------------------------------- parking places

struct ZapytanieMiejsc {
    // The "parkingPlaces" field.
    std::string json;
    // Spaces left out for want of an address.
    std::vector<int> bezAdresu;
};
// Every parking space of the model in the container's order, grouped by
// runs of one address.
ZapytanieMiejsc ZbudujParkingPlaces();
// A gate's coordinate as sent: ten decimals with ".", or null when it is not
// set (360, or no number at all).
nlohmann::ordered_json Wspolrzedna(double wartosc);

// A pair of the service's id and ours.
struct IdChmury {
    int chmury = 0;
    int nasze = 0;
};

struct OdpowiedzMiejsc {
    std::vector<IdChmury> miejsca;
    // The answer has no "error" member at all: the cloud took the request.
    bool bezBledu = false;
};
OdpowiedzMiejsc CzytajParkingPlaces(const nlohmann::json& odpowiedz);
// Main thread: the cloud ids into the model and, through the writer, the
// table.
void ZastosujParkingPlaces(const OdpowiedzMiejsc& odpowiedz);

// ---------------------------------------------------------------- residents' devices

// The "devices" field.
std::string ZbudujDevices();

struct OdpowiedzUrzadzen {
    std::vector<IdChmury> lokale;
    std::vector<IdChmury> klawiatury;
    struct Urzadzenie {
        int idChmury = 0;
        bool usuniete = false;
        // Our device id; 0 unless the device's five ids were all above 0.
        int id = 0;
    };
    std::vector<Urzadzenie> urzadzenia;
    bool bezBledu = false;
};
OdpowiedzUrzadzen CzytajUsersDevices(const nlohmann::json& odpowiedz);
// Main thread; true when the model changed (the encoders' snapshot is then
// published again).
bool ZastosujUsersDevices(const OdpowiedzUrzadzen& odpowiedz);

// ---------------------------------------------------------------- rentals

// The "parkingPlaces" field of the rentals' request: the rented spaces the
// cloud knows.
std::string ZbudujRentParkingPlaces();

struct OdpowiedzWynajmu {
    // "parkingPlaces" is an array: the table is rewritten.
    bool tablica = false;
    std::vector<WierszWynajmu> wiersze;
};
OdpowiedzWynajmu CzytajWynajmy(const nlohmann::json& odpowiedz);

// A date of the cloud: "yyyy-MM-dd", optionally followed by a blank and
// "hh:mm" or "hh:mm:ss"; nothing for any other text or an impossible date.
std::optional<DataCzas> CzytajDate(std::string_view tekst);
