#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::access {

// One cell of an Access table, typed as the reader gives it: whole numbers
// (Byte, Integer, Long Integer), reals (Single, Double), Yes/No, and text for
// everything else (Text and Memo, and the money, decimal, date and
// replication columns as the reader writes them out).
class Value {
public:
    enum class Type : std::uint8_t { Null, Integer, Real, Boolean, Text };

    Value() = default;
    Value(std::int64_t value) : storage_(value) {}
    Value(int value) : storage_(std::int64_t{value}) {}
    Value(double value) : storage_(value) {}
    Value(bool value) : storage_(value) {}
    Value(std::string value) : storage_(std::move(value)) {}
    Value(const char* value) : storage_(std::string(value)) {}

    Type type() const { return static_cast<Type>(storage_.index()); }
    bool isNull() const { return type() == Type::Null; }
    // The held value; the wrong type throws std::bad_variant_access.
    std::int64_t integer() const { return std::get<std::int64_t>(storage_); }
    double real() const { return std::get<double>(storage_); }
    bool boolean() const { return std::get<bool>(storage_); }
    const std::string& text() const { return std::get<std::string>(storage_); }

    // A whole number: an integer, a real without a fraction, or a text that
    // is exactly a decimal integer (an optional sign, then digits); nullopt
    // for anything else, NULL included.
    std::optional<std::int64_t> toInteger() const;
    // As a grid shows it: NULL as empty text, Yes/No as "Tak"/"Nie".
    std::string toString() const;

    bool operator==(const Value&) const = default;

private:
    std::variant<std::monostate, std::int64_t, double, bool, std::string> storage_;
};

struct Column {
    std::string name;
    Value::Type type = Value::Type::Text;
    bool operator==(const Column&) const = default;
};

using Row = std::vector<Value>;

// A table as it was read: its columns in the file's order and every row.
struct Table {
    std::string name;
    std::vector<Column> columns;
    std::vector<Row> rows;

    // The position of a column, its name compared ignoring ASCII case, as
    // Access itself does; nullopt when there is none.
    std::optional<std::size_t> column(std::string_view columnName) const;
    bool operator==(const Table&) const = default;
};

// A file that could not be read, with the reason, in words for the operator.
class ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where tables come from: an Access file read by the child program, or
// tables held in memory. Both calls throw ReadError.
class Source {
public:
    virtual ~Source() = default;
    // The user tables, in alphabetical order.
    virtual std::vector<std::string> tableNames() = 0;
    virtual Table table(const std::string& name) = 0;
    // Several tables, in the order named; by default one table() each.
    virtual std::vector<Table> tables(const std::vector<std::string>& names);
};

// An ASCII capital in lower case; every other byte as it is.
constexpr char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// ASCII letters compared without case, as Access compares object names.
bool sameName(std::string_view a, std::string_view b);

} // namespace platform::access
