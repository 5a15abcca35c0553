#pragma once
#include <functional>
#include <vector>

#include "designer/KolumnyListy.h"

class Object_Lokal;

// The columns every list of flats shows: "Ulica" and "Numer" of the flat's
// address (empty without one) and "Lokal", its designation. Sorted, a
// header click orders the flats by the flats' sort kinds 0 (street), 1
// (number) and 2 (designation).
std::vector<KolumnaListy> KolumnyLokali(bool sortowane);

// "Nr w centrali", the flat's number in its controller (empty below 1),
// aligned as asked, then the unsorted columns above: the lists of picked
// flats.
std::vector<KolumnaListy> KolumnyLokaliZNumerem(int wyrownanie);

// Columns of flats in a list of elements that refer to a flat (a group's
// member): each shows the flat the element leads to, and nothing for an
// element without one. They do not sort.
std::vector<KolumnaListy> KolumnyPrzezLokal(std::vector<KolumnaListy> kolumny,
                                            std::function<const Object_Lokal*(const Object&)> lokal);

// The columns of a flats grid after "L.p.": the columns above, "Centrala ZARVO",
// "Pin", "Lokal centrali ZARVO" (empty below 1), "Transpondery" (the count
// the flat keeps, red while it is 0), "Wyłączony" as "Tak" or "Nie",
// "Telefon przekierowania domofonu" and "Email użytkowników", the e-mails
// of the residents linked to the flat. A header click sorts by kind 0
// (street) but for "Numer" (1), "Lokal" (2), "Centrala ZARVO" (3), "Pin"
// (5) and "Lokal centrali ZARVO" (4).
std::vector<KolumnaListy> KolumnySiatkiLokali();
// One cell of a flats grid; row r ≥ 1 shows flat r - 1.
void RysujKomorkeLokalu(const Objects& lokale, platform::ui::DrawGrid& siatka, QPainter& painter, int kolumna,
                        int wiersz, const QRect& komorka);
