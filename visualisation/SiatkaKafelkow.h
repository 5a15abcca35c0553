#pragma once
#include <QAbstractTableModel>
#include <QTableView>

#include <functional>

// A grid of square tiles or list rows that holds no data: every cell is
// painted by the owner's painter from what the cell stands for now. No
// headers, no grid lines, nothing painted as selected; the current cell is
// framed while the grid has the focus.
class SiatkaKafelkow : public QTableView {
    Q_OBJECT
public:
    using Malarz = std::function<void(QPainter& painter, const QRect& komorka, int wiersz, int kolumna)>;

    explicit SiatkaKafelkow(QWidget* parent = nullptr);

    void UstawMalarza(Malarz malarz) { malarz_ = std::move(malarz); }
    void UstawRozmiar(int wiersze, int kolumny);
    int LiczbaWierszy() const { return model_.rowCount(); }
    int LiczbaKolumn() const { return model_.columnCount(); }
    int WysokoscWiersza() const;
    void UstawWysokoscWiersza(int wysokosc);
    // The tile index of a cell, row × columns + column; −1 outside.
    int IndeksKomorki(int wiersz, int kolumna) const;
    // The cell under a viewport point, (−1, −1) outside.
    QPoint KomorkaW(const QPoint& punkt) const;
    void Odswiez() { viewport()->update(); }

private:
    class Model : public QAbstractTableModel {
    public:
        int rowCount(const QModelIndex& rodzic = {}) const override { return rodzic.isValid() ? 0 : wiersze_; }
        int columnCount(const QModelIndex& rodzic = {}) const override { return rodzic.isValid() ? 0 : kolumny_; }
        QVariant data(const QModelIndex&, int) const override { return {}; }
        void UstawRozmiar(int wiersze, int kolumny);

    private:
        int wiersze_ = 0;
        int kolumny_ = 0;
    };

    Model model_;
    Malarz malarz_;
};
