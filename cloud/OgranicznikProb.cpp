#include "cloud/OgranicznikProb.h"

#include <algorithm>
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

void OgranicznikProb::Przyjety(const std::string& token) {
    std::lock_guard blokada(blokada_);
    if (const auto wpis = tokeny_.find(token); wpis != tokeny_.end()) {
        kolejnoscTokenow_.splice(kolejnoscTokenow_.begin(), kolejnoscTokenow_, wpis->second);
        return;
    }
    kolejnoscTokenow_.push_front(token);
    tokeny_.emplace(token, kolejnoscTokenow_.begin());
    if (kolejnoscTokenow_.size() > ustawienia_.MaksTokenow) {
        tokeny_.erase(kolejnoscTokenow_.back());
        kolejnoscTokenow_.pop_back();
    }
}

bool OgranicznikProb::PrzyjetyNiedawno(const std::string& token) const {
    std::lock_guard blokada(blokada_);
    return tokeny_.contains(token);
}

bool OgranicznikProb::Odmowa(const std::string& adres, const std::string& token) {
    std::lock_guard blokada(blokada_);
    const auto teraz = zegar_();
    // A token the cloud no longer accepts is one more guess.
    if (const auto wpis = tokeny_.find(token); wpis != tokeny_.end()) {
        kolejnoscTokenow_.erase(wpis->second);
        tokeny_.erase(wpis);
    }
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
