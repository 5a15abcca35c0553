/*
 * A widget that holds a colour value as the tables store it and fills its whole rectangle with
 * that colour, resolving the value against its own palette both when painting and when starting
 * the picker.
 */
#include "designer/PoleKoloru.h"

#include <QPainter>

#include "platform/ui/Dialogs.h"
#include "platform/ui/Kolory.h"

namespace ui = platform::ui;

PoleKoloru::PoleKoloru(const char* nazwa, std::int32_t kolor, QWidget* parent) : QWidget(parent), kolor_(kolor) {
    setObjectName(QString::fromLatin1(nazwa));
    setMinimumSize(60, 21);
}

void PoleKoloru::UstawKolor(std::int32_t kolor) {
    kolor_ = kolor;
    // The repaint is only scheduled, so the new colour shows on the next paint; a choice made in
    // Wybierz also goes through here.
    update();
}

void PoleKoloru::Wybierz() {
    const QColor poczatkowy = ui::KolorQt(ui::KolorKafelka(kolor_, palette()));
    // A cancelled picker returns nothing, so the colour stays as it was.
    if (const auto wybrany = ui::ColourDialog({window(), poczatkowy}))
        UstawKolor(static_cast<std::int32_t>(ui::KolorZQt(*wybrany)));
}

void PoleKoloru::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ui::KolorQt(ui::KolorKafelka(kolor_, palette())));
}
