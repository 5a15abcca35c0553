#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/ui/Dialogs.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/XcbTestApplication.h"

using namespace platform::ui;

TEST(Dialogs, ScriptAnswersAndRecordsEveryDialog) {
    TestApplication();
    ScriptedDialogs dialogs;
    dialogs.messageAnswers = {No};
    dialogs.folderAnswers = {QStringLiteral("/srv/kopie")};
    dialogs.fileAnswers = {std::nullopt};

    EXPECT_EQ(MessageBox(nullptr, "Pytanie", "Zatrzymać system?", Icon::Question, Yes | No, Yes), No);
    EXPECT_EQ(MessageBox(nullptr, "Błąd", "Brak", Icon::Error), Ok) << "unscripted: the default button";
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[0].caption, "Pytanie");
    EXPECT_EQ(dialogs.messages[0].text, "Zatrzymać system?");
    EXPECT_EQ(dialogs.messages[0].icon, Icon::Question);
    EXPECT_EQ(dialogs.messages[0].buttons, Yes | No);
    EXPECT_EQ(dialogs.messages[0].defaultButton, Yes);

    EXPECT_EQ(FolderDialog({nullptr, "Wybierz folder", "/"}), QStringLiteral("/srv/kopie"));
    EXPECT_EQ(FileDialog({nullptr, FileDialogKind::Open, "Otwórz", "*.crt|*.crt", "", true}), std::nullopt);
    EXPECT_EQ(FontDialog({nullptr, QFont("Tahoma", 8)}), std::nullopt);
    ASSERT_EQ(dialogs.files.size(), 1u);
    EXPECT_EQ(dialogs.files[0].filter, "*.crt|*.crt");
    ASSERT_EQ(dialogs.fonts.size(), 1u);
    EXPECT_EQ(dialogs.fonts[0].initial.pointSize(), 8);

    // A printer dialog answered sets the chosen layout on the printer; one
    // cancelled leaves it as it was. Nothing is opened for the desktop.
    QPrinter printer;
    printer.setPageOrientation(QPageLayout::Portrait);
    dialogs.printerAnswers = {QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Landscape, {})};
    EXPECT_TRUE(PrinterDialog({nullptr, &printer}));
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A5);
    EXPECT_FALSE(PrinterDialog({nullptr, &printer}));
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(dialogs.printers.size(), 2u);
    EXPECT_TRUE(OpenWithDesktop(QUrl::fromLocalFile("/tmp/raport.pdf")));
    EXPECT_EQ(dialogs.opened, std::vector<QUrl>{QUrl(QStringLiteral("file:///tmp/raport.pdf"))});
}

// The viewer or file manager the desk opens may stay open for hours: the
// desktop's opener is started with the address as its one argument, and
// holding none of the desk's descriptors (here a pipe without the
// close-on-exec mark, as a library may leave one).
TEST(DialogsOnX, TheDesktopsOpenerGetsTheAddressAndNoneOfTheDesksDescriptors) {
    if (!XcbTestApplication())
        GTEST_SKIP() << "Qt already runs offscreen in this process";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString out = folder.filePath(QStringLiteral("otwarte"));
    {
        QFile opener(folder.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write(QStringLiteral("#!/bin/sh\n{ echo \"$#:$1\"; ls -l /proc/$$/fd; } > %1.tmp\nmv %1.tmp %1\n")
                         .arg(out)
                         .toLocal8Bit());
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(folder.path()) + ":" + path);
    int leaked[2];
    ASSERT_EQ(pipe(leaked), 0);
    const std::string pipeName = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(leaked[0])).string();

    const bool opened = OpenWithDesktop(QUrl::fromLocalFile(QStringLiteral("/tmp/raport z dnia.pdf")));
    close(leaked[0]);
    close(leaked[1]);
    qputenv("PATH", path);
    EXPECT_TRUE(opened);
    QFile file(out);
    for (int i = 0; i < 3000 && !file.exists(); ++i)
        QThread::msleep(10);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the opener did not run";
    const QString text = QString::fromLocal8Bit(file.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("1:file:///tmp/raport%20z%20dnia.pdf\n"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QString::fromStdString(pipeName))) << text.toStdString();
}

// The owner deleted while its box is open (a window that closes itself,
// its owner torn down) takes the box with it: the call answers as a box
// closed without a button.
TEST(Dialogs, ABoxWhoseOwnerIsDeletedUnderItAnswersAsClosed) {
    TestApplication();
    QPointer<QWidget> owner = new QWidget;
    owner->show();
    QTimer timer;
    timer.callOnTimeout([&] {
        if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            delete owner.data();
    });
    timer.start(10);
    EXPECT_EQ(MessageBox(owner, "Błąd", "Trwa programowanie. Czy przerwać?", Icon::Question, Yes | No, Yes), No);
    EXPECT_TRUE(owner.isNull());
}

TEST(Dialogs, DeskFiltersBecomeQtFilters) {
    EXPECT_EQ(QtFilter("Pliki bazy danych (*.kobackup)|*.kobackup|Wszystkie pliki (*.*)|*.*"),
              "Pliki bazy danych (*.kobackup);;Wszystkie pliki (*.*)");
    EXPECT_EQ(QtFilter("*.crt|*.crt"), "*.crt (*.crt)");
    EXPECT_EQ(QtFilter("Obrazy|*.png;*.jpg"), "Obrazy (*.png *.jpg)");
    EXPECT_EQ(QtFilter(""), "");
}
