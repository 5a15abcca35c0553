// The tracing picture's loading, on the engine's null driver.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdint>
#include <optional>
#include <string>

#include "tests/visualisation/NullEngine.h"
#include "visualisation/engine/ObjectNodeImage.h"

namespace {

// A 3 × 2 GIF of two colours, as a scanner or an old site plan gives it
// (Qt reads GIF but writes none, and the engine has no GIF loader).
const std::uint8_t Gif3x2[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x03, 0x00, 0x02, 0x00, 0x80, 0x00, 0x00,
                               0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00,
                               0x02, 0x00, 0x00, 0x02, 0x05, 0x04, 0x43, 0x30, 0x0c, 0x51, 0x00, 0x3b};

// Loads each of four files into a fresh image node on the null engine and checks what it ends up
// with. A GIF and a PNG must each give a texture of the picture's own pixel size. Text under a
// picture's name, or a path with no file, must leave no texture and a 0 × 0 size. The files live
// in a temporary folder removed with the test.
TEST(ObjectNodeImageTest, APictureQtReadsIsLoadedWithItsSizeAndAnUnreadableFileLeavesNone) {
    NullEngine null;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The QFile closes when the lambda returns, so the bytes are flushed before loadTexture reads
    // the file; a failed open is reported but the case still runs.
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return folder.filePath(name).toStdString();
    };
    // Qt writes the PNG itself; at 5 × 4 its size cannot be mistaken for the GIF's 3 × 2.
    QImage png(5, 4, QImage::Format_RGB32);
    png.fill(Qt::gray);
    ASSERT_TRUE(png.save(folder.filePath("plan.png")));

    struct Case {
        const char* name;
        std::string file;
        std::optional<irr::core::dimension2du> size;
    };
    // The text case carries a .jpg name, so the name alone does not make it load.
    const Case cases[] = {
        {"GIF", write("plan.gif", QByteArray(reinterpret_cast<const char*>(Gif3x2), sizeof Gif3x2)),
         irr::core::dimension2du(3, 2)},
        {"PNG", folder.filePath("plan.png").toStdString(), irr::core::dimension2du(5, 4)},
        {"not a picture", write("plan.jpg", "no picture here"), std::nullopt},
        {"missing", folder.filePath("none.png").toStdString(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new node, so nothing from a previous case can leak into it.
        auto* image = new ObjectNodeImage(null.scene->getRootSceneNode(), null.scene, 16777214);
        image->drop();
        image->loadTexture(c.file.c_str());
        if (c.size) {
            EXPECT_NE(image->getMaterial(0).getTexture(0), nullptr);
            EXPECT_EQ(image->getTextureSize(), *c.size);
        } else {
            EXPECT_EQ(image->getMaterial(0).getTexture(0), nullptr);
            EXPECT_EQ(image->getTextureSize(), irr::core::dimension2du(0, 0));
        }
        // The node is detached from the root before the next case.
        image->remove();
    }
}

} // namespace
