#pragma once
#include <vector>

#include "designer/KolumnyListy.h"

// The columns every list of flats shows: "Ulica" and "Numer" of the flat's
// address (empty without one) and "Lokal", its designation. Sorted, a
// header click orders the flats by the flats' sort kinds 0 (street), 1
// (number) and 2 (designation).
std::vector<KolumnaListy> KolumnyLokali(bool sortowane);
