/*
 * Builds the dialog of a logic link: seven lists in two exclusive groups (four starts, three
 * ends), a negation box and a delay field, described once in an OpisEdycji and handed to Edycja,
 * which runs both adding and editing. The position of each list in opis.wybory is the index that
 * Wybrany, KolumnaWyboru and the show's preset loop use, so it must follow the Wybor enum. Loading
 * a link fills the Wstepne presets rather than the lists, and the show then selects them. Creating
 * and updating both go through Zapisz, which copies every choice into the link and relinks it.
 */
#include "designer/UnitSynapsaEdycja.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <array>

#include "core/Object_Neuron.h"
#include "core/Object_Przycisk.h"
#include "core/Object_Rodzaj_Zdarzenia.h"
#include "core/Object_Synapsa.h"
#include "core/Object_Wejscie.h"
#include "core/Object_Wyjscie.h"
#include "core/Objects_globals.h"
#include "database/TDM.h"

TFormSynapsaEdycja* FormSynapsaEdycja = nullptr;

namespace {

// The order of the dialog's combo boxes in its description: the four starts,
// then the three ends.
enum Wybor {
    // Wybrano, KolumnaWyboru and Zapisz pass these values to Wybrany, so a new list needs its
    // entry here and in opis.wybory at the same position.
    WyborWejscia,
    WyborNeuronuWe,
    WyborPrzycisku,
    WyborRodzajuWe,
    WyborWyjscia,
    WyborNeuronuWy,
    WyborRodzajuWy,
};

// Buttons are listed by their label rather than by a name, unlike the other lists.
std::string EtykietaPrzycisku(const Object& p) { return static_cast<const Object_Przycisk&>(p).Etykieta.str(); }

} // namespace

TFormSynapsaEdycja::TFormSynapsaEdycja(QWidget* parent) : TFormEdycji(parent) {
    setObjectName(QStringLiteral("FormSynapsaEdycja"));
    setMinimumWidth(390); // the element names fit in the lists
    ComboBoxWejscia = Lista("ComboBoxWejscia");
    ComboBoxNeuronyWe = Lista("ComboBoxNeuronyWe");
    ComboBoxPrzyciski = Lista("ComboBoxPrzyciski");
    ComboBoxRodzajZdarzeniaWe = Lista("ComboBoxRodzajZdarzeniaWe");
    ComboBoxWyjscia = Lista("ComboBoxWyjscia");
    ComboBoxNeuronyWy = Lista("ComboBoxNeuronyWy");
    ComboBoxRodzajZdarzeniaWy = Lista("ComboBoxRodzajZdarzeniaWy");
    CheckBoxNegacja = new QCheckBox(QStringLiteral("odwróć sygnał"), this);
    CheckBoxNegacja->setObjectName(QStringLiteral("CheckBoxNegacja"));
    EditOpoznienie = EdycjaCyfr("EditOpoznienie", QStringLiteral("0"), 8);
    // The start lists form one group and the end lists another; the checks below need only some
    // list of each group to hold a choice.
    WyborWykluczajacy({ComboBoxWejscia, ComboBoxNeuronyWe, ComboBoxPrzyciski, ComboBoxRodzajZdarzeniaWe});
    WyborWykluczajacy({ComboBoxWyjscia, ComboBoxNeuronyWy, ComboBoxRodzajZdarzeniaWy});
    DodajTytul(QStringLiteral("Początek synapsy"));
    DodajWiersz(QStringLiteral("Wejście"), ComboBoxWejscia);
    DodajWiersz(QStringLiteral("Neuron"), ComboBoxNeuronyWe);
    DodajWiersz(QStringLiteral("Przycisk"), ComboBoxPrzyciski);
    DodajWiersz(QStringLiteral("Zdarzenie"), ComboBoxRodzajZdarzeniaWe);
    // The row stays in the layout and in opis.wybory, so the event-kind start still has its index
    // 3 and its column.
    UkryjWiersz(ComboBoxRodzajZdarzeniaWe);
    DodajTytul(QStringLiteral("Koniec synapsy"));
    DodajWiersz(QStringLiteral("Wyjście"), ComboBoxWyjscia);
    DodajWiersz(QStringLiteral("Neuron"), ComboBoxNeuronyWy);
    DodajWiersz(QStringLiteral("Zdarzenie"), ComboBoxRodzajZdarzeniaWy);
    DodajWiersz(QStringLiteral("Negacja sygnału"), CheckBoxNegacja);
    DodajWiersz(QStringLiteral("Opóźnienie sygnału"), EditOpoznienie);

    OpisEdycji opis;
    opis.tytulDodawania = QStringLiteral("Dodawanie synapsy");
    opis.tytulEdycji = QStringLiteral("Edycja synapsy");
    // A lambda, so DM is read each time the table is needed, not while the dialog is built.
    opis.tabela = []() -> db::Table& { return DM->TableSynapsy; };
    opis.klucz = "IdSynapsy";
    opis.kontener = Kontener<Synapsy>;
    // No start values: the show selects the presets, which nothing but the
    // openers and an edit changes.
    opis.wybory = {
        {ComboBoxWejscia, Kontener<Wejscia>, NazwaElementu<Object_Wejscie>},
        {ComboBoxNeuronyWe, Kontener<Neurony>, NazwaElementu<Object_Neuron>},
        {ComboBoxPrzyciski, Kontener<Przyciski>, EtykietaPrzycisku},
        {ComboBoxRodzajZdarzeniaWe, Kontener<RodzajeZdarzen>, NazwaElementu<Object_Rodzaj_Zdarzenia>},
        {ComboBoxWyjscia, Kontener<Wyjscia>, NazwaElementu<Object_Wyjscie>},
        {ComboBoxNeuronyWy, Kontener<Neurony>, NazwaElementu<Object_Neuron>},
        {ComboBoxRodzajZdarzeniaWy, Kontener<RodzajeZdarzen>, NazwaElementu<Object_Rodzaj_Zdarzenia>},
    };
    // Each check passes at the first list of its group with a nonzero id; for example, a link with
    // only a button chosen passes the first check, and one with nothing at its end fails the
    // second.
    opis.sprawdzenia = {
        {[this] { return Wybrano({WyborWejscia, WyborNeuronuWe, WyborPrzycisku, WyborRodzajuWe}); },
         QStringLiteral("Należy wybrać wejście na początku synapsy.")},
        {[this] { return Wybrano({WyborWyjscia, WyborNeuronuWy, WyborRodzajuWy}); },
         QStringLiteral("Należy wybrać wyjście na końcu synapsy.")},
    };
    // Each column is filled by its lambda when the row is written; KolumnaWyboru(i) gives list i's
    // chosen id, and the negation is stored as 1 or 0.
    opis.kolumny = {
        {"IdWejscia", KolumnaWyboru(WyborWejscia)},
        {"IdNeuronuWe", KolumnaWyboru(WyborNeuronuWe)},
        {"IdPrzycisku", KolumnaWyboru(WyborPrzycisku)},
        {"IdRodzajZdarzeniaWe", KolumnaWyboru(WyborRodzajuWe)},
        {"Negacja", [this] { return db::Value(CheckBoxNegacja->isChecked() ? 1 : 0); }},
        {"Opoznienie", [this] { return db::Value(Opoznienie()); }},
        {"IdWyjscia", KolumnaWyboru(WyborWyjscia)},
        {"IdNeuronuWy", KolumnaWyboru(WyborNeuronuWy)},
        {"IdRodzajZdarzeniaWy", KolumnaWyboru(WyborRodzajuWy)},
    };
    opis.duplikatDodawania = opis.duplikatEdycji = QStringLiteral("Taka synapsa już istnieje");
    // Only the check box and the delay are set directly; the seven ids go into the presets, which
    // the show turns into selections.
    opis.wczytaj = [this](Object& e) {
        const auto& synapsa = static_cast<const Object_Synapsa&>(e);
        CheckBoxNegacja->setChecked(synapsa.Negacja);
        EditOpoznienie->setText(QString::number(synapsa.Opoznienie));
        WstepneIdWejscia = synapsa.IdWejscia;
        WstepneIdNeuronuWe = synapsa.IdNeuronuWe;
        WstepneIdPrzycisku = synapsa.IdPrzycisku;
        WstepneIdRodzajZdarzeniaWe = synapsa.IdRodzajZdarzeniaWe;
        WstepneIdWyjscia = synapsa.IdWyjscia;
        WstepneIdNeuronuWy = synapsa.IdNeuronuWy;
        WstepneIdRodzajZdarzeniaWy = synapsa.IdRodzajZdarzeniaWy;
    };
    // The array follows the order of opis.wybory, so wstepne[i] is selected in list i; for example
    // index 2 puts WstepneIdPrzycisku into ComboBoxPrzyciski.
    opis.poPokazaniu = [this] {
        const std::array<int, 7> wstepne = {WstepneIdWejscia, WstepneIdNeuronuWe, WstepneIdPrzycisku,
                                            WstepneIdRodzajZdarzeniaWe, WstepneIdWyjscia, WstepneIdNeuronuWy,
                                            WstepneIdRodzajZdarzeniaWy};
        for (std::size_t i = 0; i < wstepne.size(); ++i)
            WybierzElement(Edycja.Opis().wybory[i], wstepne[i]);
        ComboBoxWejscia->setFocus();
    };
    opis.utworz = [this](int id) -> Object* {
        // The record starts with zero ids, no negation and no delay; Zapisz then fills in the
        // dialog's values before the link is returned.
        Object_Synapsa* synapsa = Synapsy->DodajRekord(id, 0, 0, 0, 0, 0, 0, 0, false, 0);
        Zapisz(*synapsa);
        return synapsa;
    };
    opis.zaktualizuj = [this](Object& e) { Zapisz(static_cast<Object_Synapsa&>(e)); };
    Edycja.Opisz(std::move(opis));
}

// True exactly when Edycja.Dodaj returns a created link; a cancel or a failed add gives false.
bool TFormSynapsaEdycja::Dodaj() { return Edycja.Dodaj() != nullptr; }

bool TFormSynapsaEdycja::Edytuj(int idSynapsy) {
    // Resetting the result first means only an acceptance during this call counts, not one left
    // from an earlier show.
    setResult(QDialog::Rejected);
    const bool zapisano = Edycja.Edytuj(idSynapsy);
    if (result() == QDialog::Accepted) {
        // Read after the dialog has closed, so the next add starts from the event kinds this edit
        // chose.
        WstepneIdRodzajZdarzeniaWe = Wybrany(WyborRodzajuWe);
        WstepneIdRodzajZdarzeniaWy = Wybrany(WyborRodzajuWy);
    }
    return zapisano;
}

// An empty list of indexes gives false, as does a list whose every choice is 0.
bool TFormSynapsaEdycja::Wybrano(std::initializer_list<int> wybory) const {
    for (int wybor : wybory)
        if (Wybrany(wybor) != 0)
            return true;
    return false;
}

// The delay, read with LiczbaPola given 0 as its second argument, the same as the field's start
// text.
int TFormSynapsaEdycja::Opoznienie() const { return LiczbaPola(*EditOpoznienie, 0); }

// Every field is written before Polacz, so the links are resolved from the new ids; an id of 0
// leaves that end unset.
void TFormSynapsaEdycja::Zapisz(Object_Synapsa& synapsa) {
    synapsa.IdWejscia = Wybrany(WyborWejscia);
    synapsa.IdNeuronuWe = Wybrany(WyborNeuronuWe);
    synapsa.IdPrzycisku = Wybrany(WyborPrzycisku);
    synapsa.IdRodzajZdarzeniaWe = Wybrany(WyborRodzajuWe);
    synapsa.IdWyjscia = Wybrany(WyborWyjscia);
    synapsa.IdNeuronuWy = Wybrany(WyborNeuronuWy);
    synapsa.IdRodzajZdarzeniaWy = Wybrany(WyborRodzajuWy);
    synapsa.Negacja = CheckBoxNegacja->isChecked();
    synapsa.Opoznienie = Opoznienie();
    // Relinking comes last, after all ids have changed.
    synapsa.Polacz();
}
