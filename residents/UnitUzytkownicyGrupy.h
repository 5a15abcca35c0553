#pragma once
#include <QDialog>

#include <array>
#include <functional>
#include <optional>

class ListaElementow;
class Object;
class Objects;
class QAction;
class QHBoxLayout;
class QMenu;
class QPushButton;
class QTabWidget;

namespace platform::ui {
class DrawGrid;
}

// "Użytkownicy, grupy, adresy i obszary": the user groups, residents,
// addresses, flats, flat groups and areas, a tab each with its list and its
// add, edit and delete; the flats' PIN and number in their controller
// edited in their cells; identifiers read in for residents and flats one
// after the other, and their owners looked up. Made by its opener for one
// modal use over the global containers and the data module's tables the
// opener opened; the opener may disable tabs or take them out
// (UsunZakladke) before it shows the window. Closing after residents,
// flats or areas changed rebuilds the residents' devices.
class TFormUzytkownicyGrupy : public QDialog {
    Q_OBJECT
public:
    // The tabs in page order.
    enum Zakladka {
        ZakladkaGrup,
        ZakladkaUzytkownikow,
        ZakladkaAdresow,
        ZakladkaLokali,
        ZakladkaGrupLokali,
        ZakladkaObszarow,
        LiczbaZakladek
    };

    explicit TFormUzytkownicyGrupy(QWidget* owner = nullptr);
    ~TFormUzytkownicyGrupy() override;

    // The main window's logged-in operator, set by the opener.
    int IdAdministratora = 0;

    QTabWidget* PageControlUzytkownicy = nullptr;
    QWidget* TabSheetGrupyUzytkownikow = nullptr;
    QWidget* TabSheetUzytkownicy = nullptr;
    QWidget* TabSheetAdresy = nullptr;
    QWidget* TabSheetLokale = nullptr;
    QWidget* TabSheetGrupyLokali = nullptr;
    QWidget* TabSheetObszary = nullptr;
    platform::ui::DrawGrid* DrawGridGrupy = nullptr;
    platform::ui::DrawGrid* DrawGridUzytkownicy = nullptr;
    platform::ui::DrawGrid* DrawGridAdresy = nullptr;
    platform::ui::DrawGrid* DrawGridLokale = nullptr;
    platform::ui::DrawGrid* DrawGridGrupyLokali = nullptr;
    platform::ui::DrawGrid* DrawGridObszary = nullptr;
    // Dodaj, Edytuj (the default button) and Usuń of each tab, by Zakladka.
    std::array<QPushButton*, LiczbaZakladek> ButtonDodaj{};
    std::array<QPushButton*, LiczbaZakladek> ButtonEdytuj{};
    std::array<QPushButton*, LiczbaZakladek> ButtonUsun{};
    std::array<ListaElementow*, LiczbaZakladek> Listy{};
    QPushButton* ButtonDodajIdentyfikator = nullptr;
    QPushButton* ButtonDodajTransponder = nullptr;
    QPushButton* ButtonSzukaj = nullptr;
    QPushButton* ButtonLokaleDodajTransponder = nullptr;
    QPushButton* ButtonLokaleSzukaj = nullptr;
    QPushButton* ButtonLokaleNarzedzia = nullptr;
    QMenu* PopupMenuSzukajIdentyfikator = nullptr;
    QAction* MenuSzukajIdentyfikator = nullptr;
    QAction* MenuSzukajTransponder = nullptr;
    QMenu* PopupMenuLokaleNarzedzia = nullptr;
    QAction* MenuUtworzUzytkownikow = nullptr;
    QAction* MenuPrzepiszBreloki = nullptr;

    // Residents, flats or areas were added or changed: closing rebuilds the
    // residents' devices.
    bool ZmienionoPowiazania = false;
    // The identifier counts are recounted at the next change of tab.
    bool ZmienionoLiczniki = false;
    // The flat whose cell has the editor open (its id) and the column the
    // editor last opened in.
    int LokalEdycji = 0;
    int KolumnaEdycji = 0;

    // Takes the tab out of the page control; its list is then left alone.
    void UsunZakladke(QWidget* zakladka);
    bool JestZakladka(Zakladka zakladka) const;

    void Dodaj(Zakladka zakladka);
    void Edytuj(Zakladka zakladka);
    void Usun(Zakladka zakladka);
    // The edit steps of the residents' and flats' tabs; the identifier, when
    // the element holds it, is the one the dialog selects.
    bool EdytujUzytkownika(int idIdentyfikatora = 0);
    bool EdytujLokal(int idIdentyfikatora = 0);
    // A double click on a body cell edits its element.
    void KliknijPodKursorem(int kolumna, int wiersz);
    void KliknietoZakladke(int indeks);

    // The PIN (column 5) and number in the controller (column 6) of a flat
    // as its cell's editor shows them, and what it stores when it closes.
    QString TekstKomorki(int kolumna, int wiersz);
    void ZapiszKomorke(int kolumna, int wiersz, const QString& tekst);
    void PokazBladZapisu(int wynik);

    // "Utwórz użytkowników do lokali": a resident for each flat that has
    // none, in the dialog that lists them.
    void UtworzUzytkownikowDoLokali();

    // Reading identifiers in (the system runs: the codes come from its
    // readers and controllers). The kind and the repeat flag go in and come
    // back as the capture left them; okButton says whether it was closed
    // with "&OK" rather than "&Kolejny użytkownik". True when one was stored.
    bool DodajIdentyfikator(int& rodzaj, bool* powtarzaj = nullptr, bool* przyciskOk = nullptr);
    bool DodajTransponder(int idUzytkownika, int idLokalu, bool* powtarzaj = nullptr, bool* przyciskOk = nullptr);
    // The runs down the residents' or flats' list.
    void DodawanieIdentyfikatorow();
    void DodawanieTransponderowUzytkownikow();
    void DodawanieTransponderowLokali();
    // A presented identifier's owner opened in its dialog with it selected.
    bool SzukajIdentyfikatora();
    bool SzukajTranspondera();
    bool SzukajTransponderaLokalu();
    // "Przepisz breloki z lokali do użytkowników".
    void PrzepiszBreloki();

    void PokazMenuSzukaj();
    void PokazMenuNarzedzia();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int wynik) override;

private:
    struct Opis;
    const Opis& OpisZakladki(Zakladka zakladka) const;
    // A tab with its grid and its Dodaj, Edytuj and Usuń; the row of buttons
    // to add the tab's own to.
    QHBoxLayout* Strona(Zakladka zakladka, const QString& tytul, const char* nazwaStrony, QWidget*& strona,
                        const char* nazwaSiatki, platform::ui::DrawGrid*& siatka);
    QPushButton* Przycisk(QHBoxLayout& rzad, const char* nazwa, const QString& tekst);
    void UstawListy();
    void UstawEdycjeLokali();
    bool EdytujElement(Zakladka zakladka, int idIdentyfikatora);
    bool OtworzWlasciciela(Zakladka zakladka, const Object* identyfikator);
    bool SzukajTransponderaW(Zakladka zakladka);
    // A resident and a flat.
    struct Para {
        int idUzytkownika;
        int idLokalu;
    };
    void DodawanieTransponderow(Zakladka zakladka, const std::function<std::optional<Para>(int id)>& wlasciciele);
    static Objects* Kontener(Zakladka zakladka);
    platform::ui::DrawGrid* Siatka(Zakladka zakladka) const;
    // The element on the tab's current row; null on the empty row.
    Object* Biezacy(Zakladka zakladka) const;
    // Sorts the tab's container again with its stored kind and shows it with
    // the element's row current (the row kept when the element is gone).
    void PokazElement(Zakladka zakladka, int id);
    void Przelicz();
    // After an identifier was stored in a run: whether the run goes on, on
    // which row.
    bool NastepnyKrok(platform::ui::DrawGrid& siatka, bool& powtarzaj, bool przyciskOk);
    void PokazMenu(QMenu& menu, QPushButton& przycisk);
};
