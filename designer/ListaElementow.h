#pragma once
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "designer/KolumnyListy.h"

class Object;
class Objects;
class QWidget;

namespace platform::db {
class Table;
class Transaction;
}
namespace platform::ui {
class DrawGrid;
}

// A reference check before a deletion: a query counting the rows that
// point at the element (its id in the parameter :Id); any row shows the
// warning and nothing is deleted.
struct SprawdzenieOdwolan {
    std::string sql;
    QString ostrzezenie;
};

// What makes one list window: its container and columns, the dialog it adds
// and edits with, and how a deletion is guarded and asked for.
struct OpisListy {
    std::function<Objects*()> kontener;
    std::vector<KolumnaListy> kolumny;
    KolorWiersza kolorWiersza;
    std::function<platform::db::Table&()> tabela;
    const char* klucz = nullptr;
    // Whether an element was added (or changed); without them the list adds
    // or edits nothing.
    std::function<bool()> dodaj;
    std::function<bool(int id)> edytuj;
    std::vector<SprawdzenieOdwolan> odwolania;
    // A refusal that needs no query (the system running, say): its warning,
    // or empty when the deletion may go on. Asked before the checks.
    std::function<QString()> odmowa;
    // The same for a refusal that depends on the element, asked next.
    std::function<QString(const Object&)> odmowaElementu;
    // The whole question, "Czy na pewno usunąć ..." as the window words it.
    std::function<QString(const Object&)> pytanie;
    // The caption of the deletion's warnings and question; "Uwaga" and
    // "Pytanie" when empty. The question's own, when it has another.
    QString tytulUsuwania;
    QString tytulPytania;
    // The sort kind of a click on the row-number header, when it sorts.
    std::optional<int> sortowanieNumeru;
    // Rows that hang on the element, deleted in the transaction of its row;
    // then, once committed, what goes from memory beside the element.
    std::function<void(int id, platform::db::Transaction&)> usunPowiazane;
    std::function<void(int id)> poUsunieciu;
    // The container leaves the element under the model's lock: threads read
    // its elements under it.
    bool podBlokadaModelu = false;
    // The window's own follow-up once the list shows the change: after an
    // element was added or edited (0) or deleted (its id), so that what the
    // window shows of it elsewhere follows.
    std::function<void(int idUsunietego)> zmieniono;
};

// The behaviour every list window shares over its grid: sorting by a header
// click, a double click on a data cell editing its element, and the Add,
// Edit and Delete buttons.
class ListaElementow : public QObject {
    Q_OBJECT
public:
    ListaElementow(platform::ui::DrawGrid& siatka, OpisListy opis);

    void Dodaj();
    void Edytuj();
    // The element of the current row.
    void Usun();
    // The element with the id, wherever the window shows it: the checks,
    // the question, the row and the element to the trash. True when it was
    // deleted.
    bool UsunElement(int id);
    // A new row count and a repaint.
    void Odswiez();

    void KliknietoNaglowek(int kolumna);
    void PodwojneKlikniecie(int kolumna, int wiersz);

    // The element of the grid's current row; null on the empty row.
    Object* Biezacy() const;

private:
    // The container sorted again, the grid refreshed, the window told.
    void Zmieniono(int idUsunietego);
    bool WolnoUsunac(const Object& element);
    void Ostrzez(const QString& tekst);
    QString TytulUsuwania(const QString& domyslny) const;

    platform::ui::DrawGrid& siatka_;
    OpisListy opis_;
};
