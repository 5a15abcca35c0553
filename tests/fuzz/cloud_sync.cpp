// The answers of the parking places' and residents' devices'
// synchronisations, the rentals' answer and the cloud's date reader
// (CzytajParkingPlaces, CzytajUsersDevices, CzytajWynajmy, CzytajDate).
// Input: a date text, a NUL byte, then the JSON body.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "cloud/SynchronizacjaChmury.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::text(std::span(data, size));
    const std::size_t nul = input.find('\0');
    const std::string_view date = input.substr(0, nul);
    const std::string_view body = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

    if (const auto read = CzytajDate(date)) {
        // Only the three shapes, and a set date.
        fuzz::check(date.size() == 10 || date.size() == 16 || date.size() == 19);
        fuzz::check(Ustawiona(*read));
        fuzz::check(platform::db::formatDateTime(*read).substr(0, 10) == date.substr(0, 10));
    }

    const auto answer = nlohmann::json::parse(body, nullptr, false);
    const OdpowiedzMiejsc places = CzytajParkingPlaces(answer);
    fuzz::check(!places.bezBledu || answer.is_object());
    const OdpowiedzUrzadzen devices = CzytajUsersDevices(answer);
    for (const auto& device : devices.urzadzenia)
        fuzz::check(device.id >= 0);
    const OdpowiedzWynajmu rentals = CzytajWynajmy(answer);
    fuzz::check(rentals.tablica || rentals.wiersze.empty());
    // A row is written only for a rental with both dates.
    for (const WierszWynajmu& row : rentals.wiersze)
        fuzz::check(Ustawiona(row.dataOd) && Ustawiona(row.dataDo));
    return 0;
}
