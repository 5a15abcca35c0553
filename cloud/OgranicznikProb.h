#pragma once
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

// Bounds the token guesses a client of the local endpoint can have the
// cloud check, since every check goes out with the facility's own token.
// After Limit refused checks from one address within Okno, the address is
// refused without a check until Blokada has passed since its last refused
// check. Tokens the cloud accepted recently always go to the check, so a
// resident behind a guessing address still opens.
//
// The tables stay bounded whatever addresses and tokens come. Any thread.
class OgranicznikProb {
public:
    using Zegar = std::function<std::chrono::steady_clock::time_point()>;

    struct Ustawienia {
        int Limit = 5;
        std::chrono::steady_clock::duration Okno = std::chrono::minutes(1);
        std::chrono::steady_clock::duration Blokada = std::chrono::minutes(1);
        std::size_t MaksAdresow = 1024;
        std::size_t MaksTokenow = 256;
    };

    OgranicznikProb();
    // Without a clock, the monotonic one.
    explicit OgranicznikProb(Ustawienia ustawienia, Zegar zegar = {});

    // Whether the token from the address may be checked by the cloud.
    bool Dopuszcza(const std::string& adres, const std::string& token);
    // The cloud accepted the token.
    void Przyjety(const std::string& token);
    // Whether the cloud accepted the token lately (among the last it
    // accepted, and not refused since).
    bool PrzyjetyNiedawno(const std::string& token) const;
    // The cloud refused the token from the address. True when this refusal
    // stops the address's checks, once per episode.
    bool Odmowa(const std::string& adres, const std::string& token);

    // Addresses and tokens held.
    std::size_t Adresy() const;
    std::size_t Tokeny() const;

private:
    struct Adres {
        // The times of the last refusals within Okno, at most Limit.
        std::deque<std::chrono::steady_clock::time_point> odmowy;
        bool zablokowany = false;
        std::chrono::steady_clock::time_point doKonca;
    };
    // An entry that holds nothing any more: not blocked, no refusal within
    // the window.
    bool Wygasly(Adres& adres, std::chrono::steady_clock::time_point teraz) const;
    void ZrobMiejsce(std::chrono::steady_clock::time_point teraz);

    const Ustawienia ustawienia_;
    const Zegar zegar_;
    mutable std::mutex blokada_;
    std::unordered_map<std::string, Adres> adresy_;
    // Most recently accepted first.
    std::list<std::string> kolejnoscTokenow_;
    std::unordered_map<std::string, std::list<std::string>::iterator> tokeny_;
};
