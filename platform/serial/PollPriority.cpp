#include "platform/serial/PollPriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform::serial {

namespace {

// Above the ordinary programs, below whatever the system itself runs at a
// real-time level.
constexpr int realTimeLevel = 1;
constexpr int raisedNice = -10;

} // namespace

PollPriority raisePollThreadPriority()
{
    // One nanosecond: the default 50 us would be added to every reply
    // deadline and every wait between polls.
    ::prctl(PR_SET_TIMERSLACK, 1UL);
    sched_param param{};
    param.sched_priority = realTimeLevel;
    if (::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param) == 0)
        return PollPriority::RealTime;
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), raisedNice) == 0)
        return PollPriority::Raised;
    return PollPriority::Normal;
}

} // namespace platform::serial
