/*
 * Builds a checkable list widget whose items each carry an integer id under Qt::UserRole, with a
 * right-click menu that checks or unchecks every item. Dodaj adds items, Zaznaczone collects the
 * ids of checked ones, and DodajWiersze fills a list from a database table between its open and
 * close.
 */
#include "app/ListaZaznaczen.h"

#include <QAction>

#include <exception>

#include "core/ZapiszWyjatek.h"
#include "platform/db/Table.h"

ListaZaznaczen::ListaZaznaczen(const QString& nazwa, QWidget* parent) : QListWidget(parent) {
    setObjectName(nazwa);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* wszystkie = new QAction(QStringLiteral("Zaznacz wszystkie"), this);
    auto* zadne = new QAction(QStringLiteral("Odznacz wszystkie"), this);
    connect(wszystkie, &QAction::triggered, this, [this] { ZaznaczWszystkie(true); });
    connect(zadne, &QAction::triggered, this, [this] { ZaznaczWszystkie(false); });
    addActions({wszystkie, zadne});
}

void ListaZaznaczen::Dodaj(const QString& tekst, int id, bool zaznaczony) {
    auto* pozycja = new QListWidgetItem(tekst, this);
    pozycja->setFlags(pozycja->flags() | Qt::ItemIsUserCheckable);
    pozycja->setCheckState(zaznaczony ? Qt::Checked : Qt::Unchecked);
    pozycja->setData(Qt::UserRole, id);
}

// Scans from position od to the end, so leading items can be skipped with od = 1; an od at or past
// count() gives an empty vector.
std::vector<int> ListaZaznaczen::Zaznaczone(int od) const {
    std::vector<int> id;
    for (int i = od; i < count(); ++i)
        if (Zaznaczony(i))
            id.push_back(item(i)->data(Qt::UserRole).toInt());
    return id;
}

bool ListaZaznaczen::Zaznaczony(int pozycja) const {
    // A negative or past-the-end position reads as unchecked and never reaches item().
    return pozycja >= 0 && pozycja < count() && item(pozycja)->checkState() == Qt::Checked;
}

void ListaZaznaczen::ZaznaczWszystkie(bool zaznacz) {
    for (int i = 0; i < count(); ++i)
        item(i)->setCheckState(zaznacz ? Qt::Checked : Qt::Unchecked);
}

void DodajWiersze(ListaZaznaczen& lista, platform::db::Table& tabela, const char* klucz, const char* tekst,
                  const std::function<QString(QString)>& pokaz) {
    try {
        tabela.open();
        for (tabela.first(); !tabela.eof(); tabela.next()) {
            const QString nazwa = QString::fromStdString(tabela.field(tekst).asString());
            // With no pokaz the raw field text is shown.
            lista.Dodaj(pokaz ? pokaz(nazwa) : nazwa, tabela.field(klucz).asInt());
        }
    } catch (const std::exception& wyjatek) {
        ZapiszWyjatek(wyjatek, __FILE__, __LINE__);
    }
    // Closing sits outside the try, so the table is closed whether the loop finished or an
    // exception was logged.
    tabela.close();
}
