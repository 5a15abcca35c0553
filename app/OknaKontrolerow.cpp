#include "app/OknaKontrolerow.h"

#include <QCheckBox>
#include <QObject>
#include <QPointer>

#include "app/OknoPodgladu.h"
#include "controllers/TFormDiagnostyka.h"
#include "controllers/TFormIdentyfikatorOdczyt.h"
#include "controllers/TFormTransponderOdczyt.h"
#include "residents/OdczytKodow.h"

namespace {

// The main window's view of the diagnostics: its refresh after a start or
// stop is the tree built anew, and a board's status change reaches the
// board's node. A child of its window, so it goes with it.
class OknoDiagnostyki : public QObject, public OknoPodgladu {
public:
    OknoDiagnostyki() : okno_(new TFormDiagnostyka) { setParent(okno_); }

    QWidget* Widget() override { return okno_; }
    void Odswiez() override { okno_->Wypelnij(); }
    void OdswiezKarte(int com, int adres) override { okno_->OdswiezKarte(com, adres); }

private:
    TFormDiagnostyka* okno_;
};

// A capture dialog behind the residents' interface. The dialog is a child
// of the window that asked for it, which may go first.
template <class Interfejs, class Dialog>
class Odczyt : public Interfejs {
public:
    explicit Odczyt(QWidget* wlasciciel) : dialog_(new Dialog(wlasciciel)) {}
    ~Odczyt() override { delete dialog_.data(); }

    void UstawKolejny(bool kolejny) override { dialog_->UstawKolejny(kolejny); }
    void UstawNieZamykaj(bool nieZamykaj) override { dialog_->UstawNieZamykaj(nieZamykaj); }
    void UstawCBIdentWiele(bool zaznaczony, bool wlaczony) override {
        dialog_->CBIdentWiele->setChecked(zaznaczony);
        dialog_->CBIdentWiele->setEnabled(wlaczony);
    }
    bool CBIdentWiele() const override { return dialog_ && dialog_->CBIdentWiele->isChecked(); }
    bool ZamknietoOk() const override { return dialog_ && dialog_->ZamknietoOk; }

protected:
    QPointer<Dialog> dialog_;
};

class OdczytIdentyfikatoraOkna : public Odczyt<OdczytIdentyfikatora, TFormIdentyfikatorOdczyt> {
public:
    using Odczyt::Odczyt;
    bool OdczytajZOkresem(int& rodzaj, std::string& kod, std::int32_t& licznik, bool bez, DataCzas& od,
                          DataCzas& do_) override {
        return dialog_ && dialog_->OdczytajZOkresem(rodzaj, kod, licznik, bez, od, do_);
    }
    bool Odczytaj(int& rodzaj, std::string& kod, std::int32_t& licznik, bool bez) override {
        return dialog_ && dialog_->Odczytaj(rodzaj, kod, licznik, bez);
    }
    bool Szukaj(int& rodzaj, std::string& kod, std::int32_t& licznik, bool bez) override {
        return dialog_ && dialog_->Szukaj(rodzaj, kod, licznik, bez);
    }
};

class OdczytTransponderaOkna : public Odczyt<OdczytTranspondera, TFormTransponderOdczyt> {
public:
    using Odczyt::Odczyt;
    bool Odczytaj(std::string& kod, bool bez) override { return dialog_ && dialog_->Odczytaj(kod, bez); }
    bool Szukaj(std::string& kod, bool bez) override { return dialog_ && dialog_->Szukaj(kod, bez); }
};

} // namespace

void ZarejestrujOknaKontrolerow() {
    UstawFabrykeOkna(RodzajOkna::Diagnostyka, []() -> OknoPodgladu* { return new OknoDiagnostyki; });
    UstawOdczytyKodow({[](QWidget* wlasciciel) -> std::unique_ptr<OdczytIdentyfikatora> {
                           return std::make_unique<OdczytIdentyfikatoraOkna>(wlasciciel);
                       },
                       [](QWidget* wlasciciel) -> std::unique_ptr<OdczytTranspondera> {
                           return std::make_unique<OdczytTransponderaOkna>(wlasciciel);
                       }});
}
