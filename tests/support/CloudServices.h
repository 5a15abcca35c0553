#pragma once
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>

#include "cloud/UslugiChmury.h"
#include "tests/support/PollUntil.h"

// The options the cloud link reads, as a test sets them.
class FixedCloudSettings : public ZrodloUstawienChmury {
public:
    UstawieniaChmury Ustawienia() override { return settings; }
    UstawieniaChmury settings;
};

// The main thread's hand-over, recorded: the tasks wait until the test's
// thread, standing in for the main thread, runs them.
class RecordingMainThread : public WatekGlownyChmury {
public:
    void Zlec(std::function<void()> zadanie) override {
        std::lock_guard guard(lock_);
        tasks_.push_back(std::move(zadanie));
    }
    // Runs what has been handed over so far; how many ran.
    int runPending() {
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard guard(lock_);
            tasks.swap(tasks_);
        }
        for (auto& task : tasks)
            task();
        return static_cast<int>(tasks.size());
    }
    // Runs the hand-overs as they come until the condition holds, or false
    // after the limit.
    bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
        return PollUntil([this] { runPending(); }, condition, limit, std::chrono::milliseconds(2));
    }
    std::size_t pending() const {
        std::lock_guard guard(lock_);
        return tasks_.size();
    }

private:
    mutable std::mutex lock_;
    std::deque<std::function<void()>> tasks_;
};
