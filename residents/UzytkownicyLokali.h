#pragma once
#include <vector>

// The ids of a flat's linked residents, each once, in the order
// UzytkownicyLokalu lists them, from an index of every link built in one walk and built again only
// when the links or the residents change: what a window asks per flat (a
// painted cell, an identifier of a run) then costs nothing per link.
// Ids, not elements: a load may put new containers where the old ones
// were. Main thread only. Empty for a flat without residents.
const std::vector<int>& UzytkownicyLokaluZIndeksu(int idLokalu);
