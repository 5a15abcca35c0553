#pragma once
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace platform::report {

// Runs a report's long work (its statement, its layout, an export) on a
// thread of its own, one piece at a time, so the main thread and the logic
// tick go on meanwhile. The work hands its result back as a function that
// runs on the receiver's thread, unless the worker is gone by then. The
// receiver outlives the worker (the worker is one of its members), and the
// worker never waits for the main thread; its destructor stops the work and
// waits for the thread.
class Worker {
public:
    // What the work looks at to stop early: the flag between steps, the
    // descriptor (readable once stopped) for a database connection's waits.
    struct Stop {
        const std::atomic<bool>& requested;
        int fd;
    };
    using Work = std::function<std::function<void()>(const Stop& stop)>;

    Worker();
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // False, and nothing started, while earlier work has not handed back.
    // Work that throws hands back `failed` instead, so the receiver can
    // restore itself.
    bool start(QObject* receiver, Work work, std::function<void()> failed = {});
    // Tells the running work to stop; its result is still handed back.
    void stop();
    // From the start until the result has run on the receiver's thread.
    bool busy() const { return busy_; }
    // Counted by the work as it goes (rows, pages), for a progress display.
    std::atomic<int> progress{0};

private:
    void join();

    std::shared_ptr<Worker*> alive_ = std::make_shared<Worker*>(this);
    std::thread thread_;
    std::atomic<bool> stop_{false};
    int fd_ = -1;
    bool busy_ = false;
};

} // namespace platform::report
