/*
 * Runs the add and edit flow of an editing dialog from its description. Dodaj and Edytuj show the
 * dialog modally through Pokaz, which records the combo boxes' start values on every close. After
 * OK, ZapiszWiersze writes the dialog's row and the rows that hang on it in one transaction.
 * Memory (utworz or zaktualizuj, then poZapisie) changes only after the commit. Database errors
 * become a "deleted", duplicate or failed-write box. Free helpers read whole numbers from text
 * fields with clamping and map combo box positions to ids and back.
 */
#include "designer/EdycjaElementu.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>

#include <algorithm>
#include <climits>
#include <optional>

#include "core/Object.h"
#include "core/ZapiszWyjatek.h"
#include "database/TDM.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"

namespace db = platform::db;
namespace ui = platform::ui;

namespace {

const QString kBlad = QStringLiteral("Błąd");

// The table component reports an update that found no row under this state.
constexpr char kBrakWiersza[] = "02000";

// Columns are written in vector order; one whose condition returns false is not touched, so its
// field keeps what the append or edit left in it.
void UstawKolumny(db::Table& tabela, const std::vector<Kolumna>& kolumny) {
    for (const Kolumna& kolumna : kolumny)
        if (!kolumna.warunek || kolumna.warunek())
            tabela.field(kolumna.nazwa) = kolumna.wartosc();
}

} // namespace

Object* EdycjaElementu::Dodaj() {
    okno_.setWindowTitle(opis_.tytulDodawania);
    if (opis_.resetDodawania)
        opis_.resetDodawania();
    if (!Pokaz())
        return nullptr;
    // When zapiszDodane is set it takes over storing completely; otherwise exactly one element is
    // saved.
    return opis_.zapiszDodane ? opis_.zapiszDodane() : ZapiszNowy();
}

Object* EdycjaElementu::ZapiszNowy() {
    // A key of 0 is read as a refusal that ZapiszWiersze has already reported.
    const int id = ZapiszWiersze(0);
    if (id == 0)
        return nullptr;
    Object* element = opis_.utworz(id);
    if (opis_.poZapisie)
        opis_.poZapisie(*element, true);
    return element;
}

Object* EdycjaElementu::ZapiszSerie(int ilosc, int& numer, bool* przerwana) {
    Object* ostatni = nullptr;
    bool odmowa = false;
    // numer is written on each pass, so whatever reads it during a save sees the index being
    // stored. With ilosc 3 and the second save refused, the first element stays in ostatni, the
    // loop ends with numer at 2, numer is reset to 0 and przerwana is set to true.
    for (numer = 0; numer < ilosc && !odmowa; ++numer) {
        Object* element = ZapiszNowy();
        odmowa = element == nullptr;
        if (element)
            ostatni = element;
    }
    numer = 0;
    if (przerwana)
        *przerwana = odmowa;
    return ostatni;
}

bool EdycjaElementu::Edytuj(int id) {
    okno_.setWindowTitle(opis_.tytulEdycji);
    // An unknown id returns false before the dialog is shown; otherwise the controls are loaded
    // from this element.
    Object* element = Znajdz(id);
    if (!element)
        return false;
    opis_.wczytaj(*element);
    if (!Pokaz())
        return false;
    // The dialog's loop runs the tick and the other windows: a start may
    // have reloaded the container and a list may have deleted the element.
    element = Znajdz(id);
    if (!element) {
        ZglosUsuniety(&okno_);
        return false;
    }
    // The row is written before memory is touched, so a refusal, already reported, leaves the
    // element as it was.
    if (ZapiszWiersze(id) == 0)
        return false;
    opis_.zaktualizuj(*element);
    if (opis_.poZapisie)
        opis_.poZapisie(*element, false);
    return true;
}

// Memory changes only after the commit: a refusal anywhere leaves the
// table and the element as they were.
int EdycjaElementu::ZapiszWiersze(int idEdycji) {
    db::Table& tabela = opis_.tabela();
    const bool nowy = idEdycji == 0;
    bool powiazane = false;
    try {
        // An edit first checks that the row still exists, so a row deleted elsewhere is reported
        // as deleted rather than as a database error.
        if (!nowy && !ZnajdzWiersz(tabela, opis_.klucz, idEdycji)) {
            ZglosUsuniety(&okno_);
            return 0;
        }
        db::Transaction transakcja(tabela.connection());
        // Naming the table to the transaction makes a rollback read it again, so a row appended or
        // edited before a failure does not stay in the table.
        transakcja.refreshAfterRollback(tabela);
        // Add uses the description's own routine when there is one; edit always writes through the
        // columns.
        const int id = nowy && opis_.wstaw ? opis_.wstaw() : ZapiszWiersz(tabela, idEdycji);
        // From here on a failure comes from the related rows or the commit, which is why the
        // related-rows duplicate message can be chosen.
        powiazane = true;
        if (opis_.zapiszPowiazane)
            opis_.zapiszPowiazane(id, nowy, transakcja);
        transakcja.commit();
        return id;
    } catch (const db::DbError& blad) {
        // The transaction's rollback has cancelled the pending row already.
        if (!nowy && !powiazane && blad.errors().size() == 1 && blad.sqlstate() == kBrakWiersza)
            ZglosUsuniety(&okno_);
        else if (powiazane && !opis_.duplikatPowiazanych.isEmpty())
            ZglosBladBazy(&okno_, blad, opis_.duplikatPowiazanych);
        else
            ZglosBladBazy(&okno_, blad, nowy ? opis_.duplikatDodawania : opis_.duplikatEdycji);
        return 0;
    }
}

int EdycjaElementu::ZapiszWiersz(db::Table& tabela, int idEdycji) {
    if (idEdycji == 0) {
        tabela.append();
        UstawKolumny(tabela, opis_.kolumny);
    } else {
        tabela.edit();
        // An empty kolumnyEdycji makes edit write the same columns as add.
        UstawKolumny(tabela, opis_.kolumnyEdycji.empty() ? opis_.kolumny : opis_.kolumnyEdycji);
    }
    tabela.post();
    // A new row's key is read back from the key field after post; an edit keeps the id it was
    // given.
    return idEdycji == 0 ? tabela.field(opis_.klucz).asInt() : idEdycji;
}

Object* EdycjaElementu::Znajdz(int id) const {
    Objects* kontener = opis_.kontener();
    return kontener ? kontener->Znajdz(id) : nullptr;
}

bool EdycjaElementu::Pokaz() {
    // Start values are saved after OK and after Cancel alike, so the next show begins from the
    // choices shown last.
    const int wynik = okno_.exec();
    ZapamietajStart();
    return wynik == QDialog::Accepted;
}

// The next show starts from what this one showed last.
void EdycjaElementu::ZapamietajStart() {
    for (const WyborElementu& wybor : opis_.wybory)
        if (wybor.start)
            *wybor.start = IdWyboru(wybor);
    for (const WyborPozycji& pozycja : opis_.pozycje)
        if (pozycja.start)
            *pozycja.start = IdPozycji(*pozycja.combo);
}

// The rows held may be older than the table: a row written by another
// component is looked for again after a fresh read.
bool EdycjaElementu::ZnajdzWiersz(db::Table& tabela, const std::string& klucz, int id) {
    return tabela.locateOrFetch(klucz, db::Value(id));
}

void EdycjaElementu::ZglosUsuniety(QWidget* okno) {
    ui::MessageBox(okno, kBlad,
                   QStringLiteral("Ten element został w międzyczasie usunięty z bazy danych. Zmiany nie zostały "
                                  "zapisane."),
                   ui::Icon::Error);
}

void EdycjaElementu::Pokazany() {
    for (const WyborElementu& wybor : opis_.wybory) {
        WypelnijWybor(wybor);
        if (wybor.start)
            WybierzElement(wybor, *wybor.start);
    }
    for (const WyborPozycji& pozycja : opis_.pozycje)
        if (pozycja.start)
            WybierzPozycje(*pozycja.combo, *pozycja.start);
    if (opis_.poPokazaniu)
        opis_.poPokazaniu();
}

bool EdycjaElementu::Sprawdz() {
    // Checks run in order and stop at the first failure; komunikatWyboru is called only then, so
    // it can name the current choice.
    for (const Sprawdzenie& sprawdzenie : opis_.sprawdzenia) {
        if (sprawdzenie.warunek())
            continue;
        const QString komunikat =
            sprawdzenie.komunikatWyboru ? sprawdzenie.komunikatWyboru() : sprawdzenie.komunikat;
        ui::MessageBox(&okno_, kBlad, komunikat, ui::Icon::Error);
        if (sprawdzenie.fokus)
            sprawdzenie.fokus->setFocus();
        return false;
    }
    return true;
}

void EdycjaElementu::Zatwierdz() {
    // Short-circuit: the confirmation question is asked only after every check has passed.
    if (Sprawdz() && (!opis_.potwierdzenie || opis_.potwierdzenie()))
        okno_.accept();
}

void EdycjaElementu::ZglosBladBazy(QWidget* okno, const db::DbError& blad, const QString& duplikat) {
    // A unique-key violation anywhere in the error list gives only the duplicate message, and
    // nothing is logged.
    if (blad.hasKind(db::DbError::UniqueKeyViolation)) {
        ui::MessageBox(okno, kBlad, duplikat, ui::Icon::Error);
        return;
    }
    // Not a refusal the operator can mend by typing: the row is not stored,
    // and saying nothing would let the operator take it for stored.
    ZapiszWyjatek(blad, __FILE__, __LINE__);
    ZglosNieudanyZapis(okno, QString::fromStdString(blad.what()));
}

void EdycjaElementu::ZglosNieudanyZapis(QWidget* okno, const QString& szczegoly) {
    ui::MessageBox(okno, kBlad,
                   szczegoly.isEmpty() ? QStringLiteral("Zapis do bazy danych nie powiódł się.")
                                       : QStringLiteral("Zapis do bazy danych nie powiódł się:\n%1").arg(szczegoly),
                   ui::Icon::Error);
}

BlokadaModelu::BlokadaModelu() { Objects::Zablokuj(); }

BlokadaModelu::~BlokadaModelu() { Objects::Odblokuj(); }

void WykonajDlaId(const char* sql, int id) {
    db::Query zapytanie(DM->FDConnection);
    zapytanie.setSql(sql);
    zapytanie.param("Id") = id;
    zapytanie.execSql();
}

namespace {

// The text's whole number, its size held just past an int's range so that
// a number beyond it is still told from the bounds; nothing when the text
// is not a whole number.
std::optional<long long> CalaLiczba(const QString& tekst) {
    const QString t = tekst.trimmed();
    qsizetype i = 0;
    // At most one leading sign is accepted; a bare "+", a bare "-" or a blank text gives nothing.
    const bool ujemna = t.startsWith('-');
    if (ujemna || t.startsWith('+'))
        i = 1;
    if (i >= t.size())
        return std::nullopt;
    long long wartosc = 0;
    for (; i < t.size(); ++i) {
        // QChar::isDigit also accepts non-ASCII digits; the test against '9' rejects them, so only
        // 0 to 9 count.
        if (!t[i].isDigit() || t[i].unicode() > '9')
            return std::nullopt;
        // Capping at INT_MAX + 2 keeps the product far from long long overflow for any length, and
        // its negative, -2147483649, still lies below INT_MIN. For example, "99999999999" stops at
        // 2147483649.
        wartosc = std::min<long long>(wartosc * 10 + (t[i].unicode() - '0'), 2LL + INT_MAX);
    }
    return ujemna ? -wartosc : wartosc;
}

} // namespace

int LiczbaZTekstu(const QString& tekst, int domyslna) {
    const std::optional<long long> liczba = CalaLiczba(tekst);
    // Clamped to the int range: "-99999999999" gives -2147483649, which becomes INT_MIN, while a
    // text that is not a number gives domyslna.
    return liczba ? static_cast<int>(std::clamp<long long>(*liczba, INT_MIN, INT_MAX)) : domyslna;
}

std::optional<int> LiczbaPolaWZakresie(const QLineEdit& pole) {
    const std::optional<long long> liczba = CalaLiczba(pole.text());
    // A value that was capped past the range is refused here rather than clamped.
    if (!liczba || *liczba < INT_MIN || *liczba > INT_MAX)
        return std::nullopt;
    return static_cast<int>(*liczba);
}

int LiczbaPola(const QLineEdit& pole, int domyslna) { return LiczbaZTekstu(pole.text(), domyslna); }

int SekundyNaMs(int sekundy) {
    // Multiplied in 64 bits, so 3000000 seconds gives 3000000000 ms, which is clamped to INT_MAX.
    const long long ms = static_cast<long long>(sekundy) * 1000;
    return static_cast<int>(std::clamp<long long>(ms, INT_MIN, INT_MAX));
}

// Integer division truncates toward zero: 1500 ms shows as 1 and -1500 as -1.
QString MsNaSekundy(int ms) { return QString::number(ms / 1000); }

void WypelnijWybor(const WyborElementu& wybor) {
    QComboBox& combo = *wybor.combo;
    combo.clear();
    if (wybor.zPustym)
        combo.addItem(QString());
    if (Objects* kontener = wybor.kontener())
        for (int i = 0; i < kontener->Rozmiar(); ++i)
            combo.addItem(QString::fromStdString(wybor.nazwa(*kontener->Element(i))));
    // The filled combo box starts with nothing selected; WybierzElement sets the start afterwards.
    combo.setCurrentIndex(-1);
}

void WybierzElement(const WyborElementu& wybor, int id) {
    Objects* kontener = wybor.kontener();
    int pozycja = -1;
    // With the empty item, id 0 selects it; an element found at container index 2 selects item 3.
    if (wybor.zPustym && id == 0)
        pozycja = 0;
    else if (kontener && id != 0 && kontener->Znajdz(id))
        pozycja = kontener->IndeksId(id) + (wybor.zPustym ? 1 : 0);
    // An unknown id leaves -1 unless the dialog falls back to the first item. A position past the
    // combo box's count also ends with no selection.
    if (pozycja < 0 && wybor.pierwszyGdyBrak)
        pozycja = 0;
    wybor.combo->setCurrentIndex(pozycja < wybor.combo->count() ? pozycja : -1);
}

int IdWyboru(const WyborElementu& wybor) {
    Objects* kontener = wybor.kontener();
    // The empty item (or no choice) gives an index below 0, and that becomes id 0.
    const int indeks = wybor.combo->currentIndex() - (wybor.zPustym ? 1 : 0);
    if (!kontener || indeks < 0 || indeks >= kontener->Rozmiar())
        return 0;
    return kontener->Element(indeks)->Id();
}

// Id 1 selects item 0; an id of 0 or one past the item count clears the choice.
void WybierzPozycje(QComboBox& combo, int id) { combo.setCurrentIndex(id >= 1 && id <= combo.count() ? id - 1 : -1); }

// No choice (-1) gives 0.
int IdPozycji(const QComboBox& combo) { return combo.currentIndex() + 1; }
