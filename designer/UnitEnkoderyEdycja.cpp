/*
 * Sets up the encoder edit dialog. The constructor builds the form and gives TFormEdycji's Edycja
 * an OpisEdycji holding the field checks, the column values for insert and update, and callbacks
 * that load, create and update an encoder. Dodaj and Edytuj only forward to Edycja. Creating an
 * encoder adds it to Enkodery and links it under a model lock, and both create and update publish
 * a fresh encoder snapshot afterwards. Ports are read from the digit fields, checked against 65535
 * and narrowed to 16 bits.
 */
#include "designer/UnitEnkoderyEdycja.h"

#include <QComboBox>
#include <QLineEdit>

#include "core/KontrolaTekstu.h"
#include "core/Objects_globals.h"
#include "core/TekstIPv4.h"
#include "database/TDM.h"
#include "devices/MigawkaEnkoderow.h"
#include "devices/Object_Enkoder.h"
#include "devices/Object_Zarvo_Centrala.h"

TFormEnkoderyEdycja* FormEnkoderyEdycja = nullptr;

namespace {

// The 0 is passed to LiczbaPola as its second argument.
int Port(const QLineEdit& pole) { return LiczbaPola(pole, 0); }

// The element and the encoder server keep ports in 16 bits: a larger one
// would be stored as one port and used as another.
bool PortWZakresie(const QLineEdit& pole) { return Port(pole) <= 65535; }

// The value is stored as the parsed number, the same value the range check saw, not as the field's
// text.
db::Value PortDoBazy(const QLineEdit& pole) { return db::Value(Port(pole)); }

} // namespace

TFormEnkoderyEdycja::TFormEnkoderyEdycja(QWidget* parent) : TFormEdycji(parent) {
    setObjectName(QStringLiteral("FormEnkoderyEdycja"));
    EditNazwa = PoleTekstu("EditNazwa", QString(), 40);
    EditIp = PoleTekstu("EditIp", QString(), 15);
    EditPortOut = EdycjaCyfr("EditPortOut", QString(), 5);
    EditPortOutForwarded = EdycjaCyfr("EditPortOutForwarded", QString(), 5);
    EditPortIn = EdycjaCyfr("EditPortIn", QString(), 5);
    EditPortInForwarded = EdycjaCyfr("EditPortInForwarded", QString(), 5);
    ComboBoxIdCentraliZarvoGsm = Lista("ComboBoxIdCentraliZarvoGsm");
    DodajWiersz(QStringLiteral("Nazwa"), EditNazwa);
    DodajWiersz(QStringLiteral("IP"), EditIp);
    DodajWiersz(QStringLiteral("Port wych."), EditPortOut);
    DodajWiersz(QStringLiteral("Port wych. zew."), EditPortOutForwarded);
    DodajWiersz(QStringLiteral("Port przych."), EditPortIn);
    DodajWiersz(QStringLiteral("Port przych. zew."), EditPortInForwarded);
    DodajWiersz(QStringLiteral("Centrala ZARVO"), ComboBoxIdCentraliZarvoGsm);

    OpisEdycji opis;
    opis.tytulDodawania = QStringLiteral("Dodawanie enkodera");
    opis.tytulEdycji = QStringLiteral("Edycja enkodera");
    opis.tabela = []() -> db::Table& { return DM->TableEnkodery; };
    opis.klucz = "IdEnkodera";
    opis.kontener = [] { return static_cast<Objects*>(Enkodery); };
    // The combo lists Centrale by name. The start value comes from IdCentraliZarvoGsm, which
    // Wczytaj sets in place of touching the combo.
    opis.wybory = {{ComboBoxIdCentraliZarvoGsm, [] { return static_cast<Objects*>(Centrale); },
                    [](const Object& c) { return static_cast<const Object_Zarvo_Centrala&>(c).Nazwa.str(); }, false,
                    &IdCentraliZarvoGsm}};
    // Each factory captures its field pointer by value, so the check reads the field's text when
    // it runs, not when it is built.
    const auto wpisany = [](const QLineEdit* pole) { return [pole] { return !pole->text().isEmpty(); }; };
    const auto wZakresie = [](const QLineEdit* pole) { return [pole] { return PortWZakresie(*pole); }; };
    // In this list the presence of all four ports comes before any range check, so an empty port
    // meets the "write a port" message rather than a range one. A central id of 0 fails the last
    // check.
    opis.sprawdzenia = {
        {wpisany(EditNazwa), QStringLiteral("Należy wpisać nazwę enkodera."), EditNazwa},
        {[this] { return SprawdzIPv4(EditIp->text().toStdString()); },
         QStringLiteral("Należy wpisać poprawny adres IP enkodera."), EditIp},
        {wpisany(EditPortOut), QStringLiteral("Należy wpisać port wyjściowego strumienia nasłuchiwania enkodera."),
         EditPortOut},
        {wpisany(EditPortIn), QStringLiteral("Należy wpisać port wejściowego strumienia nasłuchiwania enkodera."),
         EditPortIn},
        {wpisany(EditPortOutForwarded),
         QStringLiteral("Należy wpisać port wyjściowego strumienia dostępnego z zewnątrz (przekierowany) do "
                        "enkodera."),
         EditPortOutForwarded},
        {wpisany(EditPortInForwarded),
         QStringLiteral("Należy wpisać port wejściowego strumienia dostępnego z zewnątrz (przekierowany) do "
                        "enkodera."),
         EditPortInForwarded},
        {wZakresie(EditPortOut), QStringLiteral("Port wych. musi być z zakresu 0 do 65535."), EditPortOut},
        {wZakresie(EditPortIn), QStringLiteral("Port przych. musi być z zakresu 0 do 65535."), EditPortIn},
        {wZakresie(EditPortOutForwarded), QStringLiteral("Port wych. zew. musi być z zakresu 0 do 65535."),
         EditPortOutForwarded},
        {wZakresie(EditPortInForwarded), QStringLiteral("Port przych. zew. musi być z zakresu 0 do 65535."),
         EditPortInForwarded},
        {[this] { return Centrala() != 0; }, QStringLiteral("Należy wybrać centralę ZARVO enkodera."),
         ComboBoxIdCentraliZarvoGsm},
    };
    // The name, address and central values are shared by the insert and update column lists, and
    // the port lambdas are repeated in each. kolumnyEdycji names the same columns in a different
    // order.
    const auto nazwa = [this] { return db::Value(EditNazwa->text().toStdString()); };
    const auto ip = [this] { return db::Value(static_cast<std::int64_t>(Ip())); };
    const auto centrala = [this] { return db::Value(Centrala()); };
    opis.kolumny = {
        {"Nazwa", nazwa},
        {"Ipv4", ip},
        {"PortIn", [this] { return PortDoBazy(*EditPortIn); }},
        {"PortInForwarded", [this] { return PortDoBazy(*EditPortInForwarded); }},
        {"PortOut", [this] { return PortDoBazy(*EditPortOut); }},
        {"PortOutForwarded", [this] { return PortDoBazy(*EditPortOutForwarded); }},
        {"IdCentralaZarvoGsm", centrala},
    };
    opis.kolumnyEdycji = {
        {"Nazwa", nazwa},
        {"Ipv4", ip},
        {"PortOut", [this] { return PortDoBazy(*EditPortOut); }},
        {"PortOutForwarded", [this] { return PortDoBazy(*EditPortOutForwarded); }},
        {"PortIn", [this] { return PortDoBazy(*EditPortIn); }},
        {"PortInForwarded", [this] { return PortDoBazy(*EditPortInForwarded); }},
        {"IdCentralaZarvoGsm", centrala},
    };
    opis.duplikatDodawania = QStringLiteral("Taki enkoder już istnieje");
    opis.duplikatEdycji = QStringLiteral("Taki adres już istnieje");
    opis.wczytaj = [this](Object& e) { Wczytaj(static_cast<Object_Enkoder&>(e)); };
    opis.poPokazaniu = [this] { EditNazwa->setFocus(); };
    // The 16-bit casts follow the checks against 65535, the largest port that keeps its value when
    // narrowed.
    opis.utworz = [this](int id) -> Object* {
        // The first encoder also starts the health thread.
        Object_Enkoder* enkoder = Enkodery->Dodaj(
            id, EditNazwa->text().toStdString(), Ip(), static_cast<std::uint16_t>(Port(*EditPortOut)),
            static_cast<std::uint16_t>(Port(*EditPortOutForwarded)), static_cast<std::uint16_t>(Port(*EditPortIn)),
            static_cast<std::uint16_t>(Port(*EditPortInForwarded)), Centrala());
        {
            // Polacz runs under BlokadaModelu in its own scope, so the lock is released before the
            // snapshot is published.
            BlokadaModelu blokada;
            enkoder->Polacz();
        }
        OpublikujMigawkeEnkoderow();
        return enkoder;
    };
    opis.zaktualizuj = [this](Object& e) {
        Zapisz(static_cast<Object_Enkoder&>(e));
        // Zapisz takes the lock itself, so the snapshot is published only after it returns and the
        // lock is gone.
        OpublikujMigawkeEnkoderow();
    };
    Edycja.Opisz(std::move(opis));
}

Object_Enkoder* TFormEnkoderyEdycja::Dodaj() { return static_cast<Object_Enkoder*>(Edycja.Dodaj()); }

bool TFormEnkoderyEdycja::Edytuj(int idEnkodera) { return Edycja.Edytuj(idEnkodera); }

// The central is read from the first entry of wybory, which is its only entry.
int TFormEnkoderyEdycja::Centrala() const { return IdWyboru(Edycja.Opis().wybory.front()); }

std::uint32_t TFormEnkoderyEdycja::Ip() const { return TekstNaIPv4(EditIp->text().toStdString()); }

void TFormEnkoderyEdycja::Wczytaj(const Object_Enkoder& enkoder) {
    EditNazwa->setText(QString::fromStdString(enkoder.Nazwa.str()));
    EditIp->setText(QString::fromStdString(IPv4NaTekst(enkoder.IPv4)));
    EditPortOut->setText(QString::number(enkoder.PortOut));
    EditPortOutForwarded->setText(QString::number(enkoder.PortOutForwarded));
    EditPortIn->setText(QString::number(enkoder.PortIn));
    EditPortInForwarded->setText(QString::number(enkoder.PortInForwarded));
    IdCentraliZarvoGsm = enkoder.IdCentralaZarvoGsm;
}

// Every field is written and the encoder is relinked under one BlokadaModelu. Polacz runs last,
// after all the ids are set.
void TFormEnkoderyEdycja::Zapisz(Object_Enkoder& enkoder) {
    BlokadaModelu blokada;
    enkoder.Nazwa = EditNazwa->text().toStdString();
    enkoder.IPv4 = Ip();
    enkoder.PortOut = static_cast<std::uint16_t>(Port(*EditPortOut));
    enkoder.PortOutForwarded = static_cast<std::uint16_t>(Port(*EditPortOutForwarded));
    enkoder.PortIn = static_cast<std::uint16_t>(Port(*EditPortIn));
    enkoder.PortInForwarded = static_cast<std::uint16_t>(Port(*EditPortInForwarded));
    enkoder.IdCentralaZarvoGsm = Centrala();
    enkoder.Polacz();
}
