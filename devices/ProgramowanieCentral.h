#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/KonfiguracjaPamieciCentrali.h"
#include "devices/SlotyCentrali.h"

class Object_Zarvo_Centrala;

// Bits of Object_Zarvo_Centrala::StanProgramowania.
namespace stan_programowania {
inline constexpr std::uint8_t Wybrana = 1;
inline constexpr std::uint8_t WToku = 2;
inline constexpr std::uint8_t Gotowa = 4;
inline constexpr std::uint8_t Blad = 8;
} // namespace stan_programowania

// A programming run over the selected controllers of Centrale, without a
// window: the handshake (command 9), the header and camera words and the
// slot words (command 11), and the write-back of what was programmed. It
// never waits: Krok does what can be done now and returns, so the caller's
// timer steps it and the 10 ms tick, which brings the answers, keeps
// turning in between. Controllers are looked up by id at every step, so one
// deleted meanwhile is simply passed over. Main thread only.
class ProgramowanieCentral {
public:
    struct Opcje {
        bool Konfiguracja = true;
        bool Transpondery = true;
        bool Roznicowe = false;
        bool Specjalne = false;
    };

    // What the run takes from the database and the model, and where it
    // writes back. Unset hooks are skipped.
    struct Uslugi {
        std::function<void(const std::string&)> Log;
        // False when the stored slots could not be read (reported by the
        // hook): the controller fails and nothing is sent to it.
        std::function<bool(const Object_Zarvo_Centrala&, std::vector<BRELOK>&)> WczytajSloty;
        // The number of fobs assigned to the controller.
        std::function<int(const Object_Zarvo_Centrala&, std::vector<BRELOK>&)> PrzydzielBreloki;
        std::function<void(const Object_Zarvo_Centrala&, MapaPamieciCentraliInterface&)> UstawLokale;
        std::function<void(Object_Zarvo_Centrala&, const MapaPamieciCentraliInterface&)> ZapiszKonfiguracje;
        std::function<void(Object_Zarvo_Centrala&, const MapaPamieciCentraliInterface&)> ZapiszLokale;
        std::function<void(Object_Zarvo_Centrala&, const MapaPamieciCentraliInterface&)> ZapiszKamery;
        std::function<void(Object_Zarvo_Centrala&, const MapaPamieciCentraliInterface&)> ZapiszSloty;
        std::function<std::vector<std::string>(const MapaPamieciCentraliInterface&)> StatystykaBrelokow;
        // The controller's state bits or its answered type changed, so its
        // row shows something new.
        std::function<void(int idCentrali)> ZmianaCentrali;
    };

    static constexpr std::uint32_t PonowienieMs = 500;
    static constexpr std::uint32_t RezygnacjaMs = 60000;
    static constexpr int RundyPauzy = 1000;
    static constexpr int BlokiKamer = 5;

    // The programming run writes the image with command 11; the read-back
    // reads the controller's memory with command 10 into an image and
    // writes that back.
    enum class Rodzaj { Programowanie, Odczyt };

    ProgramowanieCentral(Opcje opcje, Uslugi uslugi, Rodzaj rodzaj = Rodzaj::Programowanie);
    // Options taken from the next controller on.
    void UstawOpcje(Opcje opcje) { nastepneOpcje_ = opcje; }
    ~ProgramowanieCentral();

    // Runs until it must wait for an answer or a pause round; false once the
    // run has ended.
    bool Krok();
    // The stop request: the current word ends unsent, nothing more goes out
    // and nothing more is written back.
    void Zatrzymaj() { praca_ = false; }

    bool Praca() const { return praca_; }
    bool Zakonczony() const { return etap_ == Etap::Zakonczony; }
    // The run ended without a stop request.
    bool Ukonczony() const { return ukonczony_; }
    // The controller in the programming phase; 0 when none.
    int BiezacaCentrala() const { return biezaca_; }
    // The last word went unanswered and is being retried.
    bool Ponawianie() const { return ponawianie_; }
    // "Blok: i/n" or "Brelok: i/n", with the bar's position and end.
    const std::string& TekstPostepu() const { return tekstPostepu_; }
    int Postep() const { return postep_; }
    int PostepMax() const { return postepMax_; }
    // Words written with command 11 in this run.
    int WyslaneSlowa() const { return wyslaneSlowa_; }

    // "%02u:%02u:%02u" of the milliseconds.
    static std::string CzasTekst(std::uint32_t ms);

private:
    enum class Etap { Start, Uzgadnianie, Programowanie, Koniec, Zakonczony };
    enum class Faza { Przygotowanie, Konfiguracja, Sloty, KoniecCentrali };
    enum class Wynik { Czekaj, Dalej, Gotowe };

    struct Wymiana {
        bool Aktywna = false;
        int Centrala = 0;
        std::uint8_t Kod = 0;
        std::uint16_t Offset = 0;
        std::array<std::uint8_t, 4> Dane{};
        bool Wyslane = false;
        std::uint32_t Start = 0;
        std::uint32_t OstatnieWyslanie = 0;
        int Pauza = 0;
    };

    void Dalej();
    void KrokUzgadniania();
    void KrokProgramowania();
    bool Przygotuj(Object_Zarvo_Centrala& c);
    void KrokKonfiguracji(Object_Zarvo_Centrala& c);
    void KrokSlotow(Object_Zarvo_Centrala& c);
    void KoniecCentrali(Object_Zarvo_Centrala& c);
    void Statystyka(const MapaPamieciCentraliInterface& mapa);
    void Zakoncz();

    Wynik KrokWymiany();
    void RozpocznijWymiane(int centrala, std::uint8_t kod, std::uint16_t offset = 0,
                           std::array<std::uint8_t, 4> dane = {});
    void Slowo(std::size_t offset);
    bool Nieudana(const Object_Zarvo_Centrala& c) const;
    void Zmiana(const Object_Zarvo_Centrala& c);
    std::string Opis(const Object_Zarvo_Centrala& c) const;
    void Log(const std::string& linia);
    void UstawPostep(const char* nazwa, int i, int n);

    Opcje opcje_;
    Opcje nastepneOpcje_;
    Uslugi uslugi_;
    bool odczyt_ = false;
    Etap etap_ = Etap::Start;
    Faza faza_ = Faza::Przygotowanie;
    bool praca_ = true;
    bool ukonczony_ = false;
    bool ponawianie_ = false;
    std::vector<int> wybrane_;
    std::size_t indeks_ = 0;
    int biezaca_ = 0;
    std::uint32_t startRun_ = 0;
    std::uint32_t startCentrali_ = 0;
    std::unique_ptr<KonfiguracjaPamieciCentrali> obraz_;
    std::vector<BRELOK> sloty_;
    bool fazaRozpoczeta_ = false;
    int blok_ = 0;
    int slot_ = 0;
    int pole_ = 0;
    Wymiana wymiana_;
    std::string tekstPostepu_;
    int postep_ = 0;
    int postepMax_ = 0;
    int wyslaneSlowa_ = 0;
};
