#pragma once
#include <QListWidget>

#include <functional>
#include <vector>

namespace platform::db {
class Table;
}

// A check list of elements, each item carrying its element's id, with the
// popup "Zaznacz wszystkie" / "Odznacz wszystkie". The report windows'
// filters.
class ListaZaznaczen : public QListWidget {
    Q_OBJECT
public:
    explicit ListaZaznaczen(const QString& nazwa, QWidget* parent = nullptr);

    void Dodaj(const QString& tekst, int id, bool zaznaczony = true);
    // Fills the list with the container's elements in its order, checked.
    template <class Element, class Kontener>
    void DodajElementy(const Kontener* kontener) {
        if (!kontener)
            return;
        for (int i = 0; i < kontener->Rozmiar(); ++i) {
            const auto* element = static_cast<const Element*>(kontener->Element(i));
            Dodaj(QString::fromStdString(element->Nazwa.str()), element->Id());
        }
    }
    // The ids of the checked items from position od on.
    std::vector<int> Zaznaczone(int od = 0) const;
    bool Zaznaczony(int pozycja) const;
    void ZaznaczWszystkie(bool zaznacz);
};

// Fills the list with the rows of the table, opened for it and closed
// again: each row's key as the id, its text field (as pokaz shows it) as
// the text. A database error leaves the list as far as it got; it is
// logged, not shown.
void DodajWiersze(ListaZaznaczen& lista, platform::db::Table& tabela, const char* klucz, const char* tekst,
                  const std::function<QString(QString)>& pokaz = {});
