#pragma once
#include <QDialog>
#include <QStringList>

#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "designer/KolumnyListy.h"

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;

namespace platform::ui {
class DrawGrid;
}

// The list a picker's rows can be narrowed to: one item per element of a
// global container, in its order, and the button "Wszystkie" that takes
// none.
struct ListaFiltru {
    const char* nazwa;
    QString etykieta;
    std::function<Objects*()> kontener;
    std::function<QString(const Object&)> tekst;
};

// What makes one multi-select picker.
struct OpisWybierania {
    const char* nazwaFormy = nullptr;
    const char* nazwaFiltru = nullptr;
    QString etykietaFiltru;
    std::optional<ListaFiltru> lista;
    // The columns after "L.p." (and "Wybrany" where the picker keeps a
    // choice).
    std::vector<KolumnaListy> kolumny;
    bool zWyborem = false;
    // OK's refusal while no row is listed.
    QString brakWierszy;
};

// What the multi-select pickers share: a filter edit that narrows the rows
// at each change, optionally a list of the elements the rows must belong
// to, the grid and OK, which needs a row listed. A picker with a choice
// keeps the caller's set of ids: a row is toggled in its "Wybrany" column or
// by Space, the grid's pop-up menu takes or drops all rows shown, and a
// chosen element stays listed whatever the filter. The pickers are single
// instances: the filter text and the list's choice stay from one use to
// the next.
class TFormWybierania : public QDialog {
    Q_OBJECT
public:
    QLineEdit* EditFiltr = nullptr;
    // Without a list, null.
    QComboBox* ComboBoxFiltr = nullptr;
    QPushButton* ButtonWszystkie = nullptr;
    platform::ui::DrawGrid* DrawGrid = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonAnuluj = nullptr;
    // With a choice only.
    QMenu* PopupMenu = nullptr;
    QAction* MenuZaznaczWszystkieWidoczne = nullptr;
    QAction* MenuOdznaczWszystkieWidoczne = nullptr;
    QAction* MenuOdznaczWszystkie = nullptr;

    // The filter's tokens as the last filtering used them.
    QStringList Tokeny;
    // The element of the list the rows were last narrowed to, 0 for none;
    // the list shows it again at the next use.
    int IdFiltru = 0;

    // The rows shown, in their order; null outside a use.
    Objects* Widoczne() const { return widoczne_; }

    void Filtruj();
    void ButtonOkClick();
    void ButtonWszystkieClick();
    void Przelacz(int wiersz);
    void ZaznaczWidoczne(bool zaznacz);
    void OdznaczWszystkie();

protected:
    TFormWybierania(QWidget* owner, OpisWybierania opis);

    // Shows the picker modally over the rows' container and the caller's set
    // (null without a choice); true on OK. Both are the caller's for this
    // call only.
    bool Pokaz(const QString& tytul, Objects& widoczne, std::set<int>* zaznaczone);
    // The same over a list of the picker's own, which borrows the global
    // elements: it is emptied after the call, as a load may free them.
    bool PokazWlasne(const QString& tytul, Objects& widoczne, std::set<int>& zaznaczone);
    // Fills the rows' container, which Filtruj has emptied, from the tokens.
    virtual void Listuj(Objects& widoczne) = 0;

    bool Zaznaczony(int id) const { return zaznaczone_ && zaznaczone_->count(id) > 0; }
    // IdFiltru while its element exists, else 0.
    int Filtr() const;

    void showEvent(QShowEvent* event) override;

private:
    void WypelnijListe();
    void WybranoZListy(int indeks);
    Object* Element(int wiersz) const;

    OpisWybierania opis_;
    Objects* widoczne_ = nullptr;
    std::set<int>* zaznaczone_ = nullptr;
};
