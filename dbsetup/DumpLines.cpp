#include "dbsetup/DumpLines.h"

#include <QByteArray>

#include <algorithm>

namespace {

// Enough bytes for HeadCharacters characters of UTF-8 and one more, to
// tell whether the line goes on.
constexpr qint64 HeadBytes = (DumpLines::HeadCharacters + 1) * 4;

} // namespace

DumpLines::DumpLines(const QString& path) : file_(path) {
    if (file_.open(QIODevice::ReadOnly))
        marks_.push_back(0);
}

void DumpLines::Mark() {
    if ((next_ - 1) % MarkEvery == 0 && static_cast<qint64>(marks_.size()) == (next_ - 1) / MarkEvery)
        marks_.push_back(file_.pos());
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
    Mark();
    return true;
}

std::optional<QString> DumpLines::Head(qint64 number) {
    if (marks_.empty() || number < 1)
        return std::nullopt;
    if (number < next_) {
        const qint64 mark = std::min<qint64>((number - 1) / MarkEvery, static_cast<qint64>(marks_.size()) - 1);
        if (!file_.seek(marks_[mark]))
            return std::nullopt;
        next_ = mark * MarkEvery + 1;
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
