#pragma once
#include "designer/ListaElementow.h"

// The lists of the residents administration window, one per tab: the
// columns, the table and key, and how an element is deleted. A deletion
// takes the rows that hang on the element in the transaction of its row,
// and then those rows' elements leave the model for Kosz with it, so no
// list, dialog or the tick keeps one that names the element gone. The
// window adds its own add and edit, and what a deletion changes beside.
OpisListy OpisGrupUzytkownikow();
OpisListy OpisUzytkownikow();
OpisListy OpisAdresow();
OpisListy OpisLokali();
OpisListy OpisGrupLokali();
OpisListy OpisObszarow();

// The identifier counts of the flats and residents, from the identifiers
// that name them.
void PoliczIdentyfikatory();
