#pragma once

struct Wklejenie;
class QTreeWidgetItem;
class TFormProjektowanieWizualizacji;

// Cut, copy and paste of the designer through the system clipboard's plain
// text: with the layer tree focused, the selected layer with its sublayers;
// with the drawing area focused, the selected triangles of the selected
// layer. A paste reads either kind back at the selected layer.
class SchowekProjektowania {
public:
    explicit SchowekProjektowania(TFormProjektowanieWizualizacji& okno);

    void Kopiuj();
    // Cutting layers removes nothing; cutting triangles deletes them.
    void Wytnij();
    void Wklej();

private:
    // Whether anything was put on the clipboard.
    bool KopiujWarstwy();
    bool KopiujZaznaczone();
    // The paste's text read whole: either all of it goes into the tree or,
    // refused with a message, nothing does (false).
    bool WklejElementy(const Wklejenie& wklejenie, QTreeWidgetItem* wybrana);

    TFormProjektowanieWizualizacji& okno_;
};
