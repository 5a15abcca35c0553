#pragma once
#include <string>

#include "database/VendrixImport.h"
#include "platform/db/Connection.h"

// What the operator ticks in the import dialog; all ticked at its opening.
struct OpcjeImportuVendrix {
    bool identyfikatory = true;
    bool uzytkownicy = true;
    // Only users who own a remote control taken over.
    bool pominUzytkownikowBezIdentyfikatorow = true;
    // The other system kept the surname in its "nazwa" (the index) field.
    bool indeksJakoNazwisko = true;
};

// Writes what the reader holds into grupy_uzytkownikow, uzytkownicy and
// identyfikatory, all in one transaction through table components on the
// connection: every group; the users (as residents, Rodzaj 1) with their
// new group's id, 0 when their group was not in the dump; the remote
// controls (kinds 1 and 5 of the other system, the others are not the
// desk's) as kind 1 with their new user's id, 0 when that user was not
// imported. An old id two groups or two users share links to none of them
// (0 as above). Another import of the same dump adds the rows again. Any error
// rolls everything back and passes to the caller.
void ZapiszImportVendrix(platform::db::Connection& polaczenie, const VendrixImport& dane,
                         const OpcjeImportuVendrix& opcje);

// Reads the dump and writes it as above, connecting first when needed.
// False, with nothing written and the reason in the exception log, when the
// file cannot be read or the server refuses a row. Touches no model and no
// window: the dialog runs it on a thread of its own.
bool ImportujBazeVendrix(platform::db::Connection& polaczenie, const std::string& plik,
                         const OpcjeImportuVendrix& opcje);
