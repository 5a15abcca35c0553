#include "database/VendrixImport.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "core/Tekst.h"
#include "database/Import.h"
#include "platform/db/TextFormat.h"

namespace db = platform::db;

namespace {

constexpr bool Blank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}
constexpr bool IdentifierStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
constexpr bool IdentifierChar(char c) {
    return IdentifierStart(c) || (c >= '0' && c <= '9') || c == '$';
}
constexpr bool Digit(char c) {
    return c >= '0' && c <= '9';
}

bool SameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return MalaLitera(x) == MalaLitera(y); });
}

// The words of a statement as the server reads them: a name unquoted is
// folded to lower case, a quoted one ("" for a quote) is taken as written.
class Words {
public:
    explicit Words(std::string_view text) : text_(text) {}

    void SkipBlanks() {
        while (at_ < text_.size() && Blank(text_[at_]))
            ++at_;
    }
    bool Take(char c) {
        SkipBlanks();
        if (at_ >= text_.size() || text_[at_] != c)
            return false;
        ++at_;
        return true;
    }
    bool TakeKeyword(std::string_view keyword) {
        SkipBlanks();
        const std::string_view rest = text_.substr(at_);
        if (rest.size() < keyword.size() || !SameWord(rest.substr(0, keyword.size()), keyword) ||
            (rest.size() > keyword.size() && IdentifierChar(rest[keyword.size()])))
            return false;
        at_ += keyword.size();
        return true;
    }
    std::optional<std::string> Identifier() {
        SkipBlanks();
        if (at_ >= text_.size())
            return std::nullopt;
        if (text_[at_] == '"')
            return Quoted('"');
        if (!IdentifierStart(text_[at_]))
            return std::nullopt;
        std::string name;
        while (at_ < text_.size() && IdentifierChar(text_[at_]))
            name += MalaLitera(text_[at_++]);
        return name;
    }
    // schema.table or table: the table's name.
    std::optional<std::string> QualifiedName() {
        std::optional<std::string> name = Identifier();
        while (name && at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            name = Identifier();
        }
        return name;
    }
    // A literal in the quotes given, a doubled quote standing for one.
    std::optional<std::string> Quoted(char quote) {
        SkipBlanks();
        if (at_ >= text_.size() || text_[at_] != quote)
            return std::nullopt;
        std::string value;
        for (++at_; at_ < text_.size(); ++at_) {
            if (text_[at_] != quote) {
                value += text_[at_];
                continue;
            }
            if (at_ + 1 < text_.size() && text_[at_ + 1] == quote) {
                value += quote;
                ++at_;
                continue;
            }
            ++at_;
            return value;
        }
        return std::nullopt;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// The iconv name of a client_encoding the server accepts, for those whose
// bytes below 0x80 are always ASCII (the escapes and the tabs of a row are
// found before the text is converted); empty for any other.
std::string IconvName(std::string_view serverName) {
    std::string name;
    // The server's own rule: case and anything but letters and digits do
    // not count ("Win-1250" is WIN1250).
    for (const char c : serverName)
        if (Digit(c) || (MalaLitera(c) >= 'a' && MalaLitera(c) <= 'z'))
            name += MalaLitera(c);
    const auto numbered = [&](std::string_view prefix, std::string_view iconvPrefix) -> std::string {
        if (!name.starts_with(prefix) || name.size() == prefix.size())
            return {};
        const std::string_view number = std::string_view(name).substr(prefix.size());
        if (!std::all_of(number.begin(), number.end(), Digit))
            return {};
        return std::string(iconvPrefix) + std::string(number);
    };
    if (name == "utf8" || name == "unicode" || name == "sqlascii")
        return "UTF-8";
    for (const auto& [prefix, iconvPrefix] : {std::pair{"windows", "CP"}, std::pair{"win", "CP"},
                                              std::pair{"latin", "LATIN"}, std::pair{"iso8859", "ISO-8859-"}})
        if (std::string found = numbered(prefix, iconvPrefix); !found.empty())
            return found;
    static constexpr std::pair<std::string_view, const char*> named[] = {
        {"koi8", "KOI8-R"},   {"koi8r", "KOI8-R"},   {"koi8u", "KOI8-U"},   {"alt", "CP866"},
        {"eucjp", "EUC-JP"},  {"euccn", "EUC-CN"},   {"euckr", "EUC-KR"},   {"euctw", "EUC-TW"},
    };
    for (const auto& [server, iconvName] : named)
        if (name == server)
            return iconvName;
    return {};
}

// The leading decimal number of the text (blanks and a sign before it),
// held within the type's range; 0 without a digit, -1 for an empty field.
template <typename T>
T Number(std::string_view field) {
    if (field.empty())
        return -1;
    std::size_t at = 0;
    while (at < field.size() && (field[at] == ' ' || (field[at] >= '\t' && field[at] <= '\r')))
        ++at;
    const bool negative = at < field.size() && field[at] == '-';
    if (at < field.size() && (field[at] == '-' || field[at] == '+'))
        ++at;
    constexpr T low = std::numeric_limits<T>::min();
    constexpr T high = std::numeric_limits<T>::max();
    T value = 0;
    for (; at < field.size() && Digit(field[at]); ++at) {
        const int digit = field[at] - '0';
        if (negative)
            value = value < (low + digit) / 10 ? low : static_cast<T>(value * 10 - digit);
        else
            value = value > (high - digit) / 10 ? high : static_cast<T>(value * 10 + digit);
    }
    return value;
}

// A board reports a 32-bit code, which the desk looks up as lower-case
// hexadecimal without leading zeros; the dump may hold it signed or not. A
// number outside both ranges is held at their ends, as every number of the
// dump is: wrapped, it could be another remote's code.
std::string SerialFromNumber(std::string_view field) {
    if (field.empty())
        return {};
    const std::int64_t number = std::clamp<std::int64_t>(
        Number<std::int64_t>(field), std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::uint32_t>::max());
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<std::uint32_t>(number));
    return text;
}

// A text serial: its first 32 characters in lower case, without leading
// zeros when they are a hexadecimal number.
std::string SerialFromText(std::string_view text) {
    std::string serial = MaleLitery(TekstStaly<32>(text).str());
    if (!serial.empty() &&
        std::all_of(serial.begin(), serial.end(), [](char c) { return db::text_format::hexDigit(c) >= 0; }))
        serial.erase(0, std::min(serial.find_first_not_of('0'), serial.size() - 1));
    return serial;
}

} // namespace

// The dump's texts as UTF-8: checked when they are UTF-8 already, else
// converted by iconv. A text that is not valid in the dump's encoding, or
// holds a NUL (which no text column can store), is refused.
class VendrixImport::Converter {
public:
    // nullptr for an encoding this reader does not take.
    static std::unique_ptr<Converter> For(std::string_view serverName) {
        const std::string name = IconvName(serverName);
        if (name.empty())
            return nullptr;
        if (name == "UTF-8")
            return std::unique_ptr<Converter>(new Converter(nullptr));
        const iconv_t cd = iconv_open("UTF-8", name.c_str());
        if (cd == reinterpret_cast<iconv_t>(-1))
            return nullptr;
        return std::unique_ptr<Converter>(new Converter(cd));
    }
    ~Converter() {
        if (cd_)
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ToUtf8(std::string_view in, std::string& out) {
        if (in.find('\0') != std::string_view::npos)
            return false;
        const bool ascii =
            std::all_of(in.begin(), in.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii || !cd_) {
            out.assign(in);
            return ascii || PoprawnyUtf8(out);
        }
        // A byte of a single-byte code page becomes at most three of UTF-8,
        // a character of the others at most four.
        out.resize(in.size() * 4);
        char* inPtr = const_cast<char*>(in.data());
        std::size_t inLeft = in.size();
        char* outPtr = out.data();
        std::size_t outLeft = out.size();
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        const bool ok = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) &&
                        iconv(cd_, nullptr, nullptr, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
        out.resize(outPtr - out.data());
        return ok && inLeft == 0;
    }

private:
    explicit Converter(iconv_t cd) : cd_(cd) {}
    iconv_t cd_; // nullptr for UTF-8
};

VendrixImport::VendrixImport() = default;
VendrixImport::~VendrixImport() = default;

bool VendrixImport::LoadFile(const std::string& path) {
    const PlikImportu file = OtworzPlikImportu(path);
    if (!file) {
        Clear();
        error_ = path + ": " + std::strerror(errno);
        return false;
    }
    return LoadStream(file.get());
}

void VendrixImport::Clear() {
    identifiers.clear();
    users.clear();
    groups.clear();
    identifier_ = {};
    user_ = {};
    group_ = {};
}

bool VendrixImport::LoadStream(std::FILE* file, std::size_t maxLineLength) {
    Clear();
    error_.clear();
    line_ = 0;
    state_ = State::Outside;
    converter_ = Converter::For("UTF8");
    // A line must fit the buffer with a byte to spare.
    const std::unique_ptr<char[]> buffer(new char[maxLineLength + 1]);
    if (CzytajLinieImportu(file, {buffer.get(), maxLineLength + 1},
                           [this](std::string_view line) { return ParseLine(line); }))
        return true;
    if (error_.empty())
        error_ = std::ferror(file) ? std::string("the file could not be read")
                                   : "line " + std::to_string(line_ + 1) + " is longer than " +
                                         std::to_string(maxLineLength) + " bytes";
    Clear();
    return false;
}

bool VendrixImport::ParseLine(std::string_view line) {
    ++line_;
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return state_ == State::Outside ? ParseStatement(line) : ParseRow(line);
}

bool VendrixImport::ParseStatement(std::string_view line) {
    const auto statement = [&](std::string_view word) {
        return line.size() > word.size() && SameWord(line.substr(0, word.size()), word) && Blank(line[word.size()]);
    };
    if (statement("COPY"))
        ParseCopyHeader(line.substr(4));
    else if (statement("SET"))
        return ParseClientEncoding(line.substr(3));
    return true;
}

// SET client_encoding = 'WIN1250'; (or TO, a bare name, DEFAULT): the
// encoding of every text that follows.
bool VendrixImport::ParseClientEncoding(std::string_view rest) {
    Words words(rest);
    if (words.Identifier() != "client_encoding" || !(words.Take('=') || words.TakeKeyword("TO")))
        return true;
    std::optional<std::string> name = words.Quoted('\'');
    if (!name)
        name = words.Identifier();
    if (!name)
        return true;
    // A session's default is the server's, which a dump cannot tell.
    if (SameWord(*name, "default"))
        name = "UTF8";
    converter_ = Converter::For(*name);
    if (!converter_)
        error_ = "line " + std::to_string(line_) + ": client_encoding " + *name + " is not supported";
    return converter_ != nullptr;
}

VendrixImport::State VendrixImport::TableOf(std::string_view name) {
    if (name == "identyfikatory")
        return State::Identifiers;
    if (name == "uzytkownicy")
        return State::Users;
    if (name == "grupy_uz_abon")
        return State::Groups;
    return State::Outside;
}

VendrixImport::Column VendrixImport::ColumnOf(State table, std::string_view name) {
    struct Name {
        State table;
        std::string_view name;
        Column column;
    };
    static constexpr Name names[] = {
        {State::Identifiers, "id_identyfikatora", Column::IdentifierId},
        {State::Identifiers, "id_rodzaj_urzadzenia", Column::IdentifierKind},
        {State::Identifiers, "id_rodzaj_identyfikatora", Column::IdentifierKind},
        {State::Identifiers, "nr_seryjny", Column::IdentifierSerialText},
        {State::Identifiers, "nr_seryjny_identyfikatora", Column::IdentifierSerialNumber},
        {State::Identifiers, "licznik", Column::IdentifierCounter},
        {State::Identifiers, "id_uzytkownika", Column::IdentifierUser},
        {State::Identifiers, "zablokowany", Column::IdentifierBlocked},
        {State::Users, "id_uzytkownika", Column::UserId},
        {State::Users, "id_grupy", Column::UserGroup},
        {State::Users, "nazwa", Column::UserNazwa},
        {State::Users, "imie", Column::UserImie},
        {State::Users, "nazwisko", Column::UserNazwisko},
        {State::Users, "adres", Column::UserAdres},
        {State::Users, "kod", Column::UserKod},
        {State::Users, "miejscowosc", Column::UserMiejscowosc},
        {State::Users, "wojewodztwo", Column::UserWojewodztwo},
        {State::Groups, "id_grupy_ab", Column::GroupId},
        {State::Groups, "nazwa", Column::GroupNazwa},
    };
    for (const Name& n : names)
        if (n.table == table && n.name == name)
            return n.column;
    return Column::Skipped;
}

// COPY [schema.]table [(column, ...)] FROM stdin; opens a block of rows. Of
// one of the three tables with its column list, they are read; of any other
// they are passed over up to the block's end, so that no row is taken for a
// statement (a text that reads as a change of encoding or as another
// header). Any other COPY opens no block.
void VendrixImport::ParseCopyHeader(std::string_view rest) {
    Words words(rest);
    const std::optional<std::string> name = words.QualifiedName();
    if (!name)
        return;
    State table = TableOf(*name);
    std::vector<Column> columns;
    if (words.Take('(')) {
        do {
            const std::optional<std::string> column = words.Identifier();
            if (!column)
                return;
            columns.push_back(ColumnOf(table, *column));
        } while (words.Take(','));
        if (!words.Take(')'))
            return;
    } else {
        table = State::Outside;
    }
    if (!words.TakeKeyword("FROM") || !words.TakeKeyword("stdin") || !words.Take(';'))
        return;
    columns_ = std::move(columns);
    state_ = table == State::Outside ? State::Other : table;
}

// One row of the block in COPY's text form: fields separated by tabs, "\N"
// for NULL (read as empty), backslash escapes; a line beginning "\." ends
// the block.
bool VendrixImport::ParseRow(std::string_view line) {
    if (line.starts_with("\\.")) {
        state_ = State::Outside;
        return true;
    }
    if (state_ == State::Other)
        return true;
    for (std::size_t index = 0, start = 0;; ++index) {
        const std::size_t tab = std::min(line.find('\t', start), line.size());
        const std::string_view text = line.substr(start, tab - start);
        field_.clear();
        if (text != "\\N")
            db::text_format::unescapeCopyText(text, field_);
        if (!EndField(index))
            return false;
        if (tab == line.size())
            break;
        start = tab + 1;
    }
    EndRow();
    return true;
}

// The field as UTF-8 text in text_.
bool VendrixImport::TakeText() {
    if (converter_->ToUtf8(field_, text_))
        return true;
    error_ = "line " + std::to_string(line_) + ": a text is not valid in the dump's encoding";
    return false;
}

bool VendrixImport::EndField(std::size_t index) {
    const Column column = index < columns_.size() ? columns_[index] : Column::Skipped;
    const bool text = column == Column::IdentifierSerialText ||
                      (column >= Column::UserNazwa && column <= Column::UserWojewodztwo) ||
                      column == Column::GroupNazwa;
    if (text && !TakeText())
        return false;
    switch (column) {
    case Column::Skipped: break;
    case Column::IdentifierId: identifier_.id = Number<std::int32_t>(field_); break;
    case Column::IdentifierKind: identifier_.kind = Number<std::int32_t>(field_); break;
    case Column::IdentifierSerialText: identifier_.serial = SerialFromText(text_); break;
    case Column::IdentifierSerialNumber: identifier_.serial = SerialFromNumber(field_); break;
    case Column::IdentifierCounter: identifier_.counter = Number<std::int32_t>(field_); break;
    case Column::IdentifierUser: identifier_.userId = Number<std::int32_t>(field_); break;
    case Column::IdentifierBlocked: identifier_.blocked = Number<std::int32_t>(field_) != 0; break;
    case Column::UserId: user_.id = Number<std::int32_t>(field_); break;
    case Column::UserGroup: user_.groupId = Number<std::int32_t>(field_); break;
    case Column::UserNazwa: user_.nazwa = text_; break;
    case Column::UserImie: user_.imie = text_; break;
    case Column::UserNazwisko: user_.nazwisko = text_; break;
    case Column::UserAdres: user_.adres = text_; break;
    case Column::UserKod: user_.kod = text_; break;
    case Column::UserMiejscowosc: user_.miejscowosc = text_; break;
    case Column::UserWojewodztwo: user_.wojewodztwo = text_; break;
    case Column::GroupId: group_.id = Number<std::int32_t>(field_); break;
    case Column::GroupNazwa: group_.nazwa = text_; break;
    }
    return true;
}

void VendrixImport::EndRow() {
    switch (state_) {
    case State::Identifiers:
        identifiers.push_back(std::exchange(identifier_, {}));
        break;
    case State::Users:
        users.push_back(std::exchange(user_, {}));
        break;
    case State::Groups:
        groups.push_back(std::exchange(group_, {}));
        break;
    case State::Outside:
    case State::Other:
        break;
    }
}
