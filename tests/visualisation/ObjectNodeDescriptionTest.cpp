/*
 * Checks how caption pictures become texture pixels and how the caption node manages its texture.
 * copyCaptionPixels writes a Qt picture into a texel buffer by texture format, pitch and size, and
 * renderCaptionImage draws text into a QImage. ObjectNodeDescription keeps one driver texture,
 * named after its id. setText creates, replaces or removes that texture, and the node's
 * destruction removes it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/visualisation/NullEngine.h"
#include "visualisation/engine/CaptionImage.h"
#include "visualisation/engine/ObjectNodeDescription.h"

using visualisation::engine::copyCaptionPixels;

TEST(CaptionPixels, EachFormatByItsRule) {
    // Bytes are listed in memory order: blue, green, red, then alpha for 32-bit formats. Worked
    // 16-bit case: (15,15,15) shifted right by 3 gives 1 per channel, 0x0421, stored low byte
    // first as 0x21, 0x04. (16,8,0) gives 0x8820 with bit 15 set.
    const struct {
        const char* name;
        QRgb pixel;
        irr::video::ECOLOR_FORMAT format;
        std::vector<std::uint8_t> bytes; // in memory order
    } cases[] = {
        {"32-bit white: faint", qRgb(255, 255, 255), irr::video::ECF_A8R8G8B8, {255, 255, 255, 76}},
        {"32-bit black: opaque", qRgb(0, 0, 0), irr::video::ECF_A8R8G8B8, {0, 0, 0, 255}},
        {"32-bit mid-grey", qRgb(128, 128, 128), irr::video::ECF_A8R8G8B8, {128, 128, 128, 165}},
        {"32-bit colour kept", qRgb(10, 20, 30), irr::video::ECF_A8R8G8B8, {30, 20, 10, 241}},
        {"24-bit blue, green, red", qRgb(10, 20, 30), irr::video::ECF_R8G8B8, {30, 20, 10}},
        {"16-bit white", qRgb(255, 255, 255), irr::video::ECF_A1R5G5B5, {0xff, 0xff}},
        {"16-bit channels over 15 set bit 15", qRgb(16, 8, 0), irr::video::ECF_A1R5G5B5, {0x20, 0x88}},
        {"16-bit dark: bit 15 clear", qRgb(15, 15, 15), irr::video::ECF_A1R5G5B5, {0x21, 0x04}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(c.pixel);
        // A texture row longer than the picture's: the rest stays as it was.
        const std::uint32_t pitch = 3 * static_cast<std::uint32_t>(c.bytes.size());
        std::vector<std::uint8_t> texels(pitch * 2, 0xAA);
        ASSERT_TRUE(copyCaptionPixels(image, c.format, texels.data(), pitch, 3, 2));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                EXPECT_EQ(std::vector<std::uint8_t>(texels.begin() + y * pitch + x * c.bytes.size(),
                                                    texels.begin() + y * pitch + (x + 1) * c.bytes.size()),
                          c.bytes);
        EXPECT_EQ(texels[pitch - 1], 0xAA);
    }
}

TEST(CaptionPixels, OtherFormatsAndSmallerTexturesLeftAlone) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::black);
    std::vector<std::uint8_t> texels(64, 0xAA);
    // R5G6B5 is not a handled format, so the call returns false and writes no byte.
    EXPECT_FALSE(copyCaptionPixels(image, irr::video::ECF_R5G6B5, texels.data(), 8, 4, 4));
    EXPECT_EQ(texels, std::vector<std::uint8_t>(64, 0xAA));
    // A texture smaller than the picture gets only what it holds.
    EXPECT_TRUE(copyCaptionPixels(image, irr::video::ECF_A8R8G8B8, texels.data(), 8, 2, 2));
    EXPECT_EQ(texels[7], 255);
    EXPECT_EQ(texels[8], 0); // row 1 starts at the pitch
    EXPECT_EQ(texels[16], 0xAA);
}

TEST(CaptionImage, BlackTextCentredOnWhite) {
    // Sets up the Qt test application first, as NullEngine does, before any text is drawn.
    TestApplication();
    const QImage image = visualisation::engine::renderCaptionImage("Brama");
    ASSERT_FALSE(image.isNull());
    // The frame of one pixel stays white; the text leaves dark pixels.
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Only the top row and left column are checked for the white frame.
            if (x == 0 || y == 0) EXPECT_EQ(p, qRgb(255, 255, 255));
            if (qGray(p) < 64) ++dark;
        }
    EXPECT_GT(dark, 20);
    // Empty text yields a null image.
    EXPECT_TRUE(visualisation::engine::renderCaptionImage("").isNull());
}

TEST(ObjectNodeDescription, TextlessCaptionHasNoTextureAndDrawsNothing) {
    NullEngine null;
    ObjectNodeDescription caption(null.scene, 7);
    const irr::u32 before = null.driver->getTextureCount();
    caption.setText("Wjazd");
    // Text creates exactly one driver texture, named "Desc" followed by the node's id, 7.
    ASSERT_NE(caption.getTexture(), nullptr);
    EXPECT_EQ(null.driver->getTextureCount(), before + 1);
    EXPECT_STREQ(caption.getTexture()->getName().getPath().c_str(), "Desc7");
    // A new text replaces the texture rather than adding one.
    caption.setText("Wyjazd");
    EXPECT_EQ(null.driver->getTextureCount(), before + 1);
    EXPECT_STREQ(caption.getText(), "Wyjazd");

    caption.setVisible(true);
    caption.draw(); // the null driver's texture cannot be locked or drawn: nothing breaks
    // Empty text removes the texture and brings the driver's count back, after which draw and
    // drawAt must do nothing.
    caption.setText("");
    EXPECT_EQ(caption.getTexture(), nullptr);
    EXPECT_EQ(null.driver->getTextureCount(), before);
    caption.draw();
    caption.drawAt({2, 2});
    caption.setText(nullptr);
    EXPECT_EQ(caption.getText(), nullptr);
}

TEST(ObjectNodeDescription, DestroyingRemovesTheTexture) {
    NullEngine null;
    const irr::u32 before = null.driver->getTextureCount();
    {
        ObjectNodeDescription caption(null.scene, 1);
        caption.setText("Klatka 1");
    }
    // Destroying the node removes its texture from the driver.
    EXPECT_EQ(null.driver->getTextureCount(), before);
}
