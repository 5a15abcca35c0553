#include "platform/ui/LogMemo.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace platform::ui {

LogMemo::LogMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("Memo"));
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

// The log starts as one empty line, which its first line fills; the
// editor's own append would let a second line fill it too when the first
// was empty.
void LogMemo::appendLine(const QString& line) {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    if (lines_++ > 0)
        cursor.insertBlock();
    cursor.insertText(line);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

QStringList LogMemo::lines() const {
    QStringList lines;
    if (lines_ == 0)
        return lines;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines << block.text();
    return lines;
}

} // namespace platform::ui
