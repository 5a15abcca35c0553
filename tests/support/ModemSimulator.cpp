/*
 * Plays the modem's side of the pseudo-terminal: serve() reads what arrived, splits it into
 * CRLF-ended lines, records each, and writes back the reply that answer() builds from the flags
 * the test set.
 */
#include "tests/support/ModemSimulator.h"

namespace {

bool startsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

// Frames a verbose result, for example "OK" becomes "\r\nOK\r\n".
std::string result(std::string_view line) { return "\r\n" + std::string(line) + "\r\n"; }

} // namespace

void ModemSimulator::send(std::string_view bytes) { peer_.write(bytes); }

void ModemSimulator::sendLine(std::string_view line) { send(result(line)); }

std::vector<std::string> ModemSimulator::serve(std::chrono::milliseconds quiet) {
    const std::vector<std::uint8_t> bytes = peer_.readAll(quiet);
    // Bytes after the last CRLF stay in pending_ until a later serve() completes their line.
    pending_.append(bytes.begin(), bytes.end());
    std::vector<std::string> lines;
    for (std::size_t end; (end = pending_.find("\r\n")) != std::string::npos;) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 2);
        received.push_back(line);
        lines.push_back(line);
        if (const std::string reply = answer(line); !reply.empty())
            send(reply);
    }
    return lines;
}

std::string ModemSimulator::answer(const std::string& line) {
    // Silence wins over noise, so noisyAnswers is not used up while silent.
    if (silent)
        return {};
    if (noisyAnswers > 0) {
        --noisyAnswers;
        return "\x7f\x13~noise";
    }
    const std::string echo = line + "\r\n";
    // ^CURC gets ERROR without the echo that the unknown commands at the end receive.
    if (startsWith(line, "AT^CURC"))
        return result("ERROR");
    if (line == "AT+CPIN?")
        return echo + result("+CPIN: " + cpin) + result("OK");
    if (line == "ATI")
        return echo + result("Manufacturer: Stand-in") + result("Model: GSM-1") + result("Revision: 1.0") +
               result("IMEI: 350000000000001") + result("OK");
    // A dial always gets its echo and OK; when ringing it gets nothing more, otherwise BUSY or
    // ^CONN, chosen by busy.
    if (startsWith(line, "ATD"))
        return echo + result("OK") + (ringing ? std::string() : result(busy ? "BUSY" : "^CONN:1,0"));
    if (line == "AT+CHUP")
        return echo + result("OK") + result("^CEND:1,0,104,16");
    if (line == "AT" || line == "ATV1" || startsWith(line, "AT+CFUN=") || startsWith(line, "AT+CLIP=") ||
        startsWith(line, "AT+DDET="))
        return echo + result("OK");
    return echo + result("ERROR");
}
