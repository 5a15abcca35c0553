// The controller configuration editor on the test database: what it shows
// of the image, what it stores, when it asks, and its keys, clicks,
// clipboard and map files.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "controllers/TFormCentralaKonfiguracja.h"
#include "core/Object_Lokal.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "devices/Object_Zarvo_Klawiatura.h"
#include "devices/PamiecCentrali.h"
#include "tests/designer/DesignerFixture.h"

namespace {

namespace ui = platform::ui;
using Bytes = std::vector<std::uint8_t>;
using Kamery = std::array<std::uint16_t, 10>;

// The high byte is the type and the low byte the version: Std shows as "typ: 0x02, wersja: 0x01"
// in the status bar, and Domyslny is called with types 2, 3 and 4 for these three.
constexpr int Std = 0x0201;   // 1000 slots, cameras
constexpr int Ext3 = 0x0312;  // no cameras, no value or mask table
constexpr int Ext4 = 0x0401;

// A header as a new controller of that type gets it, seeded with the number.
Bytes Domyslny(std::uint8_t typ, std::uint16_t numer) {
    KonfiguracjaPamieciCentrali p(typ, 1, numer);
    p.Mapa->UstawDomyslne(typ, numer);
    Bytes naglowek(Object_Zarvo_Centrala::DlugoscKonfiguracji, 0);
    p.Mapa->PobierzNaglowek(naglowek.data(), naglowek.size());
    return naglowek;
}

class CentralaKonfiguracjaTest : public DesignerTest {
protected:
    // The editor is made only after the base set-up has succeeded. TearDown resets it before the
    // base tear-down runs.
    void SetUp() override {
        DesignerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        forma = std::make_unique<TFormCentralaKonfiguracja>();
    }
    void TearDown() override {
        forma.reset();
        DesignerTest::TearDown();
    }

    // Controller id with serial 1000 + id, network number 40 + id, desk
    // address 5, its row and its record.
    Object_Zarvo_Centrala* Centrala(int id, int typWersja, const Bytes& nowa = {}, const Kamery& kamery = {},
                                    const Bytes& programowana = {}) {
        exec("INSERT INTO centrala_zarvo_gsm (IdCentralaZarvoGsm, Nazwa, NumerSeryjny, Adres, AdresCentraliPC, "
             "TypWersja) VALUES (" + std::to_string(id) + ", 'C" + std::to_string(id) + "', " +
             std::to_string(1000 + id) + ", " + std::to_string(40 + id) + ", 5, " + std::to_string(typWersja) + ")");
        return Centrale->Dodaj(id, "C" + std::to_string(id), 1, 5, 1000 + id, 40 + id, typWersja, false, programowana,
                               nowa, {}, {}, kamery);
    }
    void Klawiatura(int id, int centrala, int numer) {
        Klawiatury->Dodaj(id, centrala, numer, "K" + std::to_string(numer), 0);
    }
    Object_Lokal* Lokal(int id, int centrala, int pin, int numer) {
        // A PIN of 0 is stored as NULL in the row, while the record keeps 0. The record's code is
        // 1234 and its number is numer.
        exec("INSERT INTO lokale (IdLokalu, Lokal, IdCentralaZarvoGsm, Pin) VALUES (" + std::to_string(id) +
             ", 'L" + std::to_string(id) + "', " + std::to_string(centrala) + ", NULLIF(" + std::to_string(pin) +
             ", 0))");
        return Lokale->DodajRekord(id, 0, "L" + std::to_string(id), centrala, static_cast<std::uint16_t>(pin), true,
                                   numer, false, "", 1234, false, false, 0);
    }
    // FormShow fills the combo, then the choice loads that controller's image.
    void Otworz(int pozycja) {
        forma->FormShow();
        Choose(forma->ComboBoxCentrala, pozycja);
    }
    // k is the column and w the row. The text is read and written straight in the grid's texts,
    // bypassing its key handling.
    static std::string Tekst(SiatkaKonfiguracji* s, int k, int w) { return s->Teksty().Tekst(k, w); }
    static void Wpisz(SiatkaKonfiguracji* s, int k, int w, const std::string& t) { s->Teksty().UstawTekst(k, w, t); }
    // The focus is set first so that the grid's key handling receives the press.
    static void Klawisz(SiatkaKonfiguracji* s, int key, Qt::KeyboardModifiers mod = Qt::NoModifier) {
        s->setFocus();
        QKeyEvent press(QEvent::KeyPress, key, mod);
        QApplication::sendEvent(s, &press);
    }
    // Press and release at the cell's centre, in viewport coordinates. The release carries no held
    // buttons, as a real release does.
    static void Kliknij(SiatkaKonfiguracji* s, int k, int w, Qt::MouseButton przycisk = Qt::LeftButton) {
        const QPoint p = s->ProstokatKomorki(k, w).center();
        QMouseEvent press(QEvent::MouseButtonPress, p, s->viewport()->mapToGlobal(p), przycisk, przycisk,
                          Qt::NoModifier);
        QApplication::sendEvent(s->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, p, s->viewport()->mapToGlobal(p), przycisk, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(s->viewport(), &release);
    }
    // The whole 65536-byte image, which is also the size of a saved map file.
    Bytes Obraz() const {
        const std::uint8_t* p = forma->Pamiec()->Mapa->Wskaznik(0);
        return Bytes(p, p + 65536);
    }
    // The row's header as lowercase hex, two digits per byte.
    std::string Naglowek(int id) {
        return scalar("SELECT encode(KonfiguracjaNowa, 'hex') FROM centrala_zarvo_gsm WHERE IdCentralaZarvoGsm=" +
                      std::to_string(id));
    }

    std::unique_ptr<TFormCentralaKonfiguracja> forma;
};

TEST_F(CentralaKonfiguracjaTest, StdControllerKeepsNoExtendedFieldsAndRangesTakeDefaults) {
    auto* c = Centrala(1, Std, Domyslny(2, 1001));
    Klawiatura(11, 1, 2);
    Otworz(0);
    ASSERT_NE(forma->Pamiec(), nullptr);
    EXPECT_TRUE(forma->ButtonZapisz->isEnabled());
    EXPECT_EQ(forma->StatusBar->currentMessage(),
              "Centrala: C1, numer seryjny: 1001, typ: 0x02, wersja: 0x01, firmware: 0x0000");
    EXPECT_EQ(forma->TabControlKlawiatura->count(), 1);

    auto* g = forma->StringGridCentrala;
    // Rows 4, 6 and 18 hold fields a Std controller keeps none of; after the save they read empty.
    for (const int w : {4, 6})
        Wpisz(g, 1, w, "TAK");
    Wpisz(g, 1, 18, "12");
    Wpisz(g, 1, 14, "61");  // F74: 1-60
    Wpisz(g, 1, 16, "");    // F76: default 30
    Wpisz(g, 1, 12, "");    // F72: free, unset
    Wpisz(forma->StringGridPinyLokale, 5, 1, "TAK");
    forma->ButtonZapisz->click();
    EXPECT_TRUE(dialogs.messages.empty());

    // Reloaded from the saved record: the out-of-range 61 in row 14 became 10, and the emptied row
    // 16 took 30, while row 12 stays unset.
    forma->PokazCentrale();
    for (const int w : {4, 6, 12, 18})
        EXPECT_EQ(Tekst(g, 1, w), "") << "row " << w;
    EXPECT_EQ(Tekst(g, 1, 14), "10");
    EXPECT_EQ(Tekst(g, 1, 16), "30");
    EXPECT_EQ(Tekst(forma->StringGridPinyLokale, 5, 1), "");
    // The desk address 5 given at creation is stored as 65535 in both record and row, while the
    // network address stays 41.
    EXPECT_EQ(c->AdresCentraliPC, 65535);
    EXPECT_EQ(c->KonfiguracjaNowa[103], 10);
    EXPECT_EQ(c->Adres, 41);
    // The row's header is 1982 bytes long. Its 3964 hex digits match the record's bytes one by
    // one.
    EXPECT_EQ(scalar("SELECT AdresCentraliPC || ' ' || Adres || ' ' || length(KonfiguracjaNowa) FROM centrala_zarvo_gsm"),
              "65535 41 1982");
    EXPECT_EQ(Naglowek(1).substr(0, 2 * 1982), [&] {
        std::string hex;
        for (int i = 0; i < 1982; ++i) {
            char b[3];
            std::snprintf(b, sizeof b, "%02x", c->KonfiguracjaNowa[static_cast<std::size_t>(i)]);
            hex += b;
        }
        return hex;
    }());

    // 60 is the top of row 14's range, so it is kept at header byte 103.
    Wpisz(g, 1, 14, "60");
    forma->ButtonZapisz->click();
    EXPECT_EQ(c->KonfiguracjaNowa[103], 60);
}

TEST_F(CentralaKonfiguracjaTest, AControllerOfNoKnownTypeIsNotOpened) {
    // 0x0001 and 0x0512 carry types 0x00 and 0x05. Neither opens, the combo is left unselected,
    // and a typed key changes no cell.
    for (const int typWersja : {0x0001, 0x0512}) {
        SCOPED_TRACE(typWersja);
        exec("DELETE FROM centrala_zarvo_gsm");
        // A fresh model for each pass, so the previous pass's controller record goes along with
        // its row.
        model_.reset();
        model_.emplace();
        Centrala(3, typWersja);
        Otworz(0);
        EXPECT_EQ(forma->Pamiec(), nullptr);
        EXPECT_EQ(forma->Centrala(), nullptr);
        EXPECT_EQ(forma->StatusBar->currentMessage(), "Nieznany typ centrali C3");
        EXPECT_EQ(forma->ComboBoxCentrala->currentIndex(), -1);
        EXPECT_FALSE(forma->ButtonZapisz->isEnabled());
        EXPECT_EQ(Tekst(forma->StringGridCentrala, 1, 14), "");
        forma->StringGridCentrala->UstawKomorke(1, 14);
        Klawisz(forma->StringGridCentrala, Qt::Key_5);
        EXPECT_EQ(Tekst(forma->StringGridCentrala, 1, 14), "");
    }
}

TEST_F(CentralaKonfiguracjaTest, AType3ControllerHasNoCameras) {
    // Ten cameras are stored, yet the grid shows none and a typed 12 is dropped. The save then
    // writes 65535, which reads as unset, into all ten.
    auto* c = Centrala(1, Ext3, Domyslny(3, 1001), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    Otworz(0);
    ASSERT_NE(forma->Pamiec(), nullptr);
    for (int w = 1; w <= 10; ++w)
        EXPECT_EQ(Tekst(forma->StringGridKamery, 1, w), "");
    Wpisz(forma->StringGridKamery, 1, 2, "12");
    forma->ButtonZapisz->click();
    Kamery nieustawione;
    nieustawione.fill(65535);
    EXPECT_EQ(c->KameraSieciowaNowa, nieustawione);
    // 3 * 65535 over three of the columns confirms that the row, not only the record, holds the
    // unset value.
    EXPECT_EQ(scalar("SELECT KameraSieciowaNowa1 + KameraSieciowaNowa2 + KameraSieciowaNowa10 FROM centrala_zarvo_gsm"),
              std::to_string(3 * 65535));
}

TEST_F(CentralaKonfiguracjaTest, LeavingAControllerAsksOnlyWhenTakingBackChangesSomething) {
    struct Case {
        std::string_view name;
        int typWersja;
        Bytes naglowek;
        Kamery kamery;
        std::function<void(TFormCentralaKonfiguracja&)> edycja;
        bool pyta;
    };
    const auto nic = [](TFormCentralaKonfiguracja&) {};
    // Each case opens controller 1, applies its edit, then switches to controller 2 answering No;
    // a question comes only when taking the image back would change what is stored. The all-zero
    // header asks because row 14 then holds 0. "Ustawienia domyślne" asks over a header seeded
    // with 77, another number than this controller's.
    const Case cases[] = {
        {"defaults unchanged", Ext4, Domyslny(4, 1001), {}, nic, false},
        {"flats merged at selection are no change", Std, Domyslny(2, 1001), {},
         [](TFormCentralaKonfiguracja& f) { f.PokazCentrale(); }, false},
        {"an all-zero header holds 0 in F74", Std, Bytes(2332, 0), {}, nic, true},
        {"a flag switched", Std, Domyslny(2, 1001), {},
         [](TFormCentralaKonfiguracja& f) { Wpisz(f.StringGridCentrala, 1, 0, "TAK"); }, true},
        {"stored cameras a type-3 controller cannot hold", Ext3, Domyslny(3, 1001), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         nic, true},
        {"\"Ustawienia domyślne\" over another controller's defaults", Std, Domyslny(2, 77), {},
         [](TFormCentralaKonfiguracja& f) { f.ButtonDefault->click(); }, true},
        {"\"Domyślne z lokali\"", Std, Domyslny(2, 77), {},
         [](TFormCentralaKonfiguracja& f) { f.ButtonDefaultLokale->click(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM centrala_zarvo_gsm");
        model_.reset();
        model_.emplace();
        dialogs.messages.clear();
        Kamery kamery = c.kamery;
        // For types with cameras, cameras left empty are filled with 65535, the unset value. For
        // Ext3 the all-zero cameras are themselves the case under test.
        if (c.typWersja != Ext3 && kamery == Kamery{})
            kamery.fill(65535);
        Centrala(1, c.typWersja, c.naglowek, kamery);
        Centrala(2, Std, Domyslny(2, 1002));
        const std::string wiersz = Naglowek(1);
        Otworz(0);
        c.edycja(*forma);
        // The No is queued before the switch, the one point at which the editor may ask.
        dialogs.messageAnswers = {ui::No};
        Choose(forma->ComboBoxCentrala, 1);
        ASSERT_EQ(dialogs.messages.size(), c.pyta ? 1u : 0u);
        if (c.pyta) {
            EXPECT_EQ(dialogs.messages[0].text, "Zapisać zmiany?");
            EXPECT_EQ(dialogs.messages[0].caption, "Konfiguracja centrali");
            EXPECT_EQ(dialogs.messages[0].icon, ui::Icon::Warning);
        }
        // No stores nothing: the row as it was.
        EXPECT_EQ(Naglowek(1), wiersz);
    }

    // Yes stores the change.
    dialogs.messages.clear();
    // Back to controller 1, which is now the last case's Std over defaults seeded with 77. A flag
    // in row 0 is switched there, and Yes is answered on leaving.
    Choose(forma->ComboBoxCentrala, 0);
    Wpisz(forma->StringGridCentrala, 1, 0, "TAK");
    dialogs.messageAnswers = {ui::Yes};
    Choose(forma->ComboBoxCentrala, 1);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    auto* pierwsza = static_cast<Object_Zarvo_Centrala*>(Centrale->Znajdz(1));
    // The flag in row 0 is bit 0x01 of header byte 1, and hex digits 2 and 3 of the row encode
    // that byte.
    EXPECT_TRUE(pierwsza->KonfiguracjaNowa[1] & 0x01);
    EXPECT_EQ(Naglowek(1).substr(2, 2), [&] {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", pierwsza->KonfiguracjaNowa[1]);
        return std::string(b);
    }());
}

TEST_F(CentralaKonfiguracjaTest, ClosingOrEscapeStoresNothingAndAsksNothing) {
    // Both passes type TAK and a Space into row 0 before leaving, so there is an edit to lose.
    // Neither Escape nor reject asks or saves, and both drop the image and the controller.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "closed");
        exec("DELETE FROM centrala_zarvo_gsm");
        model_.reset();
        model_.emplace();
        auto* c = Centrala(1, Std, Domyslny(2, 1001));
        const std::string wiersz = Naglowek(1);
        Otworz(0);
        const Bytes przed = c->KonfiguracjaNowa;
        Wpisz(forma->StringGridCentrala, 1, 0, "TAK");
        Klawisz(forma->StringGridCentrala, Qt::Key_Space);
        if (escape)
            Klawisz(forma->StringGridCentrala, Qt::Key_Escape);
        else
            forma->reject();
        EXPECT_EQ(forma->Pamiec(), nullptr);
        EXPECT_EQ(forma->Centrala(), nullptr);
        EXPECT_TRUE(dialogs.messages.empty());
        EXPECT_EQ(c->KonfiguracjaNowa, przed);
        EXPECT_EQ(Naglowek(1), wiersz);
    }
}

TEST_F(CentralaKonfiguracjaTest, WithdrawingLoadsTheProgrammedHeader) {
    Centrala(1, Ext4, Domyslny(4, 1001));
    Klawiatura(11, 1, 1);
    Otworz(0);
    // Before the withdrawal, row 14 shows the defaults' 10.
    EXPECT_EQ(Tekst(forma->StringGridCentrala, 1, 14), "10");
    // Never programmed: an all-zero header.
    forma->ButtonCancel->click();
    // Every grid now reads the zero header: flags empty, numbers 0, the code 0000, and the flats'
    // flag column empty.
    EXPECT_EQ(Tekst(forma->StringGridCentrala, 1, 0), "");
    EXPECT_EQ(Tekst(forma->StringGridCentrala, 1, 14), "0");
    EXPECT_EQ(Tekst(forma->StringGridPinyLokale, 1, 1), "0");
    EXPECT_EQ(Tekst(forma->StringGridPinyLokale, 2, 1), "0000");
    EXPECT_EQ(Tekst(forma->StringGridPinyLokale, 3, 1), "");
    EXPECT_EQ(Tekst(forma->StringGridKlawiatura, 1, 0), "0");
    EXPECT_EQ(Tekst(forma->StringGridGuziki, 2, 24), "0");
}

TEST_F(CentralaKonfiguracjaTest, FlatsFillTheirEntriesAndReceiveThemOnSaving) {
    auto* c = Centrala(1, Ext4, Domyslny(4, 1001));
    Centrala(2, Ext4, Domyslny(4, 1002));
    auto* a = Lokal(101, 1, 3, 11);
    auto* b = Lokal(102, 1, 0, 12);   // its row has no PIN: the model says 3
    b->Pin = 3;
    Lokal(103, 1, 0, 13);             // PIN 0: no entry
    Lokal(104, 1, 301, 14);           // past the entries
    Lokal(105, 2, 4, 15);             // another controller
    Otworz(0);
    auto* piny = forma->StringGridPinyLokale;
    // Both flats with PIN 3 fill entry 3, which shows the later one's number 12 with code 1234 and
    // the flag set. Flat 105's PIN 4 belongs to controller 2, so entry 4 does not take it.
    EXPECT_EQ(Tekst(piny, 1, 3), "12");  // the later flat fills the entry
    EXPECT_EQ(Tekst(piny, 2, 3), "1234");
    EXPECT_EQ(Tekst(piny, 3, 3), "TAK");
    EXPECT_NE(Tekst(piny, 1, 4), "15");
    // The flats are merged into the image only; the record keeps its header.
    EXPECT_EQ(c->KonfiguracjaNowa, Domyslny(4, 1001));

    // Saving hands entry 3's number 77 back to both flats on PIN 3, including 102, whose row has
    // no PIN. The flag in column 5 turns notification on, and flats without an entry stay NULL.
    Wpisz(piny, 1, 3, "77");
    Wpisz(piny, 5, 3, "TAK");
    forma->ButtonZapisz->click();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(a->LokalCentralaZarvo, 77);
    EXPECT_EQ(b->LokalCentralaZarvo, 77);
    EXPECT_TRUE(a->PowiadamianieWlaczone);
    EXPECT_EQ(scalar("SELECT string_agg(IdLokalu || ':' || coalesce(LokalCentralaZarvo::text, '-'), ' ' ORDER BY IdLokalu)"
                     " FROM lokale"),
              "101:77 102:77 103:- 104:- 105:-");
}

TEST_F(CentralaKonfiguracjaTest, AFailedWriterLeavesItsRecordsAndTheNextWriterRuns) {
    auto* c = Centrala(1, Ext4, Domyslny(4, 1001), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // The trigger refuses only updates that change KonfiguracjaNowa, so the header's write fails
    // and the other writes may succeed.
    exec("CREATE FUNCTION bez_konfiguracji() RETURNS trigger AS $$ BEGIN "
         "IF NEW.KonfiguracjaNowa IS DISTINCT FROM OLD.KonfiguracjaNowa THEN RAISE EXCEPTION 'odmowa'; END IF; "
         "RETURN NEW; END $$ LANGUAGE plpgsql");
    exec("CREATE TRIGGER bez_konfiguracji BEFORE UPDATE ON centrala_zarvo_gsm FOR EACH ROW "
         "EXECUTE FUNCTION bez_konfiguracji()");
    Otworz(0);
    const Bytes przed = c->KonfiguracjaNowa;
    Wpisz(forma->StringGridCentrala, 1, 0, "TAK");
    Wpisz(forma->StringGridCentrala, 1, 17, "7");
    Wpisz(forma->StringGridKamery, 1, 1, "99");
    forma->ButtonZapisz->click();
    // One error box names the controller and carries the server's text. The record keeps its
    // header and address 41.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "Konfiguracja centrali");
    EXPECT_EQ(dialogs.messages[0].icon, ui::Icon::Error);
    EXPECT_TRUE(dialogs.messages[0].text.startsWith("Nie udało się zapisać konfiguracji centrali C1\r\n"));
    EXPECT_TRUE(dialogs.messages[0].text.contains("odmowa"));
    EXPECT_EQ(c->KonfiguracjaNowa, przed);
    EXPECT_EQ(c->Adres, 41);
    // The cameras' writer still ran.
    EXPECT_EQ(c->KameraSieciowaNowa[0], 99);
    EXPECT_EQ(scalar("SELECT KameraSieciowaNowa1 || ' ' || Adres FROM centrala_zarvo_gsm"), "99 41");
}

// The server goes away before a save: every flat then fails alike, and one
// box says so for them all instead of one box per flat of the controller.
TEST_F(CentralaKonfiguracjaTest, AServerGoneIsShownOnceForTheFlats) {
    Centrala(1, Ext4, Domyslny(4, 1001));
    // Twelve flats on PINs 1 to 12, with numbers 11 to 22, so twelve flat writes fail together.
    for (int i = 1; i <= 12; ++i)
        Lokal(100 + i, 1, i, 10 + i);
    Otworz(0);
    {
        // The server is gone only for the save inside this block.
        const ServerGone odszedl(*this);
        forma->ButtonZapisz->click();
    }

    const auto lokali = std::count_if(dialogs.messages.begin(), dialogs.messages.end(), [](const auto& m) {
        return m.text.startsWith("Nie udało się zapisać konfiguracji lokalu");
    });
    EXPECT_EQ(lokali, 1);
    EXPECT_TRUE(std::all_of(dialogs.messages.begin(), dialogs.messages.end(),
                            [](const auto& m) { return m.icon == ui::Icon::Error; }));
    // The record keeps number 11, as the table still holds it.
    EXPECT_EQ(static_cast<const Object_Lokal*>(Lokale->Znajdz(101))->LokalCentralaZarvo, 11)
        << "the record as the table";
}

TEST_F(CentralaKonfiguracjaTest, MapFilesRoundTripAndAShortFileReplacesOnlyItsBytes) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Centrala(1, Std, Domyslny(2, 1001));
    // A slot row for serial 1001 at address 2, which the image reads back as IdSlotu(2) = 0x1234.
    exec("INSERT INTO centrala_zarvo_gsm_pamiec (CentralaZarvoNumerSeryjny, adres, dane) VALUES "
         "(1001, 2, " + std::to_string(0x347C000500001234ll) + ")");
    Otworz(0);
    const QString plik = folder.filePath("C1");
    dialogs.fileAnswers = {plik};
    // Ctrl+Shift+S saves the map. The dialog starts at C1.map, and the chosen path gets .map
    // appended before the whole image is written.
    Klawisz(forma->StringGridCentrala, Qt::Key_S, Qt::ShiftModifier | Qt::ControlModifier);
    ASSERT_EQ(dialogs.files.size(), 1u);
    EXPECT_EQ(dialogs.files[0].start, "C1.map");
    EXPECT_EQ(dialogs.files[0].filter, "Plik mapy (*.map)|*.map|Dowolny plik (*)|*");
    std::ifstream in((plik + ".map").toStdString(), std::ios::binary);
    const Bytes zapisany{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(zapisany.size(), 65536u);
    EXPECT_EQ(zapisany, Obraz());
    EXPECT_EQ(forma->Pamiec()->Mapa->IdSlotu(2), 0x1234u);

    // Defaults overwrite the image first. Ctrl+Shift+L from the camera grid then loads the file
    // back, so the key works from a grid other than the controller's.
    forma->ButtonDefault->click();
    dialogs.fileAnswers = {plik + ".map"};
    Klawisz(forma->StringGridKamery, Qt::Key_L, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(Obraz(), zapisany);

    // 100 bytes of 0x07: only they change.
    const QString krotki = folder.filePath("krotki.map");
    // Only the file's 100 bytes replace the image's start, and row 10 of the controller grid reads
    // one of them as 7.
    std::ofstream(krotki.toStdString(), std::ios::binary) << std::string(100, '\x07');
    dialogs.fileAnswers = {krotki};
    forma->WczytajMape();
    Bytes oczekiwany = zapisany;
    std::fill_n(oczekiwany.begin(), 100, 7);
    EXPECT_EQ(Obraz(), oczekiwany);
    EXPECT_EQ(Tekst(forma->StringGridCentrala, 1, 10), "7");

    // A file that cannot be written is reported; a cancelled dialog or a
    // missing file change nothing.
    dialogs.fileAnswers = {folder.filePath("brak/C1.map")};
    forma->ZapiszMape();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Nie udało się zapisać pliku mapy.");
    // std::nullopt answers as a cancelled dialog, and the missing file is the second call's
    // answer.
    dialogs.fileAnswers = {std::nullopt, folder.filePath("brak.map")};
    forma->WczytajMape();
    forma->WczytajMape();
    EXPECT_EQ(Obraz(), oczekiwany);
}

TEST_F(CentralaKonfiguracjaTest, KeysClicksAndClipboardInTheGrids) {
    Centrala(1, Ext4, Domyslny(4, 1001));
    Klawiatura(11, 1, 1);
    Klawiatura(12, 1, 2);

    // No controller: nothing happens to any grid.
    forma->FormShow();
    auto* centrala = forma->StringGridCentrala;
    centrala->UstawKomorke(1, 0);
    Klawisz(centrala, Qt::Key_Space);
    Kliknij(centrala, 1, 1);
    QApplication::clipboard()->setText("1\t2\n");
    Klawisz(centrala, Qt::Key_V, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(Tekst(centrala, 1, 0), "");
    EXPECT_EQ(Tekst(centrala, 1, 1), "");

    Choose(forma->ComboBoxCentrala, 0);
    // Calculator-like entry in a number row.
    centrala->UstawKomorke(1, 14);
    Klawisz(centrala, Qt::Key_3);
    Klawisz(centrala, Qt::Key_4, Qt::KeypadModifier);
    EXPECT_EQ(Tekst(centrala, 1, 14), "34");
    centrala->UstawKomorke(1, 15);
    centrala->UstawKomorke(1, 14);
    Klawisz(centrala, Qt::Key_5);
    EXPECT_EQ(Tekst(centrala, 1, 14), "5");
    // Flags by key and by the left button only.
    Kliknij(centrala, 1, 0);
    EXPECT_EQ(Tekst(centrala, 1, 0), "TAK");
    Kliknij(centrala, 1, 0, Qt::RightButton);
    EXPECT_EQ(Tekst(centrala, 1, 0), "TAK");
    Kliknij(centrala, 1, 12);
    EXPECT_EQ(Tekst(centrala, 1, 12), "300");
    Kliknij(forma->StringGridPinyLokale, 4, 30);
    EXPECT_EQ(Tekst(forma->StringGridPinyLokale, 4, 30), "TAK");

    // The keypad tab: the grids follow it, and typed values stay with theirs.
    auto* klawiatura = forma->StringGridKlawiatura;
    // The keypad grid follows the tab: the 7 typed for the first keypad is kept while the second
    // keypad shows its own 3.
    klawiatura->UstawKomorke(1, 0);
    Klawisz(klawiatura, Qt::Key_7);
    forma->TabControlKlawiatura->setCurrentIndex(1);
    EXPECT_EQ(Tekst(klawiatura, 1, 0), "3");
    forma->TabControlKlawiatura->setCurrentIndex(0);
    EXPECT_EQ(Tekst(klawiatura, 1, 0), "7");

    // Copy rows 2-3, columns 1-2 of the flats; paste them into the buttons.
    auto* piny = forma->StringGridPinyLokale;
    // ZaznaczBlok is given left, top, right and bottom, here columns 1-2 of rows 2-3. The copy is
    // tab-separated, with a newline after each row.
    piny->ZaznaczBlok({1, 2, 2, 3});
    Klawisz(piny, Qt::Key_C, Qt::ShiftModifier | Qt::ControlModifier);
    const QString blok = QApplication::clipboard()->text();
    EXPECT_EQ(blok, QString::fromStdString(Tekst(piny, 1, 2) + "\t" + Tekst(piny, 2, 2) + "\n" + Tekst(piny, 1, 3) +
                                           "\t" + Tekst(piny, 2, 3) + "\n"));
    // The letter alone or with one modifier does nothing.
    Klawisz(piny, Qt::Key_X, Qt::ControlModifier);
    EXPECT_FALSE(Tekst(piny, 1, 2).empty());

    auto* guziki = forma->StringGridGuziki;
    // The block pastes from the current cell, covering columns 1-2 of rows 5-6 and nothing below
    // them.
    guziki->UstawKomorke(1, 5);
    Klawisz(guziki, Qt::Key_V, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(Tekst(guziki, 1, 5), Tekst(piny, 1, 2));
    EXPECT_EQ(Tekst(guziki, 2, 6), Tekst(piny, 2, 3));
    EXPECT_EQ(Tekst(guziki, 1, 7), "");

    // Ctrl+Shift+X clears the copied cells and leaves the same block on the clipboard.
    Klawisz(piny, Qt::Key_X, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(Tekst(piny, 1, 2), "");
    EXPECT_EQ(QApplication::clipboard()->text(), blok);
    // Ctrl+Shift+A on the camera grid leaves ten lines on the clipboard, one per camera.
    Klawisz(forma->StringGridKamery, Qt::Key_A, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().count('\n'), 10);
}

} // namespace
