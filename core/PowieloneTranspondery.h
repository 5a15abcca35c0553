#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

class Object_Identyfikator;
class Objects_Identyfikatory;

// The 16-bit code a controller keeps of a transponder: the low 16 bits (the
// last four hexadecimal digits) of the serial's leading hexadecimal run,
// blanks before it skipped, whatever the run's length.
std::uint16_t KodTranspondera(std::string_view numer);

// True when a goes before b in the list of colliding transponders: the
// serials compared from their last characters backwards (as signed bytes),
// the greater character first; a serial that runs out first after the
// longer one; equal serials by id. A strict total order, so the list is the
// same whatever order the transponders came in.
bool PorownajKodyOdKonca(const Object_Identyfikator* a, const Object_Identyfikator* b);

// The transponders (kind 2) of the container whose code is not 0 and is
// shared by another transponder: every member of each colliding group once,
// sorted with PorownajKodyOdKonca.
std::vector<Object_Identyfikator*> PowieloneTranspondery(const Objects_Identyfikatory& identyfikatory);

// After a search over a freshly loaded model: the flats sorted again with
// their own sort kind, and the identifiers of every flat and resident
// counted anew.
void PoliczPrzypisaniaPoWyszukaniu();
