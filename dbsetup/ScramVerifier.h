#pragma once
#include <string>
#include <string_view>

// The SCRAM-SHA-256 verifier PostgreSQL stores for a password
// ("SCRAM-SHA-256$<iterations>:<salt>$<StoredKey>:<ServerKey>"), so a role
// can be given its password without the clear text ever reaching the
// server, whose log keeps every failed statement. A fresh random salt;
// empty when the system has no randomness to give.
std::string ScramSha256Verifier(std::string_view password);
// The same with the salt given, for a verifier known in advance.
std::string ScramSha256Verifier(std::string_view password, std::string_view salt, int iterations);
