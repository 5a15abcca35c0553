#include "platform/ui/Application.h"

#include <QThread>
#include <QWidget>

namespace platform::ui {

namespace {

Application::Guard& CurrentGuard() {
    static Application::Guard guard;
    return guard;
}

int& HintHidePause() {
    static int pause = 0;
    return pause;
}

// The hint shown is that of the receiver or of the first parent in its
// window that has one.
void ApplyHintHidePause(QObject* receiver) {
    for (auto* widget = qobject_cast<QWidget*>(receiver); widget; widget = widget->parentWidget()) {
        if (!widget->toolTip().isEmpty()) {
            if (widget->toolTipDuration() < 0)
                widget->setToolTipDuration(HintHidePause());
            return;
        }
        if (widget->isWindow())
            return;
    }
}

} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

void Application::setGuard(Guard guard) { CurrentGuard() = std::move(guard); }

void Application::setHintHidePause(int ms) { HintHidePause() = ms; }

// The windows live on the main thread; events of Qt's own threads pass as
// they are, and never touch the guard the main thread sets.
bool Application::notify(QObject* receiver, QEvent* event) {
    if (event->type() == QEvent::ToolTip && HintHidePause() > 0)
        ApplyHintHidePause(receiver);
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
