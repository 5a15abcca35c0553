/*
 * Shows a prepared report's pages one below another in a vertical scroll area, each scaled so its
 * paper width fills the viewport less a gap on each side. Scale and PageStep derive the layout
 * from the viewport width and the paper size. UpdateScrollBars turns them into a scroll range when
 * the report or the size changes, and paintEvent maps the scroll value to the pages in view.
 */
#include "platform/report/Preview.h"

#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "platform/report/Layout.h"
#include "platform/report/Paint.h"

namespace platform::report {

namespace {

constexpr int Gap = 10; // pixels around and between the pages
constexpr double MmPerInch = 25.4;

} // namespace

Preview::Preview(QWidget* parent) : QAbstractScrollArea(parent), metrics_(std::make_unique<TextMetrics>()) {
    setObjectName(QStringLiteral("frxPreview"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(20);
}

Preview::~Preview() = default;

void Preview::setReport(std::shared_ptr<const PreparedReport> report) {
    report_ = std::move(report);
    verticalScrollBar()->setValue(0);
    UpdateScrollBars();
    viewport()->update();
}

int Preview::pageCount() const { return report_ ? static_cast<int>(report_->pages.size()) : 0; }

int Preview::currentPage() const {
    const double step = PageStep();
    // The scroll value divided by the page pitch gives the page index, capped at the last page.
    // The step test avoids a division by zero when there is no report.
    return step > 0 ? std::min(pageCount() - 1, static_cast<int>(verticalScrollBar()->value() / step)) : 0;
}

double Preview::Scale() const {
    if (!report_)
        return 0;
    const double width = report_->definition.page.paper().width();
    // Pixels per millimetre, with at least one pixel of width so a tiny viewport still yields a
    // positive scale. Example: a 630 px viewport on A4 portrait (210 mm) gives 610 / 210 ≈ 2.9.
    return width > 0 ? std::max(1, viewport()->width() - 2 * Gap) / width : 0;
}

double Preview::PageStep() const {
    return report_ ? report_->definition.page.paper().height() * Scale() + Gap : 0;
}

void Preview::UpdateScrollBars() {
    // The range is every page's pitch plus the top gap, and it ends one viewport height short so
    // the last page can scroll fully into view.
    const int total = static_cast<int>(std::ceil(PageStep() * pageCount())) + Gap;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
}

void Preview::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void Preview::paintEvent(QPaintEvent*) {
    if (pageCount() == 0)
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double scale = Scale();
    const double step = PageStep();
    const QSizeF paper = report_->definition.page.paper();
    const double top = verticalScrollBar()->value();
    // Converts layout dots to screen pixels: screen pixels per mm divided by dots per mm.
    const double zoom = scale / (TextMetrics::Resolution / MmPerInch);
    const int first = static_cast<int>(top / step);
    // Only the pages from the one under the top edge to the one under the bottom edge are painted.
    const int last = std::min(pageCount() - 1, static_cast<int>((top + viewport()->height()) / step));
    for (int page = first; page <= last; ++page) {
        const QRectF sheet(Gap, Gap + page * step - top, paper.width() * scale, paper.height() * scale);
        painter.fillRect(sheet.translated(2, 2), Qt::darkGray);
        painter.fillRect(sheet, Qt::white);
        // Saving and restoring lets each page's translate and scale start again from the
        // viewport's coordinates.
        painter.save();
        painter.translate(sheet.topLeft());
        painter.scale(zoom, zoom);
        PaintPage(*report_, page, painter, *metrics_);
        painter.restore();
    }
}

} // namespace platform::report
