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

// "Nr w centrali": the flat's number in its controller, empty below 1.
KolumnaListy KolumnaNumeruWCentrali(int wyrownanie);

// Columns of flats in a list of elements that refer to a flat (a group's
// member): each shows the flat the element leads to, and nothing for an
// element without one. They do not sort.
std::vector<KolumnaListy> KolumnyPrzezLokal(std::vector<KolumnaListy> kolumny,
                                            std::function<const Object_Lokal*(const Object&)> lokal);
