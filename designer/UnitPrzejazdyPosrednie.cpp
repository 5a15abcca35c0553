/*
 * Edits one intermediate passage held in an entry of a working list. The constructor builds the
 * fields and the group of activating events, then hands the combo boxes, the checks and the show
 * step to Edycja. Dodaj and Edytuj set the start fields and run the dialog; only on OK does Zapisz
 * copy the widgets into the entry. Each non-spontaneous show first rebuilds the candidate
 * passages, so the passage combo box is filled from a fresh list.
 */
#include "designer/UnitPrzejazdyPosrednie.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QShowEvent>

#include "core/Object_Neuron.h"
#include "core/Object_Przejazd.h"
#include "core/Object_Przejazd_Posredni.h"
#include "core/Object_Wejscie.h"
#include "core/Objects_globals.h"
#include "designer/ListaRobocza.h"

TFormPrzejazdyPosrednie::TFormPrzejazdyPosrednie(QWidget* owner)
    : TFormEdycji(owner), kandydaci_(std::make_unique<Objects_Przejazdy>()) {
    setObjectName(QStringLiteral("FormPrzejazdyPosrednie"));
    EditPrzejazdGlowny = PoleTekstu("EditPrzejazdGlowny", QString(), 0);
    EditPrzejazdGlowny->setReadOnly(true);
    ComboBoxPrzejazdPosredni = Lista("ComboBoxPrzejazdPosredni");
    ComboBoxWejscie = Lista("ComboBoxWejscie");
    ComboBoxNeuron = Lista("ComboBoxNeuron");

    // The three events that can start the intermediate passage; at least one must be ticked, which
    // the second check enforces.
    auto* zdarzenia = new QGroupBox(QStringLiteral("Aktywacja przejazdu pośredniego po zdarzeniach"), this);
    auto* uklad = new QGridLayout(zdarzenia);
    CBOtwarcieBramy = new QCheckBox(QStringLiteral("Otwarcie bramy przejazdu macierzystego"), zdarzenia);
    CBOtwarcieBramy->setObjectName(QStringLiteral("CBOtwarcieBramy"));
    uklad->addWidget(CBOtwarcieBramy, 0, 0, 1, 2);
    CBAktywacjaWejscia = Zdarzenie(QStringLiteral("Aktywacja wejścia"), "CBAktywacjaWejscia", ComboBoxWejscie);
    uklad->addWidget(CBAktywacjaWejscia, 1, 0);
    uklad->addWidget(ComboBoxWejscie, 1, 1);
    CBNeuron = Zdarzenie(QStringLiteral("Sygnał neuronu"), "CBNeuron", ComboBoxNeuron);
    uklad->addWidget(CBNeuron, 2, 0);
    uklad->addWidget(ComboBoxNeuron, 2, 1);

    DodajWiersz(QStringLiteral("Przejazd macierzysty"), EditPrzejazdGlowny);
    DodajWiersz(QStringLiteral("Przejazd pośredni"), ComboBoxPrzejazdPosredni);
    DodajWiersz(QString(), zdarzenia);

    OpisEdycji opis;
    // Each entry ties a combo box to the container it lists, the name shown for an element, and
    // the start field it reads. Wybrany indexes this list by Wybor, so the order must stay
    // passage, input, neuron.
    opis.wybory = {
        {ComboBoxPrzejazdPosredni, [this] { return static_cast<Objects*>(kandydaci_.get()); },
         [](const Object& e) { return static_cast<const Object_Przejazd&>(e).Nazwa.str(); }, false, &IdPrzejazdu,
         true},
        {ComboBoxWejscie, [] { return static_cast<Objects*>(Wejscia); },
         [](const Object& e) { return static_cast<const Object_Wejscie&>(e).Nazwa.str(); }, false,
         &AktywacjaIdWejscia, true},
        {ComboBoxNeuron, [] { return static_cast<Objects*>(Neurony); },
         [](const Object& e) { return static_cast<const Object_Neuron&>(e).Nazwa.str(); }, false,
         &AktywacjaIdNeuronu, true},
    };
    // A passage that leads back to its parent would start the parent again
    // from its own course, round and round.
    opis.sprawdzenia = {
        {[this] { return ComboBoxPrzejazdPosredni->currentIndex() >= 0; },
         QStringLiteral("Należy wybrać przejazd pośredni.")},
        {[this] { return CBOtwarcieBramy->isChecked() || CBAktywacjaWejscia->isChecked() || CBNeuron->isChecked(); },
         QStringLiteral("Należy wybrać zdarzenie aktywujące przejazd pośredni.")},
        {[this] { return !CBAktywacjaWejscia->isChecked() || ComboBoxWejscie->currentIndex() >= 0; },
         QStringLiteral("Należy wybrać wejście aktywujące przejazd pośredni.")},
        {[this] { return !CBNeuron->isChecked() || ComboBoxNeuron->currentIndex() >= 0; },
         QStringLiteral("Należy wybrać neuron aktywujący przejazd pośredni.")},
        {[this] { return !PrzejazdyPosrednie->ProwadziDo(Wybrany(WyborPrzejazdu), IdPrzejazduMacierzystego); },
         QStringLiteral("Przejazd pośredni tworzy cykl z przejazdem macierzystym.")},
    };
    // The ticks follow the start values, and a non-zero id means the event is on. Ticking a box
    // also enables its combo box through the connection made in Zdarzenie.
    opis.poPokazaniu = [this] {
        CBOtwarcieBramy->setChecked(AktywacjaOtwarcieBramyMacierzystej);
        CBAktywacjaWejscia->setChecked(AktywacjaIdWejscia != 0);
        CBNeuron->setChecked(AktywacjaIdNeuronu != 0);
    };
    Edycja.Opisz(std::move(opis));
}

TFormPrzejazdyPosrednie::~TFormPrzejazdyPosrednie() = default;

// Each combo box is enabled only while its box is ticked.
QCheckBox* TFormPrzejazdyPosrednie::Zdarzenie(const QString& tekst, const char* nazwa, QComboBox* lista) {
    auto* pole = new QCheckBox(tekst, this);
    pole->setObjectName(QString::fromLatin1(nazwa));
    // Disabled at first, because setEnabled follows only changes of the tick. A box left unticked
    // never toggles, so its combo box stays off.
    lista->setEnabled(false);
    connect(pole, &QCheckBox::toggled, lista, &QWidget::setEnabled);
    return pole;
}

Object_Przejazd_Posredni* TFormPrzejazdyPosrednie::Dodaj(Objects_Przejazdy_Posrednie& lista,
                                                         int idPrzejazduMacierzystego) {
    setWindowTitle(QStringLiteral("Dodawanie przejazdu pośredniego"));
    // The other start fields are not reset here, so they show whatever they held before this call.
    IdPrzejazduMacierzystego = idPrzejazduMacierzystego;
    if (exec() != QDialog::Accepted)
        return nullptr;
    // The entry is created only after OK, with zeros that Zapisz overwrites at once. Cancelling
    // leaves the list unchanged.
    Object_Przejazd_Posredni* posredni =
        lista.DodajRekord(IdTymczasowe(lista), idPrzejazduMacierzystego, 0, false, 0, 0);
    Zapisz(*posredni);
    return posredni;
}

bool TFormPrzejazdyPosrednie::Edytuj(Object_Przejazd_Posredni& posredni) {
    setWindowTitle(QStringLiteral("Edycja przejazdu pośredniego"));
    // All start fields are set before exec, because poPokazaniu and the combo boxes read them
    // during the show.
    IdPrzejazduMacierzystego = posredni.IdPrzejazduMacierzystego;
    IdPrzejazdu = posredni.IdPrzejazdu;
    AktywacjaOtwarcieBramyMacierzystej = posredni.AktywacjaOtwarcieBramyMacierzystej;
    AktywacjaIdWejscia = posredni.AktywacjaIdWejscia;
    AktywacjaIdNeuronu = posredni.AktywacjaIdNeuronu;
    if (exec() != QDialog::Accepted)
        return false;
    // The entry changes in place only on OK; Cancel leaves it exactly as it was.
    Zapisz(posredni);
    return true;
}

// The candidates are taken at an opening, as the combo box is filled.
void TFormPrzejazdyPosrednie::showEvent(QShowEvent* event) {
    // A spontaneous show, such as a window restored by the system, keeps the current candidates.
    // The reload runs before the base show, which fills the combo boxes.
    if (!event->spontaneous())
        WczytajKandydatow();
    TFormEdycji::showEvent(event);
}

void TFormPrzejazdyPosrednie::WczytajKandydatow() {
    // Cleared first, so a second opening does not add the candidates again.
    kandydaci_->Wyczysc();
    EditPrzejazdGlowny->clear();
    for (int i = 0; i < Przejazdy->Rozmiar(); ++i) {
        const auto& p = *static_cast<const Object_Przejazd*>(Przejazdy->Element(i));
        // The parent goes only into the read-only field and is never a candidate. For example,
        // with passages 1 as parent, 2 with Posredni set and 3 without it, the field shows 1's
        // name and the candidates are {2}.
        if (p.Id() == IdPrzejazduMacierzystego)
            EditPrzejazdGlowny->setText(QString::fromStdString(p.Nazwa.str()));
        else if (p.Posredni)
            kandydaci_->DodajRekord(p.Id(), p.Nazwa.str(), 0, false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, true, false,
                                    p.Opis.str());
    }
}

int TFormPrzejazdyPosrednie::Wybrany(Wybor wybor) const { return IdWyboru(Edycja.Opis().wybory[wybor]); }

// The working list's entries stay unlinked: linked, they would sign in at
// the running parent passage, which would arm them.
void TFormPrzejazdyPosrednie::Zapisz(Object_Przejazd_Posredni& posredni) const {
    posredni.IdPrzejazdu = Wybrany(WyborPrzejazdu);
    posredni.AktywacjaOtwarcieBramyMacierzystej = CBOtwarcieBramy->isChecked();
    // An unticked event stores 0, which Edytuj and poPokazaniu read back as off.
    posredni.AktywacjaIdWejscia = CBAktywacjaWejscia->isChecked() ? Wybrany(WyborWejscia) : 0;
    posredni.AktywacjaIdNeuronu = CBNeuron->isChecked() ? Wybrany(WyborNeuronu) : 0;
}
