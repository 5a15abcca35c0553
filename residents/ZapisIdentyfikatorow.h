#pragma once
#include <optional>
#include <vector>

class Object_Identyfikator;

// The identifier rows one save of a dialog writes, inside the transaction
// of its row, and what the model takes of them once that is committed: a
// refused save leaves table and model as they were.
class ZapisIdentyfikatorow {
public:
    // The identifier's row goes; its element leaves the model for Kosz.
    // Whether there was a row.
    bool Usun(int id);
    // A new row of the resident for the entry, with its flat, kind, serial,
    // counters, creation time and validity period; the model gets the
    // element under the row's id. The entry must live until Zastosuj.
    void Wstaw(const Object_Identyfikator& wpis, int idUzytkownika);
    // The stored identifier becomes the resident's (0: no one's), keeping
    // its flat unless another is given (0: none).
    void Przejmij(int id, int idUzytkownika, std::optional<int> idLokalu = std::nullopt);

    // After the COMMIT: the model follows the rows written.
    void Zastosuj();

private:
    struct Nowy {
        int id;
        const Object_Identyfikator* wpis;
        int idUzytkownika;
    };
    std::vector<int> usuniete_;
    std::vector<Nowy> nowe_;
    struct Przejety {
        int id;
        int idUzytkownika;
        std::optional<int> idLokalu;
    };
    std::vector<Przejety> przejete_;
};
