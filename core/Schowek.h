#pragma once
#include <functional>

class Object_Identyfikator;
class Objects_Identyfikatory;

// The identifier lists of the windows (a resident's identifiers, the
// identifier store) hold entries of their own: copies of the model's
// identifiers and entries read in that have no row yet. An entry stands for
// the model's identifier of its id; one whose id the model does not hold is
// stored as a new row when its list is saved.

// The id of an entry that has no row: negative, counted up from the lowest
// 32-bit number and never given twice in a run, so no two entries anywhere
// (on the clipboard too) share an id unless they stand for one identifier.
int NoweIdTymczasowe();

// A copy of the identifier, owned by the container, under the same id and
// with every field but the links: a copy points at no element, so a reload
// of the model leaves it whole.
Object_Identyfikator* KopiujIdentyfikator(Objects_Identyfikatory& cel, const Object_Identyfikator& wzor);

// Empties the list, then copies into it, in the model's order, the model's
// identifiers that belong there. The row (1-based) of the copy of the
// identifier of that id; 0 when it is not among them or the id is 0.
int KopiujIdentyfikatory(Objects_Identyfikatory& lista, const std::function<bool(const Object_Identyfikator&)>& nalezy,
                         int idSzukanego);

// The clipboard protocol, the same in every identifier list. The clipboard
// (Schowek) owns what it holds: copies, never the model's elements nor a
// list's entries.
//
// Cut: while the list is not empty, the clipboard's old content goes and
// the entries at positions pierwsza..ostatnia (0-based, clamped to the list)
// move to it, the last first, so it holds them bottom-up.
void WytnijDoSchowka(Objects_Identyfikatory& lista, int pierwsza, int ostatnia);
// Paste: the clipboard's entries move to the end of the list in its order
// and the clipboard is left empty. An entry whose id the list shows already
// is not shown twice. An entry whose id the model gives to an identifier of
// another kind or code (the tables were replaced since the cut) comes under
// a new temporary id. How many were added.
int WklejZeSchowka(Objects_Identyfikatory& lista);
