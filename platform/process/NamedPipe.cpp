/*
 * Makes a FIFO in a private temporary folder and holds it open for both reading and writing, so
 * writes succeed before any child opens it.
 */
#include "platform/process/NamedPipe.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::process {

NamedPipe::NamedPipe() {
    if (!folder_.isValid())
        return;
    path_ = folder_.filePath(QStringLiteral("potok"));
    const QByteArray name = QFile::encodeName(path_);
    if (::mkfifo(name.constData(), 0600) == 0)
        held_ = ::open(name.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

NamedPipe::~NamedPipe() {
    if (held_ >= 0)
        ::close(held_);
}

bool NamedPipe::write(const QByteArray& text) {
    // O_NONBLOCK makes a full pipe return a short count or -1 rather than wait, and either counts
    // as failure.
    return held_ >= 0 && ::write(held_, text.constData(), text.size()) == text.size();
}

} // namespace platform::process
