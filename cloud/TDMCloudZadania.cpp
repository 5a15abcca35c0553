// The cloud's tasks: the poll, the task check, the remote stop and start,
// and the backups and restores that travel between the facility and the
// cloud.
#include <stdlib.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "cloud/TCloudThread.h"
#include "cloud/TDMCloud.h"
#include "core/Mozg.h"
#include "core/ZapiszWyjatek.h"
#include "devices/Object_Enkoder.h"

namespace {

// Each thread has its own copy. A thread that never called UstawBiezacyWorker reads null, and then
// CheckTasks, GetBackupRegister and DoRestoreStatus return false without sending anything.
thread_local TCloudThread* biezacyWorker = nullptr;

// Gives null both for an absent member and for one set to JSON null, so callers treat "x": null as
// missing. On a value that is not an object, find yields end(), so the result is null there too.
const nlohmann::json* Czlon(const nlohmann::json& obiekt, const char* nazwa) {
    const auto pole = obiekt.find(nazwa);
    return pole == obiekt.end() || pole->is_null() ? nullptr : &*pole;
}

// The service sends its numbers as numbers or as their digits.
int Liczba(const nlohmann::json& wartosc, const char* nazwa) {
    // An unsigned one above every signed value would read as a negative one.
    if (wartosc.is_number_unsigned()) {
        // nlohmann stores every non-negative integer it parses as unsigned, so positive numbers
        // come through here. A value such as 4294967296 fails this test and reaches the throw
        // below.
        if (wartosc.get<std::uint64_t>() <= INT_MAX)
            return static_cast<int>(wartosc.get<std::uint64_t>());
    } else if (wartosc.is_number_integer()) {
        // Negative integers land here and must fit in int. For example, -5 is returned and
        // -3000000000 throws.
        const auto n = wartosc.get<std::int64_t>();
        if (n >= INT_MIN && n <= INT_MAX)
            return static_cast<int>(n);
    } else if (wartosc.is_string()) {
        // The whole text must be digits. "12" gives 12, but "12a" stops at koniec 2 of 3 and
        // throws. stoll skips leading whitespace, so " 12" is accepted. An empty or overlong text
        // throws inside stoll, is caught, and falls through.
        const std::string tekst = wartosc.get<std::string>();
        std::size_t koniec = 0;
        try {
            const long long n = std::stoll(tekst, &koniec);
            if (koniec == tekst.size() && n >= INT_MIN && n <= INT_MAX)
                return static_cast<int>(n);
        } catch (const std::exception&) {
        }
    }
    // Booleans, floats, objects and every out-of-range value end here. The dumped value goes into
    // the message that CzytajZadania's steps collect.
    throw std::runtime_error(std::string(nazwa) + " is not a number: " + wartosc.dump());
}

// Only ASCII letters, digits, dot, underscore, hyphen and space pass. Every other byte, including
// each byte of a UTF-8 letter, is dropped from the file name.
bool DozwolonyZnak(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-' || c == ' ';
}

// A fresh folder only this user can enter, in the temporary folder.
std::optional<std::filesystem::path> FolderPrywatny() {
    std::error_code blad;
    const std::filesystem::path tymczasowy = std::filesystem::temp_directory_path(blad);
    if (blad)
        return std::nullopt;
    // mkdtemp overwrites the six X's in place, hence the writable data() of the string. It creates
    // the folder with owner-only rights and sets errno on failure, which GetBackup then reports.
    std::string wzor = (tymczasowy / "kandor-kopia-XXXXXX").string();
    if (!mkdtemp(wzor.data()))
        return std::nullopt;
    return std::filesystem::path(wzor);
}

} // namespace

void TDMCloud::UstawBiezacyWorker(TCloudThread* worker) {
    biezacyWorker = worker;
}

TCloudThread* TDMCloud::BiezacyWorker() {
    return biezacyWorker;
}

// Returns the action it queued on the worker, or 0 when nothing was queued. A refused Add also
// gives 0 and leaves every flag as it was.
int TDMCloud::TimerCloudTimer() {
    if (!IsReady() || !worker_)
        return 0;
    // A flag may be set again at every pass (a rental of a space the desk
    // does not know sets the places' one each time): were the flags always
    // first, the cloud could never reach the desk through a task check.
    if (sprawdzenieNalezne_ && worker_->AddCheckTasks()) {
        sprawdzenieNalezne_ = false;
        return TCloudThread::ACTION_CHECK_TASKS;
    }
    int akcja = 0;
    if (parkingPlacesChanged)
        akcja = worker_->AddSynchroParkingPlaces() ? TCloudThread::ACTION_SYNCHRO_PARKING_PLACES : 0;
    else if (usersDevicesChanged)
        akcja = worker_->AddSynchroUsersDevices() ? TCloudThread::ACTION_SYNCHRO_USERS_DEVICES : 0;
    else
        akcja = worker_->AddCheckTasks() ? TCloudThread::ACTION_CHECK_TASKS : 0;
    // A queued synchronisation makes a task check due, so the next pass takes the check first. A
    // queued check clears that. With parkingPlacesChanged set on every pass, the passes alternate:
    // sync, check, sync, check.
    if (akcja != 0)
        sprawdzenieNalezne_ = akcja != TCloudThread::ACTION_CHECK_TASKS;
    return akcja;
}

// ---------------------------------------------------------------- task check

TDMCloud::Zadania TDMCloud::CzytajZadania(const nlohmann::json& odpowiedz) {
    // A non-object answer gives no tasks and no errors.
    Zadania z;
    if (!odpowiedz.is_object())
        return z;
    // Each member is read in its own step, so one unreadable member is logged in bledy and the
    // others are still taken.
    const auto krok = [&](auto&& czytaj) {
        try {
            czytaj();
        } catch (const std::exception& wyjatek) {
            z.bledy.emplace_back(wyjatek.what());
        }
    };
    // Any non-null value asks for a backup, even false or 0.
    krok([&] { z.createBackup = Czlon(odpowiedz, "createBackup") != nullptr; });
    krok([&] {
        if (const nlohmann::json* doRestore = Czlon(odpowiedz, "doRestore"); doRestore && doRestore->is_object())
            if (const nlohmann::json* id = Czlon(*doRestore, "idFacilityBackup"))
                z.doRestore = Liczba(*id, "idFacilityBackup");
    });
    krok([&] {
        const nlohmann::json* control = Czlon(odpowiedz, "control");
        if (!control || !control->is_object())
            return;
        // A stop that cannot be read ends the step: the start beside it is
        // not read.
        if (const nlohmann::json* stop = Czlon(*control, "stop")) {
            // The value only has to read as a number; its value is unused. For example, "stop":
            // "0" still sets stop.
            Liczba(*stop, "stop");
            z.stop = true;
        }
        if (const nlohmann::json* start = Czlon(*control, "start")) {
            Liczba(*start, "start");
            z.start = true;
        }
    });
    krok([&] {
        // Only the JSON integer 1 counts. The string "1" or the value 2 gives false.
        if (const nlohmann::json* rent = Czlon(odpowiedz, "updateRentParkingPlaces"))
            z.updateRentParkingPlaces = rent->is_number_integer() && rent->get<std::int64_t>() == 1;
    });
    return z;
}

// Returns true whenever an answer arrived, even if some members could not be read. idTask is
// always sent as "0".
bool TDMCloud::CheckTasks() {
    TCloudThread* worker = biezacyWorker;
    if (!worker)
        return false;
    const auto odpowiedz = FacilityCall("/facility/checkTasks",
                                        {{"statusWorking", MozgIsRunning() ? "1" : "0"},
                                         {"statusInfrastructure", Objects_Enkodery::JestNiesprawny() ? "1" : "0"},
                                         {"idTask", "0"}});
    if (!odpowiedz)
        return false;
    // Read errors are logged first. Tasks are then queued in a fixed order: backup, restore, stop,
    // start, rentals.
    const Zadania z = CzytajZadania(*odpowiedz);
    for (const std::string& blad : z.bledy)
        ZapiszWyjatek("checkTasks: " + blad, "UnitDMCloud", __LINE__);
    if (z.createBackup)
        worker->AddCreateBackup();
    if (z.doRestore)
        worker->AddGetBackupRegister(*z.doRestore);
    if (z.stop)
        worker->AddControlStop();
    if (z.start)
        worker->AddControlStart();
    if (z.updateRentParkingPlaces)
        worker->AddRentParkingPlacesChanges();
    return true;
}

// Any non-zero statusWorking is reported as "1".
bool TDMCloud::ControlDone(int statusWorking) {
    return FacilityCall("/facility/controlDone", {{"statusWorking", statusWorking ? "1" : "0"}}).has_value();
}

// ---------------------------------------------------------------- backups

bool TDMCloud::UpdateBackupSchedule(const std::vector<std::string>& linie, std::string* bladChmury) {
    Pola pola;
    // Each line becomes one repeated "backup[]" field, in the given order. An empty list sends no
    // such field.
    for (const std::string& linia : linie)
        pola.emplace_back("backup[]", linia);
    std::string blad;
    const auto odpowiedz = FacilityCall("/facility/updateBackupSchedule", pola, &blad);
    // Without an answer blad holds at most our parser's reason, which is
    // for the log, not the operator.
    if (odpowiedz && bladChmury)
        *bladChmury = blad;
    // The cloud's message reaches bladChmury only when an answer arrived, and then it is written
    // even when empty. Success needs both an answer and no message.
    return odpowiedz && blad.empty();
}

bool TDMCloud::CreateBackupStatus(int status) {
    return FacilityCall("/facility/createBackupStatus", {{"backupStatus", std::to_string(status)}}).has_value();
}

void TDMCloud::UstawKlientaPliku(THttpRequest& klient) const {
    UstawKlienta(klient);
    // A large copy may take long: only a transfer that stalls fails.
    klient.Client().setTransferTimeout(std::chrono::milliseconds{0});
    klient.Client().setIdleTimeout(CzasOdczytu);
}

bool TDMCloud::SendBackup(const std::string& plik) {
    Pola poswiadczenia;
    // Poswiadczenia fills poswiadczenia with the credential fields and returns the address. The
    // credentials travel as text parts, followed by the file part "backup", which is read from its
    // path.
    const std::string url = Poswiadczenia("/facility/sendBackup", poswiadczenia);
    THttpRequest klient;
    UstawKlientaPliku(klient);
    for (auto& [nazwa, wartosc] : poswiadczenia)
        klient.Multipart().push_back({nazwa, wartosc, "", "", {"Content-Transfer-Encoding: binary"}});
    platform::net::MultipartPart czesc;
    czesc.name = "backup";
    czesc.filePath = plik;
    klient.Multipart().push_back(std::move(czesc));
    const bool wyslane = WyslijZPrzerwaniem(klient, url, inneZadania_);
    // Only whether Odpowiedz yields an answer counts; the answer's content is not read.
    return Odpowiedz(klient, url, wyslane).has_value();
}

TDMCloud::WpisRejestru TDMCloud::CzytajWpisRejestru(const nlohmann::json& odpowiedz) {
    WpisRejestru wpis;
    if (!odpowiedz.is_object())
        return wpis;
    if (const nlohmann::json* key = Czlon(odpowiedz, "facilityBackupKey"))
        wpis.facilityBackupKey = key->is_string() ? key->get<std::string>() : key->dump();
    if (const nlohmann::json* id = Czlon(odpowiedz, "idFacilityBackupRegister"))
        wpis.idFacilityBackupRegister = Liczba(*id, "idFacilityBackupRegister");
    return wpis;
}

bool TDMCloud::GetBackupRegister(int idFacilityBackup) {
    TCloudThread* worker = biezacyWorker;
    if (!worker)
        return false;
    const auto odpowiedz =
        FacilityCall("/facility/getBackupRegister", {{"idFacilityBackup", std::to_string(idFacilityBackup)}});
    if (!odpowiedz)
        return false;
    const WpisRejestru wpis = CzytajWpisRejestru(*odpowiedz);
    // An incomplete entry still counts as a handled answer: true, with nothing queued.
    if (!wpis.Kompletny())
        return true;
    // The id is reserved before queuing. If the worker refuses the restore, the reservation is
    // released so that a later task check can ask again.
    if (!ZglosPrzywracanie(idFacilityBackup)) {
        ZapiszWyjatek("Restore of backup " + std::to_string(idFacilityBackup) + " already queued or running: dropped",
                      "UnitDMCloud", __LINE__);
        return true;
    }
    if (!worker->AddDoRestore(idFacilityBackup, wpis.idFacilityBackupRegister, wpis.facilityBackupKey))
        KoniecPrzywracania(idFacilityBackup);
    return true;
}

bool TDMCloud::DoRestoreStatus(int idFacilityBackup, int status) {
    if (!biezacyWorker)
        return false;
    const auto odpowiedz = FacilityCall("/facility/doRestoreStatus", {{"idFacilityBackup", std::to_string(idFacilityBackup)},
                                                                      {"restoreStatus", std::to_string(status)}});
    if (!odpowiedz)
        return false;
    // The report of a restore asking for another restore would restore
    // over and over: only the task check starts one.
    try {
        if (CzytajWpisRejestru(*odpowiedz).Kompletny())
            ZapiszWyjatek("doRestoreStatus asks for a restore of backup " + std::to_string(idFacilityBackup) +
                              ": ignored",
                          "UnitDMCloud", __LINE__);
    } catch (const std::exception& wyjatek) {
        ZapiszWyjatek(wyjatek, "UnitDMCloud", __LINE__);
    }
    return true;
}

// Example: for the header attachment; filename="a;b.kobackup", the first parameter has no '=' and
// is skipped. The quoted value is then read from the full header up to the closing quote, giving
// "a;b.kobackup". The filter then drops ';', so the result is "ab.kobackup".
std::optional<std::string> TDMCloud::NazwaPlikuKopii(std::string_view naglowek) {
    // The "filename" parameter, quoted or not.
    std::optional<std::string> nazwa;
    std::size_t i = 0;
    while (i < naglowek.size()) {
        const std::size_t srednik = naglowek.find(';', i);
        // When there is no ';' left, substr with npos takes the rest of the header.
        std::string_view parametr = naglowek.substr(i, srednik == std::string_view::npos ? srednik : srednik - i);
        i = srednik == std::string_view::npos ? naglowek.size() : srednik + 1;
        while (!parametr.empty() && (parametr.front() == ' ' || parametr.front() == '\t'))
            parametr.remove_prefix(1);
        const std::size_t rowna = parametr.find('=');
        if (rowna == std::string_view::npos)
            continue;
        std::string klucz(parametr.substr(0, rowna));
        while (!klucz.empty() && (klucz.back() == ' ' || klucz.back() == '\t'))
            klucz.pop_back();
        // Keys compare without regard to case, so "FileName" matches. "filename*" does not match
        // and is skipped.
        for (char& c : klucz)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (klucz != "filename")
            continue;
        std::string_view wartosc = parametr.substr(rowna + 1);
        while (!wartosc.empty() && (wartosc.front() == ' ' || wartosc.front() == '\t'))
            wartosc.remove_prefix(1);
        std::string tekst;
        if (!wartosc.empty() && wartosc.front() == '"') {
            // A quoted text may hold ";": it ends at its closing quote.
            const auto poczatek = static_cast<std::size_t>(wartosc.data() - naglowek.data());
            std::size_t j = poczatek + 1;
            for (; j < naglowek.size() && naglowek[j] != '"'; ++j) {
                // A backslash keeps the character after it, so \" adds a quote to the name instead
                // of ending it.
                if (naglowek[j] == '\\' && j + 1 < naglowek.size())
                    ++j;
                tekst += naglowek[j];
            }
            // Parsing resumes after the first ';' past the closing quote. The break below ends the
            // loop anyway, since only the first filename parameter is taken.
            const std::size_t dalej = naglowek.find(';', j);
            i = dalej == std::string_view::npos ? naglowek.size() : dalej + 1;
        } else {
            while (!wartosc.empty() && (wartosc.back() == ' ' || wartosc.back() == '\t'))
                wartosc.remove_suffix(1);
            tekst = std::string(wartosc);
        }
        nazwa = std::move(tekst);
        break;
    }
    if (!nazwa)
        return std::nullopt;
    // Only a plain name inside the private folder: no path, no hidden file.
    const std::size_t ukosnik = nazwa->find_last_of("/\\");
    std::string czysta;
    for (const char c : ukosnik == std::string::npos ? *nazwa : nazwa->substr(ukosnik + 1))
        if (DozwolonyZnak(c))
            czysta += c;
    // A name that is emptied by the filter, or that starts with a dot, such as ".." or ".hidden",
    // gets the fixed name instead. This means no result can equal ".pobieranie".
    if (czysta.empty() || czysta.front() == '.')
        czysta = "kopia.kobackup";
    return czysta;
}

bool TDMCloud::GetBackup(int idFacilityBackupRegister, const std::string& facilityBackupKey, std::string& plik) {
    // A failure leaves plik as "0"; success overwrites it with the file's full path.
    plik = "0";
    Pola pola;
    // Poswiadczenia fills pola with the credential fields first; the two backup fields follow
    // them.
    const std::string url = Poswiadczenia("/facility/getBackup", pola);
    pola.emplace_back("idFacilityBackupRegister", std::to_string(idFacilityBackupRegister));
    pola.emplace_back("facilityBackupKey", facilityBackupKey);
    const auto folder = FolderPrywatny();
    if (!folder) {
        ZapiszWyjatek(std::string("getBackup: no private folder: ") + std::strerror(errno), "UnitDMCloud", __LINE__);
        return false;
    }
    std::error_code bladSystemu;
    // The answer goes into a name no filtered name can have, and takes its
    // own name once the header is known.
    const std::filesystem::path pobierany = *folder / ".pobieranie";
    THttpRequest klient;
    UstawKlientaPliku(klient);
    klient.Client().setResponseFile(pobierany.string());
    klient.Params() = pola;
    const bool wyslane = WyslijZPrzerwaniem(klient, url, inneZadania_);
    std::string blad;
    std::optional<std::string> nazwa;
    if (!wyslane)
        blad = klient.LastError();
    // Only a success carries the copy: a redirect that was not followed, or
    // an empty body, would have the system stopped to restore nothing.
    else if (klient.ResponseCode() < 200 || klient.ResponseCode() > 299)
        blad = "HTTP " + std::to_string(klient.ResponseCode());
    // A body that ends only where its connection ends may be a copy cut
    // short: restored, it would stop the system for a truncated archive.
    else if (!klient.Client().bodyEndDeclared())
        blad = "the answer says neither its length nor its last chunk: a copy cut short could not be told";
    else if (std::filesystem::file_size(pobierany, bladSystemu) == 0 || bladSystemu)
        blad = bladSystemu ? pobierany.string() + ": " + bladSystemu.message() : "the answer is empty";
    else if (const auto naglowek = klient.Client().responseHeader("Content-Disposition"); !naglowek)
        blad = "the answer has no Content-Disposition";
    else if (nazwa = NazwaPlikuKopii(*naglowek); !nazwa)
        blad = "Content-Disposition names no file: " + *naglowek;
    else {
        const std::filesystem::path cel = *folder / *nazwa;
        // Both paths are in the same private folder, so the rename only renames the file.
        std::filesystem::rename(pobierany, cel, bladSystemu);
        if (bladSystemu)
            blad = cel.string() + ": " + bladSystemu.message();
        else
            plik = cel.string();
    }
    if (!blad.empty()) {
        ZapiszWyjatek(url + ": " + blad, "UnitDMCloud", __LINE__);
        // Any failure deletes the whole private folder along with the partial download, and an
        // error from that removal is ignored. On success the folder and the file are left in
        // place.
        std::filesystem::remove_all(*folder, bladSystemu);
        return false;
    }
    return true;
}

bool TDMCloud::ZglosPrzywracanie(int idFacilityBackup) {
    std::lock_guard blokada(blokada_);
    // Guarded by blokada_. A repeated id is not inserted and returns false, which
    // GetBackupRegister treats as a restore already queued or running.
    return przywracane_.insert(idFacilityBackup).second;
}

void TDMCloud::KoniecPrzywracania(int idFacilityBackup) {
    std::lock_guard blokada(blokada_);
    // Erasing an id that is not present does nothing.
    przywracane_.erase(idFacilityBackup);
}
