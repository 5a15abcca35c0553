#include "dbsetup/DumpLines.h"

#include <QByteArray>

namespace {

// Enough bytes for HeadCharacters characters of UTF-8 and one more, to
// tell whether the line goes on.
constexpr qint64 HeadBytes = (DumpLines::HeadCharacters + 1) * 4;

} // namespace

DumpLines::DumpLines(const QString& path) : file_(path) {
    file_.open(QIODevice::ReadOnly);
}

bool DumpLines::SkipLine() {
    char chunk[4096];
    bool any = false;
    for (qint64 got; (got = file_.readLine(chunk, sizeof chunk)) > 0;) {
        any = true;
        if (chunk[got - 1] == '\n')
            break;
    }
    if (!any)
        return false;
    ++next_;
    return true;
}

std::optional<QString> DumpLines::Head(qint64 number) {
    if (!file_.isOpen() || number < 1)
        return std::nullopt;
    if (number < next_) {
        if (!file_.seek(0))
            return std::nullopt;
        next_ = 1;
    }
    while (next_ < number)
        if (!SkipLine())
            return std::nullopt;

    const qint64 start = file_.pos();
    QByteArray head = file_.peek(HeadBytes);
    if (head.isEmpty())
        return std::nullopt;
    const qsizetype end = head.indexOf('\n');
    if (end >= 0)
        head.truncate(end);
    if (head.endsWith('\r'))
        head.chop(1);
    // The line is passed over whole before its head is cut, so the next
    // line is where the file stands.
    if (!file_.seek(start) || !SkipLine())
        return std::nullopt;

    // Characters, not UTF-16 units: a pair of surrogates is never cut.
    const QString all = QString::fromUtf8(head);
    qsizetype cut = 0;
    for (qsizetype counted = 0; cut < all.size() && counted < HeadCharacters; ++counted)
        cut += all[cut].isHighSurrogate() && cut + 1 < all.size() && all[cut + 1].isLowSurrogate() ? 2 : 1;
    if (cut < all.size() || (end < 0 && head.size() == HeadBytes))
        return all.first(cut) + QStringLiteral("…");
    return all;
}
