/*
 * Builds the dialog of an event action, with six lists: the built-in event kind, a controller or a
 * keypad, a group of flats, and an output or a node. It hands its OpisEdycji to Edycja. Each list
 * is bound to a start value field, which an edit's load overwrites and an add leaves as it is, so
 * the dialog reopens with its last choices. A save needs a kind, one source and one target; the
 * group is optional. A new action gets its values straight from the lists through the container's
 * DodajRekord, while an edited one gets them through Zapisz.
 */
#include "designer/UnitZdarzeniaAkcjaEdycja.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "core/Object_Grupa_Lokali.h"
#include "core/Object_Neuron.h"
#include "core/Object_Rodzaj_Zdarzenia_Wbudowane.h"
#include "core/Object_Wyjscie.h"
#include "core/Object_Zdarzenia_Akcja.h"
#include "core/Objects_globals.h"
#include "database/TDM.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "devices/Object_Zarvo_Klawiatura.h"

TFormZdarzeniaAkcjaEdycja* FormZdarzeniaAkcjaEdycja = nullptr;

namespace {

// The order of the dialog's combo boxes in its description.
enum Wybor { WyborRodzaju, WyborCentrali, WyborKlawiatury, WyborGrupy, WyborWyjscia, WyborNeuronu };

} // namespace

TFormZdarzeniaAkcjaEdycja::TFormZdarzeniaAkcjaEdycja(QWidget* parent) : TFormEdycji(parent) {
    setObjectName(QStringLiteral("FormZdarzeniaAkcjaEdycja"));
    setMinimumWidth(390); // the element names fit in the lists
    ComboBoxRodzajZdarzeniaWbudowane = Lista("ComboBoxRodzajZdarzeniaWbudowane");
    ComboBoxCentralaZarvo = Lista("ComboBoxCentralaZarvo");
    ComboBoxCentralaZarvoKlawiatura = Lista("ComboBoxCentralaZarvoKlawiatura");
    ComboBoxGrupaLokali = Lista("ComboBoxGrupaLokali");
    ComboBoxWyjscie = Lista("ComboBoxWyjscie");
    ComboBoxNeuron = Lista("ComboBoxNeuron");
    CheckBox1 = new QCheckBox(QStringLiteral("Włączenie"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // A new dialog starts with the switch-on action, not switch-off.
    CheckBox1->setChecked(true);
    EditCzas = EdycjaCyfr("EditCzas", QStringLiteral("1"));
    // The controller and the keypad exclude each other, and so do the output and the node, so each
    // pair yields at most one nonzero id.
    WyborWykluczajacy({ComboBoxCentralaZarvo, ComboBoxCentralaZarvoKlawiatura});
    WyborWykluczajacy({ComboBoxWyjscie, ComboBoxNeuron});
    DodajWiersz(QStringLiteral("Rodzaj zdarzenia"), ComboBoxRodzajZdarzeniaWbudowane);
    DodajWiersz(QStringLiteral("Centrala Zarvo"), ComboBoxCentralaZarvo);
    DodajWiersz(QStringLiteral("Klawiatura"), ComboBoxCentralaZarvoKlawiatura);
    DodajWiersz(QStringLiteral("Grupa lokali"), ComboBoxGrupaLokali);
    DodajWiersz(QStringLiteral("Wyjście"), ComboBoxWyjscie);
    DodajWiersz(QStringLiteral("Neuron"), ComboBoxNeuron);
    DodajWiersz(QStringLiteral("Akcja"), CheckBox1);
    DodajWiersz(QStringLiteral("Czas [sek.]"), EditCzas);

    OpisEdycji opis;
    opis.tytulDodawania = QStringLiteral("Dodawanie akcji do zdarzenia");
    opis.tytulEdycji = QStringLiteral("Edycja akcji do zdarzenia");
    opis.tabela = []() -> db::Table& { return DM->TableZdarzeniaAkcja; };
    opis.klucz = "IdZdarzeniaAkcja";
    opis.kontener = Kontener<ZdarzeniaAkcje>;
    // Every built-in kind is offered, though only the controllers' events
    // trigger actions: one on a kind that only passages log never fires.
    opis.wybory = {
        {ComboBoxRodzajZdarzeniaWbudowane, Kontener<RodzajeZdarzenWbudowane>,
         NazwaElementu<Object_Rodzaj_Zdarzenia_Wbudowane>, false, &IdRodzajZdarzeniaWbudowane},
        {ComboBoxCentralaZarvo, Kontener<Centrale>, NazwaElementu<Object_Zarvo_Centrala>, false, &IdCentralaZarvoGsm},
        {ComboBoxCentralaZarvoKlawiatura, Kontener<Klawiatury>, NazwaElementu<Object_Zarvo_Klawiatura>, false,
         &IdZarvoKlawiatury},
        {ComboBoxGrupaLokali, Kontener<GrupyLokali>, NazwaElementu<Object_Grupa_Lokali>, true, &IdGrupyLokali},
        {ComboBoxWyjscie, Kontener<Wyjscia>, NazwaElementu<Object_Wyjscie>, false, &IdWyjscia},
        {ComboBoxNeuron, Kontener<Neurony>, NazwaElementu<Object_Neuron>, false, &IdNeuronu},
    };
    // No check covers the group of flats, so an action may be saved with group 0.
    opis.sprawdzenia = {
        {[this] { return Wybrany(WyborRodzaju) != 0; }, QStringLiteral("Nalezy wybrać rodzaj zdarzenia.")},
        {[this] { return Wybrany(WyborCentrali) != 0 || Wybrany(WyborKlawiatury) != 0; },
         QStringLiteral("Nalezy wybrać centralę lub klawiaturę, której czytnik jest użyty.")},
        {[this] { return Wybrany(WyborWyjscia) != 0 || Wybrany(WyborNeuronu) != 0; },
         QStringLiteral("Należy wybrać wyjście lub neuron do wysterowania.")},
    };
    // The switch flag is written as a bool value here, not as 1 or 0.
    opis.kolumny = {
        {"IdRodzajZdarzeniaWbudowane", KolumnaWyboru(WyborRodzaju)},
        {"IdCentralaZarvoGsm", KolumnaWyboru(WyborCentrali)},
        {"IdZarvoKlawiatury", KolumnaWyboru(WyborKlawiatury)},
        {"IdGrupyLokali", KolumnaWyboru(WyborGrupy)},
        {"IdWyjscia", KolumnaWyboru(WyborWyjscia)},
        {"IdNeuronu", KolumnaWyboru(WyborNeuronu)},
        {"Wlaczenie", [this] { return db::Value(CheckBox1->isChecked()); }},
        {"Czas", [this] { return db::Value(Czas()); }},
    };
    opis.duplikatDodawania = opis.duplikatEdycji = QStringLiteral("Taka akcja zdarzenia już istnieje");
    // Besides the bound start values, the check box and the time field are set directly, because
    // they have no list.
    opis.wczytaj = [this](Object& e) {
        const auto& akcja = static_cast<const Object_Zdarzenia_Akcja&>(e);
        IdRodzajZdarzeniaWbudowane = akcja.IdRodzajZdarzeniaWbudowane;
        IdCentralaZarvoGsm = akcja.IdCentralaZarvoGsm;
        IdZarvoKlawiatury = akcja.IdZarvoKlawiatury;
        IdGrupyLokali = akcja.IdGrupyLokali;
        IdWyjscia = akcja.IdWyjscia;
        IdNeuronu = akcja.IdNeuronu;
        CheckBox1->setChecked(akcja.Wlaczenie);
        EditCzas->setText(QString::number(akcja.Czas));
    };
    opis.poPokazaniu = [this] { ComboBoxCentralaZarvo->setFocus(); };
    // The container's add links the action.
    opis.utworz = [this](int id) -> Object* {
        // The arguments follow the Wybor order, ending with the switch flag and the time in
        // seconds.
        return ZdarzeniaAkcje->DodajRekord(id, Wybrany(WyborRodzaju), Wybrany(WyborCentrali), Wybrany(WyborKlawiatury),
                                           Wybrany(WyborGrupy), Wybrany(WyborWyjscia), Wybrany(WyborNeuronu),
                                           CheckBox1->isChecked(), Czas());
    };
    // An edited action is relinked by Zapisz, since the container's add only runs for new ones.
    opis.zaktualizuj = [this](Object& e) { Zapisz(static_cast<Object_Zdarzenia_Akcja&>(e)); };
    Edycja.Opisz(std::move(opis));
}

// Null when Edycja.Dodaj creates nothing, for example on cancel.
Object_Zdarzenia_Akcja* TFormZdarzeniaAkcjaEdycja::Dodaj() {
    return static_cast<Object_Zdarzenia_Akcja*>(Edycja.Dodaj());
}

bool TFormZdarzeniaAkcjaEdycja::Edytuj(int idZdarzeniaAkcja) { return Edycja.Edytuj(idZdarzeniaAkcja); }

// Seconds, stored as typed.
int TFormZdarzeniaAkcjaEdycja::Czas() const { return LiczbaPola(*EditCzas, 0); }

// All ids are written before Polacz, so the action is relinked from the new choices.
void TFormZdarzeniaAkcjaEdycja::Zapisz(Object_Zdarzenia_Akcja& akcja) {
    akcja.IdRodzajZdarzeniaWbudowane = Wybrany(WyborRodzaju);
    akcja.IdCentralaZarvoGsm = Wybrany(WyborCentrali);
    akcja.IdZarvoKlawiatury = Wybrany(WyborKlawiatury);
    akcja.IdGrupyLokali = Wybrany(WyborGrupy);
    akcja.IdWyjscia = Wybrany(WyborWyjscia);
    akcja.IdNeuronu = Wybrany(WyborNeuronu);
    akcja.Wlaczenie = CheckBox1->isChecked();
    akcja.Czas = Czas();
    akcja.Polacz();
}
