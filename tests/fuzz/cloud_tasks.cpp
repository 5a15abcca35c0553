// The cloud's task-check answer, the register entry of getBackupRegister
// and doRestoreStatus answers, and the file name a download is stored under
// (TDMCloud::CzytajZadania, CzytajWpisRejestru, NazwaPlikuKopii). Input:
// the "Content-Disposition" text, a NUL byte, then the JSON body.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <string_view>

#include "cloud/TDMCloud.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::text(std::span(data, size));
    const std::size_t nul = input.find('\0');
    const std::string_view header = input.substr(0, nul);
    const std::string_view body = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

    if (const auto name = TDMCloud::NazwaPlikuKopii(header)) {
        // A plain name inside its folder: never empty, hidden or a path.
        fuzz::check(!name->empty() && name->front() != '.');
        for (const char c : *name)
            fuzz::check((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-' || c == ' ');
    }

    const auto answer = nlohmann::json::parse(body, nullptr, false);
    const TDMCloud::Zadania tasks = TDMCloud::CzytajZadania(answer);
    // A stop that could not be read ends its step.
    fuzz::check(answer.is_object() || (!tasks.createBackup && !tasks.doRestore && !tasks.stop && !tasks.start));
    try {
        const TDMCloud::WpisRejestru entry = TDMCloud::CzytajWpisRejestru(answer);
        fuzz::check(!entry.Kompletny() || (entry.idFacilityBackupRegister > 0 && !entry.facilityBackupKey.empty()));
    } catch (const std::exception&) {
        // A member of the wrong kind: the caller logs it.
    }
    return 0;
}
