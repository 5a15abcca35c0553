/*
 * A table view whose cells are all drawn by one painter callback the owner sets, with grid row 0
 * as the column header and model row r shown as grid row r + 1. DrawGridModel keeps only the size
 * and passes edit text to and from the grid's getter and setter. DrawGridDelegate and
 * DrawGridHeader each fill the background and then call DrawGrid::paintCell, so the owner paints
 * header and data cells alike. The grid converts its row numbers to model indices and back by
 * subtracting or adding one.
 */
#include "platform/ui/DrawGrid.h"

#include <QPainter>

#include <algorithm>

namespace platform::ui {

// An unchanged size returns before any reset, so the view keeps its current cell and selection;
// negative counts become 0.
void DrawGridModel::setSize(int rows, int columns) {
    if (rows == rows_ && columns == columns_)
        return;
    beginResetModel();
    rows_ = std::max(rows, 0);
    columns_ = std::max(columns, 0);
    endResetModel();
}

// Here the row is a model row; one out of range, or a grid without columns, changes nothing.
void DrawGridModel::refreshRow(int row) {
    if (row >= 0 && row < rows_ && columns_ > 0)
        emit dataChanged(index(row, 0), index(row, columns_ - 1));
}

// Only the edit role answers, with the text an editor starts from; what a cell shows comes from
// the painter, not from this data.
QVariant DrawGridModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::EditRole || !index.isValid())
        return {};
    return grid_.editText(index.column(), index.row() + 1);
}

// Refused while the grid is not editable; after the grid's setter takes the text, dataChanged
// makes the cell repaint.
bool DrawGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || !grid_.editable())
        return false;
    grid_.setEditText(index.column(), index.row() + 1, value.toString());
    emit dataChanged(index, index);
    return true;
}

// A cell is editable only when the grid's cellEditable allows it, so fixed columns never are.
Qt::ItemFlags DrawGridModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && grid_.cellEditable(index.column(), index.row() + 1))
        flags |= Qt::ItemIsEditable;
    return flags;
}

DrawGridDelegate::DrawGridDelegate(DrawGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

// save and restore keep the pen and font the painter callback sets from reaching the next cell.
void DrawGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    painter->save();
    // The view has already painted its own selection; the cell painters
    // decide what a selected cell looks like.
    painter->fillRect(option.rect, option.palette.color(QPalette::Base));
    painter->setFont(option.font);
    painter->setPen(option.palette.color(QPalette::Text));
    grid_.paintCell(*painter, index.column(), index.row() + 1, option.rect);
    painter->restore();
}

// The editor is kept so that cancelEdit can close it later; the owner's setup callback may adjust
// it first.
QWidget* DrawGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    editor_ = QStyledItemDelegate::createEditor(parent, option, index);
    if (editor_)
        grid_.setUpEditor(editor_, index.column(), index.row() + 1);
    return editor_;
}

// Clickable so that sectionClicked reaches headerClicked; no highlight, so the header does not
// mark the current column.
DrawGridHeader::DrawGridHeader(DrawGrid& grid) : QHeaderView(Qt::Horizontal, &grid), grid_(grid) {
    setSectionsClickable(true);
    setHighlightSections(false);
}

// Right and bottom lines in the Mid colour part the sections; the owner then paints the section as
// grid row 0.
void DrawGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    painter->save();
    painter->fillRect(rect, palette().color(QPalette::Button));
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->setPen(palette().color(QPalette::ButtonText));
    grid_.paintCell(*painter, logicalIndex, 0, rect);
    painter->restore();
}

// Editing stays off until setEditHandlers; rows are the font's height plus 6 pixels, and the row
// numbers at the side are hidden.
DrawGrid::DrawGrid(QWidget* parent) : QTableView(parent), model_(*this), delegate_(*this) {
    model_.setSize(1, 1);
    setModel(&model_);
    setItemDelegate(&delegate_);
    setHorizontalHeader(new DrawGridHeader(*this));
    horizontalHeader()->setMinimumSectionSize(8);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Tab and Shift+Tab go on to the window's next control, as the desk's
    // keyboard users expect; the arrows walk the cells.
    setTabKeyNavigation(false);

    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &DrawGrid::headerClicked);
    connect(this, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { emit cellDoubleClicked(index.column(), index.row() + 1); });
    // rowChanged carries grid numbering, 0 when no cell is current.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { emit rowChanged(current.isValid() ? current.row() + 1 : 0); });
}

void DrawGrid::paintCell(QPainter& painter, int column, int row, const QRect& cell) const {
    if (painter_)
        painter_(painter, column, row, cell);
}

// The count includes the header row: setRowCount(5) makes 4 model rows, and 0 or 1 still makes
// one, since the model keeps at least one row.
void DrawGrid::setRowCount(int rows) {
    const int current = row();
    model_.setSize(std::max(rows, 2) - 1, model_.columnCount());
    // A reset of the model forgets the current row; the same element stays
    // current when it is still there.
    if (current > 0)
        setRow(std::min(current, rowCount() - 1));
    viewport()->update();
}

// Changing the column count resets the model too, so the current row is put back the same way.
void DrawGrid::setColumnCount(int columns) {
    const int current = row();
    model_.setSize(model_.rowCount(), columns);
    if (current > 0)
        setRow(std::min(current, rowCount() - 1));
}

// 0 means no current cell, since data rows start at 1.
int DrawGrid::row() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() + 1 : 0;
}

// The current column stays.
void DrawGrid::setRow(int row) { setCell(column(), row); }

void DrawGrid::refreshRow(int row) { model_.refreshRow(row - 1); }

void DrawGrid::setRangeSelect(bool range) {
    setSelectionMode(range ? QAbstractItemView::ContiguousSelection : QAbstractItemView::SingleSelection);
}

// In range mode, the lowest and highest selected grid rows (model rows 2 and 5 give 3 and 6);
// otherwise, or with nothing selected, the current row twice, 0 and 0 when none is current.
std::pair<int, int> DrawGrid::selectedRows() const {
    int first = 0;
    int last = 0;
    if (rangeSelect())
        for (const QModelIndex& index : selectionModel()->selectedRows()) {
            const int r = index.row() + 1;
            first = first == 0 ? r : std::min(first, r);
            last = std::max(last, r);
        }
    if (first == 0)
        first = last = row();
    return {first, last};
}

// The range is clamped to the data rows; the current cell moves to the last one, and only range
// mode selects the whole span.
void DrawGrid::selectRows(int first, int last) {
    first = std::max(first, 1);
    last = std::min(last, rowCount() - 1);
    if (first > last || model_.columnCount() == 0)
        return;
    setRow(last);
    if (!rangeSelect())
        return;
    const QItemSelection rows(model_.index(first - 1, 0), model_.index(last - 1, model_.columnCount() - 1));
    selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    viewport()->update();
}

// Only range mode with a selection asks the selection model; otherwise only the current row counts
// as selected.
bool DrawGrid::isRowSelected(int row) const {
    if (row < 1 || row >= rowCount())
        return false;
    if (rangeSelect() && selectionModel()->hasSelection())
        return selectionModel()->isRowSelected(row - 1, {});
    return row == this->row();
}

void DrawGrid::setCellSelect(bool cell) {
    setSelectionBehavior(cell ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
}

int DrawGrid::column() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.column() : 0;
}

void DrawGrid::setCell(int column, int row) {
    if (row < 1 || row >= rowCount() || column < 0 || column >= model_.columnCount())
        return;
    setCurrentIndex(model_.index(row - 1, column));
}

// In row mode the whole row decides; in cell mode only the current cell is selected.
bool DrawGrid::isCellSelected(int column, int row) const {
    if (!cellSelect())
        return isRowSelected(row);
    return row >= 1 && row == this->row() && column == this->column();
}

// Columns left of fixedColumns_ are never editable; editableCell_, when set, may refuse more
// cells.
bool DrawGrid::cellEditable(int column, int row) const {
    return editable() && column >= fixedColumns_ && (!editableCell_ || editableCell_(column, row));
}

void DrawGrid::setUpEditor(QWidget* editor, int column, int row) const {
    if (editorSetup_)
        editorSetup_(editor, column, row);
}

// The triggers follow editable() once both handlers are stored: double click, the edit key or any
// typed key opens an editor.
void DrawGrid::setEditHandlers(EditTextGetter getter, EditTextSetter setter) {
    getEditText_ = std::move(getter);
    setEditText_ = std::move(setter);
    setEditTriggers(editable() ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                     QAbstractItemView::AnyKeyPressed
                               : QAbstractItemView::NoEditTriggers);
}

QString DrawGrid::editText(int column, int row) const {
    return getEditText_ ? getEditText_(column, row) : QString();
}

void DrawGrid::setEditText(int column, int row, const QString& text) {
    if (setEditText_)
        setEditText_(column, row, text);
}

// Only while an edit runs; RevertModelCache closes the editor without handing its text to setData.
void DrawGrid::cancelEdit() {
    if (QWidget* editor = delegate_.editor(); editor != nullptr && state() == QAbstractItemView::EditingState)
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

// The whole viewport's width at the height of the row's first cell; an empty rect for the header
// row, rows out of range or a grid without columns.
QRect DrawGrid::rowRect(int row) const {
    if (row < 1 || row >= rowCount() || model_.columnCount() == 0)
        return {};
    const QRect first = visualRect(model_.index(row - 1, 0));
    return QRect(0, first.top(), viewport()->width(), first.height());
}

} // namespace platform::ui
