// The synchronisations of the parking places and the residents' devices, and
// the download of the parking rentals: the worker sends, the main thread
// builds the requests from the model and takes the answers into it.
#include <exception>
#include <optional>
#include <string>

#include "cloud/SynchronizacjaChmury.h"
#include "cloud/TCloudThread.h"
#include "cloud/TDMCloud.h"
#include "core/ZapiszWyjatek.h"
#include "database/TDM.h"

bool TDMCloud::SynchroParkingPlaces() {
    TCloudThread* worker = BiezacyWorker();
    if (!worker)
        return false;
    std::string zapytanie;
    if (!worker->NaWatkuGlownym([&] {
            ZapytanieMiejsc z = ZbudujParkingPlaces();
            for (const int id : z.bezAdresu)
                if (bezAdresuZgloszone_.insert(id).second)
                    ZapiszWyjatek("Parking space " + std::to_string(id) + " has no address: left out of the cloud's "
                                  "parking places",
                                  "UnitDMCloud", __LINE__);
            zapytanie = std::move(z.json);
        }))
        return false;
    std::string blad;
    const auto odpowiedz = FacilityCall("/facility/synchroParkingPlaces", {{"parkingPlaces", zapytanie}}, &blad);
    if (!odpowiedz)
        return false;
    ZlecWatkowiGlownemu([this, o = CzytajParkingPlaces(*odpowiedz)] {
        ZastosujParkingPlaces(o);
        if (o.bezBledu)
            parkingPlacesChanged = false;
    });
    return blad.empty();
}

bool TDMCloud::SynchroUsersDevices() {
    TCloudThread* worker = BiezacyWorker();
    if (!worker)
        return false;
    std::string zapytanie;
    if (!worker->NaWatkuGlownym([&] { zapytanie = ZbudujDevices(); }))
        return false;
    std::string blad;
    const auto odpowiedz = FacilityCall("/facility/synchroUsersDevices", {{"devices", zapytanie}}, &blad);
    if (!odpowiedz)
        return false;
    ZlecWatkowiGlownemu([this, o = CzytajUsersDevices(*odpowiedz)] {
        ZastosujUsersDevices(o);
        if (o.bezBledu)
            usersDevicesChanged = false;
    });
    return blad.empty();
}

bool TDMCloud::RentParkingPlacesChanges() {
    TCloudThread* worker = BiezacyWorker();
    if (!worker)
        return false;
    std::string zapytanie;
    std::optional<ParametryPolaczenia> parametry;
    if (!worker->NaWatkuGlownym([&] {
            zapytanie = ZbudujRentParkingPlaces();
            if (DM)
                parametry = ParametryPolaczenia::Z(DM->FDConnection);
        }))
        return false;
    std::string blad;
    const auto odpowiedz = FacilityCall("/facility/rentParkingPlacesChanges", {{"parkingPlaces", zapytanie}}, &blad);
    if (!odpowiedz)
        return false;
    const OdpowiedzWynajmu wynajmy = CzytajWynajmy(*odpowiedz);
    if (wynajmy.tablica && parametry) {
        try {
            db::Connection polaczenie;
            parametry->Ustaw(polaczenie);
            polaczenie.open();
            const std::optional<int> zapisane = ZapiszWynajmy(polaczenie, wynajmy.wiersze);
            if (!zapisane)
                return false;
            // Set after the commit, so that the apply sees every row.
            if (*zapisane > 0)
                rentalsChanged = true;
        } catch (const std::exception& wyjatek) {
            ZapiszWyjatek(wyjatek, "UnitDMCloud", __LINE__);
            return false;
        }
    }
    return blad.empty();
}
