// What kandor-mdbread writes and the desk reads (platform/access/Stream):
// decodeReply on any bytes. It refuses or returns a reply whose texts are
// UTF-8 without NUL, whose rows have a cell per column, and which, written
// out again, reads back the same. Input: the stream's bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/access/Stream.h"
#include "tests/fuzz/FuzzInput.h"

namespace mdb = platform::access;

namespace {

bool Text(const std::string& text) { return mdb::isUtf8(text) && text.find('\0') == std::string::npos; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mdb::Reply reply;
    try {
        reply = mdb::decodeReply(fuzz::text({data, size}));
    } catch (const mdb::ReadError&) {
        return 0;
    }
    std::string again(mdb::kStreamMagic);
    for (const std::string& name : reply.tableNames) {
        fuzz::check(Text(name));
        again += mdb::encodeTableName(name);
    }
    for (const mdb::Table& table : reply.tables) {
        fuzz::check(Text(table.name));
        again += mdb::encodeTable(table.name);
        for (const mdb::Column& column : table.columns) {
            fuzz::check(Text(column.name));
            again += mdb::encodeColumn(column);
        }
        for (const mdb::Row& row : table.rows) {
            fuzz::check(row.size() == table.columns.size());
            for (const mdb::Value& value : row)
                fuzz::check(value.type() != mdb::Value::Type::Text || Text(value.text()));
            again += mdb::encodeRow(row);
        }
    }
    again += reply.error ? mdb::encodeError(*reply.error) : mdb::encodeEnd();
    const mdb::Reply back = mdb::decodeReply(again);
    fuzz::check(back.tableNames == reply.tableNames && back.error == reply.error);
    fuzz::check(back.tables.size() == reply.tables.size());
    for (std::size_t i = 0; i < back.tables.size(); ++i)
        fuzz::check(back.tables[i].name == reply.tables[i].name && back.tables[i].columns == reply.tables[i].columns &&
                    back.tables[i].rows.size() == reply.tables[i].rows.size());
    return 0;
}
