#pragma once
#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/DataCzas.h"
#include "database/ZapytaniaRaportow.h"
#include "platform/report/Report.h"
#include "platform/report/Worker.h"

class QAction;
class QDateTime;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTimer;

namespace platform::db {
class Connection;
}
namespace platform::report {
class Dataset;
class Preview;
struct PreparedReport;
} // namespace platform::report

// What the event and change reports share: a part of their own above a
// splitter, the preview below it, "&Raport" and "Export" with its popup, and
// the work that runs off the main thread. A report's statement runs on a
// connection of its own and its rows stream into the layout; layout and
// exports never hold up the logic tick. "&Raport" stays disabled, and the
// cursor busy, while a report is made or exported.
class OknoRaportu : public QDialog {
    Q_OBJECT
public:
    ~OknoRaportu() override;

    // Where a report's rows come from, run on the worker: it hands them to
    // the layout (uloz) and adds what failed, as the operator is told it, to
    // bledy. It may throw platform::report::Cancelled when told to stop.
    using Uloz = std::function<void(platform::report::Dataset&)>;
    using Wiersze =
        std::function<void(const platform::report::Worker::Stop&, const Uloz& uloz, QStringList& bledy)>;

    // Lays the report out over the rows on the worker and shows it; without
    // rows, over none.
    void Zbuduj(platform::report::Report definicja, Wiersze wiersze = {});
    // A report is being made or exported.
    bool Zajete() const { return worker_.busy(); }

    // A column of a report: where it lies (mm), its title, and the field it
    // shows or the expression it evaluates.
    struct KolumnaRaportu {
        double lewa;
        double szerokosc;
        const char* tytul;
        const char* tresc;
        bool wyrazenie;
        platform::report::Align wyrownanie;
    };
    // The look both reports share, over the width between the margins: the
    // title; a header of the columns' titles and a row of their data, framed
    // between the columns; a footer with the time and the page. Without
    // columns, the title alone.
    static platform::report::Report Uklad(const char* nazwa, const platform::report::PageSetup& strona,
                                          double szerokosc, const std::vector<KolumnaRaportu>& kolumny,
                                          double wysokoscDanych);

    void ButtonExportClick();
    enum class Eksport { Pdf, Csv, Txt };
    void Eksportuj(Eksport rodzaj);

    QSplitter* Splitter = nullptr;
    platform::report::Preview* frxPreview = nullptr;
    QPushButton* ButtonRaport = nullptr;
    QPushButton* ButtonExport = nullptr;
    QProgressBar* Postep = nullptr;
    QMenu* PopupExport = nullptr;
    QAction* MenuDoPdf = nullptr;
    QAction* MenuDoCsv = nullptr;
    QAction* MenuDoTxt = nullptr;

signals:
    // A report is shown, or an export has ended.
    void Gotowe();

protected:
    // nazwa: the form's object name; tytul and temat: the PDF's title and
    // subject; autor: the logged-in operator's login.
    OknoRaportu(const QString& nazwa, const QString& tytul, const QString& temat, const QString& autor,
                QWidget* parent);

    // The rows of the statement on a connection of the report's own with
    // the data module's settings (taken now, on the main thread). The
    // statement is asked for on that connection, so it may read first; a
    // failure of either is the message blad, and the report is laid out
    // over no rows.
    using Zapytanie = std::function<ZapytanieRaportu(platform::db::Connection&, QStringList& bledy)>;
    static Wiersze ZBazy(Zapytanie zapytanie, const QString& blad);

    // A control of the window, known by its name.
    template <class T, class... Argumenty>
    static T* Kontrolka(const char* nazwa, Argumenty&&... argumenty) {
        auto* kontrolka = new T(std::forward<Argumenty>(argumenty)...);
        kontrolka->setObjectName(QString::fromLatin1(nazwa));
        return kontrolka;
    }
    // A date picker with its calendar, in the desk's date format.
    template <class T>
    static T* Data(const char* nazwa, QWidget* rodzic, const char* format) {
        T* data = Kontrolka<T>(nazwa, rodzic);
        data->setCalendarPopup(true);
        data->setDisplayFormat(QString::fromLatin1(format));
        return data;
    }

    // The part above the splitter, the subclass's to fill.
    QWidget* Gora = nullptr;

private:
    void Rozpocznij();
    void Zakoncz();
    void Niepowodzenie();
    void PokazPostep();

    QString tytul_, temat_, autor_;
    QTimer* odswiezPostep_ = nullptr;
    platform::report::Worker worker_;
};

// A picker's local date and time as the statements take it.
DataCzas DataCzasZQt(const QDateTime& czas);
