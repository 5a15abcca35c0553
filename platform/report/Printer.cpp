#include "platform/report/Printer.h"

#include <QPrinter>
#include <QPrinterInfo>

namespace platform::report {

QPrinter& CurrentPrinter() {
    static QPrinter* printer = [] {
        auto* p = new QPrinter(QPrinterInfo::defaultPrinter());
        // Without a printer the page is A4, whatever the locale proposes.
        if (p->printerName().isEmpty())
            p->setPageSize(QPageSize(QPageSize::A4));
        p->setPageOrientation(QPageLayout::Portrait);
        return p;
    }();
    return *printer;
}

PageSetup PageOf(const QPrinter& printer) {
    PageSetup page;
    page.size = printer.pageLayout().pageSize();
    page.orientation = printer.pageLayout().orientation();
    return page;
}

} // namespace platform::report
