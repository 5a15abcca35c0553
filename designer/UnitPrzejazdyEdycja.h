#pragma once
#include <memory>
#include <utility>
#include <vector>

#include "designer/TFormEdycji.h"

class Object_Przejazd;
class Object_Przejazd_Posredni;
class Objects_Przejazdy_Posrednie;
class Objects_Wejscia;
class QCheckBox;

namespace platform::ui {
class DrawGrid;
}

// The passage dialog. Beside the passage's row it edits the rows that hang
// on it, its holding inputs and its intermediate passages, in two working
// lists that are written with the row, in its transaction, and reach the
// global containers only after the commit.
class TFormPrzejazdyEdycja : public TFormEdycji {
    Q_OBJECT
public:
    explicit TFormPrzejazdyEdycja(QWidget* parent = nullptr);
    ~TFormPrzejazdyEdycja() override;

    // Add resets the name, the passage id and the ids of the combo boxes and
    // empties both lists; the reader box, the timeout, the modes, both flags
    // and the description keep what the dialog showed last.
    Object_Przejazd* Dodaj();
    bool Edytuj(int idPrzejazdu);

    // Start values.
    int IdPrzejazdu = 0;
    int IdBramy = 0;
    int IdCzytnika = 0;
    int IdWejsciaStart = 0;
    int IdWejsciaKoniec = 0;
    int IdWyjsciaStop = 0;
    int IdWyjsciaCzujnikStartowy = 0;
    int IdWyjsciaCzekaj = 0;
    int IdWyjsciaJedz = 0;

    QLineEdit* EditNazwa = nullptr;
    QComboBox* ComboBoxBrama = nullptr;
    QCheckBox* CheckBoxBezCzytnika = nullptr;
    QComboBox* ComboBoxCzytnik = nullptr;
    QLineEdit* EditMaszCzasNiekatywnosci = nullptr;
    QComboBox* ComboBoxCzujnikStart = nullptr;
    QComboBox* ComboBoxCzujnikKoniec = nullptr;
    platform::ui::DrawGrid* DrawGridCzujnikiPodtrzymujace = nullptr;
    QPushButton* ButtonPodtrzymanieEdycja = nullptr;
    QComboBox* ComboBoxSygnalizatorStop = nullptr;
    QComboBox* ComboBoxSygnalizatorStopTryb = nullptr;
    QComboBox* ComboBoxSygnalizatorCzujnikStartowy = nullptr;
    QComboBox* ComboBoxSygnalizatorCzujnikStartowyTryb = nullptr;
    QComboBox* ComboBoxSygnalizatorCzekaj = nullptr;
    QComboBox* ComboBoxSygnalizatorCzekajTryb = nullptr;
    QComboBox* ComboBoxSygnalizatorJedz = nullptr;
    QComboBox* ComboBoxSygnalizatorJedzTryb = nullptr;
    QCheckBox* CBPosredni = nullptr;
    QCheckBox* CBFunkcjaWycofania = nullptr;
    QLineEdit* EditOpis = nullptr;
    platform::ui::DrawGrid* DrawGridPrzejazdyPosrednie = nullptr;
    QPushButton* ButtonPosredniEdycja = nullptr;
    QPushButton* ButtonPosredniDodaj = nullptr;
    QPushButton* ButtonPosredniUsun = nullptr;

    void ButtonPodtrzymanieEdycjaClick();
    void ButtonPosredniEdycjaClick();
    void ButtonPosredniDodajClick();
    void ButtonPosredniUsunClick();
    // A header cell of either child grid sorts the holding list.
    void NaglowekClick(int kolumna);

    // The working lists, while Add or Edit runs: the holding inputs borrowed
    // from Wejscia, and copies of the intermediate passages.
    const Objects_Wejscia& Podtrzymanie() const { return *podtrzymanie_; }
    const Objects_Przejazdy_Posrednie& Posrednie() const { return *posrednie_; }

private:
    enum Wybor {
        WyborBramy,
        WyborCzytnika,
        WyborStartu,
        WyborKonca,
        WyborStop,
        WyborCzujnikStartowy,
        WyborCzekaj,
        WyborJedz,
    };
    int Wybrany(Wybor wybor) const;
    bool FunkcjaWycofania() const;
    void Wczytaj(const Object_Przejazd& przejazd);
    void Zapisz(Object_Przejazd& przejazd) const;
    void OproznijListy();
    void OdswiezListy();
    Object_Przejazd_Posredni* PosredniWBiezacymWierszu() const;

    // The child rows of the passage rewritten in the transaction of its row;
    // the keys they get are kept for the memory that follows the commit.
    void ZapiszPodtrzymanie(int idPrzejazdu, platform::db::Transaction& transakcja);
    void ZapiszPosrednie(int idPrzejazdu, platform::db::Transaction& transakcja);
    // After the commit: the passage's old entries go, the written ones come.
    void ZastapPodtrzymanie(int idPrzejazdu);
    void ZastapPosrednie(int idPrzejazdu);

    std::unique_ptr<Objects_Wejscia> podtrzymanie_;
    std::unique_ptr<Objects_Przejazdy_Posrednie> posrednie_;
    // Key of each written row, and its input or working-list entry.
    std::vector<std::pair<int, int>> zapisanePodtrzymanie_;
    std::vector<std::pair<int, const Object_Przejazd_Posredni*>> zapisanePosrednie_;
};

extern TFormPrzejazdyEdycja* FormPrzejazdyEdycja;
