#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloud/OgranicznikProb.h"
#include "cloud/UslugiChmury.h"
#include "core/Uslugi.h"
#include "devices/THttpRequest.h"
#include "platform/net/HttpsServer.h"

class MigawkaEnkoderow;
class TCloudThread;

// The cloud data module: links the installation (the facility) to the
// cloud service over HTTPS. It holds the facility's credentials and carries
// out the operations under "/facility/". One instance lives as long as the
// program; the thread that creates it counts as the main thread.
class TDMCloud : public ChmuraUrzadzen {
public:
    // Connect and read time-outs of every facility call: a cloud that does
    // not answer must not hold an encoder's connection thread for long.
    static constexpr std::chrono::milliseconds CzasPolaczenia{5'000};
    static constexpr std::chrono::milliseconds CzasOdczytu{5'000};

    // The password of the endpoint's private key file; a key without one
    // is read as well.
    static constexpr char HasloKlucza[] = "vemtis";
    // The port reported at login when the option is not a number.
    static constexpr int PortZastepczy = 5399;

    TDMCloud();
    // Cancels what is still on its way and waits for the threads.
    ~TDMCloud() override;
    // The program's end: cancels every request on its way, and every one
    // made later, and the database waits of the worker's rentals write, so
    // that a thread waiting on the cloud (an encoder's connection, the
    // endpoint's, the worker) can be joined at once. Any thread.
    void PrzerwijWszystko();
    TDMCloud(const TDMCloud&) = delete;
    TDMCloud& operator=(const TDMCloud&) = delete;

    // Installed by the program before DataModuleCreate; tests install their
    // own. Without a hand-over the endpoint opens nothing.
    void UstawUslugi(ZrodloUstawienChmury* ustawienia, WatekGlownyChmury* watekGlowny);
    // Takes the credentials of the options, when the facility has an id and
    // a key.
    void DataModuleCreate();

    // Stores the three texts for all later requests; nothing is sent. Ready
    // exactly when all three are non-empty.
    void SetCredentials(const std::string& address, const std::string& idFacility, const std::string& facilityKey);
    bool IsReady() const;

    // Main thread, with the system. Start makes the worker and queues the
    // facility's login as its first action and the first poll behind it,
    // and starts the local endpoint (a failure there is logged; the link
    // runs without it). Stop closes
    // the endpoint and lets the worker end after the action in hand. Neither
    // waits for the cloud.
    void Start();
    void Stop();
    bool Dziala() const { return worker_ != nullptr; }
    // The endpoint's port while it listens, else 0.
    int PortSerwera() const { return IdHTTPServer.isRunning() ? IdHTTPServer.port() : 0; }
    // Queues the upload of a backup file to the service on the worker;
    // false while there is no worker to take it.
    bool QueueSendBackup(const std::string& path);

    // The main window's routines for the actions that need it; installed
    // by the program, recorded by tests.
    void UstawOknoGlowne(OknoGlowneChmury* okno) { oknoGlowne_ = okno; }
    OknoGlowneChmury* OknoGlowne() const { return oknoGlowne_; }

    // The poll, every OdstepPollu and by the start, main thread: one action
    // at most, the parking places' synchronisation before the devices'
    // before the task check, except that a poll after one that queued a
    // synchronisation queues the task check if it can. The type of the
    // action queued, 0 when none.
    static constexpr std::chrono::milliseconds OdstepPollu{60'000};
    int TimerCloudTimer();

    // The worker's operations: each runs on the worker's thread and is
    // false when it failed (logged) or, where it needs the worker, when
    // the calling thread is none.
    bool CheckTasks();
    bool ControlDone(int statusWorking);
    bool CreateBackupStatus(int status);
    bool SendBackup(const std::string& plik);
    bool GetBackupRegister(int idFacilityBackup);
    bool DoRestoreStatus(int idFacilityBackup, int status);
    // Downloads a stored copy into a fresh private folder in the temporary
    // folder; plik is its path, "0" when the download failed (and then
    // nothing of it is left on disk).
    bool GetBackup(int idFacilityBackupRegister, const std::string& facilityBackupKey, std::string& plik);
    // The synchronisations of the parking places and of the residents'
    // devices, and the rentals' download. The request is built on the main
    // thread, the answer applied there as a handed-over task; the rentals
    // are written on a connection of the worker's own. False when the
    // exchange failed or the answer carried an error (logged).
    bool SynchroParkingPlaces();
    bool SynchroUsersDevices();
    bool RentParkingPlacesChanges();
    // Blocks for the exchange: call it off the main thread. bladChmury
    // receives the cloud's "error" text when its answer carried one.
    bool UpdateBackupSchedule(const std::vector<std::string>& linie, std::string* bladChmury = nullptr);

    // What a task-check answer asks for, read member by member: a member
    // that cannot be read is noted in bledy and the next ones still are.
    struct Zadania {
        bool createBackup = false;
        std::optional<int> doRestore;
        bool stop = false;
        bool start = false;
        bool updateRentParkingPlaces = false;
        std::vector<std::string> bledy;
    };
    static Zadania CzytajZadania(const nlohmann::json& odpowiedz);
    // The register entry of a getBackupRegister or doRestoreStatus answer:
    // 0 and empty for what is missing or null. Throws for a member of the
    // wrong kind.
    struct WpisRejestru {
        int idFacilityBackupRegister = 0;
        std::string facilityBackupKey;
        bool Kompletny() const { return idFacilityBackupRegister > 0 && !facilityBackupKey.empty(); }
    };
    static WpisRejestru CzytajWpisRejestru(const nlohmann::json& odpowiedz);
    // The file name a download is stored under, from its
    // "Content-Disposition" header: the last path component of its
    // "filename", without characters other than letters, digits, ".", "_",
    // "-" and blank; "kopia.kobackup" when that leaves nothing or a name
    // starting with ".". Nothing when the header names no file.
    static std::optional<std::string> NazwaPlikuKopii(std::string_view contentDisposition);

    // Restores of the cloud's copies that are queued or running, by copy:
    // a second request for one of them is dropped. Kept across link
    // restarts.
    bool ZglosPrzywracanie(int idFacilityBackup);
    void KoniecPrzywracania(int idFacilityBackup);

    // The worker whose thread calls: set by the worker for its own thread.
    static void UstawBiezacyWorker(TCloudThread* worker);
    // False when no hand-over is installed.
    bool ZlecWatkowiGlownemu(std::function<void()> zadanie);

    // The facility's identity carried by an integration key: hexadecimal
    // pairs, each byte shifted by a fixed key. Spaces are dropped; anything
    // else, a line break too, stays and takes its place in the pairs, and a
    // character that is no hexadecimal digit counts as 0. The id is the
    // first 20 characters, the key the next 200 (shorter when the text is).
    struct Tozsamosc {
        std::string idFacility;
        std::string facilityKey;
    };
    static Tozsamosc DekodujKluczIntegracji(std::string_view integrationKey);

    struct WynikIntegracji {
        bool ok = false;
        std::string idFacility;
        std::string facilityKey;
        // For the operator, caption "Integracja": the cloud's error or the
        // failed request; empty when there is nothing to show.
        std::string komunikat;
        // For the exception log; empty when there is nothing to log.
        std::string blad;
    };
    // Registers the facility of the integration key with the service at the
    // address. Blocks for the exchange: call it off the main thread.
    WynikIntegracji Integrate(const std::string& address, const std::string& integrationKey);
    // What an integration answer of the service means, the status and body
    // as they came.
    static WynikIntegracji CzytajIntegracje(long status, std::string_view body, const Tozsamosc& zKlucza);

    // Queues the login with the options' facility id and key on the worker,
    // when there is a key and an address to send it to.
    void LoginFromRegistry();
    // The worker's login: its token is handed to the main thread. False when
    // no token came.
    bool Login(const std::string& id, const std::string& key, int port);
    // The token of a login answer; nothing when it carries none.
    // blad says why an answer below status 400 (an error status is logged
    // by the request) gave none.
    static std::optional<std::string> CzytajToken(long status, std::string_view body, std::string& blad);
    std::string Token() const;
    // Main thread.
    void UstawToken(const std::string& token);

    // The local remote-control endpoint, on the server's threads.
    void HandleDeviceControl(const platform::net::HttpsRequest& request, platform::net::HttpsResponse& response);
    // The endpoint's answer without the network: sprawdzToken asks the
    // cloud whose the resident's token is (nothing: it could not be asked;
    // 0 or below: refused); otworz has the controller's output opened, named
    // by ids of the tables of the snapshot's generation, and only while the
    // request's client still waits (logged when it no longer does), and says
    // whether it was: only then is the answer {"status":1}, otherwise 503.
    using SprawdzenieTokenu = std::function<std::optional<int>(const std::string& bearer)>;
    using Otwarcie = std::function<bool(int idCentralaZarvoGsm, int numer, std::uint64_t pokolenieTabel)>;
    using Migawka = std::function<std::shared_ptr<const MigawkaEnkoderow>()>;
    static void OdpowiedzSterowania(const platform::net::HttpsRequest& request, platform::net::HttpsResponse& response,
                                    const SprawdzenieTokenu& sprawdzToken, const Migawka& migawka,
                                    const Otwarcie& otworz);
    // The token of an "Authorization: Bearer" header; nothing without one.
    static std::optional<std::string> TokenBearer(const platform::net::HttpsRequest& request);
    // The user id of a token-check answer; 0 when it names none.
    static int CzytajUzytkownika(long status, std::string_view body, std::string& blad);

    // Set by the main window when the rentals, the parking spaces or the
    // residents' devices need the service's attention. A synchronisation
    // clears its flag once it has built the request and sets it again unless
    // the cloud took the request (an answer without an "error" member at
    // all) for the tables the answer is applied to.
    std::atomic<bool> rentalsChanged{false};
    std::atomic<bool> parkingPlacesChanged{false};
    std::atomic<bool> usersDevicesChanged{false};

    // The service's certificate is checked against the system's CAs; a CA
    // file (PEM) replaces them, for a service with a certificate of its own.
    void SetCaFile(const std::string& path);

    // Tells the service of an intercom call event of a flat, so that it
    // notifies the residents' phones. Any thread. True when the service
    // answered JSON without an error; failures go to the exception log.
    bool OutCallAction(const std::string& action, const std::string& encoderKey, int port1, int port2,
                       const std::vector<std::string>& emaile, const std::string& postalCode,
                       const std::string& locality, const std::string& street, int idUserDevice) override;

    // The body of the service's answer: the JSON object, or nothing with
    // the reason in blad (not a JSON object, nested far deeper than any
    // answer of the service, or an "error" member that is neither null nor
    // an empty text). The bytes come from the network.
    static std::optional<nlohmann::json> CzytajOdpowiedz(std::string_view tekst, std::string& blad);
    // The same, handing back an object with an "error" text too.
    static std::optional<nlohmann::json> CzytajOdpowiedzZBledem(std::string_view tekst, std::string& blad);

    // The e-mail fields of a call: each distinct non-empty address once, in
    // ascending byte order.
    static std::vector<std::string> RozneEmaile(std::vector<std::string> emaile);

    // The client of the main thread; other threads take one per call, so
    // that the encoders' calls never wait for one another or the worker.
    THttpRequest IdHTTPMain;
    platform::net::HttpsServer IdHTTPServer;
    // The endpoint's bounds; each start adds the port and the files of the
    // settings. Tests give it short deadlines and small tables.
    platform::net::HttpsServer::Options OpcjeSerwera = DomyslneOpcjeSerwera();
    // A request is acted on for as long as its client may have waited for
    // it: its own deadline, then the whole time of the token check.
    static platform::net::HttpsServer::Options DomyslneOpcjeSerwera();

private:
    // Requests that can be cancelled while they run: the endpoint's token
    // checks by the stop, so that the server's threads end at once, and
    // every other request of the module (the main thread's client, the
    // workers' uploads and downloads) by the module's end, which must not
    // wait for a transfer to a crawling peer. Once cancelled, a set cancels
    // what joins it.
    struct WToku {
        std::set<THttpRequest*> zadania;
        bool przerwane = false;
    };
    using Pola = std::vector<std::pair<std::string, std::string>>;

    // The exchange every "/facility/" operation shares: POST of the
    // credentials and the operation's fields, answer parsed as a JSON
    // object without an "error" text. Nothing when it failed (logged).
    // With bladOdpowiedzi, an object with an "error" text is handed back
    // too, and the text (logged) set there.
    std::optional<nlohmann::json> FacilityCall(const std::string& path, const Pola& pola,
                                               std::string* bladOdpowiedzi = nullptr);
    std::optional<nlohmann::json> Wyslij(THttpRequest& klient, const std::string& url, const Pola& pola,
                                         std::string* bladOdpowiedzi);
    void UstawKlienta(THttpRequest& klient) const;
    // A POST that the given set can cancel while it runs.
    bool WyslijZPrzerwaniem(THttpRequest& klient, const std::string& url, WToku& wToku);
    void Przerwij(WToku& wToku);
    // bladChmury: set when the cloud answered with an error status (500 or
    // above), which says nothing of the token. The check is given up at the
    // deadline, past which its answer would be acted on no more.
    std::optional<int> SprawdzToken(const std::string& bearer, std::chrono::steady_clock::time_point deadline,
                                    bool* bladChmury = nullptr);
    // Hands the open to the main thread and waits for its word, as long as
    // the request's client waits and the endpoint is not being stopped:
    // whether the output was opened. One the main thread takes up after
    // the wait ended opens nothing.
    bool OtworzNaWatkuGlownym(const platform::net::HttpsRequest& request, int idCentrali, int numer,
                              std::uint64_t pokolenie);
    // The check of a client's token, unless its address has had too many
    // refused: then refused without asking the cloud.
    std::optional<int> SprawdzTokenKlienta(const std::string& adresKlienta, const std::string& bearer,
                                           std::chrono::steady_clock::time_point deadline);
    std::string Adres() const;
    // The address of a "/facility/" operation and the credentials' fields.
    std::string Poswiadczenia(const std::string& path, Pola& pola) const;
    // The "error" rule over a finished request: the answer's object, or
    // nothing (logged).
    std::optional<nlohmann::json> Odpowiedz(THttpRequest& klient, const std::string& url, bool wyslane,
                                            std::string* bladOdpowiedzi = nullptr);
    // The worker calling, when it is one.
    static TCloudThread* BiezacyWorker();
    // Spaces without an address already logged, so that each is logged once.
    std::set<int> bezAdresuZgloszone_; // main thread
    // Uploads and downloads: no limit on the whole, a limit on silence; the
    // module's end cancels them.
    void UstawKlientaPliku(THttpRequest& klient) const;
    void UsunZakonczone();

    const std::thread::id watekGlowny_;
    mutable std::mutex blokada_; // the fields below, read by every caller's thread
    std::string address_;
    std::string idFacility_;
    std::string facilityKey_;
    std::string caFile_;
    std::string token_;
    WToku sprawdzeniaTokenow_;
    WToku inneZadania_;
    // Readable once everything is cut: it ends the waits of the worker's own
    // database connection (the rentals' write). Closed after the worker's
    // join.
    const int przerwanieBazy_;
    std::mutex blokadaGlownego_; // IdHTTPMain: one request at a time

    std::set<int> przywracane_; // under blokada_
    OgranicznikProb ogranicznikProb_; // the endpoint's clients, any server thread
    std::atomic<bool> sprawdzenieZawodzi_{false}; // the last token check failed (logged once)

    ZrodloUstawienChmury* ustawienia_ = nullptr;
    OknoGlowneChmury* oknoGlowne_ = nullptr;
    WatekGlownyChmury* watekGlownyChmury_ = nullptr;
    // Tasks handed to the main thread check it before they touch the module.
    std::shared_ptr<int> zywy_ = std::make_shared<int>(0);
    std::unique_ptr<TCloudThread> worker_;
    // The last poll queued a synchronisation: the next one owes the task
    // check. Main thread.
    bool sprawdzenieNalezne_ = false;
    // Stopped workers end by themselves; the module waits for them only at
    // its end.
    std::vector<std::unique_ptr<TCloudThread>> zakonczone_;
};

extern TDMCloud* DMCloud;
