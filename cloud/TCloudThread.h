#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class TDMCloud;

// One action of the worker's queue.
struct AkcjaChmury {
    int typ = 0;
    // ACTION_LOGIN: the facility's id and key, and the port it reports.
    std::string id;
    std::string key;
    int port = 0;
};

// The worker of the cloud link: takes queued actions one at a time, oldest
// first, and carries out their network requests on its own thread, so that
// no cloud request runs on the main thread.
class TCloudThread {
public:
    static constexpr int ACTION_LOGIN = 11;

    explicit TCloudThread(TDMCloud& owner);
    // Asks the thread to end and waits for it: only where the action in
    // hand cannot wait for the main thread (the module's end).
    ~TCloudThread();
    TCloudThread(const TCloudThread&) = delete;
    TCloudThread& operator=(const TCloudThread&) = delete;

    // Appends the action and wakes the thread; false once it was asked to
    // end.
    bool Dodaj(AkcjaChmury akcja);
    bool AddLogin(const std::string& id, const std::string& key, int port);

    // The thread finishes the action in hand and ends; queued actions are
    // dropped. Does not wait.
    void Terminate();
    // The thread has left its loop.
    bool Zakonczony() const { return zakonczony_; }

private:
    void Execute();
    void Wykonaj(const AkcjaChmury& akcja);

    TDMCloud& owner_;
    std::mutex blokada_;
    std::condition_variable wakeEvent_;
    std::deque<AkcjaChmury> queue_;
    bool terminated_ = false;
    std::atomic<bool> zakonczony_{false};
    std::thread watek_;
};
