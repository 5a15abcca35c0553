#pragma once
#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

namespace platform::ui {

// A read-only table of texts under a row of column titles: what a data grid
// shows of a table copied out of its source.
class StringTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setTable(QStringList titles, std::vector<QStringList> rows);
    void clear() { setTable({}, {}); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList titles_;
    std::vector<QStringList> rows_;
};

} // namespace platform::ui
