#pragma once
#include <QWidget>

#include <cstdint>

class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class Object_Com;
class Object_Enkoder;
class Object_Karta;
class Object_Magistrala;
class Object_Zarvo_Centrala;

// The window "Diagnostyka urządzeń": the health of the installation's links
// as a read-only tree of the buses with their boards, the encoders, and the
// controller ports with their controllers. Each node has a line of text and
// a healthy or faulty icon; a timer refreshes them every second.
//
// A node keeps the kind and id of what it shows, never the element: the
// model may be reloaded or an element deleted while the window is open, and
// a refresh that finds an element gone rebuilds the tree.
class TFormDiagnostyka : public QWidget {
    Q_OBJECT
public:
    enum Rodzaj : int { Grupa = 0, Magistrala = 1, Karta = 2, Port = 3, Centrala = 4, Enkoder = 6 };
    enum Obraz : int { Zdrowy = 1, Wadliwy = 2 };

    explicit TFormDiagnostyka(QWidget* parent = nullptr);
    ~TFormDiagnostyka() override;

    // The whole tree anew: after every start and stop of the system.
    void Wypelnij();
    // Texts and icons of every node: every second.
    void Odswiez();
    // The board of that bus and address, or every board of the bus for
    // adres -1; nothing when no node shows it.
    void OdswiezKarte(int com, int adres);

    static QString OpisMagistrali(const Object_Magistrala& magistrala);
    static QString OpisKarty(const Object_Karta& karta);
    static QString OpisPortu(const Object_Com& port);
    static QString OpisCentrali(const Object_Zarvo_Centrala& centrala);
    static QString OpisEnkodera(const Object_Enkoder& enkoder);

    // What a node shows and which image it has.
    static int RodzajWezla(const QTreeWidgetItem& wezel);
    static int IdWezla(const QTreeWidgetItem& wezel);
    static int ObrazWezla(const QTreeWidgetItem& wezel);

    QTreeWidget* TVSieci = nullptr;
    QPushButton* ButtonClose = nullptr;
    QTimer* Timer = nullptr;

private:
    void ButtonCloseClick();
    // False when the element the node shows is gone.
    bool OdswiezWezel(QTreeWidgetItem& wezel);
    QTreeWidgetItem* Dodaj(QTreeWidgetItem* rodzic, int rodzaj, int id, const QString& tekst, bool zdrowy);
};
