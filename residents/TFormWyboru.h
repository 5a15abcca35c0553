#pragma once
#include <QDialog>

#include <map>
#include <memory>
#include <vector>

#include "designer/KolumnyListy.h"

class QPushButton;

namespace platform::ui {
class DrawGrid;
}

// The elements a chooser's caller has chosen, by id.
using WybraneElementy = std::map<int, Object*>;

// What a chooser says: nothing chosen in the search's direction, and OK
// over the maximum (followed by the maximum and ".").
struct KomunikatyWyboru {
    QString nieZnaleziono;
    QString maksimum;
};

// What the choosers of flats and of users share: a list the caller
// prepares (borrowed, in its source's order), shown with "L.p." and
// "Wybrany" before the kind's columns; a click on a row's "Wybrany" cell
// toggles it in the caller's map, "Poprzedni" and "Następny" move to the
// chosen row above or below, and OK accepts at most the maximum. A chooser
// serves one use and is freed by its caller.
class TFormWyboru : public QDialog {
    Q_OBJECT
public:
    // The modal results Wybierz gives.
    static constexpr int WynikOk = 1;
    static constexpr int WynikAnuluj = 2;

    // Shows the chooser over the caller's map (its entries shown as chosen,
    // changed in place); a maximum of 0 takes any number. WynikOk or
    // WynikAnuluj.
    int Wybierz(WybraneElementy& wybrane, int maksimum);

    Objects& Lista() { return *lista_; }

    platform::ui::DrawGrid* DrawGrid = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonAnuluj = nullptr;
    QPushButton* ButtonPoprzedni = nullptr;
    QPushButton* ButtonNastepny = nullptr;

    void ButtonOkClick();
    void ButtonPoprzedniClick();
    void ButtonNastepnyClick();
    void Przelacz(int wiersz);

protected:
    // The list borrows every element of the source, in its order.
    TFormWyboru(QWidget* owner, std::unique_ptr<Objects> lista, const Objects* zrodlo, const char* nazwa,
                const QString& tytul, std::vector<KolumnaListy> kolumny, KomunikatyWyboru komunikaty);

private:
    Object* Element(int wiersz) const;
    bool Wybrany(int wiersz) const;
    // The first chosen row from the row on in the step's direction.
    void Szukaj(int od, int krok);
    void KliknietoNaglowek(int kolumna);

    std::unique_ptr<Objects> lista_;
    std::vector<KolumnaListy> kolumny_;
    KomunikatyWyboru komunikaty_;
    WybraneElementy* wybrane_ = nullptr;
    int maksimum_ = 0;
};
