/*
 * Runs one pass that programs or reads the memory of the selected controllers, as a state machine
 * the caller advances by calling Krok until it returns false. Dalej walks the stages: Start
 * collects the selected ids, Uzgadnianie asks each controller for its type, Programowanie takes
 * each one through preparation, configuration words, fob slots and its end, and Koniec logs the
 * outcome. Each step of a phase starts at most one exchange through RozpocznijWymiane, and Krok
 * then feeds KrokWymiany until the controller answers, is given up, or the caller must wait. While
 * praca_ is false the run winds down at the next check, and every controller's StanProgramowania
 * flags show its selection, progress, failure or completion through the ZmianaCentrali hook.
 */
#include "devices/ProgramowanieCentral.h"

#include <algorithm>
#include <cstdio>

#include "core/Czas.h"
#include "core/Objects_globals.h"
#include "devices/Object_Zarvo_Centrala.h"

namespace sp = stan_programowania;

namespace {

// Null when there is no controller list at all, so every caller checks the pointer before use.
Object_Zarvo_Centrala* Centrala(int id) {
    return Centrale ? static_cast<Object_Zarvo_Centrala*>(Centrale->Znajdz(id)) : nullptr;
}

// Text longer than the 511 characters the buffer holds is cut short, not grown.
std::string Format(const char* wzor, auto... argumenty) {
    char bufor[512];
    std::snprintf(bufor, sizeof bufor, wzor, argumenty...);
    return bufor;
}

// The operator may untick controllers during a run: one is handled only
// when it is still selected as its turn comes, in each phase.
bool Wybrana(const Object_Zarvo_Centrala& c) { return (c.StanProgramowania & sp::Wybrana) != 0; }

} // namespace

ProgramowanieCentral::ProgramowanieCentral(Opcje opcje, Uslugi uslugi, Rodzaj rodzaj)
    : opcje_(opcje), nastepneOpcje_(opcje), uslugi_(std::move(uslugi)), odczyt_(rodzaj == Rodzaj::Odczyt) {}

ProgramowanieCentral::~ProgramowanieCentral() = default;

// Whole seconds as hours, minutes and seconds, with hours not wrapped at a day: 3723000 ms gives
// 3723 s, so "01:02:03".
std::string ProgramowanieCentral::CzasTekst(std::uint32_t ms) {
    const unsigned s = ms / 1000;
    return Format("%02u:%02u:%02u", s / 3600, s / 60 % 60, s % 60);
}

void ProgramowanieCentral::Log(const std::string& linia) {
    if (uslugi_.Log)
        uslugi_.Log(linia);
}

std::string ProgramowanieCentral::Opis(const Object_Zarvo_Centrala& c) const {
    return Format("%s (COM %u, Nr sieciowy %u, Nr seryjny %u)", c.Nazwa.c_str(), unsigned(c.ComCentralaZarvo),
                  unsigned(c.Adres), unsigned(c.NumerSeryjny));
}

// The Blad flag is set by a failed slot load or by an exchange that gave up, and it stops every
// later phase of that controller.
bool ProgramowanieCentral::Nieudana(const Object_Zarvo_Centrala& c) const {
    return (c.StanProgramowania & sp::Blad) != 0;
}

void ProgramowanieCentral::Zmiana(const Object_Zarvo_Centrala& c) {
    if (uslugi_.ZmianaCentrali)
        uslugi_.ZmianaCentrali(c.Id());
}

// Progress shown is one-based: i 2 of n 10 gives "Blok: 3/10" and postep_ 3.
void ProgramowanieCentral::UstawPostep(const char* nazwa, int i, int n) {
    tekstPostepu_ = std::string(nazwa) + std::to_string(i + 1) + "/" + std::to_string(n);
    postep_ = i + 1;
    postepMax_ = n;
}

// Returns true while the run is unfinished, at once when an exchange must wait for the controller,
// or after the bound with the run still going.
bool ProgramowanieCentral::Krok() {
    // Bounded, so that a run with nothing to send cannot hold the caller.
    for (int n = 0; n < 20000; ++n) {
        if (etap_ == Etap::Zakonczony)
            return false;
        // An active exchange is stepped before the stage moves on, so a phase never starts a
        // second word before the first is answered or given up.
        if (wymiana_.Aktywna) {
            const Wynik w = KrokWymiany();
            if (w == Wynik::Czekaj)
                return true;
            // Gotowe and Dalej both loop back: Dalej makes the next KrokWymiany resend the command
            // at once.
            continue;
        }
        Dalej();
    }
    return etap_ != Etap::Zakonczony;
}

void ProgramowanieCentral::Dalej() {
    switch (etap_) {
    case Etap::Start:
        startRun_ = Czas::TickMs();
        Log("Odczytuję konfigurację central");
        if (Centrale)
            for (int i = 0; i < Centrale->Rozmiar(); ++i) {
                auto* c = static_cast<Object_Zarvo_Centrala*>(Centrale->Element(i));
                // Clears the flags of any earlier run, keeping only the selection, before the ids
                // are collected.
                c->StanProgramowania &= sp::Wybrana;
                Zmiana(*c);
                if (c->StanProgramowania & sp::Wybrana)
                    wybrane_.push_back(c->Id());
            }
        etap_ = Etap::Uzgadnianie;
        break;
    case Etap::Uzgadnianie:
        KrokUzgadniania();
        break;
    case Etap::Programowanie:
        KrokProgramowania();
        break;
    case Etap::Koniec:
        Zakoncz();
        break;
    case Etap::Zakonczony:
        break;
    }
}

void ProgramowanieCentral::KrokUzgadniania() {
    if (indeks_ >= wybrane_.size()) {
        etap_ = Etap::Programowanie;
        indeks_ = 0;
        return;
    }
    // A read run that has been stopped skips the type query of every remaining controller.
    if (odczyt_ && !praca_) {
        indeks_ = wybrane_.size();
        return;
    }
    Object_Zarvo_Centrala* c = Centrala(wybrane_[indeks_++]);
    if (!c || !Wybrana(*c))
        return;
    Log(Format("%s, COM %u, Nr sieciowy %u, Nr seryjny %u", c->Nazwa.c_str(), unsigned(c->ComCentralaZarvo),
               unsigned(c->Adres), unsigned(c->NumerSeryjny)));
    // Code 9 is the type query; a stopped write run still logs each controller but sends nothing.
    if (praca_)
        RozpocznijWymiane(c->Id(), 9);
}

void ProgramowanieCentral::KrokProgramowania() {
    // Once stopped, a run ends between controllers but lets a controller already under way reach
    // its own end, which marks it failed.
    if (indeks_ >= wybrane_.size() || (!praca_ && faza_ == Faza::Przygotowanie)) {
        etap_ = Etap::Koniec;
        return;
    }
    Object_Zarvo_Centrala* c = Centrala(wybrane_[indeks_]);
    // A controller that vanished mid-phase also resets the phase, so the next index starts from
    // preparation.
    if (!c || (faza_ == Faza::Przygotowanie && (Nieudana(*c) || !Wybrana(*c)))) {
        obraz_.reset();
        faza_ = Faza::Przygotowanie;
        ++indeks_;
        return;
    }
    switch (faza_) {
    case Faza::Przygotowanie:
        // A controller without a usable memory map only loses its in-progress flag; one whose
        // slots failed to load also keeps the Blad flag set in Przygotuj.
        if (!Przygotuj(*c)) {
            c->StanProgramowania &= static_cast<std::uint8_t>(~sp::WToku);
            Zmiana(*c);
            ++indeks_;
            return;
        }
        fazaRozpoczeta_ = false;
        faza_ = opcje_.Konfiguracja ? Faza::Konfiguracja : opcje_.Transpondery ? Faza::Sloty : Faza::KoniecCentrali;
        break;
    case Faza::Konfiguracja:
        KrokKonfiguracji(*c);
        break;
    case Faza::Sloty:
        KrokSlotow(*c);
        break;
    case Faza::KoniecCentrali:
        KoniecCentrali(*c);
        break;
    }
}

bool ProgramowanieCentral::Przygotuj(Object_Zarvo_Centrala& c) {
    // Options changed during the run take effect at the start of the next controller, never in the
    // middle of one.
    opcje_ = nastepneOpcje_;
    biezaca_ = c.Id();
    ponawianie_ = false;
    c.StanProgramowania = static_cast<std::uint8_t>((c.StanProgramowania & sp::Wybrana) | sp::WToku);
    Zmiana(c);
    startCentrali_ = Czas::TickMs();
    // Only the low 16 bits of the serial number reach the image.
    obraz_ = std::make_unique<KonfiguracjaPamieciCentrali>(c.Typ, c.Wersja,
                                                          static_cast<std::uint16_t>(c.NumerSeryjny & 0xFFFF));
    MapaPamieciCentraliInterface* mapa = obraz_->Mapa.get();
    if (!mapa || mapa->Pojemnosc() == 0) {
        obraz_.reset();
        biezaca_ = 0;
        return false;
    }
    // A read run fills the image from the controller's answers, so nothing is loaded from the
    // stored configuration here.
    if (odczyt_) {
        Log("Odczytuję dane z pamięci centrali " + std::string(c.Nazwa.c_str()));
        return true;
    }
    mapa->WczytajNaglowek(c.KonfiguracjaNowa.data(), c.KonfiguracjaNowa.size());
    sloty_.assign(static_cast<std::size_t>(mapa->Pojemnosc()), BRELOK::Pusty());
    // Without the stored slots the assignment would move every fob and a
    // differential run could not tell what changed.
    if (uslugi_.WczytajSloty && !uslugi_.WczytajSloty(c, sloty_)) {
        c.StanProgramowania |= sp::Blad;
        obraz_.reset();
        biezaca_ = 0;
        return false;
    }
    if (!opcje_.Specjalne) {
        if (uslugi_.PrzydzielBreloki && uslugi_.PrzydzielBreloki(c, sloty_) > mapa->Pojemnosc())
            Log("Liczba transponderów jest większa niż dostępna pamięć centrali.");
        if (uslugi_.UstawLokale)
            uslugi_.UstawLokale(c, *mapa);
        for (int i = 0; i < 10; ++i)
            mapa->UstawKamera(i, c.KameraSieciowaNowa[static_cast<std::size_t>(i)]);
    }
    Log(opcje_.Specjalne ? "Programowanie specjalne"
                         : opcje_.Roznicowe ? "Programowanie różnicowe" : "Programowanie pełne");
    for (std::size_t i = 0; i < sloty_.size(); ++i) {
        BRELOK& s = sloty_[i];
        // Full and special runs mark every slot as changed so that each one is sent; only a
        // differential run keeps the stored flags.
        if (opcje_.Specjalne || !opcje_.Roznicowe)
            s.Niezmieniony = 0;
        const int si = static_cast<int>(i);
        mapa->UstawIdSlotu(si, s.Identyfikator);
        mapa->UstawWartoscSlotu(si, s.Wartosc);
        mapa->UstawMaskaSlotu(si, s.Maska);
    }
    return true;
}

void ProgramowanieCentral::Slowo(std::size_t offset) {
    const std::uint8_t* b = obraz_->Mapa->Wskaznik(offset);
    RozpocznijWymiane(biezaca_, odczyt_ ? 10 : 11, static_cast<std::uint16_t>(offset), {b[0], b[1], b[2], b[3]});
}

void ProgramowanieCentral::KrokKonfiguracji(Object_Zarvo_Centrala& c) {
    MapaPamieciCentraliInterface& mapa = *obraz_->Mapa;
    const int rozmiar = static_cast<int>(mapa.RozmiarNaglowka());
    // Header words rounded up plus the camera blocks: a 10-byte header gives 3 words and
    // BlokiKamer more.
    const int n = (rozmiar + 3) / 4 + BlokiKamer;
    if (!fazaRozpoczeta_) {
        fazaRozpoczeta_ = true;
        blok_ = 0;
        postep_ = 0;
        postepMax_ = n;
        if (!odczyt_)
            Log("Programuję konfigurację w pamięci centrali " + std::string(c.Nazwa.c_str()));
    }
    const bool roznicowe = opcje_.Roznicowe && !opcje_.Specjalne && !odczyt_;
    auto koniec = [&] {
        // Results are stored only after a complete, unfailed pass, and a special write stores
        // none.
        if (praca_ && !Nieudana(c) && (odczyt_ || !opcje_.Specjalne)) {
            // A hook may run the event loop (a refused flat's message box),
            // where a load replaces the controllers: each hook gets the
            // record of the id as it is then, and none once it is gone.
            const int id = c.Id();
            for (auto* zapis : {&uslugi_.ZapiszKonfiguracje, &uslugi_.ZapiszLokale, &uslugi_.ZapiszKamery}) {
                Object_Zarvo_Centrala* biezaca = Centrala(id);
                if (!biezaca)
                    break;
                if (*zapis)
                    (*zapis)(*biezaca, mapa);
            }
        }
        fazaRozpoczeta_ = false;
        faza_ = opcje_.Transpondery ? Faza::Sloty : Faza::KoniecCentrali;
    };
    if (blok_ >= n) {
        koniec();
        return;
    }
    // The block index advances before the stop check, so progress still shows the block at which a
    // stopped run ended.
    const int i = blok_++;
    UstawPostep("Blok: ", i, n);
    if (!praca_ || Nieudana(c)) {
        koniec();
        return;
    }
    if (i < n - BlokiKamer) {
        // A header whose size is not a multiple of four gets its last word aligned to its end:
        // size 10, block 2 gives offset 6, so bytes 6 to 9 overlap the word before.
        const std::size_t offset = 4 * i + 4 > rozmiar ? rozmiar - 4 : static_cast<std::size_t>(4 * i);
        // In a differential run a word equal to the stored configuration is skipped; Krok then
        // calls the next block.
        if (roznicowe && c.Konfiguracja.size() >= offset + 4 &&
            std::equal(c.Konfiguracja.begin() + std::ptrdiff_t(offset), c.Konfiguracja.begin() + std::ptrdiff_t(offset + 4),
                       mapa.Wskaznik(offset)))
            return;
        Slowo(offset);
        return;
    }
    const int b = i - (n - BlokiKamer);
    // Each camera block covers two cameras, 2*b and 2*b+1; position 0 means the map has no place
    // for them.
    const std::size_t offset = mapa.PozycjaKamery(2 * b);
    if (offset == 0 || offset + 4 > mapa.RozmiarObrazu())
        return;
    const auto k = static_cast<std::size_t>(2 * b);
    if (roznicowe && c.KameraSieciowaNowa[k] == c.KameraSieciowa[k] && c.KameraSieciowaNowa[k + 1] == c.KameraSieciowa[k + 1])
        return;
    Slowo(offset);
}

void ProgramowanieCentral::KrokSlotow(Object_Zarvo_Centrala& c) {
    MapaPamieciCentraliInterface& mapa = *obraz_->Mapa;
    const int n = mapa.Pojemnosc();
    if (!fazaRozpoczeta_) {
        fazaRozpoczeta_ = true;
        slot_ = 0;
        pole_ = 0;
        if (odczyt_) {
            Log(Format("Breloki w pamięci centrali %s do odczytania: %u", Opis(c).c_str(), unsigned(n)));
        } else {
            int zmienione = 0;
            for (const BRELOK& s : sloty_)
                zmienione += s.Niezmieniony == 0;
            Log(Format("Breloki w pamięci centrali %s do zaprogramowania: %u", Opis(c).c_str(), unsigned(zmienione)));
            Statystyka(mapa);
        }
        postep_ = 0;
        postepMax_ = n;
        obraz_->WyczyscWyslane();
        if (!odczyt_)
            Log("Programuję transpondery w pamięci centrali " + std::string(c.Nazwa.c_str()));
    }
    if (slot_ >= n || !praca_ || Nieudana(c)) {
        if (slot_ >= n && praca_ && !Nieudana(c) && (odczyt_ || !opcje_.Specjalne) && uslugi_.ZapiszSloty) {
            uslugi_.ZapiszSloty(c, mapa);
            if (odczyt_)
                Statystyka(mapa);
        }
        fazaRozpoczeta_ = false;
        faza_ = Faza::KoniecCentrali;
        return;
    }
    if (pole_ == 0)
        UstawPostep("Brelok: ", slot_, n);
    // Unchanged slots are skipped only when writing; a read visits every slot's fields.
    if ((!odczyt_ && sloty_[static_cast<std::size_t>(slot_)].Niezmieniony != 0) || pole_ >= 4) {
        ++slot_;
        pole_ = 0;
        return;
    }
    // Fields in slot order: identifier, value, keypad mask, first byte.
    const auto region = static_cast<MapaPamieciCentraliInterface::Region>(pole_++);
    const std::size_t pozycja = mapa.PozycjaWRegionie(region, slot_);
    if (pozycja == 0)
        return;
    // The word sent is the word of the entry's own table that holds it. A
    // word starting at the entry would reach into the next table at the end
    // of a table, and past the memory at the image's last bytes.
    const std::size_t poczatek = mapa.PozycjaWRegionie(region, 0);
    // Aligned down within the field's table: table start 100 and entry at 107 give 100 + 7/4*4 =
    // 104.
    const std::size_t offset = poczatek + (pozycja - poczatek) / 4 * 4;
    // The word is skipped when OznaczWyslane returns false; WyczyscWyslane cleared those marks as
    // the phase began.
    if (offset + 4 > mapa.RozmiarObrazu() || !obraz_->OznaczWyslane(offset))
        return;
    Slowo(offset);
}

void ProgramowanieCentral::Statystyka(const MapaPamieciCentraliInterface& mapa) {
    if (uslugi_.StatystykaBrelokow)
        for (const std::string& linia : uslugi_.StatystykaBrelokow(mapa))
            Log(linia);
}

void ProgramowanieCentral::KoniecCentrali(Object_Zarvo_Centrala& c) {
    sloty_.clear();
    const std::string czas = CzasTekst(Czas::TickMs() - startCentrali_);
    if (odczyt_)
        Log(Format("%s Zakończono odczytywanie pamięci centrali %s (COM%u)", czas.c_str(), c.Nazwa.c_str(),
                   unsigned(c.ComCentralaZarvo)));
    else
        Log(Format("%s Zakończono programowanie centrali %s", czas.c_str(), Opis(c).c_str()));
    // A controller counts as failed when it was marked so or the run was stopped before its end.
    const bool blad = !praca_ || Nieudana(c);
    c.StanProgramowania = static_cast<std::uint8_t>((c.StanProgramowania & sp::Wybrana) | (blad ? sp::Blad : sp::Gotowa));
    Zmiana(c);
    obraz_.reset();
    biezaca_ = 0;
    faza_ = Faza::Przygotowanie;
    ++indeks_;
}

void ProgramowanieCentral::Zakoncz() {
    // Only a run that was still working when it reached its end counts as completed.
    ukonczony_ = praca_;
    Log(CzasTekst(Czas::TickMs() - startRun_) + (odczyt_ ? " Odczytywanie pamięci " : " Programowanie ") +
        (praca_ ? "zakończone" : "przerwane"));
    praca_ = false;
    etap_ = Etap::Zakonczony;
}

void ProgramowanieCentral::RozpocznijWymiane(int centrala, std::uint8_t kod, std::uint16_t offset,
                                             std::array<std::uint8_t, 4> dane) {
    const std::uint32_t teraz = Czas::TickMs();
    // Not yet sent, no pause, with both the start and the last send set to now so the retry and
    // give-up clocks start together.
    wymiana_ = {true, centrala, kod, offset, dane, false, teraz, teraz, 0};
}

ProgramowanieCentral::Wynik ProgramowanieCentral::KrokWymiany() {
    Wymiana& w = wymiana_;
    Object_Zarvo_Centrala* c = Centrala(w.Centrala);
    if (!c || !praca_ || Nieudana(*c)) {
        w.Aktywna = false;
        return Wynik::Gotowe;
    }
    // After a failed send the exchange sits out RundyPauzy calls of Krok, each returning to the
    // caller.
    if (w.Pauza > 0) {
        --w.Pauza;
        return Wynik::Czekaj;
    }
    if (!w.Wyslane) {
        // Code 9 asks the type, 10 reads and 11 writes the four-byte word at the offset.
        const bool wyslane = w.Kod == 9 ? c->ZapytajTyp() : w.Kod == 10 ? c->CzytajPamiec(w.Offset) : c->ZapiszPamiec(w.Offset, w.Dane);
        if (!wyslane) {
            Log("Nie udało się wysłać rozkazu do centrali");
            w.Pauza = RundyPauzy;
            return Wynik::Czekaj;
        }
        w.Wyslane = true;
        if (w.Kod == 11)
            ++wyslaneSlowa_;
        // Waits after sending so the reply is first checked on a later call.
        return Wynik::Czekaj;
    }
    if (c->SprawdzOdpowiedz()) {
        if (w.Kod == 9) {
            Log(c->Pojemnosc != 0 ? Format("Typ: 0x%02X, Wersja: 0x%02X, Liczba transponderów: %u", unsigned(c->Typ),
                                           unsigned(c->Wersja), unsigned(c->Pojemnosc))
                                  : Format("Typ: 0x%02X, Wersja: 0x%02X, Nieznana liczba transponderów",
                                           unsigned(c->Typ), unsigned(c->Wersja)));
            Zmiana(*c);
        }
        // A reply for a word past the image is accepted but not copied.
        if (w.Kod == 10 && obraz_ && w.Offset + 4u <= obraz_->Mapa->RozmiarObrazu())
            std::copy(c->OdczytanaPamiec.begin(), c->OdczytanaPamiec.end(), obraz_->Mapa->Wskaznik(w.Offset));
        ponawianie_ = false;
        w.Aktywna = false;
        return Wynik::Gotowe;
    }
    const std::uint32_t teraz = Czas::TickMs();
    // Unsigned subtraction keeps the elapsed time right when the millisecond tick wraps.
    if (teraz - w.OstatnieWyslanie <= PonowienieMs)
        return Wynik::Czekaj;
    // A type query that goes unanswered does not set the retry flag that the memory commands set.
    if (w.Kod != 9)
        ponawianie_ = true;
    Log(CzasTekst(teraz - startRun_) + " Centrala nie odpowiada. Ponawiam żądanie.");
    w.OstatnieWyslanie = teraz;
    w.Wyslane = false;
    // The give-up clock runs from the first send, so resends do not extend it; once it expires the
    // controller is marked failed and its remaining phases end.
    if (teraz - w.Start > RezygnacjaMs) {
        Log("Centrala " + Opis(*c) + " zbyt długo nie odpowiada. Przerywam " +
            (odczyt_ ? "odczyt pamięci." : "programowanie."));
        c->StanProgramowania |= sp::Blad;
        Zmiana(*c);
        w.Aktywna = false;
        return Wynik::Gotowe;
    }
    return Wynik::Dalej;
}
