/*
 * Implements the two datasets a report reads its rows from: rows held in memory, and a database
 * row stream. The in-memory one keeps a cursor counting the rows already moved past, so text reads
 * nothing before the first next. The stream one turns an unknown name into -1 and shortens
 * date-times.
 */
#include "platform/report/Dataset.h"

#include <stdexcept>

#include "platform/db/RowStream.h"
#include "platform/db/TextFormat.h"

namespace platform::report {

int RowsDataset::fieldIndex(std::string_view name) const {
    // Both sides are lowered, so "Name" and "NAME" match, and the loop returns the first hit.
    const std::string wanted = db::lowered(name);
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (db::lowered(fields_[i]) == wanted)
            return static_cast<int>(i);
    return -1;
}

bool RowsDataset::next() {
    if (next_ >= rows_.size())
        return false;
    ++next_;
    return true;
}

std::string_view RowsDataset::text(int index) const {
    if (next_ == 0 || index < 0)
        return {};
    // next_ is one past the current row: after the first next() it is 1 and reads rows_[0].
    const std::vector<std::string>& row = rows_[next_ - 1];
    // An index beyond a short row gives an empty text, as for NULL.
    return static_cast<std::size_t>(index) < row.size() ? std::string_view(row[static_cast<std::size_t>(index)])
                                                        : std::string_view();
}

int StreamDataset::fieldIndex(std::string_view name) const {
    try {
        return stream_.fieldIndex(name);
    } catch (const std::invalid_argument&) {
        return -1;
    }
}

bool StreamDataset::next() { return stream_.next(); }

std::string_view StreamDataset::text(int index) const {
    std::string_view text = stream_.text(index);
    // "YYYY-MM-DD HH:MM:SS.ffffff": the fraction is of no use on paper.
    if (text.size() > 19 && stream_.fieldType(index) == db::Value::Type::DateTime)
        text = text.substr(0, 19);
    return text;
}

} // namespace platform::report
