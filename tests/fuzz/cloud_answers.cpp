// The integration key the operator pastes and the cloud's answers to the
// integration, the login and the token check (TDMCloud::
// DekodujKluczIntegracji, CzytajIntegracje, CzytajToken,
// CzytajUzytkownika). Input: the first byte chooses the status (200, 201,
// 401 or 500), then the key text, a NUL byte and the body.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "cloud/TDMCloud.h"
#include "core/Tekst.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    constexpr long Statuses[] = {200, 201, 401, 500};
    const long status = Statuses[data[0] % 4];
    const std::string_view rest = fuzz::text(std::span(data + 1, size - 1));
    const std::size_t nul = rest.find('\0');
    const std::string_view key = rest.substr(0, nul);
    const std::string_view body = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);

    const TDMCloud::Tozsamosc identity = TDMCloud::DekodujKluczIntegracji(key);
    // At most 20 and 200 characters of one byte each, as UTF-8.
    fuzz::check(PoprawnyUtf8(identity.idFacility) && PoprawnyUtf8(identity.facilityKey));
    fuzz::check(identity.idFacility.size() <= 20 * 3 && identity.facilityKey.size() <= 200 * 3);
    // The key begins only after a whole id.
    fuzz::check(identity.facilityKey.empty() || identity.idFacility.size() >= 20);

    const auto integration = TDMCloud::CzytajIntegracje(status, body, identity);
    fuzz::check(!integration.ok || (status >= 200 && status < 300));
    fuzz::check(!integration.ok || integration.komunikat.empty());

    std::string why;
    const auto token = TDMCloud::CzytajToken(status, body, why);
    fuzz::check(!token || status == 200);
    const int user = TDMCloud::CzytajUzytkownika(status, body, why);
    fuzz::check(user == 0 || status == 200);
    return 0;
}
