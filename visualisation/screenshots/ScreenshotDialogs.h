#pragma once
#include <QString>

#include <cstdio>
#include <optional>

#include "platform/ui/Dialogs.h"

// Answers every dialog of a picture program while it lives: nobody sits at
// the X server the pictures are drawn on, so a box would wait for ever. A
// message box gets its default button and is named on the error output;
// every other dialog is cancelled. boxes() counts them, so the program can
// end as having failed: its pictures may show the failure, not the window.
class ScreenshotDialogs : public platform::ui::DialogAnswerer {
public:
    explicit ScreenshotDialogs(const char* program) : program_(program) { platform::ui::SetDialogAnswerer(this); }
    ~ScreenshotDialogs() override { platform::ui::SetDialogAnswerer(nullptr); }
    ScreenshotDialogs(const ScreenshotDialogs&) = delete;
    ScreenshotDialogs& operator=(const ScreenshotDialogs&) = delete;

    int boxes() const { return boxes_; }

    platform::ui::Button messageBox(const platform::ui::MessageBoxRequest& request) override {
        ++boxes_;
        std::fprintf(stderr, "%s: message box \"%s\" answered: %s\n", program_, qPrintable(request.caption),
                     qPrintable(request.text));
        return request.defaultButton;
    }
    std::optional<QString> fileDialog(const platform::ui::FileDialogRequest&) override {
        return cancelled("file");
    }
    std::optional<QString> folderDialog(const platform::ui::FolderDialogRequest&) override {
        return cancelled("folder");
    }
    std::optional<QFont> fontDialog(const platform::ui::FontDialogRequest&) override {
        cancelled("font");
        return std::nullopt;
    }
    std::optional<QColor> colourDialog(const platform::ui::ColourDialogRequest&) override {
        cancelled("colour");
        return std::nullopt;
    }
    bool printerDialog(const platform::ui::PrinterDialogRequest&) override {
        cancelled("printer");
        return false;
    }
    bool openUrl(const QUrl& url) override {
        std::fprintf(stderr, "%s: not opened: %s\n", program_, qPrintable(url.toString()));
        return false;
    }

private:
    std::optional<QString> cancelled(const char* kind) {
        ++boxes_;
        std::fprintf(stderr, "%s: %s dialog cancelled\n", program_, kind);
        return std::nullopt;
    }

    const char* program_;
    int boxes_ = 0;
};
