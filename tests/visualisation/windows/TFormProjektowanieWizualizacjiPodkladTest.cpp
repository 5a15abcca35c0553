// The designer's tracing picture: what the dialog offers and what a file
// that cannot be read gives, offscreen with the engine's null driver.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "tests/designer/DesignerFixture.h"
#include "tests/visualisation/windows/DesignerOnNullEngine.h"
#include "visualisation/UnitProjektowanieWizualizacji.h"

namespace {

// A 3 × 2 GIF (Qt writes none).
const std::uint8_t Gif3x2[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x03, 0x00, 0x02, 0x00, 0x80, 0x00, 0x00,
                               0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00,
                               0x02, 0x00, 0x00, 0x02, 0x05, 0x04, 0x43, 0x30, 0x0c, 0x51, 0x00, 0x3b};

// Combines the designer running on the engine's null driver with a temporary folder, which holds
// the image files that the scripted file dialog returns.
class DesignerPicture : public DesignerOnNullEngine {
protected:
    // Returns the file's path even when the open fails. The failure is only recorded as a test
    // failure. QFile closes when it goes out of scope, so the bytes are on disk before the path is
    // used.
    QString Write(const char* name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return folder.filePath(name);
    }

    // QTemporaryDir removes the folder and the files in it when the fixture is destroyed.
    QTemporaryDir folder;
};

TEST_F(DesignerPicture, TheDialogOffersOnlyWhatCanBeReadAndAGifIsLaidOut) {
    auto form = std::make_unique<TFormProjektowanieWizualizacji>(nullptr);
    ASSERT_TRUE(form->Uruchomiony());
    form->show();
    // The answer is queued before the click, so the dialog that the button opens returns this GIF.
    dialogs.fileAnswers = {Write("plan.gif", QByteArray(reinterpret_cast<const char*>(Gif3x2), sizeof Gif3x2))};
    form->ToolButtonBackground->click();

    ASSERT_EQ(dialogs.files.size(), 1u);
    // Splits the filter on '|'. Part 0 is the "All" description. Each odd part is a list of
    // patterns separated by ';', and each pattern, minus its "*.", must be a format QImageReader
    // can read.
    const QStringList parts = dialogs.files[0].filter.split('|');
    ASSERT_GE(parts.size(), 2);
    EXPECT_TRUE(parts[0].startsWith("All (*.gif;*.png;*.jpg;*.jpeg;*.bmp")) << parts[0].toStdString();
    const auto readable = QImageReader::supportedImageFormats();
    for (int i = 1; i < parts.size(); i += 2)
        for (const QString& pattern : parts[i].split(';')) {
            SCOPED_TRACE(pattern.toStdString());
            EXPECT_TRUE(pattern.startsWith("*.") && readable.contains(pattern.mid(2).toLatin1()));
        }

    EXPECT_TRUE(dialogs.messages.empty());
    // The 3 × 2 size matches the dimensions of the GIF that was written.
    ASSERT_TRUE(form->Podklad.hasTexture());
    int w = 0, h = 0;
    form->Podklad.textureSize(w, h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_TRUE(form->Podklad.isVisible());
    EXPECT_TRUE(form->ToolButtonBackgroundRemove->isChecked());
}

TEST_F(DesignerPicture, AFileThatCannotBeReadIsNamedInAMessageAndLeavesThePictureAsItWas) {
    auto form = std::make_unique<TFormProjektowanieWizualizacji>(nullptr);
    ASSERT_TRUE(form->Uruchomiony());
    form->show();
    // Text saved under a .png name, so the extension alone does not make the file readable.
    const QString broken = Write("plan.png", "no picture here");
    dialogs.fileAnswers = {broken};
    form->ToolButtonBackground->click();

    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].icon, platform::ui::Icon::Error);
    EXPECT_TRUE(dialogs.messages[0].text.contains(broken)) << dialogs.messages[0].text.toStdString();
    // The form had no picture before, so "as it was" means no texture, hidden, and the remove
    // button unchecked.
    EXPECT_FALSE(form->Podklad.hasTexture());
    EXPECT_FALSE(form->Podklad.isVisible());
    EXPECT_FALSE(form->ToolButtonBackgroundRemove->isChecked());
}

} // namespace
