/*
 * Provides the options dialog: it builds five tabs of widgets with their default values, then
 * fills them from the autostart Run key and the settings key of the registry. On OK it checks the
 * backup folder and writes the values back, keeping the dialog open if any write fails. The cloud
 * buttons run their exchanges through WTle on a worker thread while a local event loop keeps the
 * window alive. State shared with the rest of the program goes through rejestr_ and the globals
 * FormMain, DMCloud and Centrale. The days mask uses bit i for CheckBoxDz[i], and the same index i
 * selects the label in kDni.
 */
#include "app/UnitOptions.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTabWidget>
#include <QVBoxLayout>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <exception>
#include <thread>

#include "platform/ui/Klepsydra.h"
#include "app/Modalnie.h"
#include "app/UnitCloudIntegration.h"
#include "app/UnitMain.h"
#include "cloud/TDMCloud.h"
#include "core/KontrolaTekstu.h"
#include "core/Objects_globals.h"
#include "core/ZapiszWyjatek.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "platform/registry/Registry.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/PozycjaOkna.h"

namespace ui = platform::ui;
using platform::registry::Registry;

namespace {

// Index 0 is Monday. The same order runs through bit i of the days mask, the checkbox
// CheckBoxDz[i] and day number i+1 in the schedule lines.
const char* const kDni[7] = {"Pn", "Wt", "Śr", "Cz", "Pt", "So", "Nd"};

// Passes the whole int range, so only the fallback zamiast decides what a text that is not a
// number turns into. Callers rely on this for empty edits.
int Liczba(const QString& tekst, int zamiast) {
    return TekstNaLiczbeWZakresie(tekst.toStdString(), INT_MIN, INT_MAX, zamiast);
}

// The parent widget owns the edit. When cyfr is positive the edit takes only digits, at most cyfr
// of them. An empty text still passes the pattern, and there is no range check here: with cyfr 5,
// "99999" is accepted.
QLineEdit* Edycja(QWidget* rodzic, const char* nazwa, const QString& tekst, int cyfr = 0) {
    auto* edycja = new QLineEdit(tekst, rodzic);
    edycja->setObjectName(QString::fromLatin1(nazwa));
    if (cyfr > 0) {
        edycja->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edycja));
        edycja->setMaxLength(cyfr);
    }
    return edycja;
}

QCheckBox* Pole(QWidget* rodzic, const char* nazwa, const QString& tekst) {
    auto* pole = new QCheckBox(tekst, rodzic);
    pole->setObjectName(QString::fromLatin1(nazwa));
    return pole;
}

QPushButton* Przycisk(QWidget* rodzic, const char* nazwa, const QString& tekst) {
    auto* przycisk = new QPushButton(tekst, rodzic);
    przycisk->setObjectName(QString::fromLatin1(nazwa));
    return przycisk;
}

// A missing value becomes an empty string, so the target is cleared rather than left as it was.
QString Tekst(const std::optional<std::string>& wartosc) {
    return QString::fromStdString(wartosc.value_or(std::string()));
}

// The program as its autostart entry names it.
QString SciezkaProgramu() {
    return QCoreApplication::applicationFilePath();
}

} // namespace

TFormOptions::TFormOptions(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormOptions"));
    setWindowTitle(QStringLiteral("Opcje"));
    // Zbuduj has to run before WczytajOpcje, because loading writes into the widgets it creates.
    Zbuduj();
    // The registry accessor lives as long as the window.
    rejestr_ = std::make_unique<Registry>();
    // Stored values overwrite the defaults Zbuduj set. Any entry that is absent keeps its default.
    WczytajOpcje();
}

TFormOptions::~TFormOptions() = default;

void TFormOptions::Zbuduj() {
    // Start-up tests and unusual set-ups point the program at another server.
    const char* serwer = std::getenv("KANDOR_DB_HOST");
    const char* port = std::getenv("KANDOR_DB_PORT");

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));

    // "Ogólne"
    auto* ogolne = new QWidget;
    CheckBoxAutoStart = Pole(ogolne, "CheckBoxAutoStart", QStringLiteral("Uruchom Kandoro wraz ze startem Windows"));
    auto* baza = new QGroupBox(QStringLiteral("Baza danych"), ogolne);
    // The environment value is used only when it is set and not empty; otherwise the default host
    // applies. ButtonOkClick writes none of the database fields.
    EditDbAddress = Edycja(baza, "EditDbAddress", serwer && *serwer ? QString::fromLocal8Bit(serwer) : "127.0.0.1");
    // Five digits allow values above 65535. PortBazy clamps the value when it is read.
    EditDbPort = Edycja(baza, "EditDbPort", port && *port ? QString::fromLocal8Bit(port) : "12345", 5);
    EditDbName = Edycja(baza, "EditDbName", QStringLiteral("kandor"));
    EditDbUser = Edycja(baza, "EditDbUser", QStringLiteral("kandor"));
    EditDbPassword = Edycja(baza, "EditDbPassword", QStringLiteral("vemtis"));
    EditDbPassword->setEchoMode(QLineEdit::Password);
    auto* bazaUklad = new QFormLayout(baza);
    bazaUklad->addRow(QStringLiteral("Adres serwera PostgreSQL"), EditDbAddress);
    bazaUklad->addRow(QStringLiteral("Port serwera baz danych"), EditDbPort);
    bazaUklad->addRow(QStringLiteral("Nazwa bazy"), EditDbName);
    bazaUklad->addRow(QStringLiteral("Użytkownik bazy danych"), EditDbUser);
    bazaUklad->addRow(QStringLiteral("Hasło użytkownika"), EditDbPassword);
    CheckBoxSystemAutostart =
        Pole(ogolne, "CheckBoxSystemAutostart", QStringLiteral("Uruchom system po uruchomieniu Kandoro"));
    auto* ogolneUklad = new QVBoxLayout(ogolne);
    ogolneUklad->addWidget(CheckBoxAutoStart);
    ogolneUklad->addWidget(baza);
    ogolneUklad->addWidget(CheckBoxSystemAutostart);
    ogolneUklad->addStretch();
    PageControl->addTab(ogolne, QStringLiteral("Ogólne"));

    // "Kopia bazy"
    auto* kopia = new QWidget;
    auto* folder = new QGroupBox(QStringLiteral("Wykonuj automatycznie kopie bazy do folderu"), kopia);
    EditFolderKopiiBezpieczenstwa = Edycja(folder, "EditFolderKopiiBezpieczenstwa",
                                           QString::fromStdString(FolderDokumentow()));
    ButtonFolderKopiiBezpieczenstwa = Przycisk(folder, "ButtonFolderKopiiBezpieczenstwa", QStringLiteral("&Wybierz"));
    auto* folderUklad = new QHBoxLayout(folder);
    folderUklad->addWidget(EditFolderKopiiBezpieczenstwa);
    folderUklad->addWidget(ButtonFolderKopiiBezpieczenstwa);
    auto* dni = new QGroupBox(QStringLiteral("Kopie wykonuj w dniach"), kopia);
    auto* dniUklad = new QHBoxLayout(dni);
    // The checkboxes are named CheckBoxDz1 to CheckBoxDz7, while the array index starts at 0.
    // Index i matches bit i of the stored mask.
    for (int i = 0; i < 7; ++i) {
        const std::string nazwa = "CheckBoxDz" + std::to_string(i + 1);
        CheckBoxDz[i] = Pole(dni, nazwa.c_str(), QString::fromUtf8(kDni[i]));
        dniUklad->addWidget(CheckBoxDz[i]);
    }
    auto* godzina = new QGroupBox(QStringLiteral("O godzinie"), kopia);
    // Each edit holds at most two digits but has no range check. For example, "99" is kept and
    // saved as it stands.
    EditKopiaGodzina = Edycja(godzina, "EditKopiaGodzina", QStringLiteral("0"), 2);
    EditKopiaMinuty = Edycja(godzina, "EditKopiaMinuty", QStringLiteral("0"), 2);
    auto* godzinaUklad = new QHBoxLayout(godzina);
    godzinaUklad->addWidget(EditKopiaGodzina);
    godzinaUklad->addWidget(new QLabel(QStringLiteral(":"), godzina));
    godzinaUklad->addWidget(EditKopiaMinuty);
    auto* konserwacja = new QGroupBox(QStringLiteral("Konserwacja bazy"), kopia);
    CheckBoxUsuwanieZdarzen = Pole(konserwacja, "CheckBoxUsuwanieZdarzen",
                                   QStringLiteral("Po wykonaniu kopii bazy usuń zdarzenia sprzed dni"));
    // Ten digits can go beyond int. The save passes the text through Liczba with fallback 0.
    EditUsuwanieZdarzenDni = Edycja(konserwacja, "EditUsuwanieZdarzenDni", QStringLiteral("60"), 10);
    auto* konserwacjaUklad = new QHBoxLayout(konserwacja);
    konserwacjaUklad->addWidget(CheckBoxUsuwanieZdarzen);
    konserwacjaUklad->addWidget(EditUsuwanieZdarzenDni);
    auto* kopiaUklad = new QVBoxLayout(kopia);
    kopiaUklad->addWidget(folder);
    kopiaUklad->addWidget(dni);
    kopiaUklad->addWidget(godzina);
    kopiaUklad->addWidget(konserwacja);
    kopiaUklad->addStretch();
    PageControl->addTab(kopia, QStringLiteral("Kopia bazy"));

    // "Wizualizacje"
    auto* wizualizacje = new QWidget;
    auto* wizualizacja3d = new QGroupBox(QStringLiteral("Wizualizacja 3D"), wizualizacje);
    // This edit has no digit validator. EditWizualizacjaMonitorExit turns any value that is not
    // positive back into "1".
    EditWizualizacjaMonitor = Edycja(wizualizacja3d, "EditWizualizacjaMonitor", QStringLiteral("1"));
    LabelMonitors = new QLabel(wizualizacja3d);
    LabelMonitors->setObjectName(QStringLiteral("LabelMonitors"));
    auto* wizualizacja3dUklad = new QFormLayout(wizualizacja3d);
    wizualizacja3dUklad->addRow(QStringLiteral("Okno wizualizacji pokaż na monitorze"), EditWizualizacjaMonitor);
    wizualizacja3dUklad->addRow(LabelMonitors);
    auto* przyciski = new QGroupBox(QStringLiteral("Parametry przycisków"), wizualizacje);
    // These edits start empty. On save, an empty width is stored as 0 and an empty height as 40,
    // through the fallbacks in ButtonOkClick.
    EditPrzyciskiSzerokosc = Edycja(przyciski, "EditPrzyciskiSzerokosc", QString());
    EditPrzyciskiWysokosc = Edycja(przyciski, "EditPrzyciskiWysokosc", QString());
    // The button's text is the font point size. WybierzCzcionke changes it, and the save stores it
    // as a number.
    BtnPrzyciskiWielkoscCzcionki = Przycisk(przyciski, "BtnPrzyciskiWielkoscCzcionki", QStringLiteral("8"));
    auto* przyciskiUklad = new QFormLayout(przyciski);
    przyciskiUklad->addRow(QStringLiteral("Minimlna szerokość przycisków"), EditPrzyciskiSzerokosc);
    przyciskiUklad->addRow(QStringLiteral("Wysokość przycisków"), EditPrzyciskiWysokosc);
    przyciskiUklad->addRow(QStringLiteral("Wielkość czcionki przycisków"), BtnPrzyciskiWielkoscCzcionki);
    auto* zdarzenia = new QGroupBox(QStringLiteral("Parametry zdarzeń"), wizualizacje);
    BtnWielkoscCzcionkiZdarzen = Przycisk(zdarzenia, "BtnWielkoscCzcionkiZdarzen", QStringLiteral("8"));
    CheckBoxZdarzeniaMalejaco =
        Pole(zdarzenia, "CheckBoxZdarzeniaMalejaco", QStringLiteral("Najnowsze zdarzenia na górze"));
    auto* zdarzeniaUklad = new QFormLayout(zdarzenia);
    zdarzeniaUklad->addRow(QStringLiteral("Wielkość czcionki"), BtnWielkoscCzcionkiZdarzen);
    zdarzeniaUklad->addRow(CheckBoxZdarzeniaMalejaco);
    auto* wizualizacjeUklad = new QVBoxLayout(wizualizacje);
    wizualizacjeUklad->addWidget(wizualizacja3d);
    wizualizacjeUklad->addWidget(przyciski);
    wizualizacjeUklad->addWidget(zdarzenia);
    wizualizacjeUklad->addStretch();
    PageControl->addTab(wizualizacje, QStringLiteral("Wizualizacje"));

    // "Chmura"
    auto* chmura = new QWidget;
    auto* identyfikacja = new QGroupBox(QStringLiteral("Identyfikacja"), chmura);
    EditCloudAddress = Edycja(identyfikacja, "EditCloudAddress", QString());
    EditFacilityId = Edycja(identyfikacja, "EditFacilityId", QString());
    // The user cannot edit this field. It is filled only from the registry or from a successful
    // integration.
    EditFacilityId->setReadOnly(true);
    EditFacilityId->setMaxLength(255);
    ButtonCloudConnect = Przycisk(identyfikacja, "ButtonCloudConnect", QStringLiteral("&Połącz"));
    auto* identyfikacjaUklad = new QFormLayout(identyfikacja);
    identyfikacjaUklad->addRow(QStringLiteral("Adres chmury"), EditCloudAddress);
    identyfikacjaUklad->addRow(QStringLiteral("ID obiektu"), EditFacilityId);
    identyfikacjaUklad->addRow(ButtonCloudConnect);
    auto* https = new QGroupBox(QStringLiteral("Wbudowany serwer HTTPS do integracji"), chmura);
    // Limited to five digits. Text that is not a number is saved as 443.
    EditFacilityPort = Edycja(https, "EditFacilityPort", QStringLiteral("443"), 5);
    EditFacilityPort->setToolTip(QStringLiteral("Port, na którym system nasłuchuje połączeń HTTPS (integracja z "
                                                "aplikacjami do interakcji z systemem i urządzeniami)"));
    EditCertFile = Edycja(https, "EditCertFile", QString());
    EditCertFile->setToolTip(QStringLiteral("Certyfikat SSL dla wbudowanego serwera HTTPS"));
    ButtonCertFile = Przycisk(https, "ButtonCertFile", QStringLiteral("..."));
    EditKeyFile = Edycja(https, "EditKeyFile", QString());
    EditKeyFile->setMaxLength(255);
    EditKeyFile->setToolTip(QStringLiteral("Klucz prywatny certyfikatu SSL do wbudowanego serwera HTTPS"));
    ButtonKeyFile = Przycisk(https, "ButtonKeyFile", QStringLiteral("..."));
    auto* certyfikat = new QHBoxLayout;
    certyfikat->addWidget(EditCertFile);
    certyfikat->addWidget(ButtonCertFile);
    auto* klucz = new QHBoxLayout;
    klucz->addWidget(EditKeyFile);
    klucz->addWidget(ButtonKeyFile);
    auto* httpsUklad = new QFormLayout(https);
    httpsUklad->addRow(QStringLiteral("Port zewnętrzny instalacji"), EditFacilityPort);
    httpsUklad->addRow(QStringLiteral("Plik certyfikatu SSL"), certyfikat);
    httpsUklad->addRow(QStringLiteral("Plik klucza SSL"), klucz);
    auto* aktualizacja = new QGroupBox(QStringLiteral("Aktualizacja ustawień na chmurze"), chmura);
    // Sends the schedule built from the backup tab as it currently stands, including changes that
    // are not saved yet.
    ButtonSendBackupSchedule = Przycisk(aktualizacja, "ButtonSendBackupSchedule", QStringLiteral("Wyślij"));
    auto* aktualizacjaUklad = new QFormLayout(aktualizacja);
    aktualizacjaUklad->addRow(QStringLiteral("Harmonogram kopii bazy"), ButtonSendBackupSchedule);
    auto* chmuraUklad = new QVBoxLayout(chmura);
    chmuraUklad->addWidget(identyfikacja);
    chmuraUklad->addWidget(https);
    chmuraUklad->addWidget(aktualizacja);
    chmuraUklad->addStretch();
    PageControl->addTab(chmura, QStringLiteral("Chmura"));

    // "Urządzenia sieciowe"
    auto* urzadzenia = new QWidget;
    auto* enkodery = new QGroupBox(QStringLiteral("Enkodery"), urzadzenia);
    EditEncoderPort = Edycja(enkodery, "EditEncoderPort", QStringLiteral("5400"), 10);
    EditEncoderPort->setToolTip(QStringLiteral("Określa port, na którym system nasłuchuje połączeń i zdarzeń od "
                                               "enkoderów w sieci lokalnej instalacji"));
    auto* enkoderyUklad = new QFormLayout(enkodery);
    enkoderyUklad->addRow(QStringLiteral("Port nasłuchiwania"), EditEncoderPort);
    auto* urzadzeniaUklad = new QVBoxLayout(urzadzenia);
    urzadzeniaUklad->addWidget(enkodery);
    urzadzeniaUklad->addStretch();
    PageControl->addTab(urzadzenia, QStringLiteral("Urządzenia sieciowe"));

    ButtonOk = Przycisk(this, "ButtonOk", QStringLiteral("OK"));
    // As the default button, OK is what Enter triggers, so Enter goes through the same folder
    // checks.
    ButtonOk->setDefault(true);
    ButtonCancel = Przycisk(this, "ButtonCancel", QStringLiteral("Anuluj"));
    auto* dol = new QHBoxLayout;
    dol->addStretch();
    dol->addWidget(ButtonOk);
    dol->addWidget(ButtonCancel);
    auto* uklad = new QVBoxLayout(this);
    uklad->addWidget(PageControl);
    uklad->addLayout(dol);

    connect(ButtonOk, &QPushButton::clicked, this, &TFormOptions::ButtonOkClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TFormOptions::ButtonCancelClick);
    connect(ButtonFolderKopiiBezpieczenstwa, &QPushButton::clicked, this,
            &TFormOptions::ButtonFolderKopiiBezpieczenstwaClick);
    connect(BtnPrzyciskiWielkoscCzcionki, &QPushButton::clicked, this,
            &TFormOptions::BtnPrzyciskiWielkoscCzcionkiClick);
    connect(BtnWielkoscCzcionkiZdarzen, &QPushButton::clicked, this, &TFormOptions::BtnWielkoscCzcionkiZdarzenClick);
    connect(ButtonCertFile, &QPushButton::clicked, this, &TFormOptions::ButtonCertFileClick);
    connect(ButtonKeyFile, &QPushButton::clicked, this, &TFormOptions::ButtonKeyFileClick);
    connect(ButtonCloudConnect, &QPushButton::clicked, this, &TFormOptions::ButtonCloudConnectClick);
    connect(ButtonSendBackupSchedule, &QPushButton::clicked, this, &TFormOptions::ButtonSendBackupScheduleClick);
    // The certificate edit is checked again when editing finishes. The key edit is checked only in
    // showEvent and after WybierzPlik.
    connect(EditCertFile, &QLineEdit::editingFinished, this, [this] { EditCertKeyFileExit(EditCertFile); });
    // All of these edits share one handler, and it looks only at the monitor field. Leaving any of
    // them resets that field to "1" when it is not positive.
    for (QLineEdit* edycja : {EditUsuwanieZdarzenDni, EditWizualizacjaMonitor, EditPrzyciskiSzerokosc,
                              EditPrzyciskiWysokosc, EditCloudAddress, EditFacilityId, EditFacilityPort,
                              EditEncoderPort})
        connect(edycja, &QLineEdit::editingFinished, this, &TFormOptions::EditWizualizacjaMonitorExit);
}

// Reads the Run key read-only. The autostart box is checked only when the entry exists and the
// program it names equals this executable's path, so an entry pointing to another copy shows as
// unchecked. If the settings key cannot be opened, every widget keeps its Zbuduj default.
void TFormOptions::WczytajOpcje() {
    Registry& rejestr = *rejestr_;
    if (rejestr.openKey(platform::registry::RunKey, false)) {
        const auto wpis = rejestr.readString(WpisAutostartu);
        CheckBoxAutoStart->setChecked(
            wpis && QString::fromStdString(platform::registry::AutostartProgram(*wpis)) == SciezkaProgramu());
        rejestr.closeKey();
    }
    if (!rejestr.openKey(ui::KluczUstawien, false))
        return;

    // Each of the three helpers changes its widget only when the entry exists, so an absent entry
    // leaves the default in place.
    const auto flaga = [&](const char* nazwa, QCheckBox* pole) {
        if (const auto wartosc = rejestr.readInteger(nazwa))
            pole->setChecked(*wartosc != 0);
    };
    // Takes auto* because it fills both line edits and the font-size buttons, which all have
    // setText.
    const auto liczba = [&](const char* nazwa, auto* kontrolka) {
        if (const auto wartosc = rejestr.readInteger(nazwa))
            kontrolka->setText(QString::number(*wartosc));
    };
    const auto tekst = [&](const char* nazwa, QLineEdit* edycja) {
        if (const auto wartosc = rejestr.readString(nazwa))
            edycja->setText(QString::fromStdString(*wartosc));
    };

    flaga("SystemAutostart", CheckBoxSystemAutostart);
    tekst("FolderKopiiBezpieczenstwa", EditFolderKopiiBezpieczenstwa);
    // A missing entry yields 0, which clears all days. For example, 5 has bits 0 and 2 set and
    // checks Pn and Śr.
    const int dni = rejestr.readInteger("DniKopiiBezpieczenstwa").value_or(0);
    for (int i = 0; i < 7; ++i)
        CheckBoxDz[i]->setChecked(dni & (1 << i));
    // This is the "hour:minutes" text that ButtonOkClick writes.
    if (const auto godzina = rejestr.readString("GodzinaKopiiBezpieczenstwa"))
        CzytajGodzine(QString::fromStdString(*godzina));
    liczba("WizualizacjaMonitor", EditWizualizacjaMonitor);
    flaga("UsuwajZdarzenia", CheckBoxUsuwanieZdarzen);
    liczba("UsuwajZdarzeniaDni", EditUsuwanieZdarzenDni);
    liczba("PrzyciskiSzerokosc", EditPrzyciskiSzerokosc);
    liczba("PrzyciskiWysokosc", EditPrzyciskiWysokosc);
    liczba("PrzyciskiWielkoscCzcionki", BtnPrzyciskiWielkoscCzcionki);
    liczba("ZdarzeniaWielkoscCzcionki", BtnWielkoscCzcionkiZdarzen);
    flaga("ZdarzeniaMalejaco", CheckBoxZdarzeniaMalejaco);
    // No built-in host: an empty address leaves the cloud link unready.
    tekst("CloudAddress", EditCloudAddress);
    tekst("FacilityId", EditFacilityId);
    // The stored key is the main window's, where the cloud link reads it.
    if (FormMain)
        FormMain->FacilityKey = Tekst(rejestr.readString("FacilityKey"));
    liczba("FacilityPort", EditFacilityPort);
    tekst("CertFile", EditCertFile);
    tekst("KeyFile", EditKeyFile);
    liczba("EncoderPort", EditEncoderPort);
    // The controllers' master door code; a missing or impossible value
    // keeps theirs.
    if (const auto kod = rejestr.readInteger("KodGlowny"); kod && *kod >= 0 && *kod <= 0xFFFF && Centrale)
        Centrale->KodGlowny = static_cast<std::uint16_t>(*kod);
    rejestr.closeKey();
}

// The hour is the text before the first ':', the minutes the two
// characters after it; without ':' the minutes are the second and third
// characters. Each is 0 when it is not a number.
void TFormOptions::CzytajGodzine(const QString& tekst) {
    // With "12:30" the hour is 12 and the minutes are 30. With "0730" there is no ':', so the hour
    // text is empty and becomes 0, and mid(1, 2) takes "73", which becomes 73.
    const qsizetype dwukropek = tekst.indexOf(':');
    const QString godzina = dwukropek >= 0 ? tekst.left(dwukropek) : QString();
    const QString minuty = dwukropek >= 0 ? tekst.mid(dwukropek + 1, 2) : tekst.mid(1, 2);
    EditKopiaGodzina->setText(QString::number(Liczba(godzina, 0)));
    EditKopiaMinuty->setText(QString::number(Liczba(minuty, 0)));
}

// Sets bit i for each checked CheckBoxDz[i]. For example, Pn and Pt give bits 0 and 4, which is
// 17.
int TFormOptions::MaskaDni() const {
    int maska = 0;
    for (int i = 0; i < 7; ++i)
        if (CheckBoxDz[i]->isChecked())
            maska |= 1 << i;
    return maska;
}

// Clamps the value to 0 to 65535 and uses 0 when the text is not a number.
unsigned TFormOptions::PortBazy() const {
    return static_cast<unsigned>(TekstNaLiczbeWZakresie(EditDbPort->text().toStdString(), 0, 65535, 0));
}

// Validation comes before any write. Together the two checks mean OK never saves an empty or
// relative folder, even when no backup day is chosen. The first check only gives a more specific
// message when days are selected.
void TFormOptions::ButtonOkClick() {
    const int maska = MaskaDni();
    const QString folder = EditFolderKopiiBezpieczenstwa->text();
    const QString naglowek = QStringLiteral("Wskaż folder kopii bazy danych");
    if (maska != 0 && folder.isEmpty()) {
        ui::MessageBox(this, naglowek,
                       QStringLiteral("W przypadku wybrania dnia wykonywania kopii bazy danych, należy wskazać folder "
                                      "wykonywania kopii bezpieczeństwa bazy danych."),
                       ui::Icon::Warning);
        return;
    }
    if (!QFileInfo(folder).isAbsolute() || folder.isEmpty()) {
        ui::MessageBox(this, naglowek,
                       QStringLiteral("Nalezy wskazać bezwzględną ścieżkę folderu kopii bezpieczeństwa bazy danych np. "
                                      "d:\\kopia."),
                       ui::Icon::Warning);
        return;
    }

    // A write the file or the folder refuses (a full disk) is a failed save:
    // the window stays open and says where, as the folder checks do.
    Registry& rejestr = *rejestr_;
    // Holds only the first location that refused a write. Later failures do not replace it.
    QString niezapisane;
    const auto sprawdz = [&](bool zapisane, const std::filesystem::path& gdzie) {
        if (!zapisane && niezapisane.isEmpty())
            niezapisane = QString::fromStdString(gdzie.string());
    };
    // Deletes the entry only when it exists, so an autostart that is already absent does not count
    // as a failure. The command names this executable with the argument "/as".
    if (rejestr.openKey(platform::registry::RunKey, true)) {
        if (CheckBoxAutoStart->isChecked())
            sprawdz(rejestr.writeString(WpisAutostartu, platform::registry::AutostartCommand(
                                                            SciezkaProgramu().toStdString(), "/as")),
                    Registry::autostartFolder());
        else if (rejestr.valueExists(WpisAutostartu))
            sprawdz(rejestr.deleteValue(WpisAutostartu), Registry::autostartFolder());
        rejestr.closeKey();
    }

    // If the settings key cannot be opened for writing, nothing is written, no failure is recorded
    // and the dialog still accepts.
    if (rejestr.openKey(ui::KluczUstawien, true)) {
        const auto zapisz = [&](bool zapisane) { sprawdz(zapisane, rejestr.file()); };
        // Converts the text with the fallback zamiast for that field. For example, an empty
        // facility port is stored as 443 and an empty encoder port as 5400.
        const auto liczba = [&](const char* nazwa, const QString& tekst, int zamiast) {
            zapisz(rejestr.writeInteger(nazwa, Liczba(tekst, zamiast)));
        };
        zapisz(rejestr.writeInteger("SystemAutostart", CheckBoxSystemAutostart->isChecked() ? 1 : 0));
        zapisz(rejestr.writeString("FolderKopiiBezpieczenstwa", folder.toStdString()));
        zapisz(rejestr.writeInteger("DniKopiiBezpieczenstwa", maska));
        // Joins the two texts as they are. For example, "7" and "5" become "7:5", which
        // CzytajGodzine reads back as 7 and 5.
        zapisz(rejestr.writeString("GodzinaKopiiBezpieczenstwa",
                                   (EditKopiaGodzina->text() + ':' + EditKopiaMinuty->text()).toStdString()));
        liczba("WizualizacjaMonitor", EditWizualizacjaMonitor->text(), 1);
        zapisz(rejestr.writeInteger("UsuwajZdarzenia", CheckBoxUsuwanieZdarzen->isChecked() ? 1 : 0));
        liczba("UsuwajZdarzeniaDni", EditUsuwanieZdarzenDni->text(), 0);
        liczba("PrzyciskiSzerokosc", EditPrzyciskiSzerokosc->text(), 0);
        liczba("PrzyciskiWysokosc", EditPrzyciskiWysokosc->text(), 40);
        // When the text is not a number, the fallback is the point size of the button's own font.
        liczba("PrzyciskiWielkoscCzcionki", BtnPrzyciskiWielkoscCzcionki->text(),
               BtnPrzyciskiWielkoscCzcionki->font().pointSize());
        liczba("ZdarzeniaWielkoscCzcionki", BtnWielkoscCzcionkiZdarzen->text(),
               BtnWielkoscCzcionkiZdarzen->font().pointSize());
        zapisz(rejestr.writeInteger("ZdarzeniaMalejaco", CheckBoxZdarzeniaMalejaco->isChecked() ? 1 : 0));
        zapisz(rejestr.writeString("CloudAddress", EditCloudAddress->text().toStdString()));
        if (FormMain)
            FormMain->UstawPoswiadczeniaChmury(*this);
        liczba("FacilityPort", EditFacilityPort->text(), 443);
        liczba("EncoderPort", EditEncoderPort->text(), 5400);
        zapisz(rejestr.writeString("CertFile", EditCertFile->text().toStdString()));
        zapisz(rejestr.writeString("KeyFile", EditKeyFile->text().toStdString()));
        rejestr.closeKey();
    }
    // Values written before the failure stay written. The dialog logs the failure, reports it and
    // stays open.
    if (!niezapisane.isEmpty()) {
        ZapiszWyjatek("the options could not be saved in " + niezapisane.toStdString(), "UnitOptions", __LINE__);
        ui::MessageBox(this, QStringLiteral("Opcje"),
                       QStringLiteral("Nie udało się zapisać ustawień w %1.").arg(niezapisane), ui::Icon::Error);
        return;
    }
    accept();
}

void TFormOptions::ButtonCancelClick() {
    reject();
}

// Runs on every show. The monitor count is refreshed, and both SSL file edits are checked again so
// a missing file shows red as soon as the dialog opens.
void TFormOptions::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    LabelMonitors->setText(QStringLiteral("Wykryto monitorów: %1").arg(ui::LiczbaMonitorow()));
    EditCertKeyFileExit(EditCertFile);
    EditCertKeyFileExit(EditKeyFile);
}

// The dialog starts at the desktop. Cancelling leaves the folder edit unchanged.
void TFormOptions::ButtonFolderKopiiBezpieczenstwaClick() {
    const auto folder =
        ui::FolderDialog({this, QStringLiteral("Wybierz folder do tworzenia kopii zapasowych"),
                          QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)});
    if (folder)
        EditFolderKopiiBezpieczenstwa->setText(*folder);
}

// Opens the dialog with Tahoma at the button's current size, or 8 when the text is not a number.
// Only the chosen point size is kept, not the font face.
void TFormOptions::WybierzCzcionke(QPushButton* przycisk) {
    const int wielkosc = Liczba(przycisk->text(), 8);
    if (const auto czcionka = ui::FontDialog({this, QFont(QStringLiteral("Tahoma"), wielkosc)}))
        przycisk->setText(QString::number(czcionka->pointSize()));
}

void TFormOptions::BtnPrzyciskiWielkoscCzcionkiClick() {
    WybierzCzcionke(BtnPrzyciskiWielkoscCzcionki);
}

void TFormOptions::BtnWielkoscCzcionkiZdarzenClick() {
    WybierzCzcionke(BtnWielkoscCzcionkiZdarzen);
}

// For example, "", "0" and "-2" become "1", while "2" is left as it is.
void TFormOptions::EditWizualizacjaMonitorExit() {
    if (Liczba(EditWizualizacjaMonitor->text(), 0) <= 0)
        EditWizualizacjaMonitor->setText(QStringLiteral("1"));
}

// The open dialog accepts only existing files and starts from the edit's current text. After a
// choice the edit is checked again.
void TFormOptions::WybierzPlik(QLineEdit* edycja, const QString& filtr) {
    ui::FileDialogRequest prosba;
    prosba.owner = this;
    prosba.kind = ui::FileDialogKind::Open;
    prosba.filter = filtr;
    prosba.start = edycja->text();
    prosba.existingOnly = true;
    if (const auto plik = ui::FileDialog(prosba)) {
        edycja->setText(*plik);
        EditCertKeyFileExit(edycja);
    }
}

void TFormOptions::ButtonCertFileClick() {
    WybierzPlik(EditCertFile, QStringLiteral("*.crt|*.crt"));
}

void TFormOptions::ButtonKeyFileClick() {
    WybierzPlik(EditKeyFile, QStringLiteral("*.key|*.key"));
}

// A warning only: the value is saved as it stands.
void TFormOptions::EditCertKeyFileExit(QLineEdit* edycja) {
    const QString tekst = edycja->text().trimmed();
    edycja->setText(tekst);
    QPalette paleta = EditFacilityPort->palette();
    if (tekst.isEmpty() || !QFileInfo(tekst).isFile())
        paleta.setColor(QPalette::Base, Qt::red);
    edycja->setPalette(paleta);
}

// The cloud's exchanges run on a thread of their own while the event loop
// turns, so the tick goes on however long the cloud takes; the window stays
// disabled meanwhile.
bool TFormOptions::WTle(const std::function<void()>& praca) {
    // Both the Klepsydra object and the disabled window last until the call returns or rethrows.
    const Klepsydra klepsydra;
    setEnabled(false);
    QEventLoop petla;
    // Atomic because the worker thread writes it and the GUI thread reads it in the guard.
    std::atomic<bool> skonczona{false};
    // Whether the work had ended when the loop did: read before the join.
    bool naCzas = false;
    // What the work throws on its thread is thrown again here, once the
    // thread is joined, for the handler's guard to log.
    std::exception_ptr bladPracy;
    {
        // The worker captures these locals by reference, so it must be joined before the block
        // ends. The guard below makes sure of that.
        std::thread watek([&] {
            try {
                praca();
            } catch (...) {
                // Catching everything keeps an exception from leaving the thread, which would end
                // the program through std::terminate.
                bladPracy = std::current_exception();
            }
            skonczona = true;
            // Queued: delivered once the loop runs, even when the thread
            // ends before it starts.
            QMetaObject::invokeMethod(&petla, &QEventLoop::quit, Qt::QueuedConnection);
        });
        // Also when an exception of a handler leaves the loop: the thread
        // works on these locals, and the window must not stay disabled.
        const auto koniec = qScopeGuard([&] {
            // The loop ends before the work only when the program quits or
            // a handler threw: the cloud's requests are cut, so the join
            // does not wait out a silent cloud. The work then reports a
            // failure, and nothing is kept.
            naCzas = skonczona;
            if (!naCzas && DMCloud)
                DMCloud->PrzerwijWszystko();
            // The join comes after skonczona is read and the cloud requests are cut, and before
            // the locals go out of scope and the window is enabled again.
            watek.join();
            setEnabled(true);
        });
        // Returns when the worker's queued quit arrives, or earlier if the loop is ended another
        // way.
        petla.exec();
    }
    // The rethrow happens after the guard has joined the thread and enabled the window again. A
    // false result means the loop ended before the work did.
    if (bladPracy)
        std::rethrow_exception(bladPracy);
    return naCzas;
}

// Returns quietly when the integration dialog is cancelled or no cloud object exists. The key is
// read from the dialog, and the dialog is destroyed before the long wait.
void TFormOptions::ButtonCloudConnectClick() {
    std::unique_ptr<TFormCloudIntegration> okno = std::make_unique<TFormCloudIntegration>(this);
    if (WykonajModalnie(*okno) != QDialog::Accepted || !DMCloud)
        return;
    // The address comes from the edit as it stands, even if it has not been saved with OK.
    const std::string adres = EditCloudAddress->text().toStdString();
    const std::string klucz = okno->MemoFacilityId->toPlainText().toStdString();
    okno.reset();

    TDMCloud::WynikIntegracji wynik;
    // False means the loop ended early because the program is ending, so the event is only logged.
    if (!WTle([&] { wynik = DMCloud->Integrate(adres, klucz); })) {
        // A box now would hold the program's end until someone answers it.
        ZapiszWyjatek("cloud integration cut short: the program is ending", "UnitOptions", __LINE__);
        return;
    }
    // The cloud's message is shown whenever it is not empty, even on success, and before the ok
    // check.
    if (!wynik.komunikat.empty())
        ui::MessageBox(this, QStringLiteral("Integracja"), QString::fromStdString(wynik.komunikat), ui::Icon::Error);
    if (!wynik.ok)
        return;

    Registry& rejestr = *rejestr_;
    if (!rejestr.openKey(ui::KluczUstawien, true))
        return;
    // The && stops at the first failure, so the key is not written when writing the id fails.
    const bool zapisane = rejestr.writeString("FacilityId", wynik.idFacility) &&
                          rejestr.writeString("FacilityKey", wynik.facilityKey);
    rejestr.closeKey();
    // The edit, the main window and the cloud credentials are updated even when the registry write
    // failed.
    EditFacilityId->setText(QString::fromStdString(wynik.idFacility));
    if (FormMain)
        FormMain->FacilityKey = QString::fromStdString(wynik.facilityKey);
    DMCloud->SetCredentials(adres, wynik.idFacility, wynik.facilityKey);
    // The link works for this run either way; without the stored key the
    // next start has none, so the operator must hear of it now.
    if (!zapisane) {
        ZapiszWyjatek("facility " + wynik.idFacility + ": its id and key could not be saved in " +
                          rejestr.file().string(),
                      "UnitOptions", __LINE__);
        ui::MessageBox(this, QStringLiteral("Integracja"),
                       QStringLiteral("Integracja z obiektem %1 działa do końca tej sesji, ale nie udało się zapisać "
                                      "jej w %2.")
                           .arg(QString::fromStdString(wynik.idFacility),
                                QString::fromStdString(rejestr.file().string())),
                       ui::Icon::Error);
        return;
    }
    ui::MessageBox(this, QStringLiteral("Integracja"), QStringLiteral("Integracja zakończona sukcesem."),
                   ui::Icon::Information);
}

// Builds one line "d HH:MM" per chosen day, with d from 1 for Monday to 7. For example, mask 5 at
// 7:05 gives "1 07:05" and "3 07:05". Values are not range-checked, and an empty mask gives no
// lines.
QStringList TFormOptions::LinieHarmonogramu(int maskaDni, int godzina, int minuty) {
    QStringList linie;
    for (int dzien = 0; dzien < 7; ++dzien)
        if (maskaDni & (1 << dzien))
            linie << QString::asprintf("%d %02d:%02d", dzien + 1, godzina, minuty);
    return linie;
}

// Without DMCloud nothing is sent. wyslany stays false and the failure box is shown.
void TFormOptions::ButtonSendBackupScheduleClick() {
    const QStringList linie = LinieHarmonogramu(MaskaDni(), Liczba(EditKopiaGodzina->text(), 0),
                                                Liczba(EditKopiaMinuty->text(), 0));
    std::vector<std::string> tekst;
    for (const QString& linia : linie)
        tekst.push_back(linia.toStdString());
    bool wyslany = false;
    std::string bladChmury;
    // False from WTle means the program is ending, so the result is logged and no boxes are shown.
    if (DMCloud && !WTle([&] { wyslany = DMCloud->UpdateBackupSchedule(tekst, &bladChmury); })) {
        ZapiszWyjatek("backup schedule not sent: the program is ending", "UnitOptions", __LINE__);
        return;
    }
    // The cloud's own reason first, as "Połącz" shows it.
    if (!bladChmury.empty())
        ui::MessageBox(this, QStringLiteral("Integracja"), QString::fromStdString(bladChmury), ui::Icon::Error);
    if (wyslany)
        ui::MessageBox(this, QStringLiteral("Integracja"),
                       QStringLiteral("Harmonogram został pomyślnie przesłany do chmury."));
    else
        ui::MessageBox(this, QStringLiteral("Błąd integracji"),
                       QStringLiteral("Nie udało się zaktualizować harmonogramu kopii w chmurze."));
}
