/*
 * The shared editing window lays its controls out in a form layout above an OK and Anuluj row, and
 * offers helpers that create named controls owned by the dialog and connect them. OK goes to the
 * EdycjaElementu member. A show that is not spontaneous calls FormShow, and Escape rejects. The
 * helpers only create and connect controls; a subclass places them with DodajWiersz or DodajTytul,
 * or nests them first with Obok, ZPrzyciskami or Ramka.
 */
#include "designer/TFormEdycji.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QButtonGroup>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QVBoxLayout>

#include <iterator>
#include <vector>

TFormEdycji::TFormEdycji(QWidget* parent) : QDialog(parent) {
    // Created without a parent; it is owned once it is added to the outer layout below.
    uklad_ = new QFormLayout;
    ButtonOk = new QPushButton(QStringLiteral("OK"), this);
    ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
    // As the default button, OK is pressed by Enter in a line edit; Przycisk turns auto-default
    // off on the extra buttons so none of them takes that role.
    ButtonOk->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Anuluj"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    auto* przyciski = new QHBoxLayout;
    przyciski->addStretch();
    przyciski->addWidget(ButtonOk);
    przyciski->addWidget(ButtonCancel);
    auto* uklad = new QVBoxLayout(this);
    uklad->addLayout(uklad_);
    // The stretch keeps the buttons at the bottom when the dialog is taller than the form.
    uklad->addStretch();
    uklad->addLayout(przyciski);
    connect(ButtonOk, &QPushButton::clicked, this, &TFormEdycji::ButtonOkClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Only an opening fills and selects: the window system's own show, when the
// dialog comes back from being minimised, must keep what the operator chose.
void TFormEdycji::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFormEdycji::keyPressEvent(QKeyEvent* event) {
    // On Escape FormKeyDown rejects and hides the dialog, so the base handler is skipped and does
    // not act on the key a second time.
    FormKeyDown(event->key());
    if (isVisible())
        QDialog::keyPressEvent(event);
}

// Escape anywhere in the dialog cancels it.
void TFormEdycji::FormKeyDown(int klawisz) {
    if (klawisz == Qt::Key_Escape)
        reject();
}

void TFormEdycji::DodajWiersz(const QString& etykieta, QWidget* kontrolka) { uklad_->addRow(etykieta, kontrolka); }

void TFormEdycji::DodajWiersz(QWidget* kontrolka) { uklad_->addRow(kontrolka); }

void TFormEdycji::DodajTytul(const QString& tytul) {
    auto* etykieta = new QLabel(tytul, this);
    QFont czcionka = etykieta->font();
    czcionka.setBold(true);
    etykieta->setFont(czcionka);
    uklad_->addRow(etykieta);
}


// The row stays in the layout, so it can be shown again through the same call.
void TFormEdycji::UkryjWiersz(QWidget* kontrolka) { uklad_->setRowVisible(kontrolka, false); }

QLineEdit* TFormEdycji::PoleTekstu(const char* nazwa, const QString& tekst, int maksimum) {
    auto* edycja = new QLineEdit(tekst, this);
    edycja->setObjectName(QString::fromLatin1(nazwa));
    // Zero or a negative maksimum keeps QLineEdit's default length limit.
    if (maksimum > 0)
        edycja->setMaxLength(maksimum);
    return edycja;
}

QLineEdit* TFormEdycji::EdycjaCyfr(const char* nazwa, const QString& tekst, int maksimum) {
    QLineEdit* edycja = PoleTekstu(nazwa, tekst, maksimum);
    // The pattern also matches an empty text, so a field cleared by the operator still passes the
    // validator; the edit owns the validator.
    edycja->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edycja));
    return edycja;
}

QComboBox* TFormEdycji::Lista(const char* nazwa, bool edytowalna) {
    auto* lista = new QComboBox(this);
    lista->setObjectName(QString::fromLatin1(nazwa));
    lista->setEditable(edytowalna);
    // Text typed into an editable list is not added to its items on Enter.
    if (edytowalna)
        lista->setInsertPolicy(QComboBox::NoInsert);
    return lista;
}

QPushButton* TFormEdycji::Przycisk(const char* nazwa, const QString& tekst) {
    auto* przycisk = new QPushButton(tekst, this);
    przycisk->setObjectName(QString::fromLatin1(nazwa));
    // The button does not become default when it has focus, so Enter keeps pressing OK.
    przycisk->setAutoDefault(false);
    return przycisk;
}

QCheckBox* TFormEdycji::PoleWlaczajace(const char* nazwa, const QString& tekst, QWidget* kontrolka) {
    auto* pole = new QCheckBox(tekst, this);
    pole->setObjectName(QString::fromLatin1(nazwa));
    // The control starts disabled to match the unticked box; setChecked also emits toggled, so a
    // box ticked in code enables it too.
    kontrolka->setEnabled(false);
    connect(pole, &QCheckBox::toggled, kontrolka, &QWidget::setEnabled);
    return pole;
}

QWidget* TFormEdycji::Obok(std::initializer_list<QWidget*> kontrolki, int rozciagany) {
    auto* wiersz = new QWidget(this);
    auto* uklad = new QHBoxLayout(wiersz);
    uklad->setContentsMargins(0, 0, 0, 0);
    // Three controls with rozciagany -1 give stretch 1 to index 2 and 0 to the others; an index
    // past the end stretches none of them.
    const int ostatni = static_cast<int>(kontrolki.size()) - 1;
    const int rozciagnij = rozciagany < 0 ? ostatni : rozciagany;
    int i = 0;
    for (QWidget* kontrolka : kontrolki)
        uklad->addWidget(kontrolka, i++ == rozciagnij ? 1 : 0);
    return wiersz;
}

QWidget* TFormEdycji::ZPrzyciskami(QWidget* lista, std::initializer_list<QPushButton*> przyciski) {
    auto* wiersz = new QWidget(this);
    auto* uklad = new QHBoxLayout(wiersz);
    uklad->setContentsMargins(0, 0, 0, 0);
    uklad->addWidget(lista, 1);
    auto* kolumna = new QVBoxLayout;
    for (QPushButton* przycisk : przyciski)
        kolumna->addWidget(przycisk);
    kolumna->addStretch();
    uklad->addLayout(kolumna);
    // The list gets a minimum height so it keeps some rows visible beside its buttons.
    lista->setMinimumHeight(90);
    return wiersz;
}

QGroupBox* TFormEdycji::Ramka(const char* nazwa, const QString& tytul, QWidget* lista,
                              std::initializer_list<QPushButton*> przyciski) {
    auto* ramka = new QGroupBox(tytul, this);
    ramka->setObjectName(QString::fromLatin1(nazwa));
    auto* uklad = new QVBoxLayout(ramka);
    uklad->addWidget(ZPrzyciskami(lista, przyciski));
    return ramka;
}

void TFormEdycji::WyborWykluczajacy(std::initializer_list<QComboBox*> listy) {
    // Copied, so each lambda holds the whole set by value after the initializer list is gone.
    const std::vector<QComboBox*> wszystkie(listy);
    for (QComboBox* lista : wszystkie)
        connect(lista, &QComboBox::activated, this, [lista, wszystkie] {
            for (QComboBox* inna : wszystkie)
                if (inna != lista)
                    inna->setCurrentIndex(-1);
        });
}

std::vector<QRadioButton*> TFormEdycji::PrzyciskiWyboru(std::initializer_list<std::pair<const char*, QString>> przyciski,
                                                       std::function<void()> klik) {
    // A group of its own: the buttons' rows need not share a parent.
    auto* grupa = new QButtonGroup(this);
    std::vector<QRadioButton*> utworzone;
    for (const auto& [nazwa, tekst] : przyciski) {
        auto* przycisk = new QRadioButton(tekst, this);
        przycisk->setObjectName(QString::fromLatin1(nazwa));
        grupa->addButton(przycisk);
        // Every button calls the same klik, and only on clicked, not when the group unchecks it.
        connect(przycisk, &QRadioButton::clicked, this, klik);
        utworzone.push_back(przycisk);
    }
    // The caller places the returned buttons; the group keeps them exclusive wherever they end up.
    return utworzone;
}
