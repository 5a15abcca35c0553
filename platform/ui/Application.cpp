#include "platform/ui/Application.h"

#include <QThread>

namespace platform::ui {

namespace {

Application::Guard& CurrentGuard() {
    static Application::Guard guard;
    return guard;
}

} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

void Application::setGuard(Guard guard) { CurrentGuard() = std::move(guard); }

// The windows live on the main thread; events of Qt's own threads pass as
// they are, and never touch the guard the main thread sets.
bool Application::notify(QObject* receiver, QEvent* event) {
    if (QThread::currentThread() != thread() || !CurrentGuard())
        return QApplication::notify(receiver, event);
    // A copy: the delivery may remove the guard (its window going) while it
    // still runs.
    const Guard guard = CurrentGuard();
    bool handled = false;
    guard([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace platform::ui
