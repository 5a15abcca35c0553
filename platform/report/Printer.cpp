#include "platform/report/Printer.h"

#include <QEventLoop>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

namespace platform::report {

namespace {

QPrinter* DefaultPrinter() {
    auto* p = new QPrinter(QPrinterInfo::defaultPrinter());
    // Without a printer the page is A4, whatever the locale proposes.
    if (p->printerName().isEmpty())
        p->setPageSize(QPageSize(QPageSize::A4));
    p->setPageOrientation(QPageLayout::Portrait);
    return p;
}

} // namespace

// Finding the default printer asks the print server (every printer
// constructor does), and a server that takes the connection and never
// answers holds the question for minutes. It is asked on a thread of its
// own while the main thread turns its events, so the logic tick goes on;
// the operator's input waits, so no window opens on top meanwhile.
QPrinter& CurrentPrinter() {
    static QPrinter* printer = nullptr;
    static std::atomic<QPrinter*> answer{nullptr};
    static bool asked = false;
    if (printer)
        return *printer;
    if (!asked) {
        asked = true;
        std::thread([] { answer = DefaultPrinter(); }).detach();
    }
    QEventLoop loop;
    while (!answer.load()) {
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        // The program is ending and no loop turns any more: as before, the
        // answer is waited for.
        if (loop.exec(QEventLoop::ExcludeUserInputEvents) < 0)
            while (!answer.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    printer = answer.load();
    return *printer;
}

PageSetup PageOf(const QPrinter& printer) {
    PageSetup page;
    page.size = printer.pageLayout().pageSize();
    page.orientation = printer.pageLayout().orientation();
    return page;
}

} // namespace platform::report
