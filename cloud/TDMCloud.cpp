#include "cloud/TDMCloud.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <condition_variable>
#include <exception>
#include <mutex>

#include <sys/eventfd.h>
#include <unistd.h>

#include "cloud/TCloudThread.h"
#include "core/KontrolaTekstu.h"
#include "core/Mozg.h"
#include "core/Objects_globals.h"
#include "core/Tekst.h"
#include "core/ZapiszWyjatek.h"
#include "database/TDM.h"
#include "devices/MigawkaEnkoderow.h"
#include "devices/Object_Zarvo_Centrala.h"

TDMCloud* DMCloud = nullptr;

namespace {

using platform::net::HttpsRequest;
using platform::net::HttpsResponse;

// The shift of each byte of an integration key, by its position.
constexpr std::string_view KluczPrzesuniecia = "Kq7#Lm2$Wp9^Rt4@Zx8%Hn3#Bv6$Jd1^Fs5@Gy0%Cw2#Nh4$T";
constexpr std::size_t DlugoscId = 20;
constexpr std::size_t DlugoscKlucza = 200;

int CyfraSzesnastkowa(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    const char mala = MalaLitera(c);
    return mala >= 'a' && mala <= 'f' ? mala - 'a' + 10 : 0;
}

// The decoded bytes are text of the Windows code page the keys were made
// for.
std::string JakoUtf8(std::string_view bajty) {
    try {
        return Cp1250NaUtf8(bajty);
    } catch (const std::exception& wyjatek) {
        ZapiszWyjatek(wyjatek, "UnitDMCloud", __LINE__);
        return std::string(bajty);
    }
}

// A member the service sends as text: a string's value, a number's digits.
std::optional<std::string> Tekst(const nlohmann::json& odpowiedz, const char* nazwa) {
    const auto pole = odpowiedz.find(nazwa);
    if (pole == odpowiedz.end())
        return std::nullopt;
    if (pole->is_string())
        return pole->get<std::string>();
    if (pole->is_number())
        return pole->dump();
    return std::nullopt;
}

const char* const BladZadania = "Wystapił błąd podczas przetwarzania żądania";

// The service's answers nest a few levels. The library writes a member back
// as text (an "error" that is no text, a bad number for the log) one call
// per level: an answer nested deeper than this is refused unread, or a few
// hundred kilobytes of brackets would overflow the calling thread's stack.
constexpr int NajglebszaOdpowiedz = 100;

bool ZaGleboka(std::string_view tekst) {
    int glebokosc = 0;
    bool wNapisie = false;
    for (std::size_t i = 0; i < tekst.size(); ++i) {
        const char c = tekst[i];
        if (wNapisie) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                wNapisie = false;
        } else if (c == '"') {
            wNapisie = true;
        } else if (c == '[' || c == '{') {
            if (++glebokosc > NajglebszaOdpowiedz)
                return true;
        } else if (c == ']' || c == '}') {
            --glebokosc;
        }
    }
    return false;
}

std::string NieOtwarte(int idCentrali, int numer) {
    return "Output " + std::to_string(numer) + " of controller " + std::to_string(idCentrali) + " not opened";
}

const std::string BladGlebokosci = "the answer nests deeper than " + std::to_string(NajglebszaOdpowiedz) + " levels";

} // namespace

TDMCloud::TDMCloud()
    : watekGlowny_(std::this_thread::get_id()), przerwanieBazy_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

TDMCloud::~TDMCloud() {
    // Cancelled first: a transfer to a crawling peer would otherwise hold
    // the worker's join, and with it the process, long after its windows
    // are gone.
    PrzerwijWszystko();
    IdHTTPServer.stop();
    if (worker_)
        zakonczone_.push_back(std::move(worker_));
    // Each asks its thread to end and waits for it.
    zakonczone_.clear();
    if (przerwanieBazy_ >= 0)
        ::close(przerwanieBazy_);
}

void TDMCloud::PrzerwijWszystko() {
    Przerwij(sprawdzeniaTokenow_);
    Przerwij(inneZadania_);
    if (przerwanieBazy_ >= 0)
        eventfd_write(przerwanieBazy_, 1);
}

void TDMCloud::UstawUslugi(ZrodloUstawienChmury* ustawienia, WatekGlownyChmury* watekGlowny) {
    ustawienia_ = ustawienia;
    watekGlownyChmury_ = watekGlowny;
}

void TDMCloud::DataModuleCreate() {
    if (!ustawienia_)
        return;
    const UstawieniaChmury u = ustawienia_->Ustawienia();
    if (!u.FacilityId.empty() && !u.FacilityKey.empty())
        SetCredentials(u.CloudAddress, u.FacilityId, u.FacilityKey);
}

void TDMCloud::SetCredentials(const std::string& address, const std::string& idFacility,
                              const std::string& facilityKey) {
    std::lock_guard blokada(blokada_);
    address_ = address;
    idFacility_ = idFacility;
    facilityKey_ = facilityKey;
}

bool TDMCloud::IsReady() const {
    std::lock_guard blokada(blokada_);
    return !address_.empty() && !idFacility_.empty() && !facilityKey_.empty();
}

std::string TDMCloud::Adres() const {
    std::lock_guard blokada(blokada_);
    return address_;
}

void TDMCloud::Start() {
    if (worker_)
        Stop();
    UsunZakonczone();
    worker_ = std::make_unique<TCloudThread>(*this);
    sprawdzenieNalezne_ = false;
    if (!ustawienia_)
        return;
    DataModuleCreate();
    const UstawieniaChmury u = ustawienia_->Ustawienia();
    platform::net::HttpsServer::Options opcje = OpcjeSerwera;
    opcje.port = u.PortNasluchu;
    opcje.certFile = u.CertFile;
    opcje.keyFile = u.KeyFile;
    opcje.keyPassword = HasloKlucza;
    const auto acceptedLately = [this](const HttpsRequest& request) {
        const auto bearer = TokenBearer(request);
        return bearer && ogranicznikProb_.Uzytkownik(*bearer).has_value();
    };
    // A resident whose token the cloud accepted lately is not kept waiting
    // behind the guesses of every other address, each of which takes a
    // check of the cloud: his request goes first, and the guesses never hold
    // the last thread.
    opcje.urgent = acceptedLately;
    // One resident's requests are handled one at a time: a client asking
    // without pause with tokens the cloud accepts holds one thread, not
    // every turn of the urgent lane, and the cloud is asked about one token
    // once at a time. Once the cloud has accepted a token, its requests are
    // the user's it named, whatever text they carry: the texts one resident
    // holds (a phone's older tokens, a cloud that ignores case) share his
    // one turn. Until then the text is all there is to go by.
    opcje.owner = [this](const HttpsRequest& request) {
        const auto bearer = TokenBearer(request);
        if (!bearer)
            return std::string();
        if (const auto idUser = ogranicznikProb_.Uzytkownik(*bearer))
            return "user " + std::to_string(*idUser);
        return "token " + *bearer;
    };
    // The user the cloud named is a resident, whose requests are bounded by
    // his own places, not by his address's share: the households behind one
    // router never turn each other away. A text not accepted lately is a
    // guess, and its address's share bounds it.
    opcje.ownerKnown = acceptedLately;
    // Within the user's one turn, his phones take turns, each with waiting
    // places of its own: one phone of a household's account asking without
    // pause never turns the others away.
    opcje.token = [](const HttpsRequest& request) { return TokenBearer(request).value_or(std::string()); };
    {
        std::lock_guard blokada(blokada_);
        sprawdzeniaTokenow_.przerwane = false;
    }
    if (!IdHTTPServer.start(opcje, [this](const HttpsRequest& r, HttpsResponse& o) { HandleDeviceControl(r, o); }))
        ZapiszWyjatek("The remote-control endpoint does not listen: " + IdHTTPServer.error(), "UnitDMCloud", __LINE__);
    LoginFromRegistry();
    // The first poll, right behind the login: the timer's next one may be a
    // minute away.
    TimerCloudTimer();
}

platform::net::HttpsServer::Options TDMCloud::DomyslneOpcjeSerwera() {
    platform::net::HttpsServer::Options opcje;
    opcje.handlingTimeout = opcje.requestTimeout + CzasPolaczenia + CzasOdczytu;
    return opcje;
}

void TDMCloud::Stop() {
    // The server's threads may wait for the cloud: cancelled, they answer at
    // once and the stop does not hold the main thread.
    Przerwij(sprawdzeniaTokenow_);
    IdHTTPServer.stop();
    if (worker_) {
        worker_->Terminate();
        zakonczone_.push_back(std::move(worker_));
    }
    UsunZakonczone();
}

void TDMCloud::UsunZakonczone() {
    std::erase_if(zakonczone_, [](const std::unique_ptr<TCloudThread>& w) { return w->Zakonczony(); });
}

bool TDMCloud::QueueSendBackup(const std::string& path) {
    return worker_ && worker_->AddSendBackup(path);
}

bool TDMCloud::ZlecWatkowiGlownemu(std::function<void()> zadanie) {
    if (!watekGlownyChmury_)
        return false;
    watekGlownyChmury_->Zlec([zywy = std::weak_ptr<int>(zywy_), zadanie = std::move(zadanie)] {
        if (zywy.lock())
            zadanie();
    });
    return true;
}

bool TDMCloud::WyslijZPrzerwaniem(THttpRequest& klient, const std::string& url, WToku& wToku) {
    {
        std::lock_guard blokada(blokada_);
        if (wToku.przerwane)
            klient.Client().cancel();
        wToku.zadania.insert(&klient);
    }
    const bool wyslane = klient.Post(url);
    std::lock_guard blokada(blokada_);
    wToku.zadania.erase(&klient);
    return wyslane;
}

void TDMCloud::Przerwij(WToku& wToku) {
    std::lock_guard blokada(blokada_);
    wToku.przerwane = true;
    for (THttpRequest* klient : wToku.zadania)
        klient->Client().cancel();
}

// ---------------------------------------------------------------- integration

TDMCloud::Tozsamosc TDMCloud::DekodujKluczIntegracji(std::string_view integrationKey) {
    std::string znaki;
    for (const char c : integrationKey)
        if (c != ' ')
            znaki += c;
    std::string bajty;
    for (std::size_t k = 0; k < znaki.size() / 2; ++k) {
        const int b = CyfraSzesnastkowa(znaki[2 * k]) * 16 + CyfraSzesnastkowa(znaki[2 * k + 1]);
        int v = b - static_cast<unsigned char>(KluczPrzesuniecia[k % KluczPrzesuniecia.size()]);
        // 255, not 256: the keys are made this way.
        while (v < 0)
            v += 255;
        bajty += static_cast<char>(v);
    }
    const std::string_view wynik(bajty);
    return {JakoUtf8(wynik.substr(0, DlugoscId)),
            JakoUtf8(wynik.size() > DlugoscId ? wynik.substr(DlugoscId, DlugoscKlucza) : std::string_view())};
}

TDMCloud::WynikIntegracji TDMCloud::CzytajIntegracje(long status, std::string_view body, const Tozsamosc& zKlucza) {
    WynikIntegracji wynik;
    // An error status is a failed request, whatever its body says.
    if (status < 200 || status > 299) {
        wynik.blad = "integration: HTTP " + std::to_string(status);
        wynik.komunikat = std::string(BladZadania) + "\r\nHTTP " + std::to_string(status);
        return wynik;
    }
    if (body.empty()) {
        wynik.ok = true;
        wynik.idFacility = zKlucza.idFacility;
        wynik.facilityKey = zKlucza.facilityKey;
        return wynik;
    }
    // Read as every answer of the service is; its error text is shown.
    std::string blad;
    const auto czytana = CzytajOdpowiedzZBledem(body, blad);
    if (!czytana) {
        wynik.blad = "integration: " + blad;
        return wynik;
    }
    if (!blad.empty()) {
        wynik.komunikat = blad;
        return wynik;
    }
    const nlohmann::json& odpowiedz = *czytana;
    if (odpowiedz.contains("error")) {
        wynik.ok = true;
        wynik.idFacility = zKlucza.idFacility;
        wynik.facilityKey = zKlucza.facilityKey;
        return wynik;
    }
    const auto id = Tekst(odpowiedz, "idFacility");
    const auto key = Tekst(odpowiedz, "facilityKey");
    wynik.idFacility = id.value_or(std::string());
    wynik.facilityKey = key.value_or(std::string());
    wynik.ok = id && key;
    if (!wynik.ok)
        wynik.blad = "integration: the answer lacks idFacility or facilityKey";
    return wynik;
}

TDMCloud::WynikIntegracji TDMCloud::Integrate(const std::string& address, const std::string& integrationKey) {
    const Tozsamosc zKlucza = DekodujKluczIntegracji(integrationKey);
    THttpRequest klient;
    UstawKlienta(klient);
    klient.Params() = {{"idFacility", zKlucza.idFacility}, {"facilityKey", zKlucza.facilityKey}};
    const std::string url = "https://" + address + "/facility/integration";
    WynikIntegracji wynik;
    if (!WyslijZPrzerwaniem(klient, url, inneZadania_)) {
        wynik.blad = url + ": " + klient.LastError();
        wynik.komunikat = std::string(BladZadania) + "\r\n" + klient.LastError();
    } else {
        wynik = CzytajIntegracje(klient.ResponseCode(), klient.ResponseText(), zKlucza);
    }
    if (!wynik.blad.empty())
        ZapiszWyjatek(wynik.blad, "UnitDMCloud", __LINE__);
    return wynik;
}

// ---------------------------------------------------------------- login

void TDMCloud::LoginFromRegistry() {
    if (!ustawienia_ || !worker_)
        return;
    const UstawieniaChmury u = ustawienia_->Ustawienia();
    // No built-in host: without an address there is nobody to log in to.
    if (u.FacilityKey.empty() || Adres().empty())
        return;
    const int port = TekstNaLiczbeWZakresie(u.FacilityPort, INT_MIN, INT_MAX, PortZastepczy);
    worker_->AddLogin(u.FacilityId, u.FacilityKey, port);
}

std::optional<std::string> TDMCloud::CzytajToken(long status, std::string_view body, std::string& blad) {
    // An error status is logged by the request itself.
    if (status >= 400)
        return std::nullopt;
    if (status != 200) {
        blad = "login: HTTP " + std::to_string(status);
        return std::nullopt;
    }
    if (body.empty()) {
        blad = "login: the answer is empty";
        return std::nullopt;
    }
    const auto odpowiedz = nlohmann::json::parse(body, nullptr, false);
    if (!odpowiedz.is_object()) {
        blad = "login: the answer is not a JSON object";
        return std::nullopt;
    }
    const auto pole = odpowiedz.find("token");
    if (pole == odpowiedz.end() || !pole->is_string()) {
        blad = "login: the answer has no token";
        return std::nullopt;
    }
    return pole->get<std::string>();
}

bool TDMCloud::Login(const std::string& id, const std::string& key, int port) {
    const std::string adres = Adres();
    if (adres.empty())
        return false;
    THttpRequest klient;
    UstawKlienta(klient);
    klient.SetApiVersion(2);
    klient.Params() = {{"id", id}, {"key", key}, {"port", std::to_string(port)}};
    if (!WyslijZPrzerwaniem(klient, "https://" + adres + "/facility/login", inneZadania_))
        return false;
    std::string blad;
    const auto token = CzytajToken(klient.ResponseCode(), klient.ResponseText(), blad);
    if (!token) {
        if (!blad.empty())
            ZapiszWyjatek(blad, "UnitDMCloud", __LINE__);
        return false;
    }
    // The server's threads read it under the lock, whichever thread sets it.
    if (!ZlecWatkowiGlownemu([this, t = *token] { UstawToken(t); }))
        UstawToken(*token);
    return true;
}

std::string TDMCloud::Token() const {
    std::lock_guard blokada(blokada_);
    return token_;
}

void TDMCloud::UstawToken(const std::string& token) {
    std::lock_guard blokada(blokada_);
    token_ = token;
}

// ---------------------------------------------------------------- remote control

std::optional<std::string> TDMCloud::TokenBearer(const HttpsRequest& request) {
    const auto naglowek = request.header("Authorization");
    if (!naglowek)
        return std::nullopt;
    std::string_view tekst = *naglowek;
    constexpr std::string_view Schemat = "bearer";
    if (tekst.size() <= Schemat.size() || MaleLitery(std::string(tekst.substr(0, Schemat.size()))) != Schemat ||
        (tekst[Schemat.size()] != ' ' && tekst[Schemat.size()] != '\t'))
        return std::nullopt;
    tekst.remove_prefix(Schemat.size());
    while (!tekst.empty() && (tekst.front() == ' ' || tekst.front() == '\t'))
        tekst.remove_prefix(1);
    while (!tekst.empty() && (tekst.back() == ' ' || tekst.back() == '\t'))
        tekst.remove_suffix(1);
    if (tekst.empty())
        return std::nullopt;
    return std::string(tekst);
}

int TDMCloud::CzytajUzytkownika(long status, std::string_view body, std::string& blad) {
    if (status != 200)
        return 0;
    const auto odpowiedz = nlohmann::json::parse(body, nullptr, false);
    if (!odpowiedz.is_object()) {
        blad = "getUserFromToken: the answer is not a JSON object";
        return 0;
    }
    const auto pole = odpowiedz.find("idUser");
    if (pole == odpowiedz.end() || pole->is_null())
        return 0;
    if (pole->is_number_integer()) {
        const auto id = pole->get<std::int64_t>();
        if (id >= INT_MIN && id <= INT_MAX)
            return static_cast<int>(id);
    } else if (pole->is_number_unsigned()) {
        // Above every signed value: not an id.
    } else if (pole->is_string()) {
        const std::string tekst = pole->get<std::string>();
        const int id = TekstNaLiczbeWZakresie(tekst, INT_MIN, INT_MAX, 0);
        if (id != 0 || tekst == "0")
            return id;
    }
    blad = "getUserFromToken: idUser is not a number";
    return 0;
}

std::optional<int> TDMCloud::SprawdzToken(const std::string& bearer, std::chrono::steady_clock::time_point deadline,
                                          bool* bladChmury) {
    std::string adres, token;
    {
        std::lock_guard blokada(blokada_);
        adres = address_;
        token = token_;
    }
    const auto zostalo =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (adres.empty() || zostalo <= std::chrono::milliseconds::zero())
        return std::nullopt;
    THttpRequest klient;
    UstawKlienta(klient);
    klient.Client().setConnectTimeout(std::min(CzasPolaczenia, zostalo));
    klient.Client().setTransferTimeout(std::min(CzasPolaczenia + CzasOdczytu, zostalo));
    klient.SetApiVersion(2);
    klient.SetBearerToken(token);
    klient.Params() = {{"token", bearer}};
    // A refused token is the check's answer, not a failure: only the
    // throttle's line for a guessing address is logged. A check that fails
    // (no answer, an error of the cloud) is logged once until one succeeds
    // again, so that requests while the cloud is down do not fill the log.
    klient.SetLogFailures(false);
    const std::string url = "https://" + adres + "/facility/getUserFromToken";
    const bool wyslane = WyslijZPrzerwaniem(klient, url, sprawdzeniaTokenow_);
    const bool zawiodl = !wyslane || klient.ResponseCode() >= 500;
    if (!sprawdzenieZawodzi_.exchange(zawiodl) && zawiodl)
        ZapiszWyjatek(url + ": " + (wyslane ? "HTTP " + std::to_string(klient.ResponseCode()) : klient.LastError()) +
                          " (further failed checks are not logged until one succeeds)",
                      "UnitDMCloud", __LINE__);
    if (!wyslane)
        return std::nullopt;
    if (bladChmury)
        *bladChmury = klient.ResponseCode() >= 500;
    std::string blad;
    const int idUser = CzytajUzytkownika(klient.ResponseCode(), klient.ResponseText(), blad);
    if (!blad.empty())
        ZapiszWyjatek(blad, "UnitDMCloud", __LINE__);
    return idUser;
}

std::optional<int> TDMCloud::SprawdzTokenKlienta(const std::string& adresKlienta, const std::string& bearer,
                                                std::chrono::steady_clock::time_point deadline) {
    if (!ogranicznikProb_.Dopuszcza(adresKlienta, bearer))
        return 0;
    bool bladChmury = false;
    const std::optional<int> idUser = SprawdzToken(bearer, deadline, &bladChmury);
    // A check that could not be made, or that the cloud failed, says
    // nothing of the token: it is answered as refused, but is no guess.
    if (idUser && *idUser > 0)
        ogranicznikProb_.Przyjety(bearer, *idUser);
    else if (idUser && !bladChmury && ogranicznikProb_.Odmowa(adresKlienta, bearer))
        ZapiszWyjatek("Too many refused tokens from " + adresKlienta +
                          ": its tokens are refused for a while without asking the cloud",
                      "UnitDMCloud", __LINE__);
    return idUser;
}

void TDMCloud::OdpowiedzSterowania(const HttpsRequest& request, HttpsResponse& response,
                                   const SprawdzenieTokenu& sprawdzToken, const Migawka& migawka,
                                   const Otwarcie& otworz) {
    response.contentType = "application/json";
    if (request.path != "/device/control") {
        response.status = 404;
        response.body = "[]";
        return;
    }
    if (request.method != "PUT") {
        response.status = 405;
        response.body = "[]";
        return;
    }
    // Without a token there is nobody to ask the cloud about.
    const auto bearer = TokenBearer(request);
    const std::optional<int> idUser = bearer ? sprawdzToken(*bearer) : std::optional<int>(0);
    nlohmann::json odpowiedz = nlohmann::json::object();
    response.status = 200;
    if (idUser && *idUser <= 0) {
        response.status = 401;
    } else if (idUser) {
        const int idUrzadzenia = TekstNaLiczbeWZakresie(request.parameter("idUserDevice").value_or(""), INT_MIN,
                                                        INT_MAX, 0);
        const std::string action = request.parameter("action").value_or("");
        // Taken after the check, which may have waited through a reload.
        const std::shared_ptr<const MigawkaEnkoderow> m = migawka();
        const UrzadzenieMigawki* urzadzenie = m ? m->ZnajdzUrzadzenie(idUrzadzenia) : nullptr;
        // A device the cloud still lists but the estate no longer has opens
        // nothing.
        if (!urzadzenie || !urzadzenie->Istnieje) {
            odpowiedz["error"] = 30;
        } else if (action == "open" && urzadzenie->IdZarvoKlawiatury != 0) {
            const KlawiaturaMigawki* k = m->ZnajdzKlawiature(urzadzenie->IdZarvoKlawiatury);
            if (k && k->IdCentralaZarvoGsm != 0 && k->Numer >= 1 && k->Numer <= 7) {
                // The check may have taken long: a door opened after the
                // client has given up is an open nobody asked for. The
                // resident is told it opened only once it has.
                if (request.clientWaits()) {
                    if (otworz(k->IdCentralaZarvoGsm, k->Numer, m->PokolenieTabel))
                        odpowiedz["status"] = 1;
                    else
                        response.status = 503;
                } else {
                    ZapiszWyjatek(NieOtwarte(k->IdCentralaZarvoGsm, k->Numer) +
                                      ": the request from " + request.remoteAddress +
                                      " was no longer waited for once its token was checked",
                                  "UnitDMCloud", __LINE__);
                }
            } else {
                odpowiedz["error"] = 31;
            }
        }
    }
    response.body = odpowiedz.dump();
}

void TDMCloud::HandleDeviceControl(const HttpsRequest& request, HttpsResponse& response) {
    OdpowiedzSterowania(
        request, response,
        [this, &request](const std::string& bearer) {
            return SprawdzTokenKlienta(request.remoteAddress, bearer, request.deadline);
        },
        [] { return MigawkaEnkoderowTeraz(); },
        [this, &request](int idCentrali, int numer, std::uint64_t pokolenie) {
            return OtworzNaWatkuGlownym(request, idCentrali, numer, pokolenie);
        });
}

bool TDMCloud::OtworzNaWatkuGlownym(const HttpsRequest& request, int idCentrali, int numer,
                                    std::uint64_t pokolenie) {
    // The main thread's word, or the handler's giving up: whichever comes
    // first under the lock decides, so an open is either carried out and
    // answered as such, or neither.
    enum class Stan { Czeka, Otwarte, NieOtwarte, Porzucone };
    struct Slowo {
        std::mutex blokada;
        std::condition_variable zmiana;
        Stan stan = Stan::Czeka;
    };
    const auto slowo = std::make_shared<Slowo>();
    // The controller is the main thread's: it is looked up there, by id,
    // between ticks; a stopped system opens nothing later. Tables replaced
    // since the snapshot (a restore) may give the id to another controller,
    // which the resident has no right to open. Nor does anything open once
    // the request's client has gone or its time is over.
    const bool zlecone = ZlecWatkowiGlownemu([slowo, idCentrali, numer, pokolenie, deadline = request.deadline,
                                               zamkniete = request.connectionClosed] {
        std::lock_guard blokada(slowo->blokada);
        const auto nieOtwarte = [&](const std::string& dlaczego) {
            ZapiszWyjatek(NieOtwarte(idCentrali, numer) + ": " + dlaczego, "UnitDMCloud", __LINE__);
            slowo->stan = Stan::NieOtwarte;
        };
        if (slowo->stan == Stan::Porzucone)
            nieOtwarte("the request was no longer waited for when its turn came");
        else if (!MozgIsRunning() || !Centrale)
            nieOtwarte("the system does not run");
        else if (PokolenieTabelDM() != pokolenie)
            nieOtwarte("the tables were replaced since the request was judged");
        else if (std::chrono::steady_clock::now() >= deadline)
            nieOtwarte("the request's time ran out before its turn came");
        else if (zamkniete && zamkniete->load())
            nieOtwarte("the request's client had gone before its turn came");
        else if (auto* centrala = static_cast<Object_Zarvo_Centrala*>(Centrale->Znajdz(idCentrali))) {
            centrala->ZlecOtwarcie(numer);
            slowo->stan = Stan::Otwarte;
        } else
            nieOtwarte("the controller is no longer there");
        slowo->zmiana.notify_all();
    });
    if (!zlecone) {
        ZapiszWyjatek("No main thread to open output " + std::to_string(numer) + " of controller " +
                          std::to_string(idCentrali),
                      "UnitDMCloud", __LINE__);
        return false;
    }
    // The main thread takes it up between ticks. The client's close
    // notifies nobody, so the wait looks at it now and then. A stop of the
    // link, which the main thread makes and which waits for this thread,
    // closes every connection first: the wait ends with it, not at the
    // request's time.
    constexpr auto Spojrzenie = std::chrono::milliseconds(20);
    std::unique_lock blokada(slowo->blokada);
    while (slowo->stan == Stan::Czeka) {
        if (!request.clientWaits()) {
            slowo->stan = Stan::Porzucone;
            break;
        }
        slowo->zmiana.wait_until(blokada, std::min(request.deadline, std::chrono::steady_clock::now() + Spojrzenie));
    }
    return slowo->stan == Stan::Otwarte;
}

void TDMCloud::SetCaFile(const std::string& path) {
    std::lock_guard blokada(blokada_);
    caFile_ = path;
}

std::vector<std::string> TDMCloud::RozneEmaile(std::vector<std::string> emaile) {
    std::erase(emaile, std::string());
    std::sort(emaile.begin(), emaile.end());
    emaile.erase(std::unique(emaile.begin(), emaile.end()), emaile.end());
    return emaile;
}

bool TDMCloud::OutCallAction(const std::string& action, const std::string& encoderKey, int port1, int port2,
                             const std::vector<std::string>& emaile, const std::string& postalCode,
                             const std::string& locality, const std::string& street, int idUserDevice) {
    Pola pola = {{"encoderKey", encoderKey},
                 {"port1", std::to_string(port1)},
                 {"port2", std::to_string(port2)},
                 {"postalCode", postalCode},
                 {"locality", locality},
                 {"street", street}};
    for (std::string& email : RozneEmaile(emaile))
        pola.emplace_back("email[]", std::move(email));
    pola.emplace_back("action", action);
    pola.emplace_back("idUserDevice", std::to_string(idUserDevice));
    return FacilityCall("/facility/outCallAction", pola).has_value();
}

void TDMCloud::UstawKlienta(THttpRequest& klient) const {
    std::lock_guard blokada(blokada_);
    klient.Client().setCaFile(caFile_);
    klient.Client().setConnectTimeout(CzasPolaczenia);
    klient.Client().setTransferTimeout(CzasPolaczenia + CzasOdczytu);
}

std::string TDMCloud::Poswiadczenia(const std::string& path, Pola& pola) const {
    std::lock_guard blokada(blokada_);
    pola = {{"idFacility", idFacility_}, {"facilityKey", facilityKey_}};
    return "https://" + address_ + path;
}

std::optional<nlohmann::json> TDMCloud::FacilityCall(const std::string& path, const Pola& pola,
                                                     std::string* bladOdpowiedzi) {
    Pola wszystkie;
    const std::string url = Poswiadczenia(path, wszystkie);
    wszystkie.insert(wszystkie.end(), pola.begin(), pola.end());
    if (std::this_thread::get_id() == watekGlowny_) {
        std::lock_guard blokada(blokadaGlownego_);
        return Wyslij(IdHTTPMain, url, wszystkie, bladOdpowiedzi);
    }
    THttpRequest klient;
    return Wyslij(klient, url, wszystkie, bladOdpowiedzi);
}

std::optional<nlohmann::json> TDMCloud::Wyslij(THttpRequest& klient, const std::string& url, const Pola& pola,
                                               std::string* bladOdpowiedzi) {
    UstawKlienta(klient);
    klient.Params() = pola;
    const bool wyslane = WyslijZPrzerwaniem(klient, url, inneZadania_);
    klient.Params().clear();
    return Odpowiedz(klient, url, wyslane, bladOdpowiedzi);
}

std::optional<nlohmann::json> TDMCloud::Odpowiedz(THttpRequest& klient, const std::string& url, bool wyslane,
                                                  std::string* bladOdpowiedzi) {
    // Only a success is an answer: a redirect left unfollowed (one that
    // names no place, or would leave https) carries no word of the cloud's.
    const long status = klient.ResponseCode();
    if (!wyslane || status < 200 || status >= 300) {
        ZapiszWyjatek(url + ": " + (wyslane ? "HTTP " + std::to_string(status) : klient.LastError()),
                      "UnitDMCloud", __LINE__);
        return std::nullopt;
    }
    std::string blad;
    auto odpowiedz = bladOdpowiedzi ? CzytajOdpowiedzZBledem(klient.ResponseText(), blad)
                                    : CzytajOdpowiedz(klient.ResponseText(), blad);
    if (!blad.empty())
        ZapiszWyjatek(url + ": " + blad, "UnitDMCloud", __LINE__);
    if (bladOdpowiedzi)
        *bladOdpowiedzi = blad;
    return odpowiedz;
}

std::optional<nlohmann::json> TDMCloud::CzytajOdpowiedz(std::string_view tekst, std::string& blad) {
    auto odpowiedz = CzytajOdpowiedzZBledem(tekst, blad);
    if (!blad.empty())
        return std::nullopt;
    return odpowiedz;
}

std::optional<nlohmann::json> TDMCloud::CzytajOdpowiedzZBledem(std::string_view tekst, std::string& blad) {
    blad.clear();
    if (ZaGleboka(tekst)) {
        blad = BladGlebokosci;
        return std::nullopt;
    }
    auto odpowiedz = nlohmann::json::parse(tekst, nullptr, false);
    if (!odpowiedz.is_object()) {
        blad = "the answer is not a JSON object";
        return std::nullopt;
    }
    const auto pole = odpowiedz.find("error");
    // A string's value, a number's digits; null reads as no error.
    if (pole != odpowiedz.end())
        blad = pole->is_string() ? pole->get<std::string>() : pole->is_null() ? std::string() : pole->dump();
    return odpowiedz;
}
