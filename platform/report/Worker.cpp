/*
 * Runs one piece of work on a thread and posts its result back as a queued call on the receiver's
 * thread. The eventfd and the stop flag are reset at each start. A weak token lets a posted result
 * notice that the worker is gone.
 */
#include "platform/report/Worker.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QMetaObject>

namespace platform::report {

Worker::Worker() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Worker::~Worker() {
    stop();
    join();
    if (fd_ >= 0)
        ::close(fd_);
}

bool Worker::start(QObject* receiver, Work work, std::function<void()> failed) {
    if (busy_)
        return false;
    // The previous thread has handed back but may still be exiting, and a joinable std::thread
    // must be joined before it is assigned.
    join();
    eventfd_t cleared;
    // Empties the eventfd counter so a stop from the last run does not read as a stop for this
    // one.
    eventfd_read(fd_, &cleared);
    stop_ = false;
    progress = 0;
    busy_ = true;
    // The result finds the worker through a token that dies with it.
    std::weak_ptr<Worker*> alive = alive_;
    thread_ = std::thread([this, work = std::move(work), failed = std::move(failed), alive, receiver] {
        std::function<void()> result;
        try {
            result = work(Stop{stop_, fd_});
        } catch (...) {
            result = failed;
        }
        QMetaObject::invokeMethod(
            receiver,
            [alive, result = std::move(result)] {
                const std::shared_ptr<Worker*> worker = alive.lock();
                // If the worker was destroyed before the result arrived, neither busy_ nor the
                // result is touched.
                if (!worker)
                    return;
                (*worker)->busy_ = false;
                if (result)
                    result();
            },
            Qt::QueuedConnection);
    });
    return true;
}

void Worker::stop() {
    stop_ = true;
    eventfd_write(fd_, 1);
}

void Worker::join() {
    if (thread_.joinable())
        thread_.join();
}

} // namespace platform::report
