#pragma once
#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

#include "core/Object.h"
#include "designer/KolumnyListy.h"

class QLabel;
class QPushButton;

namespace platform::ui {
class DrawGrid;
}

// A list that borrows the elements of its source and sorts as it does;
// it destroys nothing.
class ListaPozyczona : public Objects {
public:
    explicit ListaPozyczona(const Objects& zrodlo) : zrodlo_(zrodlo) {}
    ~ListaPozyczona() override { Zapomnij(); }
    int Porownaj(int rodzaj, const Object* a, const Object* b) const override {
        return zrodlo_.Porownaj(rodzaj, a, b);
    }

private:
    const Objects& zrodlo_;
};

// A two-list picker: the chosen entries beside the ones still available,
// moved between them with "<" and ">". Both lists borrow the elements of
// the source container; nothing is destroyed here.
class TFormDwieListy : public QDialog {
    Q_OBJECT
public:
    TFormDwieListy(QWidget* owner, std::function<Objects*()> zrodlo, std::vector<KolumnaListy> kolumny);
    ~TFormDwieListy() override;

    // Shows the caller's list as the chosen entries; true on OK, the
    // caller's list then holding the choice. Cancel leaves it as it was.
    bool Wybierz(Objects& lista);
    // The same over ids: the source's elements with these ids are the chosen
    // entries; on OK the ids become those of the choice, in its order.
    bool Wybierz(std::vector<int>& ids);
    // Titles above the two lists; without them the lists have none.
    void Podpisz(const QString& wybrane, const QString& dostepne);

    platform::ui::DrawGrid* DrawGridWybrane = nullptr;
    platform::ui::DrawGrid* DrawGridDostepne = nullptr;
    QLabel* LabelWybrane = nullptr;
    QLabel* LabelDostepne = nullptr;
    QPushButton* ButtonDodaj = nullptr; // "<"
    QPushButton* ButtonUsun = nullptr;  // ">"
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonAnuluj = nullptr;
    // Whether the cursor of the receiving list moves to the entry moved.
    bool KursorZaWpisem = false;

    void ButtonDodajClick();
    void ButtonUsunClick();

protected:
    // Escape does not close it: only the buttons and the frame do.
    void keyPressEvent(QKeyEvent* zdarzenie) override;

private:
    void Przenies(platform::ui::DrawGrid& z, Objects& skad, platform::ui::DrawGrid& do_, Objects& dokad);

    std::function<Objects*()> zrodlo_;
    std::unique_ptr<Objects> wybrane_;
    std::unique_ptr<Objects> dostepne_;
};
