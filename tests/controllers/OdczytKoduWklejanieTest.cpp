// The serial of both capture dialogs, however its text arrived: a paste
// goes through the key filter whole or not at all, and "&OK" checks the
// whole text, since a text inserted or set from outside skips the filter.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controllers/TFormIdentyfikatorOdczyt.h"
#include "controllers/TFormTransponderOdczyt.h"
#include "tests/controllers/OdczytKoduSupport.h"
#include "tests/support/DialogScript.h"

namespace {

namespace ui = platform::ui;

enum class Droga { Klawisze, ShiftInsert, Wstaw, UstawTekst };

// The text arrives after a typed "1", which enables "&OK" as the operator's
// first key does.
void Wprowadz(QLineEdit* edit, Droga droga, const QString& tekst) {
    TypeKeys(edit, QStringLiteral("1"));
    switch (droga) {
    case Droga::Klawisze:
        TypeKeys(edit, tekst);
        break;
    case Droga::ShiftInsert: {
        QGuiApplication::clipboard()->setText(tekst);
        ASSERT_EQ(QGuiApplication::clipboard()->text(), tekst);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Insert, Qt::ShiftModifier);
        QApplication::sendEvent(edit, &press);
        break;
    }
    case Droga::Wstaw:
        // As Qt's own middle-button paste does; the platform here has no
        // selection to paste from.
        edit->insert(tekst);
        break;
    case Droga::UstawTekst:
        edit->setText(edit->text() + tekst);
        break;
    }
}

// Both dialogs and, of the identifier capture, the kinds.
enum class Okno { Transponder, Pilot, Tablica, KodTymczasowy };

const char* const kPustyTransponder = "Należy wybrać sieć central ZARVO i odczytać identyfikator.";
const char* const kPustyIdentyfikator =
    "Należy wybrać czytnik i odczytać identyfikator lub wpisać numer ręcznie.";

class OdczytKoduWklejanieTest : public ::testing::Test, protected CaptureSurroundings {
protected:
    // Runs the capture with the text arriving its way, then "&OK" (and
    // "&Anuluj" when the dialog stays open); the serial handed back, or
    // nothing when the capture was refused.
    std::optional<std::string> Przechwyc(Okno rodzajOkna, Droga droga, const QString& tekst) {
        std::unique_ptr<TFormOdczytKodu> okno;
        if (rodzajOkna == Okno::Transponder)
            okno = std::make_unique<TFormTransponderOdczyt>();
        else
            okno = std::make_unique<TFormIdentyfikatorOdczyt>();
        std::string kod = "bez zmian";
        const auto kroki = std::vector<std::function<void()>>{[&] {
            Wprowadz(okno->EditNumerSeryjny, droga, tekst);
            okno->ButtonOk->click();
            if (okno->isVisible())
                okno->ButtonCancel->click();
        }};
        bool wynik = false;
        if (rodzajOkna == Okno::Transponder) {
            auto& t = static_cast<TFormTransponderOdczyt&>(*okno);
            wynik = Play(t, kroki, [&] { return t.Odczytaj(kod, true); });
        } else {
            auto& i = static_cast<TFormIdentyfikatorOdczyt&>(*okno);
            int rodzaj = rodzajOkna == Okno::Pilot ? 1 : rodzajOkna == Okno::Tablica ? 3 : 4;
            std::int32_t licznik = 0;
            wynik = Play(i, kroki, [&] { return i.Odczytaj(rodzaj, kod, licznik, true); });
        }
        if (!wynik) {
            EXPECT_EQ(kod, "bez zmian");
            return std::nullopt;
        }
        return kod;
    }
};

} // namespace

TEST_F(OdczytKoduWklejanieTest, OnlyAValidSerialIsHandedBackHoweverItArrived) {
    struct Case {
        const char* name;
        Okno okno;
        Droga droga;
        QString tekst; // after the typed "1"
        std::optional<std::string> handed;
    };
    const QString dlugi(40, QLatin1Char('f'));
    const Case cases[] = {
        {"transponder, keys: the filter drops the rest", Okno::Transponder, Droga::Klawisze, "2 zz", "12"},
        {"transponder, Shift+Insert: dropped whole", Okno::Transponder, Droga::ShiftInsert, "2 zz", "1"},
        {"transponder, inserted", Okno::Transponder, Droga::Wstaw, "2 zz", std::nullopt},
        {"transponder, set text", Okno::Transponder, Droga::UstawTekst, "2 zz", std::nullopt},
        {"transponder, blanks pasted", Okno::Transponder, Droga::ShiftInsert, "  ", "1"},
        {"transponder, blanks inserted", Okno::Transponder, Droga::Wstaw, "  ", std::nullopt},
        {"transponder, a valid paste", Okno::Transponder, Droga::ShiftInsert, "2AB", "12ab"},
        {"transponder, too long to fit: dropped whole", Okno::Transponder, Droga::ShiftInsert, dlugi, "1"},
        {"remote, Shift+Insert: dropped whole", Okno::Pilot, Droga::ShiftInsert, "2 zz", "1"},
        {"remote, inserted", Okno::Pilot, Droga::Wstaw, "2 zz", std::nullopt},
        {"remote, a valid paste", Okno::Pilot, Droga::ShiftInsert, "2AB", "12ab"},
        {"plate, sign inserted", Okno::Tablica, Droga::Wstaw, "-wa", std::nullopt},
        {"plate, a valid insert", Okno::Tablica, Droga::Wstaw, "wa", "1WA"},
        {"temporary code, blanks after", Okno::KodTymczasowy, Droga::UstawTekst, "2  ", std::nullopt},
        {"temporary code, too long to fit: dropped whole", Okno::KodTymczasowy, Droga::ShiftInsert, "2345678", "1"},
        {"temporary code, a paste that fits", Okno::KodTymczasowy, Droga::ShiftInsert, "23456", "1e240"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        EXPECT_EQ(Przechwyc(c.okno, c.droga, c.tekst), c.handed);
        if (c.handed) {
            EXPECT_TRUE(dialogs.messages.empty());
            continue;
        }
        EXPECT_EQ(dialogs.messages.size(), 1u);
        if (dialogs.messages.size() != 1)
            continue;
        EXPECT_EQ(dialogs.messages[0].text.toStdString(),
                  c.okno == Okno::Transponder ? kPustyTransponder : kPustyIdentyfikator);
        EXPECT_EQ(dialogs.messages[0].caption, "Błąd");
        EXPECT_EQ(dialogs.messages[0].icon, ui::Icon::Error);
    }
}
