#pragma once
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "designer/NazwyElementow.h"
#include "platform/db/Value.h"

class Object;
class Objects;
class QComboBox;
class QDialog;
class QLineEdit;
class QWidget;

namespace platform::db {
class DbError;
class Table;
class Transaction;
} // namespace platform::db

// One OK check: while the condition does not hold, the message is shown in
// a "Błąd" box, the focus moves to the control (when one is named) and the
// dialog stays open. A message that names what was chosen is made when the
// check fails.
struct Sprawdzenie {
    Sprawdzenie(std::function<bool()> warunek, QString komunikat, QWidget* fokus = nullptr,
                std::function<QString()> komunikatWyboru = {})
        : warunek(std::move(warunek)), komunikat(std::move(komunikat)), fokus(fokus),
          komunikatWyboru(std::move(komunikatWyboru)) {}

    std::function<bool()> warunek;
    QString komunikat;
    QWidget* fokus = nullptr;
    std::function<QString()> komunikatWyboru;
};

// One column a dialog writes, with the value read from its controls; a
// column with a condition is written only while the condition holds, and
// otherwise keeps what the row holds.
struct Kolumna {
    const char* nazwa;
    std::function<platform::db::Value()> wartosc;
    std::function<bool()> warunek = {};
};

// A combo box over a global container: one item per element, in the
// container's order, with the element's name. Without the empty item, item i
// is element i and no choice means 0; with it, item 0 (an empty text) means
// 0 and item i is element i - 1. The start value is the id the combo box
// selects when the dialog is shown; an id no element has leaves no choice,
// or the first item where the dialog falls back to it.
struct WyborElementu {
    QComboBox* combo = nullptr;
    std::function<Objects*()> kontener;
    std::function<std::string(const Object&)> nazwa;
    bool zPustym = false;
    int* start = nullptr;
    bool pierwszyGdyBrak = false;
};

// A combo box of fixed items that stand for the ids 1, 2, ...: the chosen
// position + 1, 0 when nothing is chosen. With a start value, the show
// selects it as the container combo boxes do theirs.
struct WyborPozycji {
    QComboBox* combo = nullptr;
    int* start = nullptr;
};

// What makes one editing dialog: its captions and table, its checks and
// columns in order, its duplicate messages and how its element is loaded,
// created and updated. The dialog's own code is this description and its
// controls; the add and edit flow, the checks and the database errors are
// handled once, by EdycjaElementu.
struct OpisEdycji {
    QString tytulDodawania;
    QString tytulEdycji;
    // The data module's component the dialog writes; it is open while the
    // dialog is used.
    std::function<platform::db::Table&()> tabela;
    const char* klucz = nullptr;
    std::function<Objects*()> kontener;

    std::vector<WyborElementu> wybory;
    std::vector<WyborPozycji> pozycje;
    std::vector<Sprawdzenie> sprawdzenia;
    // Asked once every check has passed (a question to the operator); false
    // keeps the dialog open without a message of its own.
    std::function<bool()> potwierdzenie;
    // Written in this order by add, and by edit unless it has its own.
    std::vector<Kolumna> kolumny;
    std::vector<Kolumna> kolumnyEdycji;
    // Add's row written by a routine of the data module in place of the
    // columns, in the save's transaction: the new key; a refusal is thrown
    // as the database's error.
    std::function<int()> wstaw;
    // Shown when the database refuses the row as a duplicate.
    QString duplikatDodawania;
    QString duplikatEdycji;

    // Resets what Add starts afresh; every other control and start value
    // keeps what the dialog showed when it was last closed.
    std::function<void()> resetDodawania;
    // Element → start values and controls, before an edit.
    std::function<void(Object&)> wczytaj;
    // After the combo boxes are filled: the focus, and whatever else the
    // dialog shows.
    std::function<void()> poPokazaniu;
    // With the new key: the element made by its container's typed add and
    // linked.
    std::function<Object*(int id)> utworz;
    // The values copied into the element, which is linked again.
    std::function<void(Object&)> zaktualizuj;
    // Rows that hang on the element (its children, its tags), written
    // after its row in the same transaction (nowy: by Add), before memory
    // changes; a table they post through is named to the transaction, so a
    // rollback reads it again. A DbError rolls everything back.
    std::function<void(int id, bool nowy, platform::db::Transaction&)> zapiszPowiazane;
    // Shown when the database refuses one of those rows as a duplicate.
    QString duplikatPowiazanych;
    // What changes in memory beside the element itself, once all of it is
    // committed.
    std::function<void(Object&, bool nowy)> poZapisie;
    // What Add stores after OK in place of one new element: a series calls
    // ZapiszNowy once for each of its rows, each its own save, and gives the
    // element Add returns.
    std::function<Object*()> zapiszDodane;
};

// The add and edit flow of every editing dialog, driven by the dialog's
// description. The dialog shows itself modally through it and hands it the
// show and OK handlers.
class EdycjaElementu {
public:
    explicit EdycjaElementu(QDialog& okno) : okno_(okno) {}

    void Opisz(OpisEdycji opis) { opis_ = std::move(opis); }
    const OpisEdycji& Opis() const { return opis_; }

    // The new element, or null when cancelled or refused.
    Object* Dodaj();
    // One new element stored: its row and the rows that hang on it in one
    // transaction, then memory. Null when refused (the operator is told).
    Object* ZapiszNowy();
    // A series of new elements, each a save of its own, while numer counts
    // the one being stored from 0 (and is 0 again after): a refused one
    // stops the series and those stored before it stay. The last one
    // stored; przerwana tells whether the series stopped early.
    Object* ZapiszSerie(int ilosc, int& numer, bool* przerwana = nullptr);
    // True when the row and the element were changed; false when cancelled,
    // refused, the id names no element, or the element or its row went while
    // the dialog was open (which the operator is told).
    bool Edytuj(int id);

    // FormShow: fills the combo boxes and selects their start values.
    void Pokazany();
    // The checks in order: true when all pass, else the first failure is
    // shown.
    bool Sprawdz();
    // ButtonOkClick: OK closes when the checks pass.
    void Zatwierdz();

    // A database refusal of the dialog's row: the duplicate message once
    // when the error list holds a unique-key violation; any other error is
    // logged and reported as a failed write.
    static void ZglosBladBazy(QWidget* okno, const platform::db::DbError& blad, const QString& duplikat);
    // The failed-write message, with the details when there are any.
    static void ZglosNieudanyZapis(QWidget* okno, const QString& szczegoly);
    // The row of the key in the table, read from the server alone when the
    // table's own rows do not hold it (opened without rows, or added since
    // by another desk or window).
    static bool ZnajdzWiersz(platform::db::Table& tabela, const std::string& klucz, int id);
    // The element's row is gone from the database.
    static void ZglosUsuniety(QWidget* okno);

private:
    // The element as its container holds it now; null when it is gone.
    Object* Znajdz(int id) const;
    bool Pokaz();
    void ZapamietajStart();
    // Writes the dialog's row (by edit when the id is given) and the rows
    // that hang on it in one transaction; the row's key, or 0 when it was
    // refused and reported.
    int ZapiszWiersze(int idEdycji);
    // The row alone, by its columns: its key.
    int ZapiszWiersz(platform::db::Table& tabela, int idEdycji);

    QDialog& okno_;
    OpisEdycji opis_;
};

// Holds the model's lock while it lives: the fields a thread reads under it
// change whole.
class BlokadaModelu {
public:
    BlokadaModelu();
    ~BlokadaModelu();
    BlokadaModelu(const BlokadaModelu&) = delete;
    BlokadaModelu& operator=(const BlokadaModelu&) = delete;
};

// A follow-up statement of a dialog on the data module's connection (so
// inside the dialog's transaction), with the element's id bound to :Id.
void WykonajDlaId(const char* sql, int id);

// The digit and combo box conventions every dialog reads its controls by.

// The text as a whole number, or the default when it is not one; a number
// too large for int is the largest int (of its sign), so a range check still
// refuses it.
int LiczbaZTekstu(const QString& tekst, int domyslna);
int LiczbaPola(const QLineEdit& pole, int domyslna);
// The field's whole number when an int holds it; nothing when the field
// holds none, or one past the range that LiczbaPola reads as a bound.
std::optional<int> LiczbaPolaWZakresie(const QLineEdit& pole);
// A time typed in seconds is kept in milliseconds, and shown in whole
// seconds again.
int SekundyNaMs(int sekundy);
QString MsNaSekundy(int ms);

void WypelnijWybor(const WyborElementu& wybor);
void WybierzElement(const WyborElementu& wybor, int id);
int IdWyboru(const WyborElementu& wybor);
void WybierzPozycje(QComboBox& combo, int id);
int IdPozycji(const QComboBox& combo);
