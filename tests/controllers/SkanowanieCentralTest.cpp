// The programming window's network scan over emulated controllers on a
// pseudo-terminal, and what the window shows on opening: the scan stepped by
// the window's own timer between the test's ticks, with the clock under the
// test's hand.
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "controllers/TFormDiagnostyka.h"
#include "controllers/TFormProgramowanieCentrale.h"
#include "devices/Object_Com.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "devices/Object_Zarvo_Klawiatura.h"
#include "platform/ui/DrawGrid.h"
#include "tests/controllers/OknoProgramowaniaFixture.h"
#include "tests/designer/DesignerFixture.h"
#include "tests/support/ControllerEmulator.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/SettableClock.h"

namespace {

using namespace std::chrono_literals;

class SkanowanieCentralTest : public OknoProgramowaniaTest {
protected:
    SkanowanieCentralTest() : OknoProgramowaniaTest(44) {}
};

// A controller that was given a network address answers the type question
// from that address; the answer is still the asked serial number's.
TEST_F(SkanowanieCentralTest, AControllerAnsweringFromItsNetworkAddressIsListedWithIt) {
    if (IsSkipped())
        return;
    emulator.add(5, 3, 18);
    emulator.setAddress(5, 0x0123);
    emulator.add(7, 1, 100);
    Otworz();
    forma->PageControl->setCurrentWidget(forma->TabSheetSkanowanie);
    forma->EditCom->setText(QString::number(line.com()));
    forma->EditOd->setText("4");
    forma->EditDo->setText("8");
    forma->ButtonSkanuj->click();
    // The clock stands while an answering number is asked, for a generous
    // while of real time: an answer taken goes on at once, one dropped runs
    // into its give-up.
    QString numer;
    auto odZmiany = std::chrono::steady_clock::now();
    const auto przesun = [&] {
        const QString t = forma->LabelElementSkanowanie->text();
        if (t != numer) {
            numer = t;
            odZmiany = std::chrono::steady_clock::now();
        }
        return (t != "Centrala: 5" && t != "Centrala: 7") || std::chrono::steady_clock::now() - odZmiany > 2s;
    };
    ASSERT_TRUE(Pompuj([this] { return !forma->Skanowanie; }, 0.01, przesun));
    EXPECT_EQ(forma->LabelElementSkanowanie->text().toStdString(), "Centrala: 8") << "the last serial number asked";
    ASSERT_EQ(forma->Odkryte.size(), 2u);
    struct Wiersz {
        int NumerSeryjny;
        int Adres;
        int Typ;
        int Wersja;
    };
    const Wiersz oczekiwane[] = {{5, 0x0123, 3, 18}, {7, 0, 1, 100}};
    for (std::size_t i = 0; i < std::size(oczekiwane); ++i) {
        SCOPED_TRACE(i);
        const auto& o = forma->Odkryte[i];
        EXPECT_EQ(o.NumerSeryjny, oczekiwane[i].NumerSeryjny);
        EXPECT_EQ(o.Adres, oczekiwane[i].Adres);
        EXPECT_EQ(o.Typ, oczekiwane[i].Typ);
        EXPECT_EQ(o.Wersja, oczekiwane[i].Wersja);
    }
    EXPECT_EQ(forma->DrawGridZarvoCentraleOdkryte->rowCount(), 3);
}

// The scan opens its port through a record of its own when no configured
// controller has one; left behind, it would show as a dead "Sieć central" in
// the diagnostics tree at its next rebuild. A port a controller uses stays.
TEST_F(SkanowanieCentralTest, AScanLeavesNoPortRecordWhereNoControllerUsesThePort) {
    if (IsSkipped())
        return;
    emulator.add(5, 3, 18);
    Otworz();
    const auto skanuj = [this] {
        forma->PageControl->setCurrentWidget(forma->TabSheetSkanowanie);
        forma->EditCom->setText(QString::number(line.com()));
        forma->EditOd->setText("5");
        forma->EditDo->setText("6");
        forma->ButtonSkanuj->click();
        return Pompuj([this] { return !forma->Skanowanie; }, 0.01);
    };
    const auto korzenie = [] {
        TFormDiagnostyka diagnostyka;
        diagnostyka.Wypelnij();
        QStringList teksty;
        for (int i = 0; i < diagnostyka.TVSieci->topLevelItemCount(); ++i)
            teksty << diagnostyka.TVSieci->topLevelItem(i)->text(0);
        return teksty;
    };
    const QString wezel = QStringLiteral("COM:%1 Sieć central").arg(line.com());

    ASSERT_TRUE(skanuj());
    ASSERT_EQ(forma->Odkryte.size(), 1u) << "the scan ran on the port";
    EXPECT_EQ(PortyCom->Znajdz(line.com()), nullptr);
    EXPECT_FALSE(korzenie().contains(wezel)) << korzenie().join(", ").toStdString();

    auto* c = Centrale->Dodaj(1, "Klatka 1", line.com(), 0x00FE, 0x8101, 11, 1 * 256 + 112, false, {}, {}, {}, {},
                              {});
    c->Polacz();
    Object_Com* port = c->Port;
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(skanuj());
    EXPECT_EQ(PortyCom->Znajdz(line.com()), port) << "a configured controller's port stays";
    EXPECT_TRUE(korzenie().contains(wezel));
}

TEST_F(SkanowanieCentralTest, TheFirstControllersKeypadsShowOnOpening) {
    if (IsSkipped())
        return;
    auto* c = Centrale->Dodaj(1, "Klatka 1", line.com(), 0x00FE, 0x8101, 11, 1 * 256 + 112, false, {}, {}, {}, {},
                              {});
    c->Polacz();
    Klawiatury->Dodaj(11, 1, 1, "K1", 0);
    Klawiatury->Dodaj(12, 1, 2, "K2", 0);
    Otworz();
    EXPECT_EQ(forma->DrawGridZarvoCentrale->row(), 1);
    EXPECT_EQ(forma->DrawGridZarvoKlawiatury->rowCount(), 3);
}

} // namespace
