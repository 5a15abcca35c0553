/*
 * A message log window: a read-only, non-wrapping text view in which each Dodaj call appends one
 * line stamped with the current system date and time. The widget deletes itself when closed, so
 * its owner has to drop its pointer on destroyed and make a new one for the next message.
 */
#include "app/UnitKomunikaty.h"

#include <QDateTime>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include "platform/ui/RysowanieSiatki.h"

TFormKomunikaty::TFormKomunikaty(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormKomunikaty"));
    setWindowTitle(QStringLiteral("Komunikaty"));
    // Closing the window destroys it and its text, so the log starts empty the next time it opens.
    setAttribute(Qt::WA_DeleteOnClose);
    MemoKomunikaty = new QPlainTextEdit(this);
    MemoKomunikaty->setObjectName(QStringLiteral("MemoKomunikaty"));
    MemoKomunikaty->setReadOnly(true);
    // Each message stays on one line, however long; the horizontal bar scrolls to the rest.
    MemoKomunikaty->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoKomunikaty->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoKomunikaty->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* uklad = new QVBoxLayout(this);
    uklad->setContentsMargins(0, 0, 0, 0);
    uklad->addWidget(MemoKomunikaty);
    resize(480, 240);
}

void TFormKomunikaty::Dodaj(const QString& tekst) {
    const QString czas = platform::ui::TekstDatyCzasuSystemu(QDateTime::currentDateTime());
    MemoKomunikaty->appendPlainText(czas + ' ' + tekst);
    QScrollBar* pionowy = MemoKomunikaty->verticalScrollBar();
    // The scroll bar clamps the value to its maximum, so stepping 100 past the current position
    // moves the view down to the end once the new line has been added.
    pionowy->setValue(pionowy->value() + 100);
}
