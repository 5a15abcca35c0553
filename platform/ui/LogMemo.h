#pragma once
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

namespace platform::ui {

// A read-only log of lines, newest at the bottom, with both scroll bars and
// no wrapping, as the windows that show a tool's progress have it.
class LogMemo : public QPlainTextEdit {
public:
    explicit LogMemo(QWidget* parent = nullptr);

    // One more line, an empty one included, and the view follows it.
    void appendLine(const QString& line);
    QStringList lines() const;

private:
    int lines_ = 0;
};

} // namespace platform::ui
