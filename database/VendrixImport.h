#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/TekstStaly.h"

// The rows the desk takes over from a Vendrix parking system: its remote
// controls, users and user groups, read from a plain-text PostgreSQL dump
// (pg_dump's "*.pdb"). Numbers the dump leaves empty or NULL, or whose
// column its header lacks, read as -1; texts are UTF-8, cut to the lengths
// below at a character boundary.
struct IDENTIFIER {
    std::int32_t id = -1;
    std::int32_t kind = -1;
    // As a board reports the code: lower-case hexadecimal without leading
    // zeros. Empty when the dump has none.
    TekstStaly<32> serial;
    std::int32_t counter = -1;
    std::int32_t userId = -1;
    bool blocked = false;
};

struct USER {
    std::int32_t id = -1;
    std::int32_t groupId = -1;
    TekstStaly<31> nazwa;
    TekstStaly<15> imie;
    TekstStaly<30> nazwisko;
    TekstStaly<35> adres;
    TekstStaly<10> kod;
    TekstStaly<25> miejscowosc;
    TekstStaly<25> wojewodztwo;
};

struct USER_GROUP {
    std::int32_t id = -1;
    TekstStaly<31> nazwa;
};

// Reads the COPY blocks of the tables identyfikatory, uzytkownicy and
// grupy_uz_abon (plain, schema-qualified or quoted names) into the three
// lists, in file order; every other line is skipped, the rows of other
// tables' blocks as data, whatever statement they read like. Texts are read
// in the dump's client_encoding (UTF-8 when it sets none).
//
// The file is outside input: a load fails, and says why in Error(), when
// the file cannot be opened or read, a line is longer than the limit, or a
// text taken is not valid in the dump's encoding (or holds a NUL).
class VendrixImport {
public:
    static constexpr std::size_t MaxLineLength = std::size_t{16} << 20;

    VendrixImport();
    ~VendrixImport();
    VendrixImport(const VendrixImport&) = delete;
    VendrixImport& operator=(const VendrixImport&) = delete;

    bool LoadFile(const std::string& path);
    bool LoadStream(std::FILE* file, std::size_t maxLineLength = MaxLineLength);

    const std::string& Error() const { return error_; }

    std::vector<IDENTIFIER> identifiers;
    std::vector<USER> users;
    std::vector<USER_GROUP> groups;

private:
    // Other: in the rows of a table not taken, passed over up to their end.
    enum class State { Outside, Identifiers, Users, Groups, Other };
    // What a field of the current block's header goes into.
    enum class Column : std::uint8_t {
        Skipped,
        IdentifierId,
        IdentifierKind,
        IdentifierSerialText,
        IdentifierSerialNumber,
        IdentifierCounter,
        IdentifierUser,
        IdentifierBlocked,
        UserId,
        UserGroup,
        UserNazwa,
        UserImie,
        UserNazwisko,
        UserAdres,
        UserKod,
        UserMiejscowosc,
        UserWojewodztwo,
        GroupId,
        GroupNazwa,
    };
    class Converter;

    static State TableOf(std::string_view name);
    static Column ColumnOf(State table, std::string_view name);

    void Clear();
    bool ParseLine(std::string_view line);
    bool ParseStatement(std::string_view line);
    bool ParseClientEncoding(std::string_view rest);
    void ParseCopyHeader(std::string_view rest);
    bool ParseRow(std::string_view line);
    bool EndField(std::size_t index);
    bool TakeText();
    void EndRow();

    std::size_t line_ = 0; // counted from 1
    State state_ = State::Outside;
    std::vector<Column> columns_; // by position in the block's header
    std::string field_;
    std::string text_;
    IDENTIFIER identifier_;
    USER user_;
    USER_GROUP group_;
    std::unique_ptr<Converter> converter_;
    std::string error_;
};
