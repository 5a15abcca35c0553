// The synchronisations of the parking places and the residents' devices, and
// the download of the parking rentals: the worker sends, the main thread
// builds the requests from the model and takes the answers into it.
#include <cstdint>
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
    std::optional<std::string> zapytanie;
    std::uint64_t pokolenie = 0;
    if (!worker->NaWatkuGlownym([&] {
            ZapytanieMiejsc z = ZbudujParkingPlaces();
            for (const int id : z.bezAdresu)
                if (bezAdresuZgloszone_.insert(id).second)
                    ZapiszWyjatek("Parking space " + std::to_string(id) + " has no address: left out of the cloud's "
                                  "parking places",
                                  "UnitDMCloud", __LINE__);
            // Cleared once the request is built, in the same turn of the
            // main thread, where the changes are flagged: one flagged from
            // now on is not in it and waits for a later poll, and a build
            // that failed (it throws only when memory runs out) leaves the
            // flag set and sends nothing.
            parkingPlacesChanged = false;
            pokolenie = PokolenieTabelDM();
            zapytanie = std::move(z.json);
        }) ||
        !zapytanie)
        return false;
    std::string blad;
    const auto odpowiedz = FacilityCall("/facility/synchroParkingPlaces", {{"parkingPlaces", *zapytanie}}, &blad);
    const OdpowiedzMiejsc o = odpowiedz ? CzytajParkingPlaces(*odpowiedz) : OdpowiedzMiejsc{};
    // Only an answer without an "error" member at all took the request.
    if (!o.bezBledu)
        parkingPlacesChanged = true;
    if (!odpowiedz)
        return false;
    ZlecWatkowiGlownemu([this, o, pokolenie] {
        // Tables replaced meanwhile (a restore) may hold other rows under
        // the answer's ids of ours: it is dropped, and a later poll sends
        // the new tables.
        if (PokolenieTabelDM() != pokolenie) {
            parkingPlacesChanged = true;
            return;
        }
        ZastosujParkingPlaces(o);
    });
    return blad.empty();
}

bool TDMCloud::SynchroUsersDevices() {
    TCloudThread* worker = BiezacyWorker();
    if (!worker)
        return false;
    std::optional<std::string> zapytanie;
    std::uint64_t pokolenie = 0;
    if (!worker->NaWatkuGlownym([&] {
            // As for the parking places.
            zapytanie = ZbudujDevices();
            usersDevicesChanged = false;
            pokolenie = PokolenieTabelDM();
        }) ||
        !zapytanie)
        return false;
    std::string blad;
    const auto odpowiedz = FacilityCall("/facility/synchroUsersDevices", {{"devices", *zapytanie}}, &blad);
    const OdpowiedzUrzadzen o = odpowiedz ? CzytajUsersDevices(*odpowiedz) : OdpowiedzUrzadzen{};
    if (!o.bezBledu)
        usersDevicesChanged = true;
    if (!odpowiedz)
        return false;
    ZlecWatkowiGlownemu([this, o, pokolenie] {
        if (PokolenieTabelDM() != pokolenie) {
            usersDevicesChanged = true;
            return;
        }
        ZastosujUsersDevices(o);
    });
    return blad.empty();
}

bool TDMCloud::RentParkingPlacesChanges() {
    TCloudThread* worker = BiezacyWorker();
    if (!worker)
        return false;
    std::optional<std::string> zapytanie;
    std::optional<ParametryPolaczenia> parametry;
    // A build that failed sends nothing, as for the synchronisations.
    if (!worker->NaWatkuGlownym([&] {
            zapytanie = ZbudujRentParkingPlaces();
            if (DM)
                parametry = ParametryPolaczenia::Z(DM->FDConnection);
        }) ||
        !zapytanie)
        return false;
    // An answer with an error (logged) changes nothing: during a fault of
    // the cloud it may list no rental at all, and rewriting the table with
    // it would end every one.
    const auto odpowiedz = FacilityCall("/facility/rentParkingPlacesChanges", {{"parkingPlaces", *zapytanie}});
    if (!odpowiedz)
        return false;
    const OdpowiedzWynajmu wynajmy = CzytajWynajmy(*odpowiedz);
    if (wynajmy.tablica && parametry) {
        try {
            db::Connection polaczenie;
            parametry->Ustaw(polaczenie);
            // The program's end does not wait out the server's time-outs: a
            // write it cuts short is rolled back whole, as one that timed
            // out is.
            polaczenie.setInterrupt(przerwanieBazy_);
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
