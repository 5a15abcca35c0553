#pragma once
#include <string>
#include <vector>

#include "platform/db/Connection.h"

// Sets the key sequence of every serial column of the tables named (every
// table of the public schema when none are) so that the next key is one
// above the largest key the table holds. A table without rows, or without a
// key above 0, leaves its sequence where it was: a sequence never goes back
// below keys it may already have handed out. A refusal throws.
void UstawSekwencje(platform::db::Connection& polaczenie, const std::vector<std::string>& tabele = {});
