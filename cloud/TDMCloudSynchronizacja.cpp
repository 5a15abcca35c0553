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
            // Cleared as the request is built: a change flagged from now on
            // is not in it and waits for a later poll.
            parkingPlacesChanged = false;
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
    const OdpowiedzMiejsc o = odpowiedz ? CzytajParkingPlaces(*odpowiedz) : OdpowiedzMiejsc{};
    // Only an answer without an "error" member at all took the request.
    if (!o.bezBledu)
        parkingPlacesChanged = true;
    if (!odpowiedz)
        return false;
    ZlecWatkowiGlownemu([o] { ZastosujParkingPlaces(o); });
    return blad.empty();
}

bool TDMCloud::SynchroUsersDevices() {
    TCloudThread* worker = BiezacyWorker();
    if (!worker)
        return false;
    std::string zapytanie;
    if (!worker->NaWatkuGlownym([&] {
            // As for the parking places.
            usersDevicesChanged = false;
            zapytanie = ZbudujDevices();
        }))
        return false;
    std::string blad;
    const auto odpowiedz = FacilityCall("/facility/synchroUsersDevices", {{"devices", zapytanie}}, &blad);
    const OdpowiedzUrzadzen o = odpowiedz ? CzytajUsersDevices(*odpowiedz) : OdpowiedzUrzadzen{};
    if (!o.bezBledu)
        usersDevicesChanged = true;
    if (!odpowiedz)
        return false;
    ZlecWatkowiGlownemu([o] { ZastosujUsersDevices(o); });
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
    // An answer with an error (logged) changes nothing: during a fault of
    // the cloud it may list no rental at all, and rewriting the table with
    // it would end every one.
    const auto odpowiedz = FacilityCall("/facility/rentParkingPlacesChanges", {{"parkingPlaces", zapytanie}});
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
    return true;
}
