/*
 * Turns the in-memory model into JSON request texts for the cloud and reads the cloud's replies
 * back into plain structs. Readers only parse: they never touch the model, and they turn missing
 * or mistyped members into zero or empty values. Appliers then look up each local object by id and
 * store the cloud id on it, recording every change through Dane(); they skip pairs whose ids are
 * not positive. For devices, the model is only changed after the reply has been read in full, and
 * a snapshot of the encoders is published once, and only when something changed.
 */
#include "cloud/SynchronizacjaChmury.h"

#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <map>

#include "core/Object_Adres.h"
#include "core/Object_Brama.h"
#include "core/Object_Lokal.h"
#include "core/Object_Miejsce_Parkingowe.h"
#include "core/Object_Uzytkownik.h"
#include "core/Object_Uzytkownik_Lokal.h"
#include "core/Object_Uzytkownik_Urzadzenie.h"
#include "core/Objects_globals.h"
#include "core/Uslugi.h"
#include "core/UsunDoKosza.h"
#include "devices/MigawkaEnkoderow.h"
#include "devices/Object_Zarvo_Klawiatura.h"

namespace {

using Json = nlohmann::ordered_json;

// Passed as the source of every change this file records, together with the line of the recording
// call.
const char* const Zrodlo = "UnitDMCloud";

// Texts of the model may hold bytes that are no UTF-8: replaced, not thrown.
std::string Tekst(const Json& json) {
    // Compact output with no ASCII escaping; bytes that are not valid UTF-8 are replaced instead
    // of making dump throw a type_error.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A member of the wrong type counts as missing.
const nlohmann::json* Czlon(const nlohmann::json& obiekt, const char* nazwa) {
    // Arrays, strings and null give nullptr, so callers can read any reply shape without checking
    // it first.
    if (!obiekt.is_object())
        return nullptr;
    const auto pole = obiekt.find(nazwa);
    return pole == obiekt.end() ? nullptr : &*pole;
}

// Zero stands for missing, so callers test ids with > 0. Floats, strings, booleans and values
// outside int give 0 as well: an unsigned 3000000000 gives 0, while -5 gives -5.
int Liczba(const nlohmann::json& obiekt, const char* nazwa) {
    const nlohmann::json* pole = Czlon(obiekt, nazwa);
    if (!pole || !pole->is_number_integer())
        return 0;
    if (pole->is_number_unsigned())
        return pole->get<std::uint64_t>() <= INT_MAX ? static_cast<int>(pole->get<std::uint64_t>()) : 0;
    const std::int64_t n = pole->get<std::int64_t>();
    return n >= INT_MIN && n <= INT_MAX ? static_cast<int>(n) : 0;
}

std::string Napis(const nlohmann::json& obiekt, const char* nazwa) {
    const nlohmann::json* pole = Czlon(obiekt, nazwa);
    return pole && pole->is_string() ? pole->get<std::string>() : std::string();
}

// A missing or malformed text gives a default-constructed DataCzas rather than an error.
DataCzas Data(const nlohmann::json& obiekt, const char* nazwa) {
    return CzytajDate(Napis(obiekt, nazwa)).value_or(DataCzas{});
}

// The elements of an array member that are objects.
template <class F>
void DlaElementow(const nlohmann::json& obiekt, const char* nazwa, F&& f) {
    // Elements that are not objects are skipped silently, so one bad element does not drop the
    // rest of the array.
    const nlohmann::json* tablica = Czlon(obiekt, nazwa);
    if (!tablica || !tablica->is_array())
        return;
    for (const nlohmann::json& element : *tablica)
        if (element.is_object())
            f(element);
}

// Each object element gives {cloud id, our id}. A member that is absent becomes 0, and the
// appliers later skip such pairs.
std::vector<IdChmury> Pary(const nlohmann::json& odpowiedz, const char* tablica, const char* chmury,
                           const char* nasze) {
    std::vector<IdChmury> pary;
    DlaElementow(odpowiedz, tablica,
                 [&](const nlohmann::json& e) { pary.push_back({Liczba(e, chmury), Liczba(e, nasze)}); });
    return pary;
}

// Any object without an "error" member counts as success, whatever else it holds or lacks.
bool BezBledu(const nlohmann::json& odpowiedz) {
    return odpowiedz.is_object() && !odpowiedz.contains("error");
}

template <class T>
T* Znajdz(Objects* kontener, int id) {
    // A null container or an id of zero or below gives nullptr without any lookup, so zeros from
    // Liczba never reach Znajdz on the container.
    return kontener && id > 0 ? static_cast<T*>(kontener->Znajdz(id)) : nullptr;
}

// Records a change of a single column; when Dane() gives null, the in-memory object is still
// changed but nothing is recorded.
void Zapisz(std::string_view tabela, std::string_view klucz, int id, std::string_view kolumna, int wartosc) {
    if (DaneModelu* dane = Dane())
        dane->ZapiszZmiane({tabela, klucz, id, {{kolumna, wartosc}}, Zrodlo, __LINE__});
}

// A null address still yields all four keys, as empty strings, so the cloud always receives the
// same shape.
Json AdresJson(const Object_Adres* a) {
    return {{"postalCode", a ? a->KodPocztowy.str() : ""},
            {"city", a ? a->Miejscowosc.str() : ""},
            {"street", a ? a->Ulica.str() : ""},
            {"number", a ? a->Numer.str() : ""}};
}

// Reads ile decimal digits starting at od, returning -1 on any non-digit; the caller must have
// checked that t reaches od + ile. For example, "0123" gives 123.
int Cyfry(std::string_view t, std::size_t od, std::size_t ile) {
    int n = 0;
    for (std::size_t i = od; i < od + ile; ++i) {
        if (t[i] < '0' || t[i] > '9')
            return -1;
        n = n * 10 + (t[i] - '0');
    }
    return n;
}

} // namespace

// ---------------------------------------------------------------- parking places

Json Wspolrzedna(double wartosc) {
    // A missing position or NaN/infinity becomes JSON null. Otherwise the number is sent as a
    // string with exactly ten decimals, so 52.5 becomes "52.5000000000".
    if (wartosc == BrakPolozenia || !std::isfinite(wartosc))
        return nullptr;
    char bufor[64];
    // A magnitude whose fixed form does not fit in 64 chars makes to_chars fail with
    // value_too_large, and that also yields null.
    const auto [koniec, blad] = std::to_chars(bufor, bufor + sizeof bufor, wartosc, std::chars_format::fixed, 10);
    if (blad != std::errc())
        return nullptr;
    return std::string(bufor, koniec);
}

// Groups spaces by comparing the address pointer with that of the previous space only. A space
// whose address differs from the one before it opens a new group even if that address appeared
// earlier, so the grouping follows the order of MiejscaParkingowe.
ZapytanieMiejsc ZbudujParkingPlaces() {
    ZapytanieMiejsc zapytanie;
    Json adresy = Json::array();
    const Object_Adres* biezacy = nullptr;
    for (int i = 0; MiejscaParkingowe && i < MiejscaParkingowe->Rozmiar(); ++i) {
        const auto* m = static_cast<const Object_Miejsce_Parkingowe*>(MiejscaParkingowe->Element(i));
        // A space without an address has no place in the grouping.
        if (!m->Adres) {
            zapytanie.bezAdresu.push_back(m->Id());
            continue;
        }
        // biezacy starts null, and the empty check makes the first space with an address always
        // open a group.
        if (adresy.empty() || m->Adres != biezacy) {
            Json adres = AdresJson(m->Adres);
            adres["parkingPlaces"] = Json::array();
            adresy.push_back(std::move(adres));
            biezacy = m->Adres;
        }
        const Object_Brama* brama = m->Brama;
        adresy.back()["parkingPlaces"].push_back({{"idParkingPlace", m->Id()},
                                                  {"idPlace", m->IdLokalu},
                                                  {"name", m->Nazwa.str()},
                                                  {"IdParkingPlaceCloud", m->IdParkingPlaceCloud},
                                                  {"rent", m->DoWynajecia},
                                                  {"entranceLat", brama ? Wspolrzedna(brama->GeoSzerokosc) : nullptr},
                                                  {"entranceLon", brama ? Wspolrzedna(brama->GeoDlugosc) : nullptr}});
    }
    zapytanie.json = Tekst(Json{{"addresses", std::move(adresy)}});
    return zapytanie;
}

OdpowiedzMiejsc CzytajParkingPlaces(const nlohmann::json& odpowiedz) {
    // The ok flag comes from the whole reply, independent of how many pairs were read.
    return {Pary(odpowiedz, "parkingPlacesCloud", "idParkingPlaceCloud", "idParkingPlace"), BezBledu(odpowiedz)};
}

// A pair is applied only when its cloud id is positive and its local id names an existing space;
// everything else is skipped without an error.
void ZastosujParkingPlaces(const OdpowiedzMiejsc& odpowiedz) {
    for (const IdChmury& p : odpowiedz.miejsca) {
        auto* m = Znajdz<Object_Miejsce_Parkingowe>(MiejscaParkingowe, p.nasze);
        if (p.chmury <= 0 || !m)
            continue;
        m->IdParkingPlaceCloud = p.chmury;
        Zapisz("miejsca_parkingowe", "IdMiejscaParkingowego", p.nasze, "IdParkingPlaceCloud", p.chmury);
    }
}

// ---------------------------------------------------------------- residents' devices

std::string ZbudujDevices() {
    Json urzadzenia = Json::array();
    std::map<int, const Object_Lokal*> lokale;
    std::map<int, const Object_Zarvo_Klawiatura*> klawiatury;
    // Walks the devices from the last one down. A device that already has a cloud id is reported
    // only once it no longer exists, with isDeleted sent as the string "true". A device without a
    // cloud id is sent once per resident of its place.
    for (int i = UzytkownicyUrzadzenia ? UzytkownicyUrzadzenia->Rozmiar() - 1 : -1; i >= 0; --i) {
        const auto* u = static_cast<const Object_Uzytkownik_Urzadzenie*>(UzytkownicyUrzadzenia->Element(i));
        if (u->IdUserDeviceCloud != 0) {
            if (!u->Istnieje)
                urzadzenia.push_back({{"idUserDeviceCloud", u->IdUserDeviceCloud}, {"isDeleted", "true"}});
            continue;
        }
        const auto* lokal = Znajdz<const Object_Lokal>(Lokale, u->IdLokalu);
        const auto* klawiatura = Znajdz<const Object_Zarvo_Klawiatura>(Klawiatury, u->IdZarvoKlawiatury);
        // Places and keypads are collected before the check that both are present, so they may be
        // listed even when no usersDevices entry refers to them.
        if (lokal)
            lokale.emplace(lokal->Id(), lokal);
        if (klawiatura)
            klawiatury.emplace(klawiatura->Id(), klawiatura);
        if (!lokal || !klawiatura || !UzytkownicyLokale)
            continue;
        Objects_Uzytkownicy mieszkancy;
        UzytkownicyLokale->UzytkownicyLokalu(lokal->Id(), mieszkancy);
        // Residents without an email are left out; a device whose place has no resident with an
        // email produces no entry at all.
        for (int k = mieszkancy.Rozmiar() - 1; k >= 0; --k) {
            const std::string email = static_cast<const Object_Uzytkownik*>(mieszkancy.Element(k))->EmailTekst();
            if (!email.empty())
                urzadzenia.push_back({{"idUserDevice", u->Id()},
                                      {"idPlace", lokal->Id()},
                                      {"email", email},
                                      {"idKeypad", klawiatura->Id()},
                                      {"idDeviceType", 1}});
        }
        mieszkancy.Zapomnij();
    }
    Json miejsca = Json::array();
    // The maps key on local id, so each place and keypad is sent once, in ascending id order,
    // however many devices share it.
    for (const auto& [id, l] : lokale) {
        Json lokal = {{"idPlace", id}, {"IdPlaceCloud", l->IdPlaceCloud}};
        lokal.update(AdresJson(l->Adres));
        lokal["Place"] = l->Lokal.str();
        lokal["phone"] = l->TelefonDomofonu.str();
        lokal["email"] = nullptr;
        miejsca.push_back(std::move(lokal));
    }
    Json urzadzeniaKlawiatur = Json::array();
    for (const auto& [id, k] : klawiatury)
        urzadzeniaKlawiatur.push_back({{"idKeypad", id}, {"idDeviceType", 1}, {"name", k->Nazwa.str()}});
    return Tekst(Json{{"usersDevices", std::move(urzadzenia)},
                      {"places", std::move(miejsca)},
                      {"devices", std::move(urzadzeniaKlawiatur)}});
}

OdpowiedzUrzadzen CzytajUsersDevices(const nlohmann::json& odpowiedz) {
    OdpowiedzUrzadzen o;
    o.lokale = Pary(odpowiedz, "placesCloud", "idPlaceCloud", "idPlace");
    // Only devices of type 1 count as keypads; entries of other types are dropped.
    DlaElementow(odpowiedz, "devicesCloud", [&](const nlohmann::json& e) {
        if (Liczba(e, "idDeviceType") == 1)
            o.klawiatury.push_back({Liczba(e, "idDeviceCloud"), Liczba(e, "idDevice")});
    });
    DlaElementow(odpowiedz, "usersDevicesCloud", [&](const nlohmann::json& e) {
        OdpowiedzUrzadzen::Urzadzenie u;
        u.idChmury = Liczba(e, "idUserDeviceCloud");
        const nlohmann::json* usuniete = Czlon(e, "isDeleted");
        // Only a JSON boolean true marks a deletion here; a string value reads as false.
        u.usuniete = usuniete && usuniete->is_boolean() && usuniete->get<bool>();
        // The entry is kept even when an id is missing, but u.id is set only when all five ids are
        // positive; otherwise it keeps its initial value.
        if (u.idChmury > 0 && Liczba(e, "idUserDevice") > 0 && Liczba(e, "idDevice") > 0 &&
            Liczba(e, "idDeviceType") > 0 && Liczba(e, "idPlace") > 0)
            u.id = Liczba(e, "idUserDevice");
        o.urzadzenia.push_back(u);
    });
    o.bezBledu = BezBledu(odpowiedz);
    return o;
}

// Places and keypads are applied before devices. The return value and the publication of the
// snapshot both reflect whether anything at all was changed.
bool ZastosujUsersDevices(const OdpowiedzUrzadzen& o) {
    bool zmiana = false;
    for (const IdChmury& p : o.lokale) {
        auto* lokal = Znajdz<Object_Lokal>(Lokale, p.nasze);
        if (p.chmury <= 0 || !lokal)
            continue;
        lokal->IdPlaceCloud = p.chmury;
        Zapisz("lokale", "IdLokalu", p.nasze, "IdPlaceCloud", p.chmury);
        zmiana = true;
    }
    for (const IdChmury& p : o.klawiatury) {
        auto* klawiatura = Znajdz<Object_Zarvo_Klawiatura>(Klawiatury, p.nasze);
        if (p.chmury <= 0 || !klawiatura)
            continue;
        klawiatura->IdDeviceCloud = p.chmury;
        Zapisz("zarvo_klawiatury", "IdZarvoKlawiatury", p.nasze, "idDeviceCloud", p.chmury);
        zmiana = true;
    }
    for (const OdpowiedzUrzadzen::Urzadzenie& u : o.urzadzenia) {
        // Without the device container, no device row is applied, though places and keypads
        // already were.
        if (!UzytkownicyUrzadzenia)
            break;
        if (u.usuniete) {
            // A deletion is matched by cloud id, since the reply need not carry a usable local id
            // for it.
            const Object_Uzytkownik_Urzadzenie* gone = UzytkownicyUrzadzenia->ZnajdzCloud(u.idChmury);
            if (!gone)
                continue;
            // The id is copied and the deletion recorded before UsunDoKosza, because gone points
            // into the container the object is removed from.
            const int id = gone->Id();
            if (DaneModelu* dane = Dane())
                dane->ZapiszZmiane(
                    {"uzytkownicy_urzadzenia", "IdUzytkownikUrzadzenie", id, {}, Zrodlo, __LINE__, true});
            UsunDoKosza(*UzytkownicyUrzadzenia, id);
            zmiana = true;
            continue;
        }
        auto* urzadzenie = Znajdz<Object_Uzytkownik_Urzadzenie>(UzytkownicyUrzadzenia, u.id);
        if (u.idChmury <= 0 || !urzadzenie)
            continue;
        urzadzenie->IdUserDeviceCloud = u.idChmury;
        Zapisz("uzytkownicy_urzadzenia", "IdUzytkownikUrzadzenie", u.id, "IdUserDeviceCloud", u.idChmury);
        zmiana = true;
    }
    if (zmiana)
        OpublikujMigawkeEnkoderow();
    return zmiana;
}

// ---------------------------------------------------------------- rentals

std::string ZbudujRentParkingPlaces() {
    // Sends only spaces that the cloud already knows and that have a renter, and only the renter's
    // user id.
    Json miejsca = Json::array();
    for (int i = 0; MiejscaParkingowe && i < MiejscaParkingowe->Rozmiar(); ++i) {
        const auto* m = static_cast<const Object_Miejsce_Parkingowe*>(MiejscaParkingowe->Element(i));
        if (m->IdParkingPlaceCloud > 0 && m->IdUzytkownikaWynajmujacego > 0)
            miejsca.push_back({{"idUser", m->IdUzytkownikaWynajmujacego}});
    }
    return Tekst(Json{{"parkingPlaces", std::move(miejsca)}});
}

OdpowiedzWynajmu CzytajWynajmy(const nlohmann::json& odpowiedz) {
    OdpowiedzWynajmu o;
    const nlohmann::json* miejsca = Czlon(odpowiedz, "parkingPlaces");
    // Records whether parkingPlaces was an array at all, so an empty rental list can be told apart
    // from a reply without one.
    o.tablica = miejsca && miejsca->is_array();
    DlaElementow(odpowiedz, "parkingPlaces", [&](const nlohmann::json& e) {
        // Every rental is read afresh: nothing of the one before carries over.
        WierszWynajmu w;
        w.idMiejsca = Liczba(e, "idParkingPlaceFacility");
        w.imie = Napis(e, "name");
        w.nazwisko = Napis(e, "surname");
        w.dataOd = Data(e, "dateFrom");
        w.dataDo = Data(e, "dateTo");
        // A rental without both dates readable yields no rows at all.
        if (!Ustawiona(w.dataOd) || !Ustawiona(w.dataDo))
            return;
        // One row per identifier, each starting from a copy of the rental's fields; a rental with
        // no identifiers yields no rows.
        DlaElementow(e, "parkingPlacesIdentifiers", [&](const nlohmann::json& id) {
            WierszWynajmu wiersz = w;
            wiersz.idRentIdentifier = Liczba(id, "idRentIdentifier");
            wiersz.numerSeryjny = Napis(id, "serial");
            wiersz.rodzaj = Liczba(id, "idIdentifierType");
            wiersz.dataUtworzenia = Data(id, "dateCreated");
            o.wiersze.push_back(std::move(wiersz));
        });
    });
    return o;
}

// Accepts only lengths 10, 16 and 19: a date alone, the date with " HH:MM", or with ":SS" added
// too. Any other length or separator gives nullopt.
std::optional<DataCzas> CzytajDate(std::string_view t) {
    if (t.size() != 10 && t.size() != 16 && t.size() != 19)
        return std::nullopt;
    if (t[4] != '-' || t[7] != '-')
        return std::nullopt;
    const int rok = Cyfry(t, 0, 4), miesiac = Cyfry(t, 5, 2), dzien = Cyfry(t, 8, 2);
    int godzina = 0, minuta = 0, sekunda = 0;
    if (t.size() > 10) {
        if (t[10] != ' ' || t[13] != ':')
            return std::nullopt;
        godzina = Cyfry(t, 11, 2);
        minuta = Cyfry(t, 14, 2);
        if (t.size() == 19) {
            if (t[16] != ':')
                return std::nullopt;
            sekunda = Cyfry(t, 17, 2);
        }
    }
    // A month or day of 0 passes this check but is rejected by ok() below; a 60th second is
    // refused here.
    if (rok < 1 || miesiac < 0 || dzien < 0 || godzina < 0 || godzina > 23 || minuta < 0 || minuta > 59 ||
        sekunda < 0 || sekunda > 59)
        return std::nullopt;
    const std::chrono::year_month_day dzienKalendarza{std::chrono::year{rok},
                                                      std::chrono::month{static_cast<unsigned>(miesiac)},
                                                      std::chrono::day{static_cast<unsigned>(dzien)}};
    if (!dzienKalendarza.ok())
        return std::nullopt;
    // Counts local days since the epoch plus the clock time, with no time-zone conversion applied.
    return DataCzas{std::chrono::local_days{dzienKalendarza}.time_since_epoch() + std::chrono::hours{godzina} +
                    std::chrono::minutes{minuta} + std::chrono::seconds{sekunda}};
}
