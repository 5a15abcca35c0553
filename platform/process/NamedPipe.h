#pragma once
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace platform::process {

// A named pipe (FIFO) in a folder of its own, which only this account may
// enter, in the temporary folder: a child opens it by its path and reads
// there what this program writes, whenever it decides to.
//
// This program holds the pipe open for reading and writing (which Linux
// allows) as long as the object lives, so the child's open never waits, and
// nothing written is lost however late the child opens it; the child meets
// the end only when the object goes, or this program dies. The held end is
// not inherited by children. The folder and the pipe go with the object.
class NamedPipe {
public:
    NamedPipe();
    ~NamedPipe();
    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;

    // False when the folder or the pipe could not be made.
    bool valid() const { return held_ >= 0; }
    QString path() const { return path_; }
    // Never waits: false when the pipe cannot take the whole text at once
    // (it takes at least 4 KB while nobody reads).
    bool write(const QByteArray& text);

private:
    QTemporaryDir folder_;
    QString path_;
    int held_ = -1;
};

} // namespace platform::process
