#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/TDMCloud.h"
#include "core/ZapiszWyjatek.h"
#include "tests/support/FakeCloud.h"
#include "tests/support/TemporaryHome.h"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;
constexpr std::string_view Shift = "Kq7#Lm2$Wp9^Rt4@Zx8%Hn3#Bv6$Jd1^Fs5@Gy0%Cw2#Nh4$T";
const char* const Path = "/facility/integration";

// An integration key as the service makes them, for printable texts.
std::string Encode(std::string_view text) {
    std::string hex;
    for (std::size_t k = 0; k < text.size(); ++k) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X",
                      static_cast<unsigned char>(text[k]) + static_cast<unsigned char>(Shift[k % Shift.size()]));
        hex += pair;
    }
    return hex;
}

const std::string Id = "FAC-0000000000000042";          // 20 characters
const std::string Key = std::string(190, 'k') + "KLUCZ-0001"; // 200

TEST(IntegrationKey, DecodesTheFacilitysIdAndKey) {
    struct Case {
        const char* name;
        std::string text;
        std::string id;
        std::string key;
    };
    std::string spaced;
    for (const char c : Encode(Id + Key))
        spaced += std::string(1, c) + (spaced.size() % 3 == 1 ? " " : "");
    const Case cases[] = {
        {"id and key", Encode(Id + Key), Id, Key},
        {"spaces anywhere are dropped", " " + spaced + "  ", Id, Key},
        {"what lies past the key is ignored", Encode(Id + Key + "reszta"), Id, Key},
        {"a short text gives what it has", Encode("FAC-1"), "FAC-1", ""},
        {"an odd last digit is ignored", Encode("AB") + "7", "AB", ""},
        {"a byte below its shift wraps by 255, not 256", "0A", "ľ", ""},
        {"a line break takes its place in the pairs", "8C\nB3", "A\u2122", ""},
        {"the same without it", "8CB3", "AB", ""},
        {"no digits at all", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = TDMCloud::DekodujKluczIntegracji(c.text);
        EXPECT_EQ(decoded.idFacility, c.id);
        EXPECT_EQ(decoded.facilityKey, c.key);
    }
}

class IntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.ready());
        cloud.SetCaFile(service.certFile());
    }

    TemporaryHome home;
    FakeCloud service;
    TDMCloud cloud;
};

TEST_F(IntegrationTest, TheServicesAnswerDecidesTheOutcome) {
    const std::string failed = "Wystapił błąd podczas przetwarzania żądania\r\n";
    struct Case {
        const char* name;
        FakeCloud::Answer answer;
        bool ok;
        std::string id, key, message;
    };
    const Case cases[] = {
        {"empty error: the decoded identity", {200, R"({"error":""})"}, true, Id, Key, ""},
        {"null error alike", {200, R"({"error":null})"}, true, Id, Key, ""},
        {"empty body alike", {200, ""}, true, Id, Key, ""},
        {"an error text is shown", {200, R"({"error":"Nieprawidłowy klucz"})"}, false, "", "", "Nieprawidłowy klucz"},
        {"the service's identity replaces the decoded one",
         {200, R"({"idFacility":"F9","facilityKey":"K9"})"}, true, "F9", "K9", ""},
        {"no facilityKey fails, the id still taken", {200, R"({"idFacility":"F9"})"}, false, "F9", "", ""},
        {"not JSON fails unseen", {200, "OK"}, false, "", "", ""},
        {"an error status is a failed request", {500, ""}, false, "", "", failed + "HTTP 500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.answer(Path, c.answer);
        const auto result = cloud.Integrate(service.host(), Encode(Id + Key));
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.idFacility, c.id);
        EXPECT_EQ(result.facilityKey, c.key);
        EXPECT_EQ(result.komunikat, c.message);
    }
    const auto requests = service.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].path, Path);
    EXPECT_EQ(requests[0].fields, (Fields{{"idFacility", Id}, {"facilityKey", Key}}));
}

TEST_F(IntegrationTest, ARefusedConnectionIsShownAsAFailedRequest) {
    service.stop();
    const auto result = cloud.Integrate(service.host(), Encode(Id + Key));
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.komunikat.starts_with("Wystapił błąd podczas przetwarzania żądania\r\n")) << result.komunikat;
    EXPECT_GT(result.komunikat.size(), std::string("Wystapił błąd podczas przetwarzania żądania\r\n").size());
}

TEST_F(IntegrationTest, ALoginTheCloudRefusesOrNeverAnswersIsLogged) {
    // Without a token every remote open of the session is refused: the log
    // is where the installer learns why.
    const auto log = [] {
        std::ifstream in(FolderDokumentow() + "/kandor_exception.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    struct Case {
        const char* name;
        FakeCloud::Answer answer;
        const char* logged;
    };
    const Case cases[] = {
        {"refused", {401, R"({"error":"bad key"})"}, "/facility/login: HTTP 401"},
        {"an empty success", {200, ""}, "login: the answer is empty"},
        {"garbage", {200, "<html>"}, "login: the answer is not a JSON object"},
        {"a success of another kind", {204, ""}, "login: HTTP 204"},
    };
    cloud.SetCredentials(service.host(), "F1", "K1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.answer("/facility/login", c.answer);
        EXPECT_FALSE(cloud.Login("F1", "K1", 443));
        EXPECT_EQ(cloud.Token(), "");
        EXPECT_NE(log().find(c.logged), std::string::npos) << log();
    }
    service.stop();
    const std::size_t before = log().size();
    EXPECT_FALSE(cloud.Login("F1", "K1", 443));
    EXPECT_NE(log().find("/facility/login: ", before), std::string::npos) << log();
}

TEST(CloudAnswers, LoginAndTokenCheckAnswersAreReadStrictly) {
    struct Login {
        long status;
        const char* body;
        std::optional<std::string> token;
    };
    const Login logins[] = {
        {200, R"({"token":"T1","expire":"2030-01-01"})", "T1"},
        {200, R"({"token":5})", std::nullopt},
        {200, "", std::nullopt},
        {200, "nie JSON", std::nullopt},
        {401, R"({"token":"T1"})", std::nullopt},
    };
    for (const Login& l : logins) {
        SCOPED_TRACE(l.body);
        std::string blad;
        EXPECT_EQ(TDMCloud::CzytajToken(l.status, l.body, blad), l.token);
    }
    struct User {
        long status;
        const char* body;
        int id;
    };
    const User users[] = {
        {200, R"({"idUser":7})", 7},   {200, R"({"idUser":"12"})", 12}, {200, R"({"idUser":null})", 0},
        {200, R"({})", 0},             {200, R"({"idUser":1.5})", 0},   {200, R"({"idUser":"x"})", 0},
        {200, R"({"idUser":-3})", -3}, {200, "[]", 0},                  {403, R"({"idUser":7})", 0},
        {200, R"({"idUser":99999999999})", 0},
    };
    for (const User& u : users) {
        SCOPED_TRACE(u.body);
        std::string blad;
        EXPECT_EQ(TDMCloud::CzytajUzytkownika(u.status, u.body, blad), u.id);
    }
}

} // namespace
