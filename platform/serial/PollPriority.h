#pragma once

namespace platform::serial {

// What the calling thread was given.
enum class PollPriority {
    // A raised nice value: ahead of ordinary programs in the share of time.
    Raised,
    // The lowest real-time level, where only that was allowed: it runs as
    // soon as its reply arrives, ahead of every ordinary program.
    RealTime,
    // The system refused both; the thread runs as before.
    Normal,
};

// Gives the calling thread what a bus poll thread needs to keep the line's
// pace on a machine busy with other programs: a raised nice value where the
// system allows it (root, or a "nice -10" line in limits.d), the lowest
// real-time level where it allows only that (an "rtprio 1" line), and the
// least timer slack, so its waits end when they are due. A refusal is no error: the thread then
// polls as fast as the machine lets it.
PollPriority raisePollThreadPriority();

} // namespace platform::serial
