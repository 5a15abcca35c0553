/*
 * Test helpers that render one cell of a DrawGrid and check what it shows. GridCell paints the
 * cell into a white 300 by 18 image. Painted looks for any pixel that is not white, and ShowsText
 * compares that image with one built by the grid's own selection-background and cell-text helpers.
 * CellText paints through PaintRecorder, which keeps the drawn strings instead of pixels. Every
 * helper passes the same 300 by 18 rectangle to paintCell, so the pixel comparisons only hold
 * while those sizes stay equal.
 */
#pragma once
#include <gtest/gtest.h>

#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include <vector>

#include "platform/ui/DrawGrid.h"
#include "platform/ui/RysowanieSiatki.h"

// A grid cell as the grid paints it onto white.
inline QImage GridCell(platform::ui::DrawGrid& grid, int column, int row) {
    // RGB32 has no alpha, so an untouched pixel equals qRgb(255, 255, 255) exactly, which is what
    // Painted tests for.
    QImage image(300, 18, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    grid.paintCell(painter, column, row, image.rect());
    return image;
}

// Whether anything but the background was painted in the cell.
inline bool Painted(platform::ui::DrawGrid& grid, int column, int row) {
    const QImage image = GridCell(grid, column, row);
    // Stops at the first pixel that is not pure white. A cell that paints only white on white
    // counts as not painted.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return true;
    return false;
}

// What a painter draws, in order: its texts with their fonts and places,
// and where its pictures go; the look itself is not kept.
class PaintRecorder : public QPaintDevice {
public:
    struct Text {
        QString text;
        QFont font;
        QPointF position; // of the baseline's start
    };

    explicit PaintRecorder(QSize size) : size_(size) {}
    // Joins the recorded strings in draw order with no separator, so items "Fur" and "tka" read as
    // "Furtka".
    QString text() const {
        QString all;
        for (const Text& t : engine_.texts)
            all += t.text;
        return all;
    }
    const std::vector<Text>& texts() const { return engine_.texts; }
    const std::vector<QRectF>& pixmaps() const { return engine_.pixmaps; }

protected:
    // QPainter draws through this engine. The method is const and hands out the engine, which is
    // why engine_ is mutable.
    QPaintEngine* paintEngine() const override { return &engine_; }
    // Describes a screen-like device of the given size at 96 dpi and ratio 1, so fonts lay out as
    // they would on a plain display. Any other metric reads as 0.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    // Declares every feature, so QPainter passes text items and pixmaps straight to these
    // overrides. Only pixmap target rectangles and text items are kept, and state changes are
    // ignored.
    struct Engine : QPaintEngine {
        Engine() : QPaintEngine(AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF& rect, const QPixmap&, const QRectF&) override { pixmaps.push_back(rect); }
        void drawTextItem(const QPointF& position, const QTextItem& item) override {
            texts.push_back({item.text(), item.font(), position});
        }
        Type type() const override { return User; }
        std::vector<Text> texts;
        std::vector<QRectF> pixmaps;
    };
    QSize size_;
    mutable Engine engine_;
};

inline QString CellText(platform::ui::DrawGrid& grid, int column, int row) {
    PaintRecorder device(QSize(300, 18));
    {
        // The block ends the painter before device.text() reads what the engine recorded.
        QPainter painter(&device);
        grid.paintCell(painter, column, row, QRect(0, 0, 300, 18));
    }
    return device.text();
}

// Whether the cell shows exactly the text, as the grid helpers paint a text
// with that alignment.
inline bool ShowsText(platform::ui::DrawGrid& grid, int column, int row, const QString& text, int alignment) {
    // The expected image goes through the same selection background and cell-text helpers, with no
    // width limit (-1) and the given alignment. A match therefore means the cell paints exactly
    // that text and nothing else.
    QImage expected(300, 18, QImage::Format_RGB32);
    expected.fill(Qt::white);
    QPainter painter(&expected);
    platform::ui::RysujTloZaznaczenia(grid, painter, column, row, expected.rect());
    platform::ui::RysujTekstKomorki(grid, painter, expected.rect(), text, -1, alignment);
    // Ends painting so the expected image is complete before it is compared.
    painter.end();
    // QImage equality compares every pixel, so any difference in font, place or background fails
    // the check.
    return GridCell(grid, column, row) == expected;
}

struct ShownCell {
    int column;
    int row;
    QString text;
    int alignment;
};

// Uses EXPECT rather than ASSERT, so each wrong cell is reported with its column, row and text,
// and the loop still goes on to the rest.
inline void ExpectCells(platform::ui::DrawGrid& grid, const std::vector<ShownCell>& cells) {
    for (const ShownCell& cell : cells)
        EXPECT_TRUE(ShowsText(grid, cell.column, cell.row, cell.text, cell.alignment))
            << "column " << cell.column << ", row " << cell.row << ": " << cell.text.toStdString();
}
