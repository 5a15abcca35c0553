#pragma once
#include <chrono>
#include <functional>

#include "core/Mozg.h"
#include "tests/support/PollUntil.h"

// Runs the logic tick every 10 ms, as the main window's timer does, until
// the condition holds; false when it did not within the time-out.
inline bool TickUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    return PollUntil([] { MozgTick(); }, condition, timeout, std::chrono::milliseconds(10));
}
