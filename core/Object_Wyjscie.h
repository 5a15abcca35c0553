#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/IndeksKart.h"
#include "core/Object.h"
#include "core/TekstStaly.h"

// A relay output of a board or an output of a controller. The logic only
// requests it on or off; the output step turns requests into the board's
// wanted-output bits or the controller's open command.
class Object_Wyjscie : public Object {
public:
    using Object::Object;

    // What the output step reads comes first and the name last: the step
    // walks tens of thousands of outputs every tick.
    bool Zadany = false;
    int IdKarty = 0;            // 0 for a controller output
    int IdCentralaZarvoGsm = 0; // 0 for a board output
    int Wyjscie = 0;
    Object_Karta* Karta = nullptr;
    // A device element (core cannot name its class); handed back to the
    // device layer for the open command.
    Object* Centrala = nullptr;
    // Board: what the board last acknowledged. Controller: whether the
    // current request was passed on.
    bool StanRzeczywisty = false;
    bool Poziom = false;
    std::uint32_t ImpulsCzasAktywny = 0; // ms; with both times above 0 the output pulses
    std::uint32_t ImpulsCzasNieaktywny = 0;
    std::uint32_t CzasWlaczenia = 0; // Czas::TickMs() of the latest request
    TekstStaly<40> Nazwa;

    void Polacz() override;
    void DlaLinkow(Linki& linki) override;

    // Also restarts the pulse pattern of an output already on. Both mark
    // the board, whose outputs the output step then visits.
    void Wlacz();
    void Wylacz();
    bool Wlaczone() const { return Zadany; }
    // With both times above 0 an output on goes on and off with the clock.
    bool Pulsuje() const { return ImpulsCzasAktywny > 0 && ImpulsCzasNieaktywny > 0; }
    // The board's acknowledged bit; false without a board or bus.
    bool StanKarty() const;
    void ObliczPoziom();
    void ObliczPoziom(std::uint32_t terazMs);
};

class Objects_Wyjscia : public Objects {
public:
    Object* Utworz(int id) override { return new Object_Wyjscie(id); }
    // 1: board's name, number, name; 2: number, board's name, name; other:
    // name, board's name, number. Board names count only when both outputs
    // have a board.
    int Porownaj(int rodzaj, const Object* a, const Object* b) const override;

    Object_Wyjscie* DodajRekord(int id, int idKarty, int idCentralaZarvoGsm, int wyjscie, std::string_view nazwa,
                                std::uint32_t impulsCzasAktywny, std::uint32_t impulsCzasNieaktywny);

    // Tick step: drives every output's board bit or controller. A board is
    // visited when its acknowledged bits changed, one of its outputs was
    // requested on or off, or one of them pulses; a controller's output, and
    // every output of a board a controller's output also drives, in every
    // step.
    void Krok();

private:
    void KrokWyjscia(Object_Wyjscie& w, std::uint32_t teraz, std::uint64_t przebieg);

    IndeksKart<Object_Wyjscie> indeks_;
    std::vector<Object_Wyjscie*> wyjsciaCentral_;
    // The buses whose wanted bits the step gathered, to be written back at
    // its end; kept between steps only so that a step allocates nothing.
    std::vector<Object_Magistrala*> magistraleKroku_;
};
