/*
 * Adapts designer, visualisation and parking windows to the main window's OknoPodgladu interface,
 * registers factories that make them, and creates the editing dialogs in one go.
 * OknoPortiera<Okno> forwards a call only when the window type has a matching member, checked at
 * compile time, and otherwise keeps the interface's do-nothing or zero answer. The adapter is a
 * QObject child of its window, so deleting the window deletes the adapter.
 */
#include "app/OknaPortiera.h"

#include <QObject>
#include <QWidget>

#include "app/OknoPodgladu.h"
#include "controllers/UnitZarvoCentraleGsmEdycja.h"
#include "designer/UnitBramy.h"
#include "designer/UnitCzytniki.h"
#include "designer/UnitCzytnikiEdycja.h"
#include "designer/UnitBramyEdycja.h"
#include "designer/UnitEnkoderyEdycja.h"
#include "designer/UnitKartyEdycja.h"
#include "designer/UnitMagistraleEdycja.h"
#include "designer/UnitNeuronEdycja.h"
#include "designer/UnitPrzejazdy.h"
#include "designer/UnitPrzejazdyEdycja.h"
#include "designer/UnitPrzyciski.h"
#include "designer/UnitPrzyciskiEdycja.h"
#include "designer/UnitRodzajZdarzeniaEdycja.h"
#include "designer/UnitSynapsaEdycja.h"
#include "designer/UnitWejscia.h"
#include "designer/UnitWejsciaEdycja.h"
#include "designer/UnitWyjscia.h"
#include "designer/UnitWyjsciaEdycja.h"
#include "designer/UnitZdarzeniaAkcjaEdycja.h"
#include "residents/UnitMiejscaParkingowe.h"
#include "visualisation/UnitWizualizacja.h"

namespace {

// The main window's view of one window of the designer folder, which cannot
// know the main window's interface. It is a child of its window, so it goes
// with it.
template <class Okno>
class OknoPortiera : public QObject, public OknoPodgladu {
public:
    // The default constructor makes a window with no owner; the other takes a window built
    // elsewhere, as the visualisation needs a constructor argument.
    OknoPortiera() : OknoPortiera(new Okno) {}
    explicit OknoPortiera(Okno* okno) : okno_(okno) { setParent(okno_); }

    QWidget* Widget() override { return okno_; }
    void Odswiez() override {
        // The requires-expression is checked per window type: a window with no Odswiez compiles to
        // an empty call instead of an error.
        if constexpr (requires(Okno& o) { o.Odswiez(); })
            okno_->Odswiez();
    }
    void UstawWiersze() override {
        if constexpr (requires(Okno& o) { o.UstawWiersze(); })
            okno_->UstawWiersze();
    }
    void Przeladuj() override {
        if constexpr (requires(Okno& o) { o.Przeladuj(); })
            okno_->Przeladuj();
    }
    void OdswiezZdarzenia() override {
        if constexpr (requires(Okno& o) { o.OdswiezZdarzenia(); })
            okno_->OdswiezZdarzenia();
    }
    void Pokaz() override {
        if constexpr (requires(Okno& o) { o.Pokaz(); })
            okno_->Pokaz();
    }
    void ZwolnijPrzycisk() override {
        if constexpr (requires(Okno& o) { o.ZwolnijPrzycisk(); })
            okno_->ZwolnijPrzycisk();
    }
    int PierwszyWidoczny() const override {
        // Checks for a data member, not a method, so PierwszyWidoczny and KoniecWidocznych are
        // read as fields of the window.
        if constexpr (requires(Okno& o) { o.PierwszyWidoczny; })
            return okno_->PierwszyWidoczny;
        // Windows without the field report 0, the same empty range as the interface's default.
        return 0;
    }
    int KoniecWidocznych() const override {
        if constexpr (requires(Okno& o) { o.KoniecWidocznych; })
            return okno_->KoniecWidocznych;
        return 0;
    }

private:
    Okno* okno_;
};

template <class Okno>
void Zarejestruj(RodzajOkna rodzaj) {
    // The factory captures nothing, so each call makes a fresh window and adapter.
    UstawFabrykeOkna(rodzaj, []() -> OknoPodgladu* { return new OknoPortiera<Okno>; });
}

} // namespace

void ZarejestrujOknaPortiera() {
    Zarejestruj<TFormBramy>(RodzajOkna::Bramy);
    Zarejestruj<TFormPrzejazdy>(RodzajOkna::Przejazdy);
    Zarejestruj<TFormWejscia>(RodzajOkna::Wejscia);
    Zarejestruj<TFormWyjscia>(RodzajOkna::Wyjscia);
    Zarejestruj<TFormPrzyciski>(RodzajOkna::Przyciski);
    Zarejestruj<TFormCzytniki>(RodzajOkna::Czytniki);
}

void ZarejestrujWizualizacje(std::function<bool()> wymagajUprawnien) {
    // wymagajUprawnien is copied into the factory and handed to each new visualisation window.
    UstawFabrykeOkna(RodzajOkna::Wizualizacja, [wymagajUprawnien]() -> OknoPodgladu* {
        return new OknoPortiera<TFormWizualizacja>(new TFormWizualizacja(wymagajUprawnien));
    });
}

OknoPodgladu* UtworzOknoMiejscParkingowych() { return new OknoPortiera<TFormMiejscaParkingowe>; }

// Each dialog is made once as a child of wlasciciel and stored in its global pointer, which the
// menus read; the dialogs go when wlasciciel is deleted.
void UtworzDialogiEdycji(QWidget* wlasciciel) {
    FormMagistraleEdycja = new TFormMagistraleEdycja(wlasciciel);
    FormKartyEdycja = new TFormKartyEdycja(wlasciciel);
    FormCzytnikiEdycja = new TFormCzytnikiEdycja(wlasciciel);
    FormEnkoderyEdycja = new TFormEnkoderyEdycja(wlasciciel);
    FormBramyEdycja = new TFormBramyEdycja(wlasciciel);
    FormPrzejazdyEdycja = new TFormPrzejazdyEdycja(wlasciciel);
    FormPrzyciskiEdycja = new TFormPrzyciskiEdycja(wlasciciel);
    FormRodzajZdarzeniaEdycja = new TFormRodzajZdarzeniaEdycja(wlasciciel);
    FormWejsciaEdycja = new TFormWejsciaEdycja(wlasciciel);
    FormWyjsciaEdycja = new TFormWyjsciaEdycja(wlasciciel);
    FormZdarzeniaAkcjaEdycja = new TFormZdarzeniaAkcjaEdycja(wlasciciel);
    FormNeuronEdycja = new TFormNeuronEdycja(wlasciciel);
    FormSynapsaEdycja = new TFormSynapsaEdycja(wlasciciel);
    // The designer's controller tab reaches its dialog through the
    // interface installed here.
    FormZarvoCentraleGsmEdycja = new TFormZarvoCentraleGsmEdycja(wlasciciel);
    // The interface is handed the dialog just created, so this must follow the line above.
    UstawEdycjeCentrali(FormZarvoCentraleGsmEdycja);
}
