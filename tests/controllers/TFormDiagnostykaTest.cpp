// The diagnostics window: the tree of buses, encoders and controller ports,
// the texts and icons of its nodes on a running installation, the board
// messages, and the tree surviving reloads and deletions while it is open.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>

#include <cerrno>
#include <string>
#include <vector>

#include "controllers/TFormDiagnostyka.h"
#include "core/Czas.h"
#include "core/Mozg.h"
#include "core/Object_Karta.h"
#include "core/Object_Magistrala.h"
#include "core/Objects_globals.h"
#include "core/Uslugi.h"
#include "core/WersjaProgramu.h"
#include "devices/MigawkaEnkoderow.h"
#include "devices/Object_Com.h"
#include "devices/Object_Enkoder.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "devices/SerwerEnkoderow.h"
#include "devices/Urzadzenia.h"
#include "tests/support/BoardSimulator.h"
#include "tests/support/EncoderPeer.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/RecordingWindow.h"
#include "tests/support/SettableClock.h"
#include "tests/support/TemporaryRegistry.h"
#include "tests/support/TickUntil.h"

namespace {

using Okno = TFormDiagnostyka;

// A node's text and image.
struct Wezel {
    std::string tekst;
    int obraz;
    bool operator==(const Wezel&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Wezel& w) { return out << w.tekst << " #" << w.obraz; }
};

Wezel Opis(const QTreeWidgetItem& w) { return {w.text(0).toStdString(), Okno::ObrazWezla(w)}; }

std::vector<Wezel> Dzieci(const QTreeWidgetItem& w) {
    std::vector<Wezel> dzieci;
    for (int i = 0; i < w.childCount(); ++i)
        dzieci.push_back(Opis(*w.child(i)));
    return dzieci;
}

std::vector<std::string> Korzenie(const QTreeWidget& drzewo) {
    std::vector<std::string> teksty;
    for (int i = 0; i < drzewo.topLevelItemCount(); ++i)
        teksty.push_back(drzewo.topLevelItem(i)->text(0).toStdString());
    return teksty;
}

std::string Blad(int kod) { return " - (" + std::to_string(kod) + ") " + OpisBleduSystemu(kod); }

// Bus "Wjazd" (version 1, so it polls addresses up to 127) on a simulated
// line with a board answering at 5, a silent one at 12 and one at 200 that
// the bus never polls; bus "Zaplecze" whose port does not exist; the
// controller "Klatka A" (serial 34) on a controller line of its own.
class TFormDiagnostykaTest : public ::testing::Test {
protected:
    void SetUp() override {
        simulator.addBoard(5, 1);
        simulator.addBoard(12, 1);
        simulator.setAnswer(12, BoardSimulator::Answer::Silent);
        Wypelnij();
    }
    void TearDown() override { MozgStop(); }

    void Wypelnij() {
        Magistrale->Dodaj(1, bus.com(), 1, 19200, "Wjazd");
        Magistrale->Dodaj(2, 29, 1, 19200, "Zaplecze");
        Karty->DodajRekord(10, 1, 1, 5, "Wejście");
        Karty->DodajRekord(11, 1, 1, 12, "Furtka");
        Karty->DodajRekord(12, 1, 1, 200, "Daleka");
        Karty->DodajRekord(13, 1, 2, 1, "Magazyn");
        Centrale->Dodaj(5, "Klatka A", line.com(), 0xFE, 34, 1, 0, false, {}, {}, {}, {}, {});
        ObiektyInicjalizuj();
    }
    Object_Magistrala* Wjazd() const { return static_cast<Object_Magistrala*>(Magistrale->Znajdz(1)); }
    Object_Zarvo_Centrala* Centrala() const { return static_cast<Object_Zarvo_Centrala*>(Centrale->Znajdz(5)); }
    void UstawStatus(int adres, std::uint32_t status) {
        Wjazd()->ZmienWpis(adres, [status](WpisKarty& w) { w.Status = status; });
    }

    bool application_ = (TestApplication(), true);
    TemporaryRegistry registry_;
    bool urzadzenia_ = (RejestrujUrzadzenia(), true); // before the containers are made
    PtyPeer bus{21};
    BoardSimulator simulator{bus, 1};
    PtyPeer line{22};
    GlobalModel model_;
    RecordingWindow okno_;
};

} // namespace

TEST_F(TFormDiagnostykaTest, EveryLinkShowsItsStatusAndHealth) {
    ASSERT_TRUE(MozgStart());
    ASSERT_TRUE(TickUntil([&] {
        return Wjazd()->Status(12) == StatusBrakOdpowiedzi && Wjazd()->Status(5) == StatusOk &&
               Wjazd()->ZapytaniaNaSekunde > 0;
    }));
    Okno okno;
    EXPECT_EQ(okno.windowTitle(), "Diagnostyka urządzeń");
    EXPECT_EQ(okno.Timer->interval(), 1000);
    EXPECT_TRUE(okno.Timer->isActive());
    QTreeWidget& drzewo = *okno.TVSieci;
    ASSERT_EQ(drzewo.topLevelItemCount(), 3) << "no encoders, no \"Enkodery\"";

    const QTreeWidgetItem& wjazd = *drzewo.topLevelItem(0);
    EXPECT_EQ(wjazd.text(0).left(13), "COM:21 Wjazd ");
    EXPECT_TRUE(wjazd.text(0).endsWith(')')) << wjazd.text(0).toStdString();
    EXPECT_EQ(Okno::ObrazWezla(wjazd), Okno::Zdrowy);
    EXPECT_EQ(Dzieci(wjazd), (std::vector<Wezel>{{"Adres:0005 - Wejście", Okno::Zdrowy},
                                                 {"Adres:0012 - Furtka / brak odpowiedzi", Okno::Wadliwy},
                                                 {"Adres:0200 - Daleka / nie powiązana", Okno::Wadliwy}}));

    const QTreeWidgetItem& zaplecze = *drzewo.topLevelItem(1);
    EXPECT_EQ(Opis(zaplecze), (Wezel{"COM:29 Zaplecze (0/0)" + Blad(ENOENT), Okno::Wadliwy}));
    EXPECT_EQ(Dzieci(zaplecze), (std::vector<Wezel>{{"Adres:0001 - Magazyn", Okno::Wadliwy}}));

    const QTreeWidgetItem& port = *drzewo.topLevelItem(2);
    EXPECT_EQ(Opis(port), (Wezel{"COM:22 Sieć central", Okno::Zdrowy}));
    const Wezel cicha{"Adres:0034 - Klatka A, brak aktywności sieciowej", Okno::Wadliwy};
    EXPECT_EQ(Dzieci(port), std::vector<Wezel>{cicha});

    // The per-second counters of the bus thread: polls answered, polls made.
    ASSERT_TRUE(TickUntil([&] { return Wjazd()->OdpowiedziNaSekunde > 0; }));
    okno.Odswiez();
    const auto liczniki = QRegularExpression("^COM:21 Wjazd \\((\\d+)/(\\d+)\\)$").match(drzewo.topLevelItem(0)->text(0));
    ASSERT_TRUE(liczniki.hasMatch()) << drzewo.topLevelItem(0)->text(0).toStdString();
    EXPECT_LE(liczniki.captured(1).toInt(), liczniki.captured(2).toInt());
    EXPECT_EQ(Dzieci(*drzewo.topLevelItem(2)), std::vector<Wezel>{cicha}) << "never heard: faulty on every refresh";
}

// Built, a controller counts by its answer to the last command; refreshed,
// by a frame within five minutes of the logic's clock.
TEST_F(TFormDiagnostykaTest, AControllerIsHealthyWhileHeardWithinFiveMinutes) {
    SettableClock zegar;
    Centrala()->OstatniaRamka = zegar.now();
    zegar.advance(4 * 60);
    Okno okno;
    const QTreeWidgetItem& wezel = *okno.TVSieci->topLevelItem(2)->child(0);
    EXPECT_EQ(Okno::ObrazWezla(wezel), Okno::Wadliwy) << "no answer to a command yet";
    okno.Odswiez();
    EXPECT_EQ(Okno::ObrazWezla(wezel), Okno::Zdrowy);
    const QString poczatek = QStringLiteral("Adres:0034 - Klatka A, aktywność sieciowa: ");
    EXPECT_TRUE(wezel.text(0).startsWith(poczatek)) << wezel.text(0).toStdString();
    const QDateTime pokazany = QDateTime::fromString(wezel.text(0).mid(poczatek.size()), "yyyy-MM-dd hh:mm:ss.zzz");
    ASSERT_TRUE(pokazany.isValid()) << wezel.text(0).toStdString();
    EXPECT_NEAR(pokazany.secsTo(QDateTime::currentDateTime()), 4 * 60, 5) << "local time, as long ago as it was";
    zegar.advance(2 * 60);
    okno.Odswiez();
    EXPECT_EQ(Okno::ObrazWezla(wezel), Okno::Wadliwy);
}

// The encoder's text shows what its last packet told through the server.
// Built, an encoder counts as healthy for 120 s after a packet; refreshed,
// for five minutes.
TEST_F(TFormDiagnostykaTest, EncodersShowTheirLastPacketAndTwoRulesOfHealth) {
    Enkodery->Wstrzymaj();
    auto* furtka = Enkodery->Dodaj(1, "Furtka", 0x7f000001, 5000, 5001, 443, 4443, 5);
    Enkodery->Dodaj(2, "Brama", 0x7f000002, 5000, 5001, 443, 4443, 5);
    OpublikujMigawkeEnkoderow();
    SerwerEnkoderow serwer;
    SerwerEnkoderow::Opcje opcje;
    opcje.adres = "127.0.0.1";
    opcje.port = 0;
    ASSERT_TRUE(serwer.UruchomSerwerEnkoderow(opcje));
    EncoderPeer enkoder(serwer.IdTCPServer.port());
    ASSERT_TRUE(enkoder.send(EncoderPacket(50, TokenPayload("nowy"))));
    ASSERT_TRUE(enkoder.receive(12));

    Okno okno;
    QTreeWidget& drzewo = *okno.TVSieci;
    EXPECT_EQ(Korzenie(drzewo)[2], "Enkodery");
    const QTreeWidgetItem& grupa = *drzewo.topLevelItem(2);
    EXPECT_EQ(Okno::ObrazWezla(grupa), Okno::Wadliwy) << "Brama was never heard";
    const QString tekst = grupa.child(0)->text(0);
    EXPECT_TRUE(tekst.startsWith("Furtka 127.0.0.1 aktywność sieciowa: ")) << tekst.toStdString();
    EXPECT_TRUE(tekst.endsWith(" (50), token:nowy | ")) << tekst.toStdString();
    EXPECT_EQ(Dzieci(grupa)[1], (Wezel{"Brama 127.0.0.2 brak aktywności sieciowej | ", Okno::Wadliwy}));

    // Heard three minutes ago.
    {
        Objects::Zablokuj();
        furtka->Stan()->OstatniaAktywnosc = Czas::ZegarMonotoniczny() - 180ull * 10'000'000;
        Objects::Odblokuj();
    }
    okno.Wypelnij();
    EXPECT_EQ(Okno::ObrazWezla(*drzewo.topLevelItem(2)->child(0)), Okno::Wadliwy);
    okno.Odswiez();
    EXPECT_EQ(Okno::ObrazWezla(*drzewo.topLevelItem(2)->child(0)), Okno::Zdrowy);
    EXPECT_EQ(Okno::ObrazWezla(*drzewo.topLevelItem(2)), Okno::Wadliwy) << "the group keeps its built icon";
    serwer.Zatrzymaj();
}

TEST_F(TFormDiagnostykaTest, ABoardMessageRefreshesThatBoardOrEveryBoardOfTheBus) {
    Okno okno;
    const QTreeWidgetItem& wjazd = *okno.TVSieci->topLevelItem(0);
    const auto teksty = [&] {
        std::vector<std::string> t;
        for (const Wezel& w : Dzieci(wjazd))
            t.push_back(w.tekst);
        return t;
    };
    UstawStatus(5, StatusBladSumy);
    UstawStatus(12, StatusBladParzystosci);
    okno.OdswiezKarte(21, 12);
    EXPECT_EQ(teksty(), (std::vector<std::string>{"Adres:0005 - Wejście", "Adres:0012 - Furtka / błąd parzystości",
                                                  "Adres:0200 - Daleka / nie powiązana"}));
    okno.OdswiezKarte(29, -1);
    EXPECT_EQ(teksty()[0], "Adres:0005 - Wejście") << "another bus";

    // A board added after the tree was built has no node.
    Karty->DodajRekord(14, 1, 1, 7, "Nowa");
    ObiektyInicjalizuj();
    UstawStatus(7, StatusBladZapisu);
    okno.OdswiezKarte(21, 7);
    EXPECT_EQ(teksty().size(), 3u);

    UstawStatus(12, 9); // no text of its own
    okno.OdswiezKarte(21, -1);
    EXPECT_EQ(teksty(), (std::vector<std::string>{"Adres:0005 - Wejście / błąd sumy CRC", "Adres:0012 - Furtka",
                                                  "Adres:0200 - Daleka / nie powiązana"}));
}

// Stopping, reloading the model and deleting elements while the window is
// open: each refresh finds what it shows by id, and a tree whose elements
// are gone is built anew.
TEST_F(TFormDiagnostykaTest, TheTreeSurvivesStopsReloadsAndDeletions) {
    ASSERT_TRUE(MozgStart());
    Okno okno;
    QTreeWidget& drzewo = *okno.TVSieci;
    ASSERT_TRUE(TickUntil([&] { return Wjazd()->Status(5) == StatusOk; }));

    MozgStop();
    okno.Odswiez();
    EXPECT_EQ(Okno::ObrazWezla(*drzewo.topLevelItem(0)), Okno::Wadliwy) << "the port closed";

    // A start reloads every container: the same ids, new elements.
    ObiektyUsun();
    ObiektyUtworz();
    Wypelnij();
    Centrale->Usun(5);
    ASSERT_TRUE(MozgStart());
    okno.Odswiez();
    EXPECT_EQ(drzewo.topLevelItem(2)->childCount(), 0) << "the controller gone: the tree was built anew";
    EXPECT_EQ(Okno::ObrazWezla(*drzewo.topLevelItem(0)), Okno::Zdrowy);

    // A board deleted while the system runs: detached to the trash.
    Kosz->Dodaj(Karty->OdlaczId(11));
    ObiektyInicjalizuj();
    okno.OdswiezKarte(21, -1);
    okno.Odswiez();
    EXPECT_EQ(drzewo.topLevelItem(0)->childCount(), 2);

    // A bus deleted while the system is stopped.
    MozgStop();
    Kosz->Dodaj(Magistrale->OdlaczId(2));
    ObiektyInicjalizuj();
    okno.Odswiez();
    EXPECT_EQ(Korzenie(drzewo).size(), 2u);
    EXPECT_EQ(Korzenie(drzewo)[1], "COM:22 Sieć central");
}

TEST_F(TFormDiagnostykaTest, ClosingButtonClosesTheWindow) {
    auto* okno = new Okno;
    okno->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<Okno> straz(okno);
    okno->show();
    okno->ButtonClose->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(straz.isNull());
}
