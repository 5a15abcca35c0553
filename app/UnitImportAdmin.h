#pragma once
#include <QDialog>
#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "platform/access/Table.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QRect;
class QTableView;

namespace platform::ui {
class DrawGrid;
class StringTableModel;
} // namespace platform::ui

// "Importowanie bazy programu ADMIN": opens an ADMIN database file, shows
// its tables, and imports it into this installation (database/ImportAdmin),
// replacing or merging. The window only gathers the settings and hands on:
// the import reads and writes on a thread with a connection of its own, the
// window waiting with the event loop turning.
class TFormImportAdmin : public QDialog {
    Q_OBJECT
public:
    explicit TFormImportAdmin(QWidget* parent = nullptr);
    ~TFormImportAdmin() override;

    QLabel* Label1 = nullptr;
    QLineEdit* EditNazwa = nullptr;
    QPushButton* ButtonOtworzPlik = nullptr;
    QGroupBox* GroupBoxTabele = nullptr;
    platform::ui::DrawGrid* DrawGridTabele = nullptr;
    QPushButton* ButtonTabelaOdczytaj = nullptr;
    QGroupBox* GroupBoxGrupyLokali = nullptr;
    QTableView* DBGridTable = nullptr;
    QGroupBox* GroupBoxExtraParams = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* EditCom = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* EditAdresCentraliPC = nullptr;
    QCheckBox* CBMerge = nullptr;
    QPushButton* ButtonImport = nullptr;
    QPushButton* ButtonCancel = nullptr;

    // The reader program; empty: kandor-mdbread in the program's folder.
    std::string ProgramOdczytu;

    void ButtonOtworzPlikClick();
    // Opens the file named in EditNazwa; a file that cannot be read is
    // reported and leaves no file open.
    bool OpenDatabase();
    // Takes the tables from the source given instead of a file.
    bool OpenDatabase(std::unique_ptr<platform::access::Source> zrodlo);
    void ButtonTabelaOdczytajClick() { ShowTable(); }
    void DrawGridTabeleDblClick() { ShowTable(); }
    bool ShowTable();
    void EditComExit();
    void ButtonImportClick();
    bool RunImport();
    void ButtonCancelClick() { reject(); }
    // Not while the import runs.
    void reject() override;

    const std::vector<std::string>& Tabele() const { return tabele_; }
    platform::ui::StringTableModel& ModelTabeli() { return *model_; }

protected:
    bool eventFilter(QObject* obiekt, QEvent* zdarzenie) override;

private:
    void DrawGridTabeleDrawCell(QPainter& painter, int kolumna, int wiersz, const QRect& komorka);
    void PokazListe();
    void Zglos(const QString& tekst, const std::string& powod);

    std::unique_ptr<platform::access::Source> zrodlo_;
    std::vector<std::string> tabele_;
    platform::ui::StringTableModel* model_ = nullptr;
};
