#pragma once
#include <QPushButton>

#include <initializer_list>
#include <string>

#include "core/Mozg.h"
#include "core/Object_Lokal.h"
#include "core/Objects_globals.h"
#include "database/OdczytajBaze.h"
#include "residents/UnitWybieranieLokali.h"
#include "tests/residents/ResidentsFixture.h"

// A small estate stored and loaded as a start loads it: three gates, two
// user groups with rights, flats 5, 7, 12, 15 and 20 at "Długa 7" (flat n
// has id n and number n in its controller), two flat groups, a controller
// with two keypads, and two areas. The keys of the members and rights are
// two-digit, and the sequences start above them.
inline constexpr char kOsiedle[] = R"sql(
INSERT INTO bramy (IdBramy, Nazwa) VALUES (1, 'Wjazd'), (2, 'Furtka'), (3, 'Brama boczna');
INSERT INTO grupy_uzytkownikow (IdGrupyUzytkownikow, Nazwa) VALUES (1, 'Mieszkańcy'), (2, 'Dostawcy');
INSERT INTO grupy_uzytkownikow_bramy (IdGrupyUzytkownikowBramy, IdGrupyUzytkownikow, IdBramy, Przycisk)
    VALUES (11, 1, 1, 5), (12, 1, 2, 15), (13, 1, 3, 0), (21, 2, 2, 1);
INSERT INTO adresy (IdAdresu, Ulica, Numer) VALUES (1, 'Długa', '7');
INSERT INTO lokale (IdLokalu, IdAdresu, Lokal, LokalCentralaZarvo)
    VALUES (5, 1, '5', 5), (7, 1, '7', 7), (12, 1, '12', 12), (15, 1, '15', 15), (20, 1, '20', 20);
INSERT INTO grupy_lokali (IdGrupyLokali, Nazwa) VALUES (1, 'Klatka A'), (2, 'Klatka B');
INSERT INTO grupy_lokali_lokale (IdGrupyLokaliLokale, IdGrupyLokali, IdLokalu) VALUES (31, 1, 5), (32, 1, 7), (33, 2, 12);
INSERT INTO centrala_zarvo_gsm (IdCentralaZarvoGsm, Nazwa, NumerSeryjny, Adres) VALUES (1, 'Centrala A', 10452, 3);
INSERT INTO zarvo_klawiatury (IdZarvoKlawiatury, IdCentralaZarvoGsm, Numer, Nazwa)
    VALUES (1, 1, 1, 'Wejście'), (2, 1, 2, 'Garaż');
INSERT INTO obszary (IdObszaru, Nazwa) VALUES (1, 'Parter'), (2, 'Piętro');
INSERT INTO obszary_obiekty (IdObszaryObiekty, IdObszaru, IdZarvoKlawiatury, IdGrupyLokali, IdLokalu)
    VALUES (41, 1, 1, 0, 0), (42, 1, 0, 1, 0), (43, 1, 0, 0, 7), (44, 1, 0, 0, 15), (45, 2, 2, 0, 0);
SELECT setval(pg_get_serial_sequence(t, k), 100) FROM (VALUES
    ('grupy_uzytkownikow', 'idgrupyuzytkownikow'), ('grupy_uzytkownikow_bramy', 'idgrupyuzytkownikowbramy'),
    ('grupy_lokali', 'idgrupylokali'), ('grupy_lokali_lokale', 'idgrupylokalilokale'),
    ('obszary', 'idobszaru'), ('obszary_obiekty', 'idobszaryobiekty')) AS s (t, k);
)sql";

class OsiedleTest : public ResidentsTest {
protected:
    void SetUp() override {
        ResidentsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        exec(kOsiedle);
        OdczytajBaze();
        ObiektyInicjalizuj();
        // The load reads through the components and leaves them closed; the
        // residents window opens these for its dialogs.
        for (db::Table* table : {&DM->TableGrupyUzytkownikow, &DM->TableGrupyUzytkownikowBramy,
                                 &DM->TableGrupyLokali, &DM->TableGrupyLokaliLokale, &DM->TableObszary,
                                 &DM->TableObszaryObiekty, &DM->TableAdresy})
            table->open();
    }

    // The column's values over the rows the rest of the query selects,
    // ascending and comma-separated.
    std::string List(const std::string& column, const std::string& rest) {
        return scalar("SELECT string_agg(" + column + "::text, ',' ORDER BY " + column + ") FROM " + rest);
    }
};

// The flats with these ids chosen in the flats picker, as the operator
// toggles their rows, and OK.
inline void PickFlats(TFormWybieranieLokali& picker, std::initializer_list<int> flats) {
    for (int flat : flats) {
        const int index = picker.Widoczne()->IndeksId(flat);
        ASSERT_GE(index, 0) << "flat " << flat << " is listed";
        picker.Przelacz(index + 1);
    }
    picker.ButtonOk->click();
}

// The flats picker as a dialog's "Dodaj" opens it, from within a step.
inline void AddFlats(QWidget& dialog, QAbstractButton& add, std::initializer_list<int> flats) {
    PlayIn<TFormWybieranieLokali>(dialog, [&] { add.click(); },
                                  {[&](TFormWybieranieLokali& picker) { PickFlats(picker, flats); }});
}
