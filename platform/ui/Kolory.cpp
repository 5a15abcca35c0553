/*
 * Converts between the packed colour (red in the low byte) and QColor, shades packed colours
 * towards white or black, and paints bevelled frames and tiles with them. Both painters get each
 * shade from ZmienJasnoscKoloru and turn it into a QColor with KolorQt. They save and restore the
 * painter, so the caller's pen and brush survive.
 */
#include "platform/ui/Kolory.h"

#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {

// The frame just inside the rectangle, as the desk's frames have always
// been drawn: one pixel wide, on the rectangle's own pixels.
void Ramka(QPainter& painter, const QRect& r, const QColor& kolor) {
    // Width 0 is Qt's cosmetic pen, one device pixel whatever the transform.
    painter.setPen(QPen(kolor, 0));
    painter.setBrush(Qt::NoBrush);
    // A stroked QRect covers one more pixel right and below, so shrinking by one keeps the frame
    // on the rectangle's own pixels.
    painter.drawRect(r.adjusted(0, 0, -1, -1));
}

} // namespace

QColor KolorQt(Kolor kolor) {
    return QColor(kolor & 0xFF, (kolor >> 8) & 0xFF, (kolor >> 16) & 0xFF);
}

Kolor KolorZQt(const QColor& kolor) {
    return static_cast<Kolor>(kolor.red()) | static_cast<Kolor>(kolor.green()) << 8 |
           static_cast<Kolor>(kolor.blue()) << 16;
}

Kolor KolorKafelka(std::int32_t kolor, const QPalette& paleta) {
    const auto k = static_cast<Kolor>(kolor);
    // Any value with the top byte set, whatever its low bytes, is painted as the palette's button
    // colour.
    return (k & 0xFF000000u) ? KolorZQt(paleta.color(QPalette::Button)) : k;
}

Kolor ZmienJasnoscKoloru(Kolor kolor, int procent) {
    // For example, red 128 at +50 gives 128·0.5 + 127.5 = 191, and at −50 gives 64; the cast
    // truncates towards zero.
    const double f = std::clamp(procent, -100, 100) / 100.0;
    Kolor wynik = kolor & 0xFF000000u;
    for (int przesuniecie = 0; przesuniecie < 24; przesuniecie += 8) {
        const double c = (kolor >> przesuniecie) & 0xFF;
        const double nowa = f > 0 ? c * (1 - f) + 255 * f : c * (1 + f);
        wynik |= static_cast<Kolor>(static_cast<int>(nowa)) << przesuniecie;
    }
    return wynik;
}

int JasnoscKoloru(Kolor kolor) {
    const int r = kolor & 0xFF;
    const int g = (kolor >> 8) & 0xFF;
    const int b = (kolor >> 16) & 0xFF;
    // Pure red (255, 0, 0) gives 255 / 2 / 255 = 0.5, so 50; floor(x + 0.5) rounds halves up.
    const double jasnosc = (std::max({r, g, b}) + std::min({r, g, b})) / 2.0 / 255.0;
    return static_cast<int>(std::floor(jasnosc * 100 + 0.5));
}

void RysujRamke3D(QPainter& painter, const QRect& prostokat, int liczba, int procent, Kolor kolor, int flagi) {
    painter.save();
    painter.fillRect(prostokat, KolorQt(kolor));
    const int left = prostokat.left();
    const int top = prostokat.top();
    // Right and bottom are one past the last pixel, hence the −1 in the corner points.
    const int right = prostokat.left() + prostokat.width();
    const int bottom = prostokat.top() + prostokat.height();
    const int sila = (flagi & 1) ? procent / 2 : procent;
    for (int i = 0; i < liczba; ++i) {
        // The shade falls linearly inwards: three frames at strength 60 give 60, 40 and 20.
        const int s = sila * (liczba - i) / liczba;
        const QPoint lewyDolny(left + i, bottom - i - 1);
        const QPoint lewyGorny(left + i, top + i);
        const QPoint prawyGorny(right - i - 1, top + i);
        const QPoint prawyDolny(right - i - 1, bottom - i - 1);
        painter.setPen(QPen(KolorQt(ZmienJasnoscKoloru(kolor, s)), 0));
        painter.drawLine(lewyDolny, lewyGorny);
        painter.drawLine(lewyGorny, prawyGorny);
        painter.setPen(QPen(KolorQt(ZmienJasnoscKoloru(kolor, -s)), 0));
        painter.drawLine(prawyGorny, prawyDolny);
        painter.drawLine(prawyDolny, lewyDolny);
    }
    painter.restore();
}

void RysujKafelek(QPainter& painter, const QRect& prostokat, bool zaznaczony, Kolor kolor, int flagi) {
    Kolor c = kolor;
    // Lightened by 50 and then by 25 more when selected, each step from the previous result.
    if (flagi & 1)
        c = ZmienJasnoscKoloru(c, 50);
    if (zaznaczony)
        c = ZmienJasnoscKoloru(c, 25);
    painter.save();
    painter.fillRect(prostokat, KolorQt(c));
    if (!zaznaczony) {
        Ramka(painter, prostokat, KolorQt(ZmienJasnoscKoloru(c, -18)));
    } else {
        QRect r = prostokat;
        // Six nested frames, stopping early once a small tile's rectangle is used up.
        for (int i = 0; i < 6 && r.width() > 0 && r.height() > 0; ++i) {
            Ramka(painter, r, Qt::black);
            r.adjust(1, 1, -1, -1);
        }
    }
    painter.restore();
}

} // namespace platform::ui
