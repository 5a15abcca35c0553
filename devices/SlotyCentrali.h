#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/DataCzas.h"

class MapaPamieciCentraliInterface;
class Object_Zarvo_Centrala;

namespace platform::db {
class Connection;
class DbError;
} // namespace platform::db

// One transponder slot of a controller: the fob's code as the controller
// stores it, the number of the fob's flat in that controller, and the keypads
// it opens at (bit n-1 clear: keypad n).
struct BRELOK {
    static constexpr std::uint8_t BezKlawiatury = 127;
    static constexpr std::uint8_t PustaMaska = 0xFF;

    // 1 when the slot needs no write in this run.
    std::uint8_t Niezmieniony = 1;
    std::uint32_t Identyfikator = 0xFFFFFFFF;
    std::uint16_t Wartosc = 0xFFFF;
    std::uint8_t Maska = PustaMaska;
    std::uint8_t BajtId = 0xFF;

    static BRELOK Pusty() { return {}; }
    // Opens at one keypad at least; 127 (none) and 0xFF (empty) are free.
    bool Uzywany() const { return Maska < BezKlawiatury; }
    bool operator==(const BRELOK&) const = default;
};

// The column dane of centrala_zarvo_gsm_pamiec: bits 0-31 the identifier,
// 32-47 the value, 48-55 the mask, 56-63 the first byte.
std::int64_t DaneSlotu(const BRELOK& slot);
// Niezmieniony stays 1.
BRELOK SlotZDanych(std::int64_t dane);

// A fob's serial text as a code: leading blanks and an optional "0x" are
// skipped, reading stops at the first character that is no hexadecimal
// digit, and a value past 32 bits gives 0xFFFFFFFF.
std::uint32_t KodBreloka(const std::string& numerSeryjny);

// The stored slot rows of the controller with that serial number, as
// (slot, dane), in no particular order.
struct WierszSlotu {
    int Adres = 0;
    std::int64_t Dane = 0;
};
std::vector<WierszSlotu> CzytajWierszeSlotow(platform::db::Connection& polaczenie, int numerSeryjny);

// Every record empty, then the stored rows below sloty.size() in their
// slots (Niezmieniony 1). Throws DbError.
void WczytajSloty(platform::db::Connection& polaczenie, const Object_Zarvo_Centrala& centrala,
                  std::vector<BRELOK>& sloty);

// The key fobs the model assigns to the controller placed in its slots:
// known fobs keep theirs, changed or gone ones are marked, new ones take the
// free slots in code order. The number of distinct fob codes assigned to the
// controller, placed or not. A fob not valid at teraz (the run's time, by
// the rule the desk's readers apply) is not assigned: one that expired leaves
// its slot, one not yet valid waits for a later run. Reads the global
// containers (main thread).
int FobSlotAssignment(const Object_Zarvo_Centrala& centrala, std::vector<BRELOK>& sloty, DataCzas teraz);

// Slot i of the image as its row stores it; Niezmieniony stays 1.
BRELOK SlotZObrazu(const MapaPamieciCentraliInterface& mapa, int i);

// Rewrites the controller's slot rows from the image's slots in one
// transaction, all rows in one statement. On a DbError (thrown on) the rows
// stay as they were.
void ZapiszSloty(platform::db::Connection& polaczenie, int numerSeryjny, const MapaPamieciCentraliInterface& mapa);

// The image's slot rows as stored: an empty image slot leaves no row.
void WczytajSlotyDoObrazu(platform::db::Connection& polaczenie, int numerSeryjny, MapaPamieciCentraliInterface& mapa);

// The fob count of the image and, for every keypad that has fobs, their count.
std::vector<std::string> StatystykaBrelokow(const MapaPamieciCentraliInterface& mapa);

// The text of a failed write: the lead, then for every error of the list
// "\r\n" and its message.
std::string TekstBledu(const std::string& naglowek, const platform::db::DbError& blad);
