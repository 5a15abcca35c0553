// Edits the configuration editor discards stay out of the controller record,
// so the programming window's next run sends the header that is stored.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "controllers/TFormCentralaKonfiguracja.h"
#include "controllers/TFormProgramowanieCentrale.h"
#include "core/Object_Lokal.h"
#include "devices/KonfiguracjaPamieciCentrali.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "devices/ZapisProgramowania.h"
#include "tests/controllers/OknoProgramowaniaFixture.h"
#include "tests/designer/DesignerFixture.h"
#include "tests/support/ControllerEmulator.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/SettableClock.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t Serial = 0x5101;

// Each byte becomes two lowercase hex digits, the form Postgres's encode(..., 'hex') returns, so
// the result can be compared with the row; {0x0a, 0xff} gives "0aff". The three-char buffer holds
// the two digits and snprintf's terminator.
std::string Hex(const Bytes& b) {
    std::string s;
    char z[3];
    for (const std::uint8_t x : b) {
        std::snprintf(z, sizeof z, "%02x", x);
        s += z;
    }
    return s;
}

// The first offset at which the two differ; -1 when they are equal.
std::ptrdiff_t Roznica(const Bytes& a, const Bytes& b) {
    // With four iterators, mismatch stops at the shorter range's end, so a proper prefix yields
    // its length: {1, 2} against {1, 2, 3} gives 2, not -1.
    const auto [x, y] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return x == a.end() && y == b.end() ? -1 : x - a.begin();
}

class KonfiguracjaOdrzuconaTest : public OknoProgramowaniaTest {
protected:
    // Hands 43 to the fixture as the pseudo-terminal line that the emulator and the controller
    // record share.
    KonfiguracjaOdrzuconaTest() : OknoProgramowaniaTest(43) {}
};

TEST_F(KonfiguracjaOdrzuconaTest, DefaultsFromTheFlatsDiscardedByEscapeAreNotProgrammed) {
    if (IsSkipped())
        return;
    // A Std controller whose stored header is far from any defaults.
    emulator.add(Serial, 1, 100);
    // Byte i holds i * 7 + 1 modulo 256 (1, 8, 15, ..., and 4 at i = 37), a pattern no default
    // header matches, so any defaults written over it would show.
    Bytes zapisany(Object_Zarvo_Centrala::DlugoscKonfiguracji);
    for (std::size_t i = 0; i < zapisany.size(); ++i)
        zapisany[i] = static_cast<std::uint8_t>(i * 7 + 1);
    // 356 is 1 * 256 + 100, the type and version the emulator was given. The row and the record
    // get the same header, address 11 and desk address 254.
    exec("INSERT INTO centrala_zarvo_gsm (IdCentralaZarvoGsm, Nazwa, NumerSeryjny, Adres, AdresCentraliPC, TypWersja, "
         "KonfiguracjaNowa) VALUES (1, 'Klatka 1', " + std::to_string(Serial) + ", 11, 254, 356, decode('" +
         Hex(zapisany) + "', 'hex'))");
    auto* c = Centrale->Dodaj(1, "Klatka 1", line.com(), 254, Serial, 11, 356, false, {}, zapisany, {}, {}, {});
    c->Polacz();
    exec("INSERT INTO lokale (IdLokalu, Lokal, IdCentralaZarvoGsm, Pin) VALUES (40, '12', 1, 3)");
    Lokale->DodajRekord(40, 0, "12", 1, 3, true, 12, false, "", 4321, false, false, 0);

    // "Domyślne z lokali", then Escape: nothing asked, nothing kept.
    {
        // The editor is scoped so that it is destroyed before the row, the record and the dialogs
        // are checked.
        TFormCentralaKonfiguracja edytor;
        edytor.FormShow();
        Choose(edytor.ComboBoxCentrala, 0);
        ASSERT_NE(edytor.Pamiec(), nullptr);
        // The flats fill the image, and Escape then drops the image without asking.
        edytor.ButtonDefaultLokale->click();
        edytor.StringGridCentrala->setFocus();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(edytor.StringGridCentrala, &escape);
        EXPECT_EQ(edytor.Pamiec(), nullptr);
    }
    EXPECT_TRUE(dialogs.messages.empty());
    const std::string wiersz = scalar("SELECT encode(KonfiguracjaNowa, 'hex') FROM centrala_zarvo_gsm");
    EXPECT_EQ(wiersz, Hex(zapisany));
    EXPECT_EQ(Roznica(c->KonfiguracjaNowa, zapisany), -1) << "the record's header differs from the row's";

    // The next configuration run sends the stored header with the flats merged.
    KonfiguracjaPamieciCentrali oczekiwany(1, 100, Serial);
    oczekiwany.Mapa->WczytajNaglowek(zapisany.data(), zapisany.size());
    UstawLokale(*c, *oczekiwany.Mapa);
    const std::size_t rozmiar = oczekiwany.Mapa->RozmiarNaglowka();
    const std::uint8_t* p = oczekiwany.Mapa->Wskaznik(0);

    // Opens the window as the fixture's Otworz does. Only the configuration is ticked, so no
    // transponders are sent.
    ASSERT_TRUE(Centrale->PrzygotujCentrale());
    forma = new TFormProgramowanieCentrale;
    forma->show();
    forma->CBKonfiguracja->setChecked(true);
    forma->CBTranspondery->setChecked(false);
    forma->ButtonProgramuj->click();
    // The run ends when the window is gone or Praca drops; Pompuj steps the controllers between
    // event passes.
    ASSERT_TRUE(Pompuj([&] { return !forma || !forma->Praca; }));
    const Bytes pamiec = emulator.memory(Serial);
    EXPECT_EQ(Roznica(Bytes(pamiec.begin(), pamiec.begin() + static_cast<std::ptrdiff_t>(rozmiar)),
                      Bytes(p, p + rozmiar)),
              -1)
        << "the controller's header differs from the stored one";
    EXPECT_TRUE(dialogs.messages.empty());
}

} // namespace
