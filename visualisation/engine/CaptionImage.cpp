/*
 * Turns caption text into a picture and copies that picture into a locked engine texture.
 * renderCaptionImage draws the text in a fixed bold font onto a white RGB32 image.
 * copyCaptionPixels then converts that image pixel by pixel into one of three texture layouts,
 * starting each row at the caller's pitch. The two functions share no state; the image is the only
 * thing passed between them.
 */
#include "visualisation/engine/CaptionImage.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace visualisation::engine {

namespace {

QFont captionFont() {
    QFont font;
    font.setPixelSize(16);
    font.setBold(true);
    return font;
}

} // namespace

QImage renderCaptionImage(const QString& text) {
    if (text.isEmpty()) return {};
    const QFont font = captionFont();
    const QFontMetrics metrics(font);
    const int w = metrics.horizontalAdvance(text);
    const int h = metrics.height();
    // The three extra pixels leave a one-pixel margin on the left and top and two on the right and
    // bottom. For example, a 40 × 19 text gives a 43 × 22 image with the text drawn in QRect(1, 1,
    // 42, 21).
    QImage image(w + 3, h + 3, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(1, 1, w + 2, h + 2), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
    return image;
}

bool copyCaptionPixels(const QImage& source, irr::video::ECOLOR_FORMAT format, void* texels, std::uint32_t pitch,
                       std::uint32_t width, std::uint32_t height) {
    using irr::video::ECOLOR_FORMAT;
    if (format != irr::video::ECF_A8R8G8B8 && format != irr::video::ECF_R8G8B8 && format != irr::video::ECF_A1R5G5B5)
        return false;
    // After the conversion every scanline holds 32-bit QRgb values, so reading rows through a QRgb
    // pointer works whatever format the source had.
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    // Only the overlap is written. A 43-pixel-wide picture in a 32-wide texture fills 32 columns
    // and clips the rest. Taking the minimum as int64 avoids comparing a signed width with an
    // unsigned one.
    const int columns = std::min<std::int64_t>(image.width(), width);
    const int rows = std::min<std::int64_t>(image.height(), height);
    for (int y = 0; y < rows; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        auto* row = static_cast<std::uint8_t*>(texels) + static_cast<std::size_t>(y) * pitch;
        for (int x = 0; x < columns; ++x) {
            const int r = qRed(in[x]), g = qGreen(in[x]), b = qBlue(in[x]);
            switch (format) {
            case irr::video::ECF_A8R8G8B8: {
                // The grey level is truncated by integer division before it is scaled. White gives
                // 255 − 0.7 × 255 = 76.5, stored as 76; black gives 255.
                const auto alpha = static_cast<std::uint32_t>(255 - 0.7 * ((b + g + r) / 3));
                // The pixel is built as one 32-bit word, alpha to blue from high to low, and
                // stored in the machine's byte order.
                const std::uint32_t pixel = alpha << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b;
                std::memcpy(row + 4 * x, &pixel, 4);
                break;
            }
            case irr::video::ECF_R8G8B8:
                row[3 * x] = static_cast<std::uint8_t>(b);
                row[3 * x + 1] = static_cast<std::uint8_t>(g);
                row[3 * x + 2] = static_cast<std::uint8_t>(r);
                break;
            default: {
                const bool opaque = r > 15 || g > 15 || b > 15;
                // White gives 31 in each channel plus bit 15, which is 0xFFFF. A pixel with every
                // channel at 15 or below gets bit 15 clear.
                const auto pixel = static_cast<std::uint16_t>((opaque ? 0x8000 : 0) | (r / 8) << 10 | (g / 8) << 5 | b / 8);
                std::memcpy(row + 2 * x, &pixel, 2);
                break;
            }
            }
        }
    }
    return true;
}

} // namespace visualisation::engine
