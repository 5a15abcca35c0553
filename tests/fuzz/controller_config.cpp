// The controller configuration editor's grids (devices/SiatkiKonfiguracji):
// clipboard text pasted into a grid, keys typed into its cells, and a memory
// image (a ".map" file's bytes) shown and taken back, on both layouts.
// Input: five control bytes (controller type, version, keypad, grid, block),
// then bytes that are both the image's first bytes and the pasted text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "devices/KonfiguracjaPamieciCentrali.h"
#include "devices/PamiecCentrali.h"
#include "devices/SiatkiKonfiguracji.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

bool TakieSame(const SiatkiKonfiguracji& a, const SiatkiKonfiguracji& b) {
    for (int s = 0; s < LiczbaSiatek; ++s) {
        const SiatkaTekstow& x = a.siatki[static_cast<std::size_t>(s)];
        const SiatkaTekstow& y = b.siatki[static_cast<std::size_t>(s)];
        for (int w = 0; w < x.Wiersze(); ++w)
            for (int k = 0; k < x.Kolumny(); ++k)
                if (x.Tekst(k, w) != y.Tekst(k, w))
                    return false;
    }
    return true;
}

void Pokaz(const MapaPamieciCentraliInterface& mapa, int klawiatura, SiatkiKonfiguracji& siatki) {
    PokazCentrale(mapa, siatki);
    PokazKlawiature(mapa, klawiatura, siatki);
}

void Pobierz(MapaPamieciCentraliInterface& mapa, int klawiatura, const SiatkiKonfiguracji& siatki) {
    PobierzCentrale(mapa, siatki);
    PobierzKlawiature(mapa, klawiatura, siatki);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5)
        return 0;
    const auto typ = static_cast<std::uint8_t>(data[0] % 4 + 1);
    const std::uint8_t wersje[] = {0, 1, 18, 80, 100, 113};
    const std::uint8_t wersja = wersje[data[1] % 6];
    const int klawiatura = data[2] % 7 + 1;
    const auto rodzaj = static_cast<RodzajSiatki>(data[3] % LiczbaSiatek);
    const std::span<const std::uint8_t> reszta(data + 5, size - 5);

    KonfiguracjaPamieciCentrali pamiec(typ, wersja, 7);
    MapaPamieciCentraliInterface& mapa = *pamiec.Mapa;
    std::copy_n(reszta.begin(), std::min(reszta.size(), MapaPamieciCentraliInterface::RozmiarObrazu()), mapa.Wskaznik(0));

    SiatkiKonfiguracji siatki;
    Pokaz(mapa, klawiatura, siatki);

    // Paste: nothing lands outside the block or in a fixed cell.
    SiatkaTekstow& siatka = siatki[rodzaj];
    const SiatkaTekstow przed = siatka;
    fuzz::Reads liczby(data[4], reszta);
    const int lewa = static_cast<int>(liczby.number() % static_cast<unsigned>(siatka.Kolumny() + 1));
    const int gora = static_cast<int>(liczby.number() % static_cast<unsigned>(siatka.Wiersze() + 1));
    const bool pojedyncza = data[4] & 1;
    const Zaznaczenie blok{lewa, gora, pojedyncza ? lewa : lewa + static_cast<int>(liczby.number() % 3),
                           pojedyncza ? gora : gora + static_cast<int>(liczby.number() % 40)};
    Wklej(siatka, blok, fuzz::text(reszta));
    for (int w = 0; w < siatka.Wiersze(); ++w)
        for (int k = 0; k < siatka.Kolumny(); ++k) {
            const bool wBloku = k >= lewa && w >= gora && (pojedyncza || (k <= blok.Right && w <= blok.Bottom));
            if (siatka.Stala(k, w) || !wBloku)
                fuzz::check(siatka.Tekst(k, w) == przed.Tekst(k, w));
        }

    // Keys into cells of the grid, from the bytes.
    bool nowyWpis = true;
    for (std::size_t i = 0; i + 1 < std::min<std::size_t>(reszta.size(), 64); i += 2) {
        const int k = reszta[i] % siatka.Kolumny();
        const int w = reszta[i + 1] % siatka.Wiersze();
        const Klawisz klawisz{static_cast<Klawisz::Kod>(reszta[i] % 6), reszta[i + 1] % 10, (reszta[i] & 0x80) != 0};
        std::string tekst = siatka.Tekst(k, w);
        NacisnijKlawisz(rodzaj, k, w, klawisz, tekst, nowyWpis);
        if (siatka.Stala(k, w))
            fuzz::check(tekst == siatka.Tekst(k, w));
        siatka.UstawTekst(k, w, tekst);
    }
    (void)Kopiuj(siatka, CalaSiatka(siatka));

    // Whatever the texts, taking them back gives an image whose texts take
    // back to themselves.
    Pobierz(mapa, klawiatura, siatki);
    SiatkiKonfiguracji drugie;
    Pokaz(mapa, klawiatura, drugie);
    Pobierz(mapa, klawiatura, drugie);
    SiatkiKonfiguracji trzecie;
    Pokaz(mapa, klawiatura, trzecie);
    fuzz::check(TakieSame(drugie, trzecie));
    return 0;
}
