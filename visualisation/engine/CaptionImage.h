#pragma once
#include <irrlicht/SColor.h>

#include <QImage>
#include <QString>

#include <cstdint>

namespace visualisation::engine {

// A caption's picture: the text in bold 16-pixel type, black on white,
// centred at the top of the rectangle (1, 1, w + 3, h + 3) of a w × h text,
// on an image of (w + 3) × (h + 3) pixels. An empty text gives a null image.
QImage renderCaptionImage(const QString& text);

// Copies the picture into a locked texture of the given format and size,
// row by row at the texture's pitch; only what both hold is written.
//   ECF_A8R8G8B8: colour kept, alpha 255 − 0.7 × the grey level (white
//                 ground faint, black text opaque);
//   ECF_R8G8B8:   blue, green, red bytes;
//   ECF_A1R5G5B5: 5 bits a channel, bit 15 where any channel exceeds 15.
// Any other format is left alone (false).
bool copyCaptionPixels(const QImage& image, irr::video::ECOLOR_FORMAT format, void* texels, std::uint32_t pitch,
                       std::uint32_t width, std::uint32_t height);

} // namespace visualisation::engine
