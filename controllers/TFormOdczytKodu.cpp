/*
 * Builds and drives the base of the capture dialogs: a two-column device grid whose header row is
 * painted here and whose body rows come from the subclass through LiczbaWierszy and NazwaWiersza,
 * the serial edit guarded by an event filter, the "&OK" and "&Kolejny użytkownik" buttons, and a
 * 100 ms timer. Each tick either cancels the dialog after more than 15000 ms without a reset,
 * unless a message box is up or "&Nie zamykaj" is ticked, or asks the subclass for a read through
 * Odczyt. Pokazano has to run on each show to restart the count and the timer, and done stops the
 * timer before Zamykanie and the saved position.
 */
#include "controllers/TFormOdczytKodu.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>

#include "core/Czas.h"
#include "core/ZegarCzasu.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/DrawGrid.h"
#include "platform/ui/PozycjaOkna.h"
#include "platform/ui/RysowanieSiatki.h"

namespace ui = platform::ui;

namespace {

// OdczytajZegarCzasu counts in units of which this many make one millisecond, so CzasBezOdczytu
// divides by it.
constexpr std::uint64_t JednostekNaMs = 10'000;
// The test in TimerTimer is a strict "greater than", so with 100 ms ticks the cancel comes on the
// first tick past 15000 ms, around 15100 ms.
constexpr std::uint64_t LimitBezOdczytuMs = 15'000;

} // namespace

TFormOdczytKodu::TFormOdczytKodu(QWidget* parent, const QString& nazwaFormy, const QString& naglowek,
                                 const QString& nazwaSiatki, const QString& nazwaMemo, const QString& nazwaKolejny)
    : QDialog(parent) {
    setObjectName(nazwaFormy);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    Siatka = new ui::DrawGrid(this);
    Siatka->setObjectName(nazwaSiatki);
    Siatka->setColumnCount(2);
    Siatka->setFixedColumnCount(0);
    Siatka->verticalHeader()->setDefaultSectionSize(18);
    Siatka->setColumnWidth(0, 10);
    // Row 0 is the header ("L.p." and the subclass's caption); every other row goes to
    // RysujKomorke, which maps grid row r to element r - 1.
    Siatka->setCellPainter([this, naglowek](QPainter& painter, int kolumna, int wiersz, const QRect& komorka) {
        if (wiersz == 0) {
            painter.setPen(Siatka->palette().color(QPalette::WindowText));
            ui::RysujTekstKomorki(*Siatka, painter, komorka, kolumna == 0 ? QStringLiteral("L.p.") : naglowek,
                                  kolumna, ui::DoLewej);
            return;
        }
        RysujKomorke(painter, kolumna, wiersz, komorka);
    });
    // Any row change restarts the idle count, but WybranoWiersz is told only when the row differs
    // from wiersz_, which Pokazano syncs to the current row so the opening row is not reported
    // again.
    connect(Siatka, &ui::DrawGrid::rowChanged, this, [this](int wiersz) {
        ZerujCzas();
        if (wiersz == wiersz_)
            return;
        wiersz_ = wiersz;
        WybranoWiersz(wiersz);
    });
    connect(Siatka, &QAbstractItemView::pressed, this, [this] { ZerujCzas(); });
    // The subclass reorders its own list; the repaint shows the new order under the unchanged row
    // count.
    connect(Siatka, &ui::DrawGrid::headerClicked, this, [this](int kolumna) {
        Sortuj(kolumna);
        Siatka->viewport()->update();
    });

    EditNumerSeryjny = new QLineEdit(this);
    EditNumerSeryjny->setObjectName(QStringLiteral("EditNumerSeryjny"));
    // The same limit bounds a paste in Wklej, which measures the room left against maxLength.
    EditNumerSeryjny->setMaxLength(32);
    // Only keys reach the serial: no menu, no drop, no paste past the filter.
    EditNumerSeryjny->setContextMenuPolicy(Qt::NoContextMenu);
    EditNumerSeryjny->setAcceptDrops(false);
    // The dialog's eventFilter sees every key and mouse event of the edit before the edit does.
    EditNumerSeryjny->installEventFilter(this);

    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(nazwaMemo);
    Memo->setReadOnly(true);
    Memo->setFrameShape(QFrame::NoFrame);
    Memo->setBackgroundRole(QPalette::Window);

    CBIdentWiele = new QCheckBox(QStringLiteral("&Dodaj kolejny"), this);
    CBIdentWiele->setObjectName(QStringLiteral("CBIdentWiele"));
    CBNieZamykaj = new QCheckBox(QStringLiteral("&Nie zamykaj"), this);
    CBNieZamykaj->setObjectName(QStringLiteral("CBNieZamykaj"));

    ButtonCancel = new QPushButton(QStringLiteral("&Anuluj"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    ButtonCancel->setAutoDefault(false);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    ButtonKolejny = new QPushButton(QStringLiteral("&Kolejny użytkownik"), this);
    ButtonKolejny->setObjectName(nazwaKolejny);
    ButtonKolejny->setAutoDefault(false);
    ButtonKolejny->setEnabled(false);
    connect(ButtonKolejny, &QPushButton::clicked, this, &TFormOdczytKodu::ButtonKolejnyClick);
    ButtonOk = new QPushButton(QStringLiteral("&OK"), this);
    ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
    // Default but disabled: Enter does nothing until typing, a paste or the subclass enables both
    // buttons through UstawPrzyciski.
    ButtonOk->setDefault(true);
    ButtonOk->setEnabled(false);
    connect(ButtonOk, &QPushButton::clicked, this, &TFormOdczytKodu::ButtonOkClick);

    Timer = new QTimer(this);
    Timer->setInterval(100);
    connect(Timer, &QTimer::timeout, this, &TFormOdczytKodu::TimerTimer);
}

void TFormOdczytKodu::UstawNieZamykaj(bool nieZamykaj) { ui::UstawZaznaczenie(*CBNieZamykaj, nieZamykaj); }

std::uint64_t TFormOdczytKodu::CzasBezOdczytu() const {
    const std::uint64_t teraz = OdczytajZegarCzasu();
    // When the clock has not passed poczatek_, 0 is returned instead of a wrapped unsigned
    // difference; for example, poczatek_ 1000000 and now 151000000 give 150000000 / 10000 = 15000
    // ms, not yet past the limit.
    return teraz > poczatek_ ? (teraz - poczatek_) / JednostekNaMs : 0;
}

void TFormOdczytKodu::ZerujCzas() { poczatek_ = OdczytajZegarCzasu(); }

void TFormOdczytKodu::OdswiezSiatke() {
    ui::UstawLiczbeWierszy(*Siatka, LiczbaWierszy());
    Siatka->viewport()->update();
}

void TFormOdczytKodu::Pokazano() {
    ui::PrzywrocPozycjeOkna(*this, false);
    ZamknietoOk = false;
    // In search mode "&Kolejny użytkownik" is hidden, and "&Dodaj kolejny" is unticked before it
    // is hidden, so a search never reports "add another".
    ButtonKolejny->setVisible(!Szukanie && Kolejny);
    if (Szukanie)
        CBIdentWiele->setChecked(false);
    CBIdentWiele->setVisible(!Szukanie);
    wiersz_ = Siatka->row();
    ZerujCzas();
    Timer->start();
    Siatka->setFocus();
}

void TFormOdczytKodu::UstawPrzyciski(bool wlaczone) {
    ButtonOk->setEnabled(wlaczone);
    ButtonKolejny->setEnabled(wlaczone);
}

// The box's loop runs the timer: without the flag the idle close would
// cancel the dialog behind the message that keeps it open.
void TFormOdczytKodu::Blad(const QString& tekst) {
    {
        // komunikat_ goes back to its earlier value when the scope ends, so a nested message box
        // does not clear the flag of an outer one.
        const QScopedValueRollback<bool> komunikat(komunikat_, true);
        ui::MessageBox(this, QStringLiteral("Błąd"), tekst, ui::Icon::Error);
    }
    ZerujCzas();
}

void TFormOdczytKodu::done(int wynik) {
    // The timer stops first, so no tick can call Odczyt or cancel while Zamykanie releases the
    // subclass's state; accept, reject and the idle cancel all pass through here.
    Timer->stop();
    Zamykanie();
    ui::ZapiszPozycjeOkna(*this);
    QDialog::done(wynik);
}

bool TFormOdczytKodu::PrzechodziFiltr(const QString& tekst) const {
    // An empty text passes, since no character of it is refused.
    return std::all_of(tekst.begin(), tekst.end(), [this](QChar znak) { return !Filtr(znak).isNull(); });
}

void TFormOdczytKodu::TimerTimer() {
    if (!komunikat_ && CzasBezOdczytu() > LimitBezOdczytuMs && !CBNieZamykaj->isChecked()) {
        reject();
        return;
    }
    Odczyt();
}

void TFormOdczytKodu::ButtonOkClick() {
    if (!Sprawdz())
        return;
    // Only "&OK" sets ZamknietoOk; the other button marks its close by ticking "&Dodaj kolejny"
    // instead.
    ZamknietoOk = true;
    accept();
}

void TFormOdczytKodu::ButtonKolejnyClick() {
    if (!Sprawdz())
        return;
    CBIdentWiele->setChecked(true);
    accept();
}

void TFormOdczytKodu::RysujKomorke(QPainter& painter, int kolumna, int wiersz, const QRect& komorka) {
    // The selection background is painted only while the grid has focus.
    if (Siatka->hasFocus())
        ui::RysujTloZaznaczenia(*Siatka, painter, kolumna, wiersz, komorka);
    // Grid rows past the subclass's count keep their background but get no number or name.
    if (wiersz - 1 >= LiczbaWierszy())
        return;
    if (kolumna == 0)
        ui::RysujLiczbeKomorki(*Siatka, painter, komorka, wiersz, -1, ui::DoPrawej);
    else
        ui::RysujTekstKomorki(*Siatka, painter, komorka, NazwaWiersza(wiersz - 1), kolumna, ui::DoLewej);
}

// The serial takes only what the kind's filter lets through, in the case it
// makes; keys that type nothing (arrows, Delete) keep their work.
bool TFormOdczytKodu::eventFilter(QObject* obiekt, QEvent* event) {
    // A middle-button release never reaches the edit: where the platform has a selection clipboard
    // its text is pasted through Wklej, and otherwise the click is swallowed; the deselect keeps
    // the selected text from being replaced by the paste.
    if (obiekt == EditNumerSeryjny && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton) {
        if (QGuiApplication::clipboard()->supportsSelection()) {
            EditNumerSeryjny->deselect();
            Wklej(QClipboard::Selection);
        }
        return true;
    }
    if (obiekt != EditNumerSeryjny || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(obiekt, event);
    auto* klawisz = static_cast<QKeyEvent*>(event);
    // The paste shortcut is eaten even when Wklej refuses the text, so the edit's own paste never
    // runs.
    if (klawisz->matches(QKeySequence::Paste)) {
        Wklej(QClipboard::Clipboard);
        return true;
    }
    // Wpisano runs before the edit removes the character, since the filter returning false lets
    // the edit handle Backspace afterwards.
    if (klawisz->key() == Qt::Key_Backspace) {
        UstawPrzyciski(true);
        Wpisano();
        return false;
    }
    const QString tekst = klawisz->text();
    // Keys that type nothing, Delete, Enter and Escape go on to the edit and the dialog untouched.
    if (tekst.isEmpty() || klawisz->key() == Qt::Key_Delete ||
        (klawisz->key() == Qt::Key_Return || klawisz->key() == Qt::Key_Enter || klawisz->key() == Qt::Key_Escape))
        return false;
    // Text of more than one character counts as refused, like a character the filter drops; both
    // are eaten, as is any key held with Control or Meta.
    const QChar znak = tekst.size() == 1 ? Filtr(tekst.at(0)) : QChar();
    if (znak.isNull() || (klawisz->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
        return true;
    UstawPrzyciski(true);
    Wpisano();
    // When the filter keeps the character as typed, the edit inserts it itself; when it changes
    // it, the changed character is inserted here and the original key is eaten.
    if (znak == tekst.at(0))
        return false;
    EditNumerSeryjny->insert(QString(znak));
    return true;
}

// A paste goes in as its characters typed would, and whole or not at all:
// the edit would cut a code too long for it to another, shorter code.
void TFormOdczytKodu::Wklej(QClipboard::Mode tryb) {
    QString tekst = QGuiApplication::clipboard()->text(tryb);
    for (QChar& znak : tekst) {
        znak = Filtr(znak);
        if (znak.isNull())
            return;
    }
    // Room counts the selection as free, since insert replaces it; with maxLength 32, 30
    // characters typed and 4 selected, the room is 6, so a 7-character paste is refused.
    const qsizetype miejsce = EditNumerSeryjny->maxLength() - EditNumerSeryjny->text().size() +
                              EditNumerSeryjny->selectedText().size();
    if (tekst.isEmpty() || tekst.size() > miejsce)
        return;
    EditNumerSeryjny->insert(tekst);
    UstawPrzyciski(true);
    Wpisano();
}

void TFormOdczytKodu::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Ctrl+Enter runs the OK path, checks included, only while "&OK" is enabled, and is consumed
    // either way so it reaches no other handler.
    if (enter && (event->modifiers() & Qt::ControlModifier)) {
        if (ButtonOk->isEnabled())
            ButtonOkClick();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
