/*
 * Builds the logic node dialog: name, reaction kind, an active-from and active-to time entered as
 * hour and minute fields, and a hold time. Times are packed with Czas as hour*256+minute for
 * storage, and GodzinaCzasu and MinutaCzasu unpack them on load. The OpisEdycji given to Edycja
 * holds the range checks, the column writers, a loader that fills every field, and create and
 * update callbacks. Both callbacks end in Zapisz, which copies the fields into the node and calls
 * Polacz.
 */
#include "designer/UnitNeuronEdycja.h"

#include <QComboBox>
#include <QLineEdit>

#include <climits>

#include "core/KontrolaTekstu.h"
#include "core/Object_Neuron.h"
#include "core/Objects_globals.h"
#include "database/TDM.h"

TFormNeuronEdycja* FormNeuronEdycja = nullptr;

namespace {

// The checks, Od, Do and the columns all read the time fields through this helper, so the values
// checked are the values stored.
int Liczba(const QLineEdit* pole) { return LiczbaPola(*pole, 0); }

} // namespace

TFormNeuronEdycja::TFormNeuronEdycja(QWidget* parent) : TFormEdycji(parent) {
    setObjectName(QStringLiteral("FormNeuronEdycja"));
    setMinimumWidth(390);
    EditNazwa = PoleTekstu("EditNazwa", QString(), 40);
    ComboBoxRodzaj = Lista("ComboBoxRodzaj");
    // The row index is stored as Rodzaj, and the loader selects row neuron.Rodzaj. Row 0 and row 1
    // therefore stand for DowolneWejscie and WszystkieWejscia in that order.
    ComboBoxRodzaj->addItems({QStringLiteral("dowolne wejście"), QStringLiteral("wszystkie wejścia")});
    ComboBoxRodzaj->setCurrentIndex(-1);
    EditOdGodzina = EdycjaCyfr("EditOdGodzina", QStringLiteral("0"), 2);
    EditOdMinuta = EdycjaCyfr("EditOdMinuta", QStringLiteral("0"), 2);
    EditDoGodzina = EdycjaCyfr("EditDoGodzina", QStringLiteral("0"), 2);
    EditDoMinuta = EdycjaCyfr("EditDoMinuta", QStringLiteral("0"), 2);
    EditPodtrzymanie = EdycjaCyfr("EditPodtrzymanie", QStringLiteral("0"), 10);
    DodajWiersz(QStringLiteral("Nazwa neuronu"), EditNazwa);
    DodajWiersz(QStringLiteral("Reaguje na"), ComboBoxRodzaj);
    DodajTytul(QStringLiteral("Aktywność"));
    DodajWiersz(QStringLiteral("od godziny"), Obok({EditOdGodzina, EditOdMinuta}));
    DodajWiersz(QStringLiteral("do godziny"), Obok({EditDoGodzina, EditDoMinuta}));
    DodajWiersz(QStringLiteral("Podtrzymanie aktywności"), EditPodtrzymanie);

    OpisEdycji opis;
    opis.tytulDodawania = QStringLiteral("Dodawanie neuronu");
    opis.tytulEdycji = QStringLiteral("Edycja neuronu");
    opis.tabela = []() -> db::Table& { return DM->TableNeurony; };
    opis.klucz = "IdNeuronu";
    opis.kontener = Kontener<Neurony>;
    // The name may stay empty.
    opis.sprawdzenia = {
        {[this] { return Liczba(EditOdGodzina) <= 23 && Liczba(EditDoGodzina) <= 23; },
         QStringLiteral("Godzina nie może przekraczać 23.")},
        {[this] { return Liczba(EditOdMinuta) <= 59 && Liczba(EditDoMinuta) <= 59; },
         QStringLiteral("Minuta nie może przekraczać 59.")},
        {[this] { return ComboBoxRodzaj->currentIndex() >= 0; }, QStringLiteral("Należy wybrać rodzaj aktywacji.")},
    };
    // Rodzaj is the raw combo index. The kind check has already ensured it is not -1.
    opis.kolumny = {
        {"Nazwa", [this] { return db::Value(EditNazwa->text().toStdString()); }},
        {"Rodzaj", [this] { return db::Value(ComboBoxRodzaj->currentIndex()); }},
        {"GodzinaOd", [this] { return db::Value(Od()); }},
        {"GodzinaDo", [this] { return db::Value(Do()); }},
        {"Podtrzymanie", [this] { return db::Value(Podtrzymanie()); }},
    };
    opis.duplikatDodawania = opis.duplikatEdycji = QStringLiteral("Takie neuron już istnieje");
    opis.wczytaj = [this](Object& e) {
        const auto& neuron = static_cast<const Object_Neuron&>(e);
        EditNazwa->setText(QString::fromStdString(neuron.Nazwa.str()));
        // A stored kind outside the two known values selects no row. The kind check then fails
        // until one is picked, instead of being turned into a valid kind without notice.
        const bool znany =
            neuron.Rodzaj == Object_Neuron::DowolneWejscie || neuron.Rodzaj == Object_Neuron::WszystkieWejscia;
        ComboBoxRodzaj->setCurrentIndex(znany ? neuron.Rodzaj : -1);
        // A stored 2069 (8*256+21) shows as hour 8 and minute 21.
        EditOdGodzina->setText(QString::number(GodzinaCzasu(neuron.GodzinaOd)));
        EditOdMinuta->setText(QString::number(MinutaCzasu(neuron.GodzinaOd)));
        EditDoGodzina->setText(QString::number(GodzinaCzasu(neuron.GodzinaDo)));
        EditDoMinuta->setText(QString::number(MinutaCzasu(neuron.GodzinaDo)));
        EditPodtrzymanie->setText(QString::number(neuron.Podtrzymanie));
    };
    opis.poPokazaniu = [this] { EditNazwa->setFocus(); };
    opis.utworz = [this](int id) -> Object* {
        // The node is created empty and then filled by Zapisz, so adding and editing share the
        // same field copy and Polacz call.
        Object_Neuron* neuron = Neurony->DodajRekord(id, "", 0, 0, 0, 0);
        Zapisz(*neuron);
        return neuron;
    };
    opis.zaktualizuj = [this](Object& e) { Zapisz(static_cast<Object_Neuron&>(e)); };
    Edycja.Opisz(std::move(opis));
}

Object_Neuron* TFormNeuronEdycja::Dodaj() { return static_cast<Object_Neuron*>(Edycja.Dodaj()); }

bool TFormNeuronEdycja::Edytuj(int idNeuronu) { return Edycja.Edytuj(idNeuronu); }

// For example, 7 and 30 give 7*256+30 = 1822.
int TFormNeuronEdycja::Od() const { return Czas(Liczba(EditOdGodzina), Liczba(EditOdMinuta)); }

int TFormNeuronEdycja::Do() const { return Czas(Liczba(EditDoGodzina), Liczba(EditDoMinuta)); }

// A hold time the node cannot keep reads as none, not as the longest one.
int TFormNeuronEdycja::Podtrzymanie() const {
    return TekstNaLiczbeWZakresie(EditPodtrzymanie->text().toStdString(), 0, INT_MAX, 0);
}

// Polacz runs after every field is set, so it sees the new kind, window and hold time.
void TFormNeuronEdycja::Zapisz(Object_Neuron& neuron) {
    neuron.Nazwa = EditNazwa->text().toStdString();
    neuron.Rodzaj = ComboBoxRodzaj->currentIndex();
    neuron.GodzinaOd = Od();
    neuron.GodzinaDo = Do();
    neuron.Podtrzymanie = Podtrzymanie();
    neuron.Polacz();
}
