#pragma once
#include <chrono>
#include <functional>
#include <thread>

// Runs the step, then checks the condition, every interval until the
// condition holds; false when it did not within the time-out. What a test
// waits on (the logic tick, the main thread's hand-overs) is the step.
inline bool PollUntil(const std::function<void()>& step, const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout, std::chrono::milliseconds interval) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        step();
        if (condition())
            return true;
        std::this_thread::sleep_for(interval);
    }
    return false;
}
