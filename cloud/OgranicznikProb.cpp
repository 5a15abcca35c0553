#include "cloud/OgranicznikProb.h"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>

OgranicznikProb::OgranicznikProb() : OgranicznikProb(Ustawienia{}) {}

OgranicznikProb::OgranicznikProb(Ustawienia ustawienia, Zegar zegar)
    : ustawienia_(ustawienia),
      zegar_(zegar ? std::move(zegar) : Zegar([] { return std::chrono::steady_clock::now(); })) {}

bool OgranicznikProb::Wygasly(Adres& adres, std::chrono::steady_clock::time_point teraz) const {
    if (adres.zablokowany) {
        if (teraz < adres.doKonca)
            return false;
        adres.zablokowany = false;
    }
    while (!adres.odmowy.empty() && teraz - adres.odmowy.front() >= ustawienia_.Okno)
        adres.odmowy.pop_front();
    return adres.odmowy.empty();
}

bool OgranicznikProb::Dopuszcza(const std::string& adres, const std::string& token) {
    std::lock_guard blokada(blokada_);
    if (tokeny_.contains(token))
        return true;
    const auto wpis = adresy_.find(adres);
    if (wpis == adresy_.end())
        return true;
    if (Wygasly(wpis->second, zegar_())) {
        adresy_.erase(wpis);
        return true;
    }
    return !wpis->second.zablokowany;
}

void OgranicznikProb::Przyjety(const std::string& token, int idUser) {
    std::lock_guard blokada(blokada_);
    auto wpis = tokeny_.find(token);
    // A token the cloud now names another user for is that user's.
    if (wpis != tokeny_.end() && wpis->second.idUser != idUser) {
        Zapomnij(wpis);
        wpis = tokeny_.end();
    }
    TokenyUzytkownika& jego = uzytkownicy_[idUser];
    if (wpis == tokeny_.end()) {
        wpis = tokeny_.emplace(token, Przyjecie{idUser, {}}).first;
        jego.teksty.push_front(&wpis->first);
        wpis->second.miejsce = jego.teksty.begin();
    } else {
        jego.teksty.splice(jego.teksty.begin(), jego.teksty, wpis->second.miejsce);
    }
    jego.ostatnio = ++przyjecia_;
    if (tokeny_.size() > ustawienia_.MaksTokenow)
        ZwolnijMiejsceTokenu(idUser);
}

std::optional<int> OgranicznikProb::Uzytkownik(const std::string& token) const {
    std::lock_guard blokada(blokada_);
    const auto wpis = tokeny_.find(token);
    if (wpis == tokeny_.end())
        return std::nullopt;
    return wpis->second.idUser;
}

void OgranicznikProb::Zapomnij(std::unordered_map<std::string, Przyjecie>::iterator wpis) {
    const auto jego = uzytkownicy_.find(wpis->second.idUser);
    jego->second.teksty.erase(wpis->second.miejsce);
    if (jego->second.teksty.empty())
        uzytkownicy_.erase(jego);
    tokeny_.erase(wpis);
}

void OgranicznikProb::ZwolnijMiejsceTokenu(int przyjmujacy) {
    // The user just accepted gives up one of his own before another holding
    // as many; one that holds only the token just accepted is the newest of
    // all and goes last.
    const auto pierwszy = [przyjmujacy](const auto& u) {
        const std::size_t ile = u.second.teksty.size();
        return std::tuple(ile, u.first == przyjmujacy && ile > 1, UINT64_MAX - u.second.ostatnio);
    };
    const auto ofiara = std::max_element(uzytkownicy_.begin(), uzytkownicy_.end(),
                                         [&](const auto& x, const auto& y) { return pierwszy(x) < pierwszy(y); });
    Zapomnij(tokeny_.find(*ofiara->second.teksty.back()));
}

bool OgranicznikProb::Odmowa(const std::string& adres, const std::string& token) {
    std::lock_guard blokada(blokada_);
    const auto teraz = zegar_();
    // A token the cloud no longer accepts is one more guess; its user's other
    // tokens are the cloud's to judge.
    if (const auto wpis = tokeny_.find(token); wpis != tokeny_.end())
        Zapomnij(wpis);
    auto wpis = adresy_.find(adres);
    if (wpis == adresy_.end()) {
        ZrobMiejsce(teraz);
        wpis = adresy_.emplace(adres, Adres{}).first;
    }
    Adres& a = wpis->second;
    Wygasly(a, teraz);
    // Checks that were under way when the stop began end in it as well.
    if (a.zablokowany) {
        a.doKonca = teraz + ustawienia_.Blokada;
        return false;
    }
    a.odmowy.push_back(teraz);
    if (static_cast<int>(a.odmowy.size()) < ustawienia_.Limit)
        return false;
    a.odmowy.clear();
    a.zablokowany = true;
    a.doKonca = teraz + ustawienia_.Blokada;
    return true;
}

void OgranicznikProb::ZrobMiejsce(std::chrono::steady_clock::time_point teraz) {
    if (adresy_.size() < ustawienia_.MaksAdresow)
        return;
    for (auto wpis = adresy_.begin(); wpis != adresy_.end();)
        wpis = Wygasly(wpis->second, teraz) ? adresy_.erase(wpis) : std::next(wpis);
    if (adresy_.empty() || adresy_.size() < ustawienia_.MaksAdresow)
        return;
    // Many addresses at once: the one that guessed least recently goes, a
    // stopped one only when every one is stopped.
    const auto ostatnia = [this](const Adres& a) {
        return std::pair(a.zablokowany, a.zablokowany ? a.doKonca - ustawienia_.Blokada : a.odmowy.back());
    };
    adresy_.erase(std::min_element(adresy_.begin(), adresy_.end(), [&](const auto& x, const auto& y) {
        return ostatnia(x.second) < ostatnia(y.second);
    }));
}

std::size_t OgranicznikProb::Adresy() const {
    std::lock_guard blokada(blokada_);
    return adresy_.size();
}

std::size_t OgranicznikProb::Tokeny() const {
    std::lock_guard blokada(blokada_);
    return tokeny_.size();
}
