#pragma once
#include <QApplication>

// The hourglass cursor from its making until Zwolnij or its end, whichever
// comes first: a failure on the way takes it back too.
class Klepsydra {
public:
    Klepsydra() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Klepsydra() { Zwolnij(); }
    Klepsydra(const Klepsydra&) = delete;
    Klepsydra& operator=(const Klepsydra&) = delete;

    void Zwolnij() {
        if (aktywna_)
            QApplication::restoreOverrideCursor();
        aktywna_ = false;
    }

private:
    bool aktywna_ = true;
};
