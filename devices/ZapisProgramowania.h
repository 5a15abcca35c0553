#pragma once
#include <functional>
#include <string>

#include "devices/ProgramowanieCentral.h"

class MapaPamieciCentraliInterface;
class Object_Lokal;
class Object_Zarvo_Centrala;

namespace platform::db {
class Connection;
class DbError;
} // namespace platform::db

// What a programming run or a read-back leaves in the database and the
// model. Each part is one transaction, and the records change only after
// it committed, so a failure leaves both as they were. Throw DbError.

// The flats and cameras the model holds for the controller, into the image.
void UstawLokale(const Object_Zarvo_Centrala& centrala, MapaPamieciCentraliInterface& mapa);
// The image's header as both the programmed and the wanted header, with the
// controller's address and desk address, stamped now. A layout without the
// desk address keeps the controller's own.
void ZapiszKonfiguracje(platform::db::Connection& polaczenie, Object_Zarvo_Centrala& centrala,
                        const MapaPamieciCentraliInterface& mapa);
// The image's five flat fields into the controller's flats with an entry
// (a layout without the notification flag keeps the flat's own), all in one
// statement; when the server refuses it, each flat in its own transaction:
// a refused one goes to bladLokalu and keeps its record, and the next
// follows, unless the server is gone: then the flats after it are not tried.
void ZapiszLokale(platform::db::Connection& polaczenie, const Object_Zarvo_Centrala& centrala,
                  const MapaPamieciCentraliInterface& mapa,
                  const std::function<void(const Object_Lokal&, const platform::db::DbError&)>& bladLokalu);
// The image's cameras as both camera sets.
void ZapiszKamery(platform::db::Connection& polaczenie, Object_Zarvo_Centrala& centrala,
                  const MapaPamieciCentraliInterface& mapa);

// The run's services on the database and the global model. A failed
// write-back adds its lines to the memo; a failed flat goes to bladLokalu
// (its designation and the error), and the next flat follows. Slots that
// cannot be read fail their controller, with their lines in the memo; a
// refused slot rewrite goes to bladSlotow too, as the text of its lines.
ProgramowanieCentral::Uslugi UslugiProgramowania(
    platform::db::Connection& polaczenie, std::function<void(const std::string&)> log,
    std::function<void(const Object_Lokal&, const platform::db::DbError&)> bladLokalu,
    std::function<void(const std::string&)> bladSlotow = {});
