#pragma once
#include <string_view>

#include "core/IndeksKart.h"
#include "core/Object.h"
#include "core/TekstStaly.h"

// An input of a board, following the board's reported input byte.
class Object_Wejscie : public Object {
public:
    using Object::Object;

    // What the input scan reads comes first, before the name: the scan
    // walks tens of thousands of inputs every tick and so reads one memory
    // line of each rather than two.
    int IdKarty = 0;
    int Wejscie = 0; // 1..6
    Object_Karta* Karta = nullptr;
    // Set by the passages' link steps; only a fresh load clears it.
    bool CzujnikPrzejazdu = false;
    bool Zmiana = false; // the state changed in this tick
    bool Stan = false;
    // A passage still has to log a sensor event for this change.
    bool ZdarzenieCzujnika = false;
    TekstStaly<40> Nazwa;

    void Polacz() override;
    void DlaLinkow(Linki& linki) override;
};

class Objects_Wejscia : public Objects {
public:
    Object* Utworz(int id) override { return new Object_Wejscie(id); }
    // 1: board's name, number, name; 2: number, board's name, name; other:
    // name, board's name, number. Board names count only when both inputs
    // have a board.
    int Porownaj(int rodzaj, const Object* a, const Object* b) const override;

    Object_Wejscie* DodajRekord(int id, int idKarty, int wejscie, std::string_view nazwa);

    // Tick step: each input takes its bit from its board's image entry,
    // board by board in the order of each board's first input. A board whose
    // entry kept its inputs' bits since the last scan is passed over, unless
    // one of its inputs changed then and must lose its mark.
    void Skanuj();

private:
    IndeksKart<Object_Wejscie> indeks_;
};
