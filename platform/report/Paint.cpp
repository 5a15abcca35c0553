/*
 * Paints one prepared page with a painter working in dots of TextMetrics::Resolution, which the
 * caller scales to its device. For each placed band it draws the chosen sides of each cell's
 * frame, then the cell's text wrapped by the same TextMetrics the layout measured with, one line
 * box after another from the top padding or centred vertically. The painter's state is saved and
 * restored around the page.
 */
#include "platform/report/Paint.h"

#include <QPainter>
#include <QPen>

#include "platform/report/Layout.h"

namespace platform::report {

namespace {

constexpr double FrameWidth = 0.2; // mm

Qt::Alignment Horizontal(Align align) {
    switch (align) {
    case Align::Centre: return Qt::AlignHCenter;
    case Align::Right: return Qt::AlignRight;
    case Align::Left: break;
    }
    return Qt::AlignLeft;
}

void PaintFrame(QPainter& painter, const QRectF& r, const Frame& frame) {
    if (frame.left)
        painter.drawLine(r.topLeft(), r.bottomLeft());
    if (frame.top)
        painter.drawLine(r.topLeft(), r.topRight());
    if (frame.right)
        painter.drawLine(r.topRight(), r.bottomRight());
    if (frame.bottom)
        painter.drawLine(r.bottomLeft(), r.bottomRight());
}

} // namespace

void PaintPage(const PreparedReport& report, int page, QPainter& painter, TextMetrics& metrics) {
    // 720 / 25.4 ≈ 28.35 dots a millimetre.
    constexpr double unitsPerMm = TextMetrics::Resolution / 25.4;
    // A page number outside the prepared pages paints nothing.
    if (page < 0 || page >= static_cast<int>(report.pages.size()))
        return;
    const Report& definition = report.definition;
    const QMarginsF& margins = definition.page.margins;
    const auto mm = [unitsPerMm](double x, double y, double w, double h) {
        return QRectF(x * unitsPerMm, y * unitsPerMm, w * unitsPerMm, h * unitsPerMm);
    };
    painter.save();
    // A 0.2 mm pen, about 5.7 dots.
    painter.setPen(QPen(Qt::black, FrameWidth * unitsPerMm));
    for (const PlacedBand& placed : report.pages[static_cast<std::size_t>(page)].bands) {
        const Band& band = definition.bands[static_cast<std::size_t>(placed.band)];
        for (std::size_t i = 0; i < band.cells.size(); ++i) {
            const Cell& cell = band.cells[i];
            const double left = margins.left() + cell.left;
            // In mm from the page edge: the top margin, the band's placed top, then the cell's
            // offset within the band.
            const double top = margins.top() + placed.top + cell.top;
            // Each cell reaches down to the band's stretched bottom, so all cells of a band share
            // one bottom edge whatever their own height.
            const double height = placed.height - cell.top;
            PaintFrame(painter, mm(left, top, cell.width, height), cell.frame);

            const QStringList lines = metrics.Wrap(QString::fromStdString(placed.texts[i]), cell.fontSize,
                                                   cell.width - 2 * TextMetrics::PaddingX);
            if (lines.isEmpty())
                continue;
            const double line = metrics.LineHeight(cell.fontSize);
            double y = top + TextMetrics::PaddingY;
            if (cell.valign == VAlign::Centre)
                y = top + (height - line * static_cast<double>(lines.size())) / 2;
            painter.setFont(TextMetrics::Font(cell.fontSize));
            for (const QString& text : lines) {
                painter.drawText(mm(left + TextMetrics::PaddingX, y, cell.width - 2 * TextMetrics::PaddingX, line),
                                 Horizontal(cell.align) | Qt::AlignVCenter | Qt::TextDontClip, text);
                y += line;
            }
        }
    }
    painter.restore();
}

} // namespace platform::report
