#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/DataCzas.h"
#include "platform/db/Connection.h"

namespace db = platform::db;

// The parking-space rentals the cloud service sends: stored as rows of
// miejsca_parkingowe_wynajem, one per rented identifier, and applied to the
// residents, identifiers and spaces while they are active.

// The session settings of a connection, to open another to the same server
// on a thread of its own.
struct ParametryPolaczenia {
    std::string host, database, user, password;
    int port = 0;

    static ParametryPolaczenia Z(const db::Connection& wzor);
    // Sets them on the connection, with the data module's connect time-out.
    void Ustaw(db::Connection& polaczenie) const;
};

// One rented identifier of a rental, as the cloud describes it: 0 and empty
// for what it left out.
struct WierszWynajmu {
    int idMiejsca = 0;
    std::string imie;
    std::string nazwisko;
    DataCzas dataOd{};
    DataCzas dataDo{};
    int idRentIdentifier = 0;
    std::string numerSeryjny;
    int rodzaj = 0;
    DataCzas dataUtworzenia{};
};

// Rewrites the rows with the latest download, in one transaction under
// TDM::Zablokuj: every row loses its confirmation, then each rental row is
// inserted or confirmed again. A row the server refuses is logged and
// skipped; the rest are committed together. The rows written, or nothing
// when the rewrite as a whole failed (logged, and the table as it was).
std::optional<int> ZapiszWynajmy(db::Connection& polaczenie, const std::vector<WierszWynajmu>& wiersze);

// What the apply needs of a parking space, copied on the main thread.
struct MiejsceWynajmu {
    int id = 0;
    bool doWynajecia = false;
    int idWynajmujacego = 0;
    // The renter the space names is a resident of the model.
    bool wynajmujacyJest = false;
    int idGrupyWynajmujacych = 0;
};

// A renter made by the apply, for the model.
struct NowyWynajmujacy {
    int id = 0;
    int idGrupy = 0;
    std::string imie, nazwisko, adres, miejscowosc, kodPocztowy, email;
};

struct NowyIdentyfikatorWynajmu {
    int id = 0;
    int idUzytkownika = 0;
    int rodzaj = 0;
    std::string numerSeryjny;
    DataCzas dataUtworzenia{};
};

// One space's committed change: what the model must take over.
struct ZmianaWynajmu {
    // The generation of the tables the pass read: each replacement of the
    // tables begins a new one.
    std::uint64_t pokolenie = 0;
    int idMiejsca = 0;
    // The space's renter afterwards; 0 when the rental ended.
    int idWynajmujacego = 0;
    std::optional<NowyWynajmujacy> nowy;
    int usunietyUzytkownik = 0;
    std::vector<NowyIdentyfikatorWynajmu> dodane;
    std::vector<int> usuniete;
};

// Takes the committed changes a pass handed over together into the model
// (main thread), oldest first. Each part is skipped when the model already
// holds it, so a change that a reload read from the tables already changes
// nothing. A change read from tables since replaced (of a generation other
// than pokolenieTabel) is refused: its ids name other rows now. Each
// deletion from the model walks the whole model to cut the links to what
// leaves, so the batch's identifiers go in one walk and its renters in
// another: rentals that end together cost the tick two walks, not two per
// rental. The number of changes taken.
int ZastosujZmianyWynajmu(const std::vector<ZmianaWynajmu>& zmiany, std::uint64_t pokolenieTabel);

// The apply of the active rows, on a thread with a connection of its own,
// one at a time: for each rented space its renter, identifiers and the
// space's renter are changed in one transaction, and each committed change
// waits for the main thread to take it (Odbierz). A pass that met a space
// the model lacks ends there and leaves the renters of the spaces it did not
// reach as they are.
class WynajemMiejsc {
public:
    WynajemMiejsc();
    // Cancels the pass under way and waits for its thread.
    ~WynajemMiejsc();
    WynajemMiejsc(const WynajemMiejsc&) = delete;
    WynajemMiejsc& operator=(const WynajemMiejsc&) = delete;

    // Starts a pass over the spaces, read from the tables of the given
    // generation; false while one is under way or its changes are not all
    // taken.
    bool Uruchom(const ParametryPolaczenia& parametry, std::vector<MiejsceWynajmu> miejsca, std::uint64_t pokolenie);
    bool WToku() const;
    // Ends the pass under way and drops what it had not handed over (main
    // thread, before the tables are replaced): its waits for the server and
    // for the rentals' lock end at once, it commits nothing more, and its
    // thread has ended on return.
    void Zakoncz();

    struct Odbior {
        std::vector<ZmianaWynajmu> zmiany;
        // The pass ended with these changes.
        bool zakonczony = false;
        // It met a space that the model lacks.
        bool brakMiejsca = false;
    };
    // The changes committed since the last call, oldest first.
    Odbior Odbierz();

private:
    void Przebieg(ParametryPolaczenia parametry, std::vector<MiejsceWynajmu> miejsca, std::uint64_t pokolenie);
    void Dodaj(ZmianaWynajmu zmiana);
    void Przerwij();

    mutable std::mutex blokada_;
    std::vector<ZmianaWynajmu> zmiany_;
    bool biegnie_ = false;
    bool zakonczony_ = false;
    bool brakMiejsca_ = false;
    std::atomic<bool> przerwij_{false};
    int przerwanie_ = -1; // eventfd that ends the connection's waits
    std::thread watek_;
};
