#include "core/SchowekWarstw.h"

#include <array>
#include <charconv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "core/KontrolaTekstu.h"
#include "core/Tekst.h"

const char* const KomunikatLimituWarstwy = "Warstwa może mieć najwyżej 65535 wierzchołków i 65535 indeksów.";

namespace {

// ---- writing ----

void dopiszLiczbe(std::string& tekst, double liczba) {
    // Fixed notation of the largest double needs some 320 characters.
    char bufor[400];
    const auto wynik = std::to_chars(bufor, bufor + sizeof bufor, liczba, std::chars_format::fixed, 6);
    tekst.append(bufor, wynik.ptr);
}

template <typename Calkowita>
void dopiszCalkowita(std::string& tekst, Calkowita liczba) {
    char bufor[24];
    const auto wynik = std::to_chars(bufor, bufor + sizeof bufor, liczba);
    tekst.append(bufor, wynik.ptr);
}

void dopiszIdy(std::string& tekst, const char* element, const std::vector<int>& idy) {
    if (idy.empty())
        return;
    tekst += element;
    tekst += '(';
    for (std::size_t i = 0; i < idy.size(); ++i) {
        if (i)
            tekst += ',';
        dopiszCalkowita(tekst, idy[i]);
    }
    tekst += ");";
}

void dopiszGeometrie(std::string& tekst, const std::vector<WierzcholekWarstwy>& wierzcholki,
                     const std::vector<std::uint16_t>& indeksy) {
    for (const auto& w : wierzcholki) {
        const float pola[] = {w.PosX, w.PosY, w.PosZ, w.NormalX, w.NormalY, w.NormalZ};
        tekst += "V(";
        for (std::size_t k = 0; k < 6; ++k) {
            if (k)
                tekst += ',';
            dopiszLiczbe(tekst, pola[k]);
        }
        tekst += ");";
    }
    for (std::size_t t = 0; t + 3 <= indeksy.size(); t += 3) {
        tekst += "I(";
        for (std::size_t k = t; k < t + 3; ++k) {
            if (k > t)
                tekst += ',';
            dopiszCalkowita(tekst, indeksy[k]);
        }
        tekst += ");";
    }
}

// NODE, footprint and ids of one layer, without its sublayers.
void dopiszWarstwe(std::string& tekst, const WarstwaWizualizacji& w) {
    tekst += "NODE(\"";
    for (const char c : w.Nazwa) {
        if (c == '"')
            tekst += '"';
        tekst += c;
    }
    tekst += "\",";
    dopiszLiczbe(tekst, w.Wysokosc);
    tekst += ',';
    dopiszLiczbe(tekst, w.Poziom);
    // The integers are written unsigned, as colours are.
    for (const int n : {w.Widok, w.Rodzaj, w.KolorDach, w.KolorPodloga, w.KolorSciany, w.NazwaPolozenie}) {
        tekst += ',';
        dopiszCalkowita(tekst, static_cast<std::uint32_t>(n));
    }
    tekst += ");";
    if (w.Rodzaj == 0)
        dopiszGeometrie(tekst, w.Wierzcholki, w.Indeksy);
    dopiszIdy(tekst, "BTN", w.IdPrzyciskow);
    dopiszIdy(tekst, "EVK", w.IdRodzajowZdarzen);
}

// ---- reading ----

// The next piece of the text up to the separator outside double quotes
// (every quote character toggles; a doubled one thus toggles twice), the
// quotes kept. A last piece is given only when it is not empty.
class Ciecie {
public:
    Ciecie(std::string_view tekst, char separator, bool cudzyslowy)
        : tekst_(tekst), separator_(separator), cudzyslowy_(cudzyslowy) {}

    bool nastepny(std::string_view& kawalek) {
        if (tekst_.empty())
            return false;
        bool wCudzyslowie = false;
        for (std::size_t i = 0; i < tekst_.size(); ++i) {
            const char c = tekst_[i];
            if (c == '"' && cudzyslowy_) {
                wCudzyslowie = !wCudzyslowie;
            } else if (c == separator_ && !wCudzyslowie) {
                kawalek = tekst_.substr(0, i);
                tekst_.remove_prefix(i + 1);
                return true;
            }
        }
        kawalek = std::exchange(tekst_, std::string_view());
        return true;
    }

private:
    std::string_view tekst_;
    char separator_;
    bool cudzyslowy_;
};

bool zaczynaSie(std::string_view tekst, std::string_view poczatek) {
    return tekst.substr(0, poczatek.size()) == poczatek;
}

// An item's fields: the text after its first '(' without the item's last
// character, which is expected to be ')'.
Ciecie pola(std::string_view element) {
    const std::size_t nawias = element.find('(');
    if (nawias == std::string_view::npos || nawias + 1 >= element.size())
        return Ciecie({}, ',', true);
    return Ciecie(element.substr(nawias + 1, element.size() - nawias - 2), ',', true);
}

// A field without its quoting: a quote opens or closes, and inside quotes a
// doubled one stands for one. Every name the writer quotes reads back whole.
std::string bezCudzyslowow(std::string_view pole) {
    std::string wynik;
    bool wCudzyslowie = false;
    for (std::size_t i = 0; i < pole.size(); ++i) {
        if (pole[i] != '"') {
            wynik += pole[i];
        } else if (wCudzyslowie && i + 1 < pole.size() && pole[i + 1] == '"') {
            wynik += '"';
            ++i;
        } else {
            wCudzyslowie = !wCudzyslowie;
        }
    }
    return wynik;
}

// The longest leading decimal number (sign, digits, fraction, exponent),
// '.' its separator whatever the locale; 0 when there is none or it does
// not fit a double.
bool cyfra(char c) { return c >= '0' && c <= '9'; }

double ulamek(std::string_view pole) {
    const std::string tekst = bezCudzyslowow(pole);
    std::string_view liczba = tekst;
    // from_chars takes a minus but no plus.
    const bool plus = !liczba.empty() && liczba[0] == '+';
    if (plus)
        liczba.remove_prefix(1);
    const std::size_t po = !plus && !liczba.empty() && liczba[0] == '-' ? 1 : 0;
    // Only digits or a point may follow the sign: no "inf" nor "nan".
    if (liczba.size() <= po || !(cyfra(liczba[po]) || liczba[po] == '.'))
        return 0;
    double wartosc = 0;
    const auto wynik = std::from_chars(liczba.data(), liczba.data() + liczba.size(), wartosc);
    return wynik.ec == std::errc() && std::isfinite(wartosc) ? wartosc : 0;
}

// The same for a float; 0 past the float's range.
float ulamekFloat(std::string_view pole) {
    const double wartosc = ulamek(pole);
    return std::fabs(wartosc) <= FLT_MAX ? static_cast<float>(wartosc) : 0;
}

// The sign and leading digits as a 32-bit value: unsigned numbers (the
// colours) keep their bit pattern. 0 when there are none or they do not
// fit 32 bits.
int calkowita(std::string_view pole) {
    const std::string tekst = bezCudzyslowow(pole);
    std::string_view liczba = tekst;
    const bool ujemna = !liczba.empty() && liczba[0] == '-';
    if (!liczba.empty() && (liczba[0] == '+' || ujemna))
        liczba.remove_prefix(1);
    std::uint64_t wartosc = 0;
    const auto wynik = std::from_chars(liczba.data(), liczba.data() + liczba.size(), wartosc);
    if (wynik.ec != std::errc() || wartosc > (ujemna ? std::uint64_t{1} << 31 : UINT32_MAX))
        return 0;
    return static_cast<int>(static_cast<std::uint32_t>(ujemna ? 0 - wartosc : wartosc));
}

// The name as a layer keeps it: bytes that begin no UTF-8 character and
// NUL, which the database refuses in a name, become U+FFFD; then the cut.
std::string nazwa(std::string_view pole) {
    return ObetnijNazweWarstwy(Utf8BezBledow(bezCudzyslowow(pole)));
}

// One run of V and I items, read as its items come.
class Przebieg {
public:
    bool pusty() const { return !maV_ && !maI_; }
    bool pelny() const { return maV_ && maI_; }

    // False when the run is past the limits (the paste is then refused).
    bool dodaj(std::string_view element) {
        const bool wierzcholek = element[0] == 'V';
        (wierzcholek ? maV_ : maI_) = true;
        if (zatrzymany_)
            return true;
        std::array<std::string_view, 6> p;
        std::size_t n = 0;
        Ciecie ciecie = pola(element);
        const std::size_t ile = wierzcholek ? 6 : 3;
        for (std::string_view pole; n <= ile && ciecie.nastepny(pole); ++n)
            if (n < ile)
                p[n] = pole;
        if (n != ile) {
            zatrzymany_ = true;
            return true;
        }
        if (wierzcholek) {
            wierzcholki_.push_back({ulamekFloat(p[0]), ulamekFloat(p[1]), ulamekFloat(p[2]), ulamekFloat(p[3]),
                                    ulamekFloat(p[4]), ulamekFloat(p[5])});
            return wierzcholki_.size() <= MaksWierzcholkowWarstwy;
        }
        std::array<std::uint16_t, 3> trojkat{};
        for (std::size_t k = 0; k < 3; ++k) {
            // Compared before any 16-bit cut: an index no vertex count can
            // reach drops its triangle now, the others once the count is known.
            const double indeks = std::trunc(ulamek(p[k]));
            if (!(indeks >= 0 && indeks < static_cast<double>(MaksWierzcholkowWarstwy)))
                return true;
            trojkat[k] = static_cast<std::uint16_t>(indeks);
        }
        indeksy_.insert(indeksy_.end(), trojkat.begin(), trojkat.end());
        return indeksy_.size() <= MaksIndeksowWarstwy;
    }

    // The whole triangles all of whose indices name a vertex read in full;
    // no vertices when no triangle is left.
    GeometriaWarstwy geometria() && {
        GeometriaWarstwy g;
        for (std::size_t t = 0; t < indeksy_.size(); t += 3)
            if (indeksy_[t] < wierzcholki_.size() && indeksy_[t + 1] < wierzcholki_.size() &&
                indeksy_[t + 2] < wierzcholki_.size())
                g.Indeksy.insert(g.Indeksy.end(), indeksy_.begin() + t, indeksy_.begin() + t + 3);
        if (!g.Indeksy.empty())
            g.Wierzcholki = std::move(wierzcholki_);
        return g;
    }

private:
    std::vector<WierzcholekWarstwy> wierzcholki_;
    std::vector<std::uint16_t> indeksy_;
    bool maV_ = false, maI_ = false, zatrzymany_ = false;
};

class Czytelnik {
public:
    explicit Czytelnik(bool wybranaJestKorzeniem) : wybranaJestKorzeniem_(wybranaJestKorzeniem) {}

    Wklejenie czytaj(std::string_view tekst) {
        Ciecie elementy(tekst, ';', true);
        for (std::string_view e; elementy.nastepny(e);) {
            if (!e.empty() && (e[0] == 'V' || e[0] == 'I')) {
                if (!przebieg_.dodaj(e))
                    blad_ = KomunikatLimituWarstwy;
            } else {
                if (!przebieg_.pusty())
                    zastosujPrzebieg();
                if (!element(e))
                    break;
            }
            if (!blad_.empty()) {
                Wklejenie odmowa;
                odmowa.Blad = std::move(blad_);
                return odmowa;
            }
        }
        if (przebieg_.pelny())
            zastosujPrzebieg();
        return std::move(wynik_);
    }

private:
    // An item that is no V or I; false when it ends the paste.
    bool element(std::string_view e) {
        if (zaczynaSie(e, "}")) {
            if (bloki_.empty())
                return false;
            biezaca_ = bloki_.back();
            bloki_.pop_back();
        } else if (zaczynaSie(e, "{NODE") || zaczynaSie(e, "NODE")) {
            return warstwa(e);
        } else if (zaczynaSie(e, "BTN") || zaczynaSie(e, "EVK")) {
            idy(e);
        }
        return true;
    }

    // False when the item has fewer than nine fields: the paste ends.
    bool warstwa(std::string_view e) {
        std::array<std::string_view, 9> p;
        std::size_t n = 0;
        Ciecie ciecie = pola(e);
        for (std::string_view pole; n < p.size() && ciecie.nastepny(pole); ++n)
            p[n] = pole;
        if (n < p.size())
            return false;
        WklejanaWarstwa nowa;
        if (e[0] == '{') {
            if (bloki_.size() >= MaksZagniezdzeniaWklejenia) {
                blad_ = "Wklejany tekst zagnieżdża warstwy głębiej niż na 100 poziomów.";
                return true;
            }
            bloki_.push_back(biezaca_);
            nowa.Rodzic = biezaca_;
        } else if (biezaca_ != WklejDoWybranej) {
            nowa.Rodzic = wynik_.Warstwy[static_cast<std::size_t>(biezaca_)].Rodzic;
        } else {
            nowa.Rodzic = wybranaJestKorzeniem_ ? WklejDoWybranej : WklejDoRodzicaWybranej;
        }
        if (wynik_.Warstwy.size() >= MaksWarstwWklejenia) {
            blad_ = "Wklejany tekst zawiera więcej niż 10000 warstw.";
            return true;
        }
        auto& w = nowa.Warstwa;
        w.Nazwa = nazwa(p[0]);
        w.Wysokosc = ulamek(p[1]);
        w.Poziom = ulamek(p[2]);
        w.Widok = calkowita(p[3]);
        w.Rodzaj = calkowita(p[4]);
        w.KolorDach = calkowita(p[5]);
        w.KolorPodloga = calkowita(p[6]);
        w.KolorSciany = calkowita(p[7]);
        w.NazwaPolozenie = calkowita(p[8]);
        biezaca_ = static_cast<int>(wynik_.Warstwy.size());
        wynik_.Warstwy.push_back(std::move(nowa));
        return true;
    }

    void idy(std::string_view e) {
        std::vector<int>& lista = e[0] == 'B' ? (biezaca_ == WklejDoWybranej ? wynik_.IdPrzyciskowWybranej
                                                                             : biezacaWarstwa().IdPrzyciskow)
                                              : (biezaca_ == WklejDoWybranej ? wynik_.IdRodzajowZdarzenWybranej
                                                                             : biezacaWarstwa().IdRodzajowZdarzen);
        Ciecie ciecie(e.size() > 5 ? e.substr(4, e.size() - 5) : std::string_view(), ',', false);
        for (std::string_view id; ciecie.nastepny(id);) {
            if (lista.size() >= MaksIdWklejenia) {
                blad_ = "Wklejany tekst przypisuje warstwie więcej niż 65535 identyfikatorów.";
                return;
            }
            lista.push_back(TekstNaLiczbeWZakresie(id, INT_MIN, INT_MAX, 0));
        }
    }

    WarstwaWizualizacji& biezacaWarstwa() { return wynik_.Warstwy[static_cast<std::size_t>(biezaca_)].Warstwa; }

    void zastosujPrzebieg() {
        GeometriaWarstwy g = std::move(przebieg_).geometria();
        przebieg_ = Przebieg();
        if (biezaca_ != WklejDoWybranej && biezacaWarstwa().Rodzaj != 0)
            return;
        auto& przebiegi = biezaca_ == WklejDoWybranej ? wynik_.PrzebiegiWybranej
                                                      : wynik_.Warstwy[static_cast<std::size_t>(biezaca_)].Przebiegi;
        // An empty run only unselects; a second one in a row adds nothing,
        // and a text of many would only cost memory.
        if (g.Indeksy.empty() && !przebiegi.empty() && przebiegi.back().Indeksy.empty())
            return;
        przebiegi.push_back(std::move(g));
    }

    bool wybranaJestKorzeniem_;
    Wklejenie wynik_;
    Przebieg przebieg_;
    int biezaca_ = WklejDoWybranej;
    // The current layer of each open block's level.
    std::vector<int> bloki_;
    // Why the paste is refused, once it is.
    std::string blad_;
};

// The vertices and indices the runs add to a layer, at most the limits
// plus one run.
std::pair<std::size_t, std::size_t> rozmiar(const std::vector<GeometriaWarstwy>& przebiegi) {
    std::size_t wierzcholkow = 0, indeksow = 0;
    for (const auto& g : przebiegi) {
        wierzcholkow += g.Wierzcholki.size();
        indeksow += g.Indeksy.size();
    }
    return {wierzcholkow, indeksow};
}

} // namespace

std::string KopiujGeometrie(const GeometriaWarstwy& geometria) {
    std::string tekst;
    dopiszGeometrie(tekst, geometria.Wierzcholki, geometria.Indeksy);
    return tekst;
}

std::string KopiujWarstwe(const WarstwaWizualizacji& warstwa) {
    std::string tekst;
    dopiszWarstwe(tekst, warstwa);
    // Depth first without recursion: each level remembers the sublayer
    // written last.
    std::vector<std::pair<const WarstwaWizualizacji*, std::size_t>> poziomy;
    if (!warstwa.Dzieci.empty())
        poziomy.emplace_back(&warstwa, 0);
    while (!poziomy.empty()) {
        auto& [rodzic, nastepne] = poziomy.back();
        if (nastepne == rodzic->Dzieci.size()) {
            tekst += "};";
            poziomy.pop_back();
            continue;
        }
        const WarstwaWizualizacji& dziecko = rodzic->Dzieci[nastepne];
        if (nastepne++ == 0)
            tekst += '{';
        dopiszWarstwe(tekst, dziecko);
        if (!dziecko.Dzieci.empty())
            poziomy.emplace_back(&dziecko, 0);
    }
    return tekst;
}

Wklejenie WklejElementy(std::string_view tekst, bool wybranaJestKorzeniem) {
    return Czytelnik(wybranaJestKorzeniem).czytaj(tekst);
}

bool ZmiesciSieWklejenie(const Wklejenie& wklejenie, std::size_t wierzcholkowWybranej, std::size_t indeksowWybranej) {
    const auto [w, i] = rozmiar(wklejenie.PrzebiegiWybranej);
    if (!ZmiesciSieWWarstwie(wierzcholkowWybranej, indeksowWybranej, w, i))
        return false;
    for (const auto& warstwa : wklejenie.Warstwy) {
        const auto [nw, ni] = rozmiar(warstwa.Przebiegi);
        if (!ZmiesciSieWWarstwie(0, 0, nw, ni))
            return false;
    }
    return true;
}
