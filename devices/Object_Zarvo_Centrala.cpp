/*
 * Drives one intercom controller on a shared COM line. It builds command frames and sends them
 * through the line's port element, and reads frames that carry its protocol, address and serial
 * number. Each received frame becomes an event record that is logged and then acted on: the
 * controller answers or forwards a flat call to its GSM modem, confirms data, or opens the door
 * for a known transponder or temporary code. WyslijRamke records the command and the code its
 * answer must carry; Krok or KrokSondy sets OdebranyKod when that answer comes, and
 * SprawdzOdpowiedz checks it against the sent frame. On every tick the container steps each port,
 * then each controller, then the scan probe, and only after that calls each port's UsunRamke.
 */
#include "devices/Object_Zarvo_Centrala.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <exception>

#include "core/Czas.h"
#include "core/Object_Identyfikator.h"
#include "core/Object_Lokal.h"
#include "core/Object_Zdarzenie.h"
#include "core/Objects_globals.h"
#include "core/Uslugi.h"
#include "devices/KonfiguracjaPamieciCentrali.h"
#include "devices/Object_Com.h"
#include "devices/Object_Sim_Modem.h"
#include "platform/db/Command.h"

using centrala::Frame;
using centrala::Sync;

namespace {

// Sekundy uses this to turn seconds into the units that Krok's silence test compares Czas::Teraz
// differences in. For example, 2.5 s becomes 25,000,000.
constexpr std::uint64_t JednostekNaSekunde = 10'000'000;

// Identifier kinds the controllers report.
constexpr int RodzajTransponder = 2;
constexpr int RodzajKodTymczasowy = 4;

// Built-in event kinds of the controllers' events.
enum Wbudowane : int {
    // The rodzaj values that ZapiszZdarzenie passes to the event log. Each one is chosen from the
    // received frame's code in that method's switch.
    NieudaneWywolanieLokalu = 14,
    WywolanieLokalu = 15,
    RozmowaZLokatorem = 16,
    OtwarcieZLokalu = 17,
    OtwarcieOdWewnatrz = 18,
    NieudaneOtwarcieKodem = 19,
    OtwarcieKodem = 20,
    NieudaneOtwarcieIdentyfikatorem = 21,
    OtwarcieIdentyfikatorem = 22,
    WywolanieDozorcy = 23,
    RozmowaZDozorca = 24,
    NieznanyIdentyfikator = 26,
    UzycieKodu = 29,
};

// Frame values sit at even offsets as two bytes, high byte first. For example, r[6] = 0x01 and
// r[8] = 0x2C give 300.
std::uint16_t Slowo(const Frame& r, std::size_t gorny, std::size_t dolny) {
    return static_cast<std::uint16_t>(r[gorny] << 8 | r[dolny]);
}

// Bits 8..15 and bits 0..7 of a value. For example, 0x12345 gives 0x23 and 0x45; anything above
// bit 15 is dropped.
std::uint8_t Gorny(std::uint32_t v) { return static_cast<std::uint8_t>(v >> 8 & 0xFF); }
std::uint8_t Dolny(std::uint32_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

// False for a null controller or when no flat list exists, so callers may pass the result of a
// lookup that found nothing.
bool MaLokal(const Object_Zarvo_Centrala* centrala, std::int32_t numer) {
    return centrala && Lokale && Lokale->ZnajdzLokalCentrali(centrala->Id(), numer);
}

// Truncates toward zero after scaling.
std::uint64_t Sekundy(double s) { return static_cast<std::uint64_t>(s * JednostekNaSekunde); }

// A controller named in an event: by serial number when the reporting
// controller talks by serial number, else by network address.
Object_Zarvo_Centrala* ZnajdzNazwana(int wartosc, bool poNumerzeSeryjnym) {
    return Centrale ? Centrale->ZnajdzAdresLubNumer(wartosc, poNumerzeSeryjnym) : nullptr;
}

} // namespace

// Starts the last send one millisecond beyond the query interval in the past. The unsigned
// difference in Krok's poll test then already exceeds OdstepZapytaniaMs at the first tick.
Object_Zarvo_Centrala::Object_Zarvo_Centrala(int id)
    : Object(id), OstatnieWyslanie(Czas::TickMs() - OdstepZapytaniaMs - 1) {}

// Clears the modem's back link only when it still points here, so a modem already linked to
// another controller keeps that link.
Object_Zarvo_Centrala::~Object_Zarvo_Centrala() {
    if (Modem && Modem->Centrala == this)
        Modem->Centrala = nullptr;
}

// Controllers with the same COM number share one port element, which is created on first need.
// Without a port container, Port stays null and every send returns false.
void Object_Zarvo_Centrala::Polacz() {
    Port = nullptr;
    if (PortyCom) {
        Port = static_cast<Object_Com*>(PortyCom->Znajdz(ComCentralaZarvo));
        if (!Port)
            Port = PortyCom->Dodaj(ComCentralaZarvo);
    }
    Modem = Polaczony<Object_Sim_Modem>(ModemySim, Id());
    if (Modem)
        Modem->Centrala = this;
}

void Object_Zarvo_Centrala::DlaLinkow(Linki& linki) { linki(Port, Modem); }

// The type is the high byte and the version the low byte. For example, 0x0312 gives Typ 3 and
// Wersja 18, and the memory capacity is looked up for that pair.
void Object_Zarvo_Centrala::UstawTypWersja(int typWersja) {
    TypWersja = typWersja;
    Typ = static_cast<std::uint8_t>(typWersja >> 8 & 0xFF);
    Wersja = static_cast<std::uint8_t>(typWersja & 0xFF);
    Pojemnosc = KonfiguracjaPamieciCentrali::Pojemnosc(Typ, Wersja);
}

// Also forgets the source, flat and target of the last flat call, so a later talk event cannot be
// matched to a call made on the old settings.
void Object_Zarvo_Centrala::UstawPort(int com, std::uint16_t adresCentraliPC) {
    ComCentralaZarvo = com;
    AdresCentraliPC = adresCentraliPC;
    WyczyscPolaczenieWywolania();
}

void Object_Zarvo_Centrala::WyczyscPolaczenieWywolania() { ZrodloWywolania = LokalWywolania = CelWywolania = 0; }

// --- Commands ---------------------------------------------------------------

Frame Object_Zarvo_Centrala::ZbudujRamke(Sync sync, std::uint8_t kod, std::uint16_t a, std::uint16_t b,
                                         std::array<std::uint8_t, 4> dane) const {
    // The PC's own address goes into every frame. DD is used for replies to the controller's
    // frames (call answer, data confirmation, code confirmation), and CC for the commands the desk
    // starts.
    return centrala::encodeFrame({kod, a, b, dane, AdresCentraliPC}, sync);
}

// Nothing is recorded unless the port took the frame, so a refused send leaves the earlier
// expectation in place. A successful send also restamps OstatnieWyslanie, which spaces the silence
// polls in Krok.
bool Object_Zarvo_Centrala::WyslijRamke(const Frame& ramka) {
    if (!Port || !Port->Wyslij(ramka))
        return false;
    wyslana_ = ramka;
    OczekiwanyKod = ramka[centrala::firstValue];
    OdebranyKod = 0;
    odpowiedzOK_ = false;
    OstatnieWyslanie = Czas::TickMs();
    return true;
}

bool Object_Zarvo_Centrala::OdpowiedzWywolanie(std::uint16_t adres, std::uint16_t lokal) {
    return WyslijRamke(ZbudujRamke(Sync::DD, 1, adres, lokal));
}

bool Object_Zarvo_Centrala::PotwierdzDane(std::uint16_t adres, const std::array<std::uint8_t, 4>& dane) {
    return WyslijRamke(ZbudujRamke(Sync::DD, 4, adres, 0, dane));
}

// Only a send the port accepted restarts the conversation timer with the full interval;
// KrokRozmowy depends on this.
bool Object_Zarvo_Centrala::PodtrzymajRozmowe(std::uint16_t adres) {
    if (!WyslijRamke(ZbudujRamke(Sync::CC, 6, adres, 0)))
        return false;
    startRozmowyMs_ = Czas::TickMs();
    odstepRozmowyMs_ = OdstepRozmowyMs;
    return true;
}

// Under the serial-number protocol this is the serial number's low 16 bits (0x12345 gives 0x2345);
// otherwise it is the network address.
std::uint16_t Object_Zarvo_Centrala::AdresWlasny() const {
    return static_cast<std::uint16_t>(ProtokolNrSeryjny ? NumerSeryjny & 0xFFFF : Adres);
}

bool Object_Zarvo_Centrala::Otworz(std::uint16_t adres, std::uint8_t wartosc) {
    // Until a call names the controller to talk to, an open (a remote one
    // comes at any time after a start) goes to this controller, since no
    // controller on the line takes address 0.
    if (adres == 0)
        adres = DomyslnyAdres != 0 ? DomyslnyAdres : AdresWlasny();
    // The value travels in the last data byte. It is 255 from the modem's '#', 1..7 from the open
    // requests, and the keypad byte for a master code or a valid transponder.
    return WyslijRamke(ZbudujRamke(Sync::CC, 8, adres, 0, {0, 0, 0, wartosc}));
}

bool Object_Zarvo_Centrala::ZapytajTyp() {
    // The type query and the memory commands below always address the serial number's low 16 bits,
    // whichever protocol the controller uses.
    return WyslijRamke(ZbudujRamke(Sync::CC, 9, static_cast<std::uint16_t>(NumerSeryjny & 0xFFFF), 0));
}

bool Object_Zarvo_Centrala::CzytajPamiec(std::uint16_t offset) {
    return WyslijRamke(ZbudujRamke(Sync::CC, 10, static_cast<std::uint16_t>(NumerSeryjny & 0xFFFF), offset));
}

bool Object_Zarvo_Centrala::ZapiszPamiec(std::uint16_t offset, const std::array<std::uint8_t, 4>& dane) {
    return WyslijRamke(ZbudujRamke(Sync::CC, 11, static_cast<std::uint16_t>(NumerSeryjny & 0xFFFF), offset, dane));
}

bool Object_Zarvo_Centrala::PotwierdzTransponder(std::uint16_t adres, std::uint32_t kod, std::uint16_t lokal) {
    // The 32-bit code is split across the frame: its high half goes in the second word, its low
    // half in the first two data bytes, and the flat in the last two. For example, 0x11223344 puts
    // 0x1122 in the word and 0x33, 0x44 in the data.
    return WyslijRamke(ZbudujRamke(Sync::DD, 25, adres, static_cast<std::uint16_t>(kod >> 16),
                                   {Gorny(kod), Dolny(kod), Gorny(lokal), Dolny(lokal)}));
}

// --- Answers for the programming windows ------------------------------------

bool Object_Zarvo_Centrala::SprawdzOdpowiedz() {
    // A missing answer, or an answer to a different command, fails and leaves odpowiedzOK_ as it
    // is.
    if (OdebranyKod == 0 || OdebranyKod != OczekiwanyKod)
        return false;
    // A written word is confirmed only by the controller echoing its offset
    // and its four bytes.
    if (OczekiwanyKod == 11)
        for (std::size_t i : {10, 12, 14, 16, 18, 20})
            if (odebrana_[i] != wyslana_[i])
                return false;
    // A read word counts only for the offset asked: a late answer to an
    // earlier, retried read would put its bytes at the wrong place.
    if (OczekiwanyKod == 10)
        for (std::size_t i : {10, 12})
            if (odebrana_[i] != wyslana_[i])
                return false;
    odpowiedzOK_ = true;
    return true;
}

// Hands out the identifier text once; later calls return an empty string until a new identifier
// event arrives. The last non-empty text stays in PoprzedniTransponder.
std::string Object_Zarvo_Centrala::PobierzTransponder() {
    std::string wynik = std::move(Transponder);
    Transponder.clear();
    if (!wynik.empty())
        PoprzedniTransponder = wynik;
    return wynik;
}

// Request n sets bit n-1; for example, n = 3 sets 0x04. Values outside 1..7 are ignored, and Krok
// sends the pending requests one per tick, lowest first.
void Object_Zarvo_Centrala::ZlecOtwarcie(int n) {
    if (n >= 1 && n <= 7)
        ZleceniaOtwarcia |= static_cast<std::uint8_t>(1u << (n - 1));
}

// --- Received frames --------------------------------------------------------

void Object_Zarvo_Centrala::RozpocznijRozmowe() {
    // Clearing Przekierowane and setting Rozmowa keep Krok's final check from hanging up the modem
    // while a conversation is live.
    Rozmowa = true;
    Przekierowane = false;
    startRozmowyMs_ = Czas::TickMs();
    odstepRozmowyMs_ = OdstepRozmowyMs;
    powtorzeniaRozmowy_ = 0;
}

// The type and version come from bytes 10 and 12, and the firmware word from 14/16. TypWersja and
// its database row change only when the pair differs, so repeated polls write nothing.
void Object_Zarvo_Centrala::ZapiszTyp(const Frame& r) {
    Typ = r[10];
    Wersja = r[12];
    Firmware = Slowo(r, 14, 16);
    const int typWersja = Typ * 256 + Wersja;
    Pojemnosc = KonfiguracjaPamieciCentrali::Pojemnosc(Typ, Wersja);
    if (typWersja == TypWersja)
        return;
    TypWersja = typWersja;
    // A scan's probe (id 0) has no row.
    if (DaneModelu* dane = Id() != 0 ? Dane() : nullptr)
        dane->ZapiszZmiane({"centrala_zarvo_gsm", "IdCentralaZarvoGsm", Id(), {{"TypWersja", TypWersja}},
                            "Object_Zarvo_Centrala", __LINE__});
}

// Each frame starts from an empty event, so no field of the previous event survives into this one.
void Object_Zarvo_Centrala::AnalizujRamke(const Frame& r) {
    odebrana_ = r;
    ZdarzenieCentrali& z = Zdarzenie;
    z = {};
    z.Kod = r[4];
    z.A = Slowo(r, 6, 8);
    z.B = Slowo(r, 10, 12);
    z.Nadawca = Slowo(r, 22, 24);
    switch (z.Kod) {
    case 12: case 13: case 17: case 18: case 21:
        z.LokalZdarzenia = z.B;
        break;
    default:
        break;
    }
    if (z.Kod == 3 || z.Kod == 17 || z.Kod == 18)
        z.KodWprowadzony = Slowo(r, 14, 16);
    switch (z.Kod) {
    case 3: case 12: case 13: case 16: case 17: case 18: case 19: case 20: case 23: case 25:
        z.Klawiatura = r[20];
        break;
    default:
        break;
    }
    if (z.Kod == 19 || z.Kod == 20 || z.Kod == 23)
        z.Identyfikator = std::uint32_t{r[6]} << 24 | std::uint32_t{r[8]} << 16 | std::uint32_t{r[10]} << 8 | r[12];
    if (z.Kod == 25) {
        z.Identyfikator = std::uint32_t{r[10]} << 24 | std::uint32_t{r[12]} << 16 | std::uint32_t{r[14]} << 8 | r[16];
        z.RodzajIdentyfikatora = r[18];
    }

    switch (z.Kod) {
    case 3: {
        // A code typed without a flat: the master door code opens at once.
        const std::uint16_t kodGlowny = Centrale ? Centrale->KodGlowny : Objects_Zarvo_Centrale::DomyslnyKodGlowny;
        // An A of BezAdresu means no flat was named, and a master code of 0 never opens.
        if (z.A == BezAdresu && kodGlowny != 0 && z.KodWprowadzony == kodGlowny)
            Otworz(z.Nadawca, z.Klawiatura);
        break;
    }
    // The sender becomes the default address, so later opens and keep-alives go to the controller
    // that sent this data.
    case 4:
        z.Dane = {r[14], r[16], r[18], r[20]};
        DomyslnyAdres = z.Nadawca;
        RozpocznijRozmowe();
        break;
    case 6:
        RozpocznijRozmowe();
        break;
    case 9:
        ZapiszTyp(r);
        break;
    case 10:
        OdczytanaPamiec = {r[14], r[16], r[18], r[20]};
        break;
    // A known transponder's flat replaces the flat the frame named.
    case 20: case 23: {
        const Object_Identyfikator* id =
            Identyfikatory ? Identyfikatory->ZnajdzNumerHex(RodzajTransponder, z.Identyfikator) : nullptr;
        if (id && id->Lokal)
            z.LokalZdarzenia = static_cast<std::uint16_t>(id->Lokal->LokalCentralaZarvo);
        break;
    }
    case 25:
        if (z.RodzajIdentyfikatora == RodzajKodTymczasowy) {
            const Object_Identyfikator* id =
                Identyfikatory ? Identyfikatory->ZnajdzNumerHex(RodzajKodTymczasowy, z.Identyfikator) : nullptr;
            // A temporary code that is unknown, or not tied to a flat, gets BezAdresu as its flat,
            // and that value is what a confirmation would send.
            z.LokalZdarzenia = id && id->Lokal ? static_cast<std::uint16_t>(id->Lokal->LokalCentralaZarvo) : BezAdresu;
        }
        break;
    default:
        break;
    }
}

// The flat number a flat call (13) is logged with.
std::int32_t Object_Zarvo_Centrala::LokalWywolaniaLokalu() const {
    // The event's flat is kept only when no sender controller is found, or when the sender or its
    // target has that flat. Otherwise, or when the flat is 0, B is used. For example, with a known
    // sender and target that both lack flat 12, the result is B.
    const ZdarzenieCentrali& z = Zdarzenie;
    std::int32_t numer = z.LokalZdarzenia;
    if (const Object_Zarvo_Centrala* nadawca = ZnajdzNazwana(z.Nadawca, ProtokolNrSeryjny)) {
        const Object_Zarvo_Centrala* cel =
            z.A != BezAdresu ? ZnajdzNazwana(z.A, ProtokolNrSeryjny) : nullptr;
        if (!MaLokal(nadawca, z.LokalZdarzenia) && !MaLokal(cel, z.LokalZdarzenia))
            numer = 0;
    }
    return numer != 0 ? numer : z.B;
}

void Object_Zarvo_Centrala::ZapiszZdarzenie() {
    ZdarzenieCentrali& z = Zdarzenie;
    // Any event other than 13, 14 or 15 forgets the pending call. Only talk events that follow a
    // flat call without another event in between can therefore find their caller.
    if (z.Kod != 13 && z.Kod != 14 && z.Kod != 15)
        WyczyscPolaczenieWywolania();
    if (z.Kod == 19 || z.Kod == 20 || z.Kod == 23 || z.Kod == 25) {
        char tekst[9];
        // At most eight hex digits plus the terminator fit; for example, 0x00A1B2C3 gives
        // "a1b2c3".
        std::snprintf(tekst, sizeof tekst, "%x", static_cast<unsigned>(z.Identyfikator));
        Transponder = tekst;
    }

    int rodzaj = 0;
    int idCentrali = Id();
    std::int32_t transponder = 0, lokal = 0, klawiatura = z.Klawiatura, zrodlo = z.Nadawca, cel = 0, pin = 0;
    const auto identyfikator = static_cast<std::int32_t>(z.Identyfikator);
    switch (z.Kod) {
    case 12:
        rodzaj = NieudaneWywolanieLokalu, lokal = z.LokalZdarzenia, cel = z.A;
        break;
    case 13:
        rodzaj = WywolanieLokalu, lokal = LokalWywolaniaLokalu(), cel = z.A;
        ZrodloWywolania = z.Nadawca;
        LokalWywolania = z.LokalZdarzenia;
        CelWywolania = z.A;
        break;
    case 14: case 15: {
        rodzaj = z.Kod == 14 ? RozmowaZLokatorem : OtwarcieZLokalu;
        // Finds the controller whose last flat call came from this event's A for flat B. Its
        // addresses and id replace this event's, so the talk is logged against the calling
        // controller.
        Object_Zarvo_Centrala* wywolujaca = Centrale ? Centrale->ZnajdzRozmowe(z) : nullptr;
        if (wywolujaca) {
            z.A = wywolujaca->Zdarzenie.A;
            z.LokalZdarzenia = wywolujaca->Zdarzenie.LokalZdarzenia;
            z.Nadawca = wywolujaca->Zdarzenie.Nadawca;
            idCentrali = wywolujaca->Id();
        }
        const Object_Zarvo_Centrala* docelowa =
            z.A != BezAdresu ? ZnajdzNazwana(z.A, ProtokolNrSeryjny) : nullptr;
        if (MaLokal(wywolujaca, z.B))
            lokal = z.B;
        else if (MaLokal(docelowa, z.LokalZdarzenia))
            lokal = z.LokalZdarzenia;
        else {
            const Object_Zarvo_Centrala* nadawca = ZnajdzNazwana(z.Nadawca, ProtokolNrSeryjny);
            if (MaLokal(nadawca, z.B))
                lokal = z.B;
            else if (z.Kod == 14 && MaLokal(nadawca, z.LokalZdarzenia))
                lokal = z.LokalZdarzenia;
        }
        // When no controller involved is known to hold any of the candidate flats, B is logged as
        // it stands.
        if (lokal == 0)
            lokal = z.B;
        zrodlo = z.Nadawca;
        cel = z.A;
        // After an open, the caller forgets its call, so a second open frame cannot match it
        // again.
        if (z.Kod == 15 && wywolujaca)
            wywolujaca->WyczyscPolaczenieWywolania();
        break;
    }
    case 16:
        rodzaj = OtwarcieOdWewnatrz;
        break;
    case 17: case 18:
        rodzaj = z.Kod == 17 ? NieudaneOtwarcieKodem : OtwarcieKodem;
        lokal = z.LokalZdarzenia, cel = z.A, pin = z.KodWprowadzony;
        break;
    case 19:
        rodzaj = NieudaneOtwarcieIdentyfikatorem, transponder = identyfikator;
        break;
    case 20:
        rodzaj = OtwarcieIdentyfikatorem, transponder = identyfikator, lokal = z.LokalZdarzenia;
        break;
    case 21:
        rodzaj = WywolanieDozorcy, lokal = z.LokalZdarzenia, klawiatura = 0, cel = z.A;
        break;
    case 22:
        rodzaj = RozmowaZDozorca, klawiatura = 0, zrodlo = 0;
        break;
    case 23:
        rodzaj = NieznanyIdentyfikator, transponder = identyfikator;
        break;
    case 25:
        rodzaj = UzycieKodu, transponder = identyfikator;
        break;
    // Other codes log nothing.
    default:
        return;
    }
    if (ZdarzeniaCentrali)
        Objects_Zdarzenia::DodajZdarzenieCentrali(ZdarzeniaCentrali, rodzaj, TerazLokalnie(), transponder, idCentrali,
                                                  lokal, klawiatura, zrodlo, cel, pin);
}

// Forwards a flat call nobody answered within its wait to the flat's phone;
// a new call (1) while the modem is busy ends the modem's call.
void Object_Zarvo_Centrala::Przekieruj() {
    if (!Modem)
        return;
    const ZdarzenieCentrali& z = Zdarzenie;
    if (Modem->Polaczenie() || Modem->Wybieranie()) {
        if (z.Kod == 1)
            Modem->Rozlacz();
        return;
    }
    const Object_Lokal* lokal = Lokale ? Lokale->ZnajdzLokalCentrali(Id(), z.B) : nullptr;
    // Forwards only when a call is waiting and its wait has passed, and only when the flat is
    // known to this controller with a number that has something to dial.
    if (!WywolanieOczekuje || !Czas::Minal(TerminWywolania) || !lokal ||
        NumerDoWybrania(lokal->TelefonDomofonu).empty())
        return;
    // Answering takes the call from the flat: only a dial the modem queued
    // may do that. Otherwise the call keeps ringing there and waits for its
    // next frame.
    if (!Modem->Dzwon(lokal->TelefonDomofonu, 0))
        return;
    // Przekierowane spares the modem's call from the hang-up at the end of Krok; the controller is
    // answered only after the dial was queued.
    WywolanieOczekuje = false;
    Przekierowane = true;
    OdpowiedzWywolanie(z.Nadawca, z.B);
}

// Each elapsed interval counts one round. After KoniecRozmowy rounds the conversation ends, so
// KoniecRozmowy - 1 keep-alives are sent; for example, 3 for a value of 4.
void Object_Zarvo_Centrala::KrokRozmowy() {
    if (!Rozmowa)
        return;
    const std::uint32_t teraz = Czas::TickMs();
    // The unsigned difference stays correct across a wrap of the millisecond tick.
    if (teraz - startRozmowyMs_ < odstepRozmowyMs_)
        return;
    if (++powtorzeniaRozmowy_ >= KoniecRozmowy) {
        Rozmowa = false;
        return;
    }
    // The short retry interval is set first: if the keep-alive is refused, the next try comes
    // after PonowienieRozmowyMs; if it is sent, PodtrzymajRozmowe restores the full interval.
    startRozmowyMs_ = teraz;
    odstepRozmowyMs_ = PonowienieRozmowyMs;
    PodtrzymajRozmowe(DomyslnyAdres);
}

void Object_Zarvo_Centrala::KrokSondy() {
    // A controller that was given a network address answers from that
    // address, not from the serial number asked, so the answer that comes
    // while the probe waits is the asked controller's, whoever sent it.
    Frame ramka{};
    // Acts only while a command waits unanswered. A frame asked for by the port's own frame
    // address matches whoever sent it, provided it carries the expected code.
    if (!Port || OczekiwanyKod == 0 || OdebranyKod != 0 || !Port->RamkaDla(true, 0, Port->AdresRamki(), &ramka) ||
        ramka[centrala::firstValue] != OczekiwanyKod)
        return;
    AnalizujRamke(ramka);
    OdebranyKod = OczekiwanyKod;
}

void Object_Zarvo_Centrala::Krok() {
    Frame ramka{};
    // At most one frame is taken per tick. Open requests are sent only on a tick that brought no
    // frame.
    if (Port && Port->RamkaDla(ProtokolNrSeryjny, Adres, NumerSeryjny, &ramka)) {
        AnalizujRamke(ramka);
        OstatniaRamka = Czas::Teraz();
        ZapiszZdarzenie();
        ZdarzenieCentrali& z = Zdarzenie;
        // This is matched before the switch below can zero the code of events it does not act on.
        if (z.Kod == OczekiwanyKod)
            OdebranyKod = z.Kod;
        switch (z.Kod) {
        case 1: case 13:
            // Przekieruj runs at once, but the wait that was just set has not passed. Forwarding
            // therefore happens on a later call or data frame from the controller.
            WywolanieOczekuje = true;
            TerminWywolania = Czas::Za(CzasOczekiwaniaWywolania);
            Przekieruj();
            break;
        case 4:
            Przekieruj();
            // Both frames are sent. The confirmation goes last, so its code is the one expected in
            // reply.
            PotwierdzDane(z.Nadawca, z.Dane);
            break;
        case 3: case 7: case 8: case 10: case 19: case 20:
            break;
        case 23: {
            // Only a transponder the desk knows, valid now and given to a
            // resident, opens the door the controller itself kept shut.
            const Object_Identyfikator* id =
                Identyfikatory ? Identyfikatory->ZnajdzWazny(RodzajTransponder, z.Identyfikator) : nullptr;
            if (id && id->Uzytkownik)
                Otworz(z.Nadawca, z.Klawiatura);
            break;
        }
        case 25:
            if (Identyfikatory && Identyfikatory->ZnajdzWazny(RodzajKodTymczasowy, z.Identyfikator))
                PotwierdzTransponder(z.Nadawca, z.Identyfikator, z.LokalZdarzenia);
            break;
        default:
            // The event has already been logged and matched; clearing the code tells readers of
            // Zdarzenie that nothing is pending.
            z.Kod = 0;
            break;
        }
    } else if (ZleceniaOtwarcia != 0) {
        // The cloud has told the resident the door opens. A send the line
        // refuses (the one that finds the port closed is the one that
        // reopens it) is tried once more at the next tick, as a '#' on the
        // phone is; then it is given up, so that no door opens long after
        // it was asked for.
        const int i = std::countr_zero(ZleceniaOtwarcia);
        const auto bit = static_cast<std::uint8_t>(1u << i);
        // A request is dropped once it is sent, or after its second refusal. The first refusal
        // only marks it for one more try.
        if (Otworz(DomyslnyAdres, static_cast<std::uint8_t>(i + 1)) || (otwarciaDoPonowienia_ & bit) != 0) {
            ZleceniaOtwarcia = static_cast<std::uint8_t>(ZleceniaOtwarcia & ~bit);
            otwarciaDoPonowienia_ = static_cast<std::uint8_t>(otwarciaDoPonowienia_ & ~bit);
        } else {
            otwarciaDoPonowienia_ = static_cast<std::uint8_t>(otwarciaDoPonowienia_ | bit);
        }
    }

    // A controller silent for longer than CzasCiszy is polled with the type query. Polls are
    // spaced by the query interval and sent only when the port is free.
    if (Czas::Teraz() - OstatniaRamka > Sekundy(CzasCiszy) && Czas::TickMs() - OstatnieWyslanie > OdstepZapytaniaMs &&
        Port && Port->Wolny())
        ZapytajTyp();

    KrokRozmowy();

    // A modem call that was neither forwarded here nor kept by a live conversation is hung up.
    if (Modem && (Modem->Polaczenie() || Modem->Wybieranie()) && !Przekierowane && !Rozmowa)
        Modem->Rozlacz();
}

// --- Container --------------------------------------------------------------

int Objects_Zarvo_Centrale::Porownaj(int rodzaj, const Object* pa, const Object* pb) const {
    const auto& a = *static_cast<const Object_Zarvo_Centrala*>(pa);
    const auto& b = *static_cast<const Object_Zarvo_Centrala*>(pb);
    int r = 0;
    // Only the first nonzero comparison decides, and later keys break ties. Kinds 1 and 4 order
    // the same way.
    auto po = [&r](long long x, long long y) {
        if (r == 0)
            r = PorownajLiczby(x, y);
    };
    switch (rodzaj) {
    case 0:
        r = Znak(PorownajNaturalnie(a.Nazwa, b.Nazwa));
        po(a.ComCentralaZarvo, b.ComCentralaZarvo);
        po(a.Wersja, b.Wersja);
        break;
    case 1: case 4:
        po(a.ComCentralaZarvo, b.ComCentralaZarvo);
        po(a.Adres, b.Adres);
        break;
    case 2:
        po(a.NumerSeryjny, b.NumerSeryjny);
        po(a.Id(), b.Id());
        break;
    case 3:
        po(a.Adres, b.Adres);
        po(a.Id(), b.Id());
        break;
    case 5:
        po(a.AdresCentraliPC, b.AdresCentraliPC);
        po(a.ComCentralaZarvo, b.ComCentralaZarvo);
        po(a.Adres, b.Adres);
        break;
    default:
        po(a.Id(), b.Id());
        break;
    }
    return r;
}

Object_Zarvo_Centrala* Objects_Zarvo_Centrale::Dodaj(int id, std::string_view nazwa, int comCentralaZarvo,
                                                     std::uint16_t adresCentraliPC, int numerSeryjny, int adres,
                                                     int typWersja, bool protokolNrSeryjny,
                                                     std::span<const std::uint8_t> konfiguracja,
                                                     std::span<const std::uint8_t> konfiguracjaNowa,
                                                     DataCzas dataCzasKonfiguracja,
                                                     const std::array<std::uint16_t, 10>& kamery,
                                                     const std::array<std::uint16_t, 10>& kameryNowe) {
    // Cuts or zero-pads the stored bytes to DlugoscKonfiguracji; for example, a shorter input is
    // filled with zeros at the end.
    auto naglowek = [](std::span<const std::uint8_t> bajty) {
        std::vector<std::uint8_t> wynik(Object_Zarvo_Centrala::DlugoscKonfiguracji, 0);
        std::copy_n(bajty.begin(), std::min(bajty.size(), wynik.size()), wynik.begin());
        return wynik;
    };
    auto* c = static_cast<Object_Zarvo_Centrala*>(Nowy(id));
    c->Nazwa = nazwa;
    c->ComCentralaZarvo = comCentralaZarvo;
    c->AdresCentraliPC = adresCentraliPC;
    c->NumerSeryjny = numerSeryjny;
    c->Adres = adres;
    c->ProtokolNrSeryjny = protokolNrSeryjny;
    c->UstawTypWersja(typWersja);
    c->Konfiguracja = naglowek(konfiguracja);
    c->KonfiguracjaNowa = naglowek(konfiguracjaNowa);
    c->DataCzasKonfiguracja = dataCzasKonfiguracja;
    c->KameraSieciowa = kamery;
    c->KameraSieciowaNowa = kameryNowe;
    return c;
}

// Every port is tried even after one fails, so the result is false while the others still open.
// Each controller also forgets its pending call.
bool Objects_Zarvo_Centrale::PrzygotujCentrale() {
    bool wynik = true;
    if (PortyCom)
        for (int i = 0; i < PortyCom->Rozmiar(); ++i)
            if (!static_cast<Object_Com*>(PortyCom->Element(i))->Otworz())
                wynik = false;
    for (int i = 0; i < Rozmiar(); ++i)
        static_cast<Object_Zarvo_Centrala*>(Element(i))->WyczyscPolaczenieWywolania();
    return wynik;
}

void Objects_Zarvo_Centrale::Krok() {
    if (PortyCom)
        for (int i = 0; i < PortyCom->Rozmiar(); ++i)
            static_cast<Object_Com*>(PortyCom->Element(i))->Krok();
    for (int i = 0; i < Rozmiar(); ++i)
        static_cast<Object_Zarvo_Centrala*>(Element(i))->Krok();
    if (sonda_)
        sonda_->KrokSondy();
    if (PortyCom)
        for (int i = 0; i < PortyCom->Rozmiar(); ++i)
            static_cast<Object_Com*>(PortyCom->Element(i))->UsunRamke();
}

// The search runs from the last element down, so of two controllers whose serial numbers share the
// low 16 bits, the later one is found.
Object_Zarvo_Centrala* Objects_Zarvo_Centrale::ZnajdzNumerSeryjny(int numer) const {
    // A serial number may take 32 bits; a frame, and so an event row, names
    // it by its low 16, as the commands address it.
    const int seryjny = numer & 0xFFFF;
    for (int i = Rozmiar() - 1; i >= 0; --i)
        if (auto* c = static_cast<Object_Zarvo_Centrala*>(Element(i)); (c->NumerSeryjny & 0xFFFF) == seryjny)
            return c;
    return nullptr;
}

Object_Zarvo_Centrala* Objects_Zarvo_Centrale::ZnajdzAdres(int adres) const {
    for (int i = Rozmiar() - 1; i >= 0; --i)
        if (auto* c = static_cast<Object_Zarvo_Centrala*>(Element(i)); c->Adres == adres)
            return c;
    return nullptr;
}

Object_Zarvo_Centrala* Objects_Zarvo_Centrale::ZnajdzAdresLubNumer(int wartosc, bool poNumerzeSeryjnym) const {
    return poNumerzeSeryjnym ? ZnajdzNumerSeryjny(wartosc) : ZnajdzAdres(wartosc);
}

Object_Zarvo_Centrala* Objects_Zarvo_Centrale::ZnajdzRozmowe(const ZdarzenieCentrali& z) const {
    for (int i = Rozmiar() - 1; i >= 0; --i) {
        auto* c = static_cast<Object_Zarvo_Centrala*>(Element(i));
        // Controllers whose last call had no target (BezAdresu) are never matched.
        if (c->ZrodloWywolania == z.A && c->LokalWywolania == z.B && c->CelWywolania != Object_Zarvo_Centrala::BezAdresu)
            return c;
    }
    return nullptr;
}
