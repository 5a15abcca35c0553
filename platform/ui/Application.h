#pragma once
#include <QApplication>

#include <functional>

class QEvent;
class QObject;

namespace platform::ui {

// The program's QApplication. An exception that escapes a handler would
// leave the event loop and end the program: while a guard is installed,
// every event of the main thread is delivered inside it, so one place logs
// what any window's handler, slot or timer throws and the loop goes on.
// Without a guard an exception passes on to whoever runs the loop.
class Application : public QApplication {
public:
    // Runs the delivery it is given and deals with what it throws.
    using Guard = std::function<void(const std::function<void()>& delivery)>;

    Application(int& argc, char** argv);

    // Main thread only; nullptr removes the guard. Without an Application
    // as the program's QApplication it has no effect.
    static void setGuard(Guard guard);
    // How long a hint stays up, in milliseconds, for every widget that sets
    // no time of its own; 0 leaves Qt's, which grows with the text.
    static void setHintHidePause(int ms);

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace platform::ui
