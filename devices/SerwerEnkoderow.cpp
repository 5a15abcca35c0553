/*
 * Frames and answers the packets that encoders send over TCP. Each connection runs
 * IdTCPServerExecute, which reads a 4-byte little-endian length, then the rest of the packet, and
 * passes the whole packet to ObsluzPakietEnkodera together with the peer's IPv4 address and the
 * current encoder snapshot. The handler finds the encoder by address, records its activity and
 * token, resolves call events to a flat by PIN, and builds a fixed-size reply with NowyPakiet.
 * UruchomSerwerEnkoderow publishes the snapshot before the server starts, and it does so again on
 * every call.
 */
#include "devices/SerwerEnkoderow.h"

#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "core/Objects_globals.h"
#include "core/TCPUMonitor.h"
#include "core/Uslugi.h"
#include "core/ZapiszWyjatek.h"
#include "devices/MigawkaEnkoderow.h"
#include "devices/Object_Enkoder.h"

namespace {

// Little-endian: bytes 0x34, 0x12 at pozycja give 0x1234. The caller must leave two bytes in
// range.
std::uint16_t CzytajUInt16(std::span<const std::uint8_t> bajty, std::size_t pozycja) {
    return static_cast<std::uint16_t>(bajty[pozycja] | (bajty[pozycja + 1] << 8));
}

// Writes the four bytes least significant first, the same order CzytajInt32 reads.
void ZapiszInt32(OdpowiedzEnkodera& pakiet, std::size_t pozycja, std::int32_t wartosc) {
    const auto u = static_cast<std::uint32_t>(wartosc);
    for (int i = 0; i < 4; ++i)
        pakiet[pozycja + i] = static_cast<std::uint8_t>(u >> (8 * i));
}

// Takes token.size() bytes starting at offset 8. Callers check the packet length first, so the
// copy stays inside the packet.
TokenEnkodera TokenZPakietu(std::span<const std::uint8_t> pakiet) {
    TokenEnkodera token{};
    std::memcpy(token.data(), pakiet.data() + 8, token.size());
    return token;
}

// Any type other than the three named ones, TypZakonczenia included, reports "call_end".
const char* AkcjaTypu(std::int32_t typ) {
    switch (typ) {
    case TypPolaczenia:
        return "incoming_call";
    case TypOdebrania:
        return "call_answered";
    case TypPrzekroczeniaCzasu:
        return "timeout";
    default:
        return "call_end";
    }
}

// A call event of the flat with the PIN behind the encoder's controller:
// 0 when the flat is found (whether or not anyone is told), 11001 when the
// encoder, its controller or the flat is missing.
std::int32_t ZdarzenieRozmowy(const EnkoderMigawki* enkoder, std::int32_t typ, std::uint16_t pin,
                              const std::string& klucz, const MigawkaEnkoderow& migawka) {
    // An encoder not in the snapshot, or one with no GSM controller (id 0), cannot be resolved to
    // a flat.
    if (!enkoder || enkoder->IdCentralaZarvoGsm == 0)
        return KodNieZnaleziono;
    const LokalMigawki* lokal = migawka.ZnajdzPin(enkoder->IdCentralaZarvoGsm, pin);
    if (!lokal)
        return KodNieZnaleziono;
    ChmuraUrzadzen* chmura = Chmura();
    // The cloud's own failures are its to log; the encoder's reply stays.
    if (!lokal->Emaile.empty() && chmura)
        chmura->OutCallAction(AkcjaTypu(typ), klucz, enkoder->PortOutForwarded, enkoder->PortInForwarded,
                              lokal->Emaile, lokal->KodPocztowy, lokal->Miejscowosc, lokal->Ulica, 0);
    return KodPrzyjety;
}

} // namespace

// Reads from the highest byte down, so the value is little-endian: bytes 0x0A 00 00 00 give 10.
// The four bytes from pozycja must exist.
std::int32_t CzytajInt32(std::span<const std::uint8_t> bajty, std::size_t pozycja) {
    std::uint32_t u = 0;
    for (int i = 3; i >= 0; --i)
        u = (u << 8) | bajty[pozycja + i];
    return static_cast<std::int32_t>(u);
}

std::optional<std::size_t> DlugoscPakietuEnkodera(std::span<const std::uint8_t> naglowek) {
    if (naglowek.size() < 4)
        return std::nullopt;
    // The length counts the 4-byte header itself, which is why the caller then reads only dlugosc
    // - 4 more bytes.
    const std::int32_t dlugosc = CzytajInt32(naglowek, 0);
    if (dlugosc < MinDlugoscPakietu || dlugosc > MaxDlugoscPakietu)
        return std::nullopt;
    return static_cast<std::size_t>(dlugosc);
}

OdpowiedzEnkodera NowyPakiet(std::int32_t typPakietu, std::int32_t kod) {
    OdpowiedzEnkodera pakiet{};
    // The reply's first word is its own full size, which frames it the same way the encoder's
    // packets are framed.
    ZapiszInt32(pakiet, 0, static_cast<std::int32_t>(pakiet.size()));
    // The reply type is the request type plus one. Bytes after offset 12 stay zero from the
    // value-initialisation.
    ZapiszInt32(pakiet, 4, typPakietu + 1);
    ZapiszInt32(pakiet, 8, kod);
    return pakiet;
}

std::optional<OdpowiedzEnkodera> ObsluzPakietEnkodera(std::uint32_t ipv4, std::span<const std::uint8_t> pakiet,
                                                      const MigawkaEnkoderow& migawka) {
    // No reply is sent for a packet too short to hold a type, and none for an unknown type (the
    // default case).
    if (pakiet.size() < static_cast<std::size_t>(MinDlugoscPakietu))
        return std::nullopt;
    const std::int32_t typ = CzytajInt32(pakiet, 4);
    const std::size_t dlugosc = pakiet.size();
    // A packet from an unknown address is still answered. Only the activity and token updates need
    // the encoder.
    const EnkoderMigawki* enkoder = migawka.ZnajdzIPv4(ipv4);
    switch (typ) {
    case TypPolaczenia: {
        if (dlugosc != 74)
            return NowyPakiet(typ, KodZlaDlugosc);
        const TokenEnkodera token = TokenZPakietu(pakiet);
        if (enkoder) {
            enkoder->Stan->ZapiszAktywnosc(typ);
            enkoder->Stan->UstawToken(token);
        }
        // For an incoming call the PIN sits after the token, at bytes 72–73, and the token's text
        // becomes the cloud's key.
        return NowyPakiet(typ, ZdarzenieRozmowy(enkoder, typ, CzytajUInt16(pakiet, 72), TekstTokenu(token), migawka));
    }
    case TypOdebrania:
    case TypPrzekroczeniaCzasu:
    case TypZakonczenia:
        if (dlugosc != 10)
            return NowyPakiet(typ, KodZlaDlugosc);
        if (enkoder)
            enkoder->Stan->ZapiszAktywnosc(typ);
        // These events carry only the PIN at bytes 8–9, so the key sent to the cloud is "0".
        return NowyPakiet(typ, ZdarzenieRozmowy(enkoder, typ, CzytajUInt16(pakiet, 8), "0", migawka));
    case TypPodtrzymania:
        if (dlugosc != 10)
            return NowyPakiet(typ, KodZlaDlugosc);
        if (enkoder)
            enkoder->Stan->ZapiszAktywnosc(typ);
        // Encoders in the field expect 11001 to a keep-alive, known or not.
        return NowyPakiet(typ, KodNieZnaleziono);
    case TypTokenu:
        if (dlugosc != 72)
            return NowyPakiet(typ, KodZlaDlugosc);
        if (enkoder) {
            enkoder->Stan->ZapiszAktywnosc(typ);
            enkoder->Stan->UstawToken(TokenZPakietu(pakiet));
        }
        // Accepted even from an encoder nobody configured: it only asks to
        // be heard, and the encoders expect 0 here.
        return NowyPakiet(typ, KodPrzyjety);
    default:
        return std::nullopt;
    }
}

bool SerwerEnkoderow::UruchomSerwerEnkoderow(const Opcje& opcje) {
    // There is nothing to serve without at least one configured encoder.
    if (!Enkodery || static_cast<const Objects*>(Enkodery)->Ilosc() == 0)
        return false;
    // The snapshot is republished even when the server is already running, so a repeated call
    // refreshes it for every connection.
    OpublikujMigawkeEnkoderow();
    if (IdTCPServer.isRunning())
        return true;
    platform::net::TcpServer::Options o;
    o.bindAddress = opcje.adres;
    o.port = opcje.port;
    o.maxConnections = opcje.maksPolaczen;
    o.idleTimeout = opcje.czasBezczynnosci;
    if (IdTCPServer.start(o, &SerwerEnkoderow::IdTCPServerExecute))
        return true;
    // On a failed start the server's error is logged and the caller gets false.
    ZapiszWyjatek(IdTCPServer.error(), "UnitDM", 715);
    return false;
}

bool SerwerEnkoderow::WyslijOdpowiedzEnkodera(platform::net::Connection& polaczenie,
                                              const OdpowiedzEnkodera& odpowiedz) {
    return polaczenie.write(odpowiedz);
}

void SerwerEnkoderow::IdTCPServerExecute(platform::net::Connection& polaczenie) {
    if (CPUMonitor)
        CPUMonitor->UstawNazweWatku(TCPUMonitor::IdBiezacegoWatku(), "IdTCPServerExecute");
    std::vector<std::uint8_t> pakiet;
    // The buffer is reused for every packet, so it never grows past the largest allowed packet.
    pakiet.reserve(MaxDlugoscPakietu);
    WidokMigawkiEnkoderow migawka;
    while (polaczenie.isOpen()) {
        // Blocking reads with the server's idle time-out: a packet is taken
        // only once all of it has come, however it was split.
        platform::net::ReadResult naglowek = polaczenie.read(4);
        // A time-out, a closed peer or a read error ends the connection.
        if (!naglowek.ok())
            break;
        const std::optional<std::size_t> dlugosc = DlugoscPakietuEnkodera(naglowek.bytes);
        if (!dlugosc) {
            // Nothing after a false length can be framed again.
            polaczenie.close();
            break;
        }
        platform::net::ReadResult reszta = polaczenie.read(*dlugosc - 4);
        if (!reszta.ok())
            break;
        pakiet.assign(naglowek.bytes.begin(), naglowek.bytes.end());
        pakiet.insert(pakiet.end(), reszta.bytes.begin(), reszta.bytes.end());
        try {
            // The snapshot is taken for each packet, so configuration changes reach long-lived
            // connections.
            const auto odpowiedz = ObsluzPakietEnkodera(polaczenie.peerIPv4(), pakiet, migawka.Teraz());
            // Only a failed send ends the loop. A packet with no reply keeps the connection open.
            if (odpowiedz && !WyslijOdpowiedzEnkodera(polaczenie, *odpowiedz))
                break;
        } catch (const std::exception& e) {
            // An exception from handling is logged and the connection goes on with the next
            // packet.
            ZapiszWyjatek(e, "UnitDM", __LINE__);
        }
    }
    // The name would outlive the thread: encoders reconnect for years.
    if (CPUMonitor)
        CPUMonitor->UstawNazweWatku(TCPUMonitor::IdBiezacegoWatku(), "");
}
