#pragma once
#include <string>
#include <vector>

#include "designer/EdycjaCentrali.h"
#include "designer/TFormEdycji.h"
#include "devices/Object_Zarvo_Klawiatura.h"

class QLabel;
class TFormZarvoKlawiaturaEdycja;

namespace platform::ui {
class DrawGrid;
}

// One of the maker's controllers with its optional GSM module and its
// keypads. The controller's row and its keypads' rows are written in one
// transaction, and the model follows only after the commit, so a refusal
// anywhere leaves both as they were. While the system runs (the designer
// shows only this tab then), the changes land between two ticks, and a
// controller on a port nothing has opened yet gets it opened at once.
class TFormZarvoCentraleGsmEdycja : public TFormEdycji, public EdycjaCentrali {
    Q_OBJECT
public:
    explicit TFormZarvoCentraleGsmEdycja(QWidget* parent = nullptr);
    ~TFormZarvoCentraleGsmEdycja() override;

    // Add empties the keypad list and offers the type list with nothing
    // chosen; the other fields keep what the dialog showed last.
    Object_Zarvo_Centrala* Dodaj() override;
    bool Edytuj(int idCentraliZarvoGsm) override;
    // The keypad list written for the controller in a transaction of its
    // own, the model following after the commit; false, the operator told,
    // when the database refused it.
    bool ZapiszKlawiatury(int idCentraliZarvoGsm);

    // The type list's families (TypWersja = type × 256 + version): the item
    // a stored value shows, -1 for none; and the value saved with an item,
    // which keeps a value the controller reported within the item's family.
    static int PozycjaTypu(int typWersja);
    static int TypWersjaPozycji(int pozycja, int zapisany);

    // The dialog's own keypads: copies of the controller's under their ids,
    // and entries added here under temporary ids (below 1) until written.
    Objects_Zarvo_Klawiatury KlawiaturyCentrali;

    QLineEdit* EditNazwa = nullptr;
    QLineEdit* EditComCentralaZarvo = nullptr;
    QComboBox* ComboBoxTypWersja = nullptr;
    QLineEdit* EditNumerSeryjny = nullptr;
    QLineEdit* EditAdres = nullptr;
    QLineEdit* EditAdresCentraliPC = nullptr;
    QPushButton* ButtonZmienAdresCentraliPC = nullptr;
    QCheckBox* CBProtokolNrSeryjny = nullptr;
    QGroupBox* GroupBoxZarvoKlawiatury = nullptr;
    platform::ui::DrawGrid* DrawGridZarvoKlawiatury = nullptr;
    QPushButton* ButtonDodaj = nullptr;
    QPushButton* ButtonEdytuj = nullptr;
    QPushButton* ButtonUsun = nullptr;
    QCheckBox* CheckBoxModulGSM = nullptr;
    QLabel* LabelComGsm = nullptr;
    QLineEdit* EditComGsm = nullptr;
    QLabel* LabelGsmPin = nullptr;
    QLineEdit* EditPin = nullptr;

    void CheckBoxModulGSMClick();
    void ButtonZmienAdresCentraliPCClick();
    void ButtonDodajClick();
    void ButtonEdytujClick();
    void ButtonUsunClick();

private:
    struct ZapisanaKlawiatura {
        int id;
        bool nowa;
        int numer;
        std::string nazwa;
        int idDeviceCloud;
    };

    int TypWersjaDoZapisu() const;
    int ComGsm() const;
    int PinGsm() const;
    void Wczytaj(const Object_Zarvo_Centrala& centrala);
    Object* Utworz(int id);
    void Zaktualizuj(Object_Zarvo_Centrala& centrala);
    // The port of its COM number opened while the system runs, and the
    // encoders' threads given the controllers as they are now.
    static void Uruchom(Object_Zarvo_Centrala& centrala);
    void OdswiezKlawiatury();
    // The keypad rows in the caller's transaction: the removed ones
    // deleted, the changed ones edited and the new ones appended. What the
    // model is to take is kept for ZastapKlawiatury.
    void ZapiszWierszeKlawiatur(int idCentrali, platform::db::Transaction& transakcja);
    void ZastapKlawiatury(int idCentrali);

    // Its own keypad dialog, a child.
    TFormZarvoKlawiaturaEdycja* klawiatura_ = nullptr;
    int edytowana_ = 0;
    std::vector<int> usuniete_;
    std::vector<ZapisanaKlawiatura> zapisane_;
};

extern TFormZarvoCentraleGsmEdycja* FormZarvoCentraleGsmEdycja;
