#pragma once
#include <QPageLayout>
#include <QPrinter>
#include <QString>

#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/ui/Dialogs.h"

// Answers the program's dialogs from a script while it lives and records
// what they asked. A message box without a scripted answer gets its
// default button; a file, folder, font, colour or printer dialog without one
// is cancelled. Addresses to open with the desktop are recorded, and
// nothing is opened; unscripted, the desktop opens them.
class ScriptedDialogs : public platform::ui::DialogAnswerer {
public:
    ScriptedDialogs() { platform::ui::SetDialogAnswerer(this); }
    ~ScriptedDialogs() override { platform::ui::SetDialogAnswerer(nullptr); }
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    platform::ui::Button messageBox(const platform::ui::MessageBoxRequest& request) override {
        messages.push_back(request);
        return Next(messageAnswers).value_or(request.defaultButton);
    }
    std::optional<QString> fileDialog(const platform::ui::FileDialogRequest& request) override {
        files.push_back(request);
        return Next(fileAnswers).value_or(std::nullopt);
    }
    std::optional<QString> folderDialog(const platform::ui::FolderDialogRequest& request) override {
        folders.push_back(request);
        return Next(folderAnswers).value_or(std::nullopt);
    }
    std::optional<QFont> fontDialog(const platform::ui::FontDialogRequest& request) override {
        fonts.push_back(request);
        return Next(fontAnswers).value_or(std::nullopt);
    }
    std::optional<QColor> colourDialog(const platform::ui::ColourDialogRequest& request) override {
        colours.push_back(request);
        return Next(colourAnswers).value_or(std::nullopt);
    }
    // A page layout answered is the paper and orientation chosen.
    bool printerDialog(const platform::ui::PrinterDialogRequest& request) override {
        printers.push_back(request);
        const std::optional<QPageLayout> layout = Next(printerAnswers).value_or(std::nullopt);
        if (layout)
            request.printer->setPageLayout(*layout);
        return layout.has_value();
    }
    bool openUrl(const QUrl& url) override {
        opened.push_back(url);
        return Next(openAnswers).value_or(true);
    }

    std::deque<platform::ui::Button> messageAnswers;
    std::deque<std::optional<QString>> fileAnswers;
    std::deque<std::optional<QString>> folderAnswers;
    std::deque<std::optional<QFont>> fontAnswers;
    std::deque<std::optional<QColor>> colourAnswers;
    std::deque<std::optional<QPageLayout>> printerAnswers;
    std::deque<bool> openAnswers;

    std::vector<platform::ui::MessageBoxRequest> messages;
    std::vector<platform::ui::FileDialogRequest> files;
    std::vector<platform::ui::FolderDialogRequest> folders;
    std::vector<platform::ui::FontDialogRequest> fonts;
    std::vector<platform::ui::ColourDialogRequest> colours;
    std::vector<platform::ui::PrinterDialogRequest> printers;
    std::vector<QUrl> opened;

private:
    template <typename T>
    static std::optional<T> Next(std::deque<T>& answers) {
        if (answers.empty())
            return std::nullopt;
        T answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }
};

// Answers as the script says, and runs a part of the test the first time a
// box with the given text is shown: what the event loop of that box may
// run meanwhile. While it lives it answers instead of the fixture's
// dialogs; the test hands those back after.
class DialogsWithAnInterlude : public ScriptedDialogs {
public:
    DialogsWithAnInterlude(QString text, std::function<void()> interlude)
        : text_(std::move(text)), interlude_(std::move(interlude)) {}
    platform::ui::Button messageBox(const platform::ui::MessageBoxRequest& request) override {
        if (interlude_ && request.text == text_)
            std::exchange(interlude_, nullptr)();
        return ScriptedDialogs::messageBox(request);
    }

private:
    QString text_;
    std::function<void()> interlude_;
};
