/*
 * Keeps a copied table of texts. setTable replaces the titles and the rows inside a model reset,
 * so attached views fetch everything again. The column count comes from the titles alone, and rows
 * may be shorter than it.
 */
#include "platform/ui/StringTableModel.h"

namespace platform::ui {

void StringTableModel::setTable(QStringList titles, std::vector<QStringList> rows) {
    // Without the reset bracket, views could ask for rows that no longer exist while the vectors
    // change.
    beginResetModel();
    titles_ = std::move(titles);
    rows_ = std::move(rows);
    endResetModel();
}

int StringTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int StringTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : titles_.size(); }

QVariant StringTableModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    // A row shorter than the titles shows empty cells.
    const QStringList& row = rows_[static_cast<std::size_t>(index.row())];
    return index.column() < row.size() ? row[index.column()] : QString();
}

QVariant StringTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    // A section beyond the titles shows an empty title.
    return section < titles_.size() ? titles_[section] : QString();
}

} // namespace platform::ui
