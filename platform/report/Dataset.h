#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace platform::db {
class RowStream;
}

namespace platform::report {

// The rows a report is laid out over, read once from the first to the last.
class Dataset {
public:
    virtual ~Dataset() = default;
    // The field's position by name, ignoring case; the first of equal names;
    // -1 when there is none.
    virtual int fieldIndex(std::string_view name) const = 0;
    // Moves to the next row; false after the last.
    virtual bool next() = 0;
    // The current row's field as the report shows it; empty for NULL.
    virtual std::string_view text(int index) const = 0;
};

// Rows held in memory: a test's, the screenshots', or none.
class RowsDataset : public Dataset {
public:
    RowsDataset() = default;
    RowsDataset(std::vector<std::string> fields, std::vector<std::vector<std::string>> rows)
        : fields_(std::move(fields)), rows_(std::move(rows)) {}

    int fieldIndex(std::string_view name) const override;
    bool next() override;
    std::string_view text(int index) const override;

private:
    std::vector<std::string> fields_;
    std::vector<std::vector<std::string>> rows_;
    std::size_t next_ = 0;
};

// The rows of a statement as the server streams them, date-times to the
// second.
class StreamDataset : public Dataset {
public:
    explicit StreamDataset(platform::db::RowStream& stream) : stream_(stream) {}

    int fieldIndex(std::string_view name) const override;
    bool next() override;
    std::string_view text(int index) const override;

private:
    platform::db::RowStream& stream_;
};

} // namespace platform::report
