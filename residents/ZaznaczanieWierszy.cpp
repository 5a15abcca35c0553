/*
 * Supplies two things for the pickers and choosers: a check-mark column and an event filter that
 * turns clicks and Space on a DrawGrid into row toggles. The column paints a tick only when its
 * predicate holds for the row's element. The filter watches the viewport for mouse press and
 * release, and watches the grid itself for Space when asked to. It calls the handler with the grid
 * row, which is the model row plus one.
 */
#include "residents/ZaznaczanieWierszy.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "core/Object.h"
#include "platform/ui/DrawGrid.h"

namespace ui = platform::ui;

namespace {

// The menu's check-mark glyph, drawn into a square of the row's height.
void RysujZnacznik(QPainter& painter, const QRect& komorka) {
    // Every point is a fraction of bok. For a 20 px row, the tick runs from (5, 10.4) to (8.4, 14)
    // to (15, 6) inside the square.
    const int bok = komorka.height();
    const QRectF kwadrat(komorka.center().x() - bok / 2.0, komorka.top(), bok, bok);
    QPainterPath znacznik;
    znacznik.moveTo(kwadrat.left() + bok * 0.25, kwadrat.top() + bok * 0.52);
    znacznik.lineTo(kwadrat.left() + bok * 0.42, kwadrat.top() + bok * 0.70);
    znacznik.lineTo(kwadrat.left() + bok * 0.75, kwadrat.top() + bok * 0.30);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen keeps the painter's current colour, with width bok/8 but never below 2. A 20 px row
    // gets 2.5.
    QPen pioro(painter.pen().color(), std::max(2.0, bok / 8.0));
    pioro.setCapStyle(Qt::RoundCap);
    pioro.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pioro);
    painter.drawPath(znacznik);
    painter.restore();
}

} // namespace

KolumnaListy KolumnaWybrany(std::function<bool(const Object&)> wybrany) {
    // The column has no text getter, so only the painter fills it. It is centred, gets -1 as its
    // sort value, and the painter returns the cell's height.
    return {QStringLiteral("Wybrany"), {}, ui::DoSrodka, -1,
            [wybrany = std::move(wybrany)](QPainter& painter, const QRect& komorka, const Object& element) {
                if (wybrany(element))
                    RysujZnacznik(painter, komorka);
                return komorka.height();
            }};
}

PrzelaczanieWierszy::PrzelaczanieWierszy(ui::DrawGrid& siatka, Opcje opcje, std::function<void(int)> przelacz)
    : QObject(&siatka), siatka_(siatka), obiektSiatki_(&siatka), widok_(siatka.viewport()), opcje_(opcje),
      przelacz_(std::move(przelacz)) {
    // Mouse events are taken from the viewport, where a scroll area receives them. Keys are taken
    // from the grid only when spacja is set.
    widok_->installEventFilter(this);
    if (opcje_.spacja)
        siatka_.installEventFilter(this);
}

std::pair<int, int> PrzelaczanieWierszy::Komorka(const QPoint& punkt) const {
    const QModelIndex indeks = siatka_.indexAt(punkt);
    if (!indeks.isValid())
        return {-1, 0};
    // The column is returned as the model gives it, and the row is shifted up by one so that row 0
    // means no cell.
    return {indeks.column(), indeks.row() + 1};
}

bool PrzelaczanieWierszy::eventFilter(QObject* obiekt, QEvent* zdarzenie) {
    switch (zdarzenie->type()) {
    case QEvent::MouseButtonPress:
        if (obiekt == widok_)
            nacisnieta_ = Komorka(static_cast<QMouseEvent*>(zdarzenie)->position().toPoint());
        break;
    case QEvent::MouseButtonRelease:
        if (obiekt == widok_) {
            const auto komorka = Komorka(static_cast<QMouseEvent*>(zdarzenie)->position().toPoint());
            // The comparison is made before the stored press is cleared, so each release is
            // matched only against the press just before it.
            const bool taSama = komorka == nacisnieta_;
            nacisnieta_ = {-1, 0};
            // Example: press on (1, 3) and release on (1, 4). Row 4 toggles only if
            // tylkoTaSamaKomorka is off; a release on (1, 3) toggles row 3 either way.
            if (komorka.first == opcje_.kolumna && komorka.second > 0 && (taSama || !opcje_.tylkoTaSamaKomorka))
                przelacz_(komorka.second);
        }
        break;
    case QEvent::KeyPress:
        // Space is consumed whenever it reaches the grid, even with no current row, so the grid's
        // own key handling never sees it.
        if (obiekt == obiektSiatki_ && static_cast<QKeyEvent*>(zdarzenie)->key() == Qt::Key_Space) {
            if (siatka_.row() > 0)
                przelacz_(siatka_.row());
            return true;
        }
        break;
    default:
        break;
    }
    // Every other event continues to its target unchanged.
    return QObject::eventFilter(obiekt, zdarzenie);
}
