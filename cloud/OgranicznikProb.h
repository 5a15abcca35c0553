#pragma once
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

// Bounds the token guesses a client of the local endpoint can have the
// cloud check, since every check goes out with the facility's own token.
// After Limit refused checks from one address within Okno, the address is
// refused without a check until Blokada has passed since its last refused
// check. Tokens the cloud accepted recently always go to the check, so a
// resident behind a guessing address still opens.
//
// An accepted token is remembered with the user the cloud named for it:
// one resident may hold several texts the cloud accepts (a phone's older
// tokens kept valid after it logged in anew, a cloud that compares tokens
// ignoring case), and they are his, not as many residents. The places of
// the accepted tokens are shared by user: when they are full, the one that
// goes, whoever's text came in, is the least recently accepted text of the
// user holding the most, so that one user's many texts never take the place
// of another resident's only one, and a user holding more than any other
// gives up his oldest when another resident's text comes in; only among
// users holding one text each does the least recently accepted go.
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
    // The cloud accepted the token, naming the user.
    void Przyjety(const std::string& token, int idUser);
    // The user the cloud named for the token when it accepted it lately
    // (among the tokens remembered, and not refused since); nothing
    // otherwise.
    std::optional<int> Uzytkownik(const std::string& token) const;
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

    // An accepted token: whose, and its place among its user's.
    struct Przyjecie {
        int idUser;
        std::list<const std::string*>::iterator miejsce;
    };
    struct TokenyUzytkownika {
        // The keys of tokeny_, most recently accepted first.
        std::list<const std::string*> teksty;
        // The count of acceptances when one of his was accepted last.
        std::uint64_t ostatnio = 0;
    };
    void Zapomnij(std::unordered_map<std::string, Przyjecie>::iterator wpis);
    // A token of the user holding the most goes; przyjmujacy: the user just
    // accepted.
    void ZwolnijMiejsceTokenu(int przyjmujacy);

    const Ustawienia ustawienia_;
    const Zegar zegar_;
    mutable std::mutex blokada_;
    std::unordered_map<std::string, Adres> adresy_;
    std::unordered_map<std::string, Przyjecie> tokeny_;
    std::unordered_map<int, TokenyUzytkownika> uzytkownicy_;
    std::uint64_t przyjecia_ = 0;
};
