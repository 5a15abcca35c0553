/*
 * Collects a Vendrix .pdb dump and four import options, then runs ImportujBazeVendrix with them on
 * a worker thread through PracaWWatku and reports the result. The path goes ButtonPlikClick, which
 * fills the path, then ButtonImportujClick, which calls Importuj and shows the outcome, closing
 * with Accepted on success. trwa_ is set for the whole run: it makes ButtonImportujClick return at
 * once and makes reject ignore closing while the event loop keeps turning.
 */
#include "app/UnitImportVendrix.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <string>

#include "database/VendrixImportZapis.h"
#include "designer/PracaWWatku.h"
#include "platform/ui/Dialogs.h"

namespace ui = platform::ui;

namespace {

QCheckBox* Opcja(QWidget* rodzic, const char* nazwa, const QString& tekst) {
    auto* pole = new QCheckBox(tekst, rodzic);
    pole->setObjectName(QString::fromLatin1(nazwa));
    // All four options start checked, so a plain import brings in remote controls and users, skips
    // users without remote controls and moves the index to the surname.
    pole->setChecked(true);
    return pole;
}

// Unlike the ADMIN import's helper, this one leaves auto-default as Qt sets it.
QPushButton* Przycisk(QWidget* rodzic, const char* nazwa, const QString& tekst) {
    auto* przycisk = new QPushButton(tekst, rodzic);
    przycisk->setObjectName(QString::fromLatin1(nazwa));
    return przycisk;
}

} // namespace

TFormImportVendrix::TFormImportVendrix(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormImportVendrix"));
    setWindowTitle(QStringLiteral("Import bazy Vendrix"));

    auto* kopia = new QGroupBox(QStringLiteral("Kopia bazy Vendrix"), this);
    EditPlik = new QLineEdit(kopia);
    EditPlik->setObjectName(QStringLiteral("EditPlik"));
    EditPlik->setMinimumWidth(320);
    ButtonPlik = Przycisk(kopia, "ButtonPlik", QStringLiteral("Wybierz"));
    auto* plik = new QHBoxLayout;
    plik->addWidget(EditPlik, 1);
    plik->addWidget(ButtonPlik);
    auto* ukladKopii = new QVBoxLayout(kopia);
    ukladKopii->addWidget(new QLabel(QStringLiteral("Wybierz plik bazy"), kopia));
    ukladKopii->addLayout(plik);

    auto* opcje = new QGroupBox(QStringLiteral("Opcje "), this);
    CBImportIdentyfikatory = Opcja(opcje, "CBImportIdentyfikatory", QStringLiteral("Importuj piloty"));
    CBImportUzytkownicy = Opcja(opcje, "CBImportUzytkownicy", QStringLiteral("Importuj użytkowników"));
    CBPominUzytkownikowBezIdent =
        Opcja(opcje, "CBPominUzytkownikowBezIdent", QStringLiteral("Pomiń użytkowników bez pilotów"));
    CBMapowanieIndeksNazwisko =
        Opcja(opcje, "CBMapowanieIndeksNazwisko", QStringLiteral("Przenieś Indeks => Naziwsko"));
    auto* ukladOpcji = new QVBoxLayout(opcje);
    for (QCheckBox* pole :
         {CBImportIdentyfikatory, CBImportUzytkownicy, CBPominUzytkownikowBezIdent, CBMapowanieIndeksNazwisko})
        ukladOpcji->addWidget(pole);

    ButtonImportuj = Przycisk(this, "ButtonImportuj", QStringLiteral("&Importuj"));
    ButtonImportuj->setDefault(true);
    ButtonAnuluj = Przycisk(this, "ButtonAnuluj", QStringLiteral("&Anuluj"));
    auto* przyciski = new QHBoxLayout;
    przyciski->addStretch();
    przyciski->addWidget(ButtonImportuj);
    przyciski->addWidget(ButtonAnuluj);

    auto* uklad = new QVBoxLayout(this);
    uklad->addWidget(kopia);
    uklad->addWidget(opcje);
    uklad->addLayout(przyciski);
    // The dialog takes its layout's size hint and cannot be resized.
    uklad->setSizeConstraint(QLayout::SetFixedSize);

    connect(ButtonPlik, &QPushButton::clicked, this, &TFormImportVendrix::ButtonPlikClick);
    connect(ButtonImportuj, &QPushButton::clicked, this, &TFormImportVendrix::ButtonImportujClick);
    // Anuluj goes through the overridden reject, so it does nothing while an import runs.
    connect(ButtonAnuluj, &QPushButton::clicked, this, &TFormImportVendrix::reject);
}

void TFormImportVendrix::ButtonPlikClick() {
    ui::FileDialogRequest prosba;
    prosba.owner = this;
    prosba.kind = ui::FileDialogKind::Open;
    prosba.filter = QStringLiteral("Kopia bazy Vendrix (*.pdb)|*.pdb");
    prosba.start = EditPlik->text();
    // Only an existing file can be chosen. A cancelled dialog leaves the path unchanged.
    prosba.existingOnly = true;
    if (const auto plik = ui::FileDialog(prosba))
        EditPlik->setText(*plik);
}

void TFormImportVendrix::ButtonImportujClick() {
    // The loop keeps turning during an import, so a second click can arrive while one runs; it
    // would otherwise start a nested import.
    if (trwa_)
        return;
    // ImportujBazeVendrix returns only a bool, so the failure message gives no detail.
    if (!Importuj()) {
        ui::MessageBox(this, QStringLiteral("Błąd importu bazy Vendrix"),
                       QStringLiteral("Import z bazy systemu Vendrix zakończył się niepowodzeniem."), ui::Icon::Error);
        return;
    }
    ui::MessageBox(this, QStringLiteral("Import bazy Vendrix"),
                   QStringLiteral("Dane z bazy Vendrix zostały zaimportowane."), ui::Icon::Information);
    accept();
}

void TFormImportVendrix::reject() {
    if (!trwa_)
        QDialog::reject();
}

bool TFormImportVendrix::Importuj() {
    // The path and options are taken on the GUI thread before the worker starts. The lambda
    // captures them by reference; they live until PracaWWatku returns.
    const std::string plik = EditPlik->text().toStdString();
    OpcjeImportuVendrix opcje;
    opcje.identyfikatory = CBImportIdentyfikatory->isChecked();
    opcje.uzytkownicy = CBImportUzytkownicy->isChecked();
    opcje.pominUzytkownikowBezIdentyfikatorow = CBPominUzytkownikowBezIdent->isChecked();
    opcje.indeksJakoNazwisko = CBMapowanieIndeksNazwisko->isChecked();
    // The flag goes up before any work starts; the scope guard below lowers it on return and on an
    // exception alike.
    trwa_ = true;
    // Left set by an exception, it would refuse every later import and the
    // dialog's close.
    const auto koniec = qScopeGuard([this] { trwa_ = false; });
    const bool wynik = PracaWWatku(*this, [&](platform::db::Connection& polaczenie) {
        return ImportujBazeVendrix(polaczenie, plik, opcje);
    });
    return wynik;
}
