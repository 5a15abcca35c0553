#include "platform/serial/PollPriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform::serial {

namespace {

// Ahead of ordinary programs in the share of time, still one of them.
constexpr int raisedNice = -10;
// Above the ordinary programs, below whatever the system itself runs at a
// real-time level.
constexpr int realTimeLevel = 1;

} // namespace

PollPriority raisePollThreadPriority()
{
    // One nanosecond: the default 50 us would be added to every reply
    // deadline and every wait between polls. (A real-time thread has none.)
    ::prctl(PR_SET_TIMERSLACK, 1UL);
    // The raised nice value first. Measured side by side against a paced
    // board, it kept the line as full as the lowest real-time level did with
    // every core busy, and fuller on an idle machine, where a real-time
    // thread is woken on its own (sleeping) core rather than where its reply
    // arrived. The real-time level is the way where only that is allowed.
    // Either way the thread blocks in ppoll or read with a deadline between
    // every two exchanges and pauses after a sweep nobody answered, so it
    // takes no core from the tick.
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), raisedNice) == 0)
        return PollPriority::Raised;
    sched_param param{};
    param.sched_priority = realTimeLevel;
    if (::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param) == 0)
        return PollPriority::RealTime;
    return PollPriority::Normal;
}

} // namespace platform::serial
