#pragma once
#include "platform/ui/Dialogs.h"

// Without a display nobody can answer a message box: each one is written
// to the standard error, as one line, with the answer it gets, its default button. A
// question without a default gets No (or Cancel), so nothing that destroys
// data happens unasked.
class OdpowiedziBezEkranu : public platform::ui::DialogAnswerer {
public:
    platform::ui::Button messageBox(const platform::ui::MessageBoxRequest& request) override;
    std::optional<QString> fileDialog(const platform::ui::FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> folderDialog(const platform::ui::FolderDialogRequest&) override { return std::nullopt; }
    std::optional<QFont> fontDialog(const platform::ui::FontDialogRequest&) override { return std::nullopt; }
    std::optional<QColor> colourDialog(const platform::ui::ColourDialogRequest&) override { return std::nullopt; }
    bool printerDialog(const platform::ui::PrinterDialogRequest&) override { return false; }
    bool openUrl(const QUrl&) override { return false; }
};
