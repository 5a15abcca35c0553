#pragma once

namespace platform::serial {

// What the calling thread was given.
enum class PollPriority {
    // A raised nice value, where no real-time level was allowed: ahead of
    // ordinary programs in the share of time.
    Raised,
    // The lowest real-time level: it runs as soon as its reply arrives,
    // ahead of every ordinary program.
    RealTime,
    // The system refused both; the thread runs as before.
    Normal,
};

// Gives the calling thread what a bus poll thread needs to keep the line's
// pace on a machine busy with other programs: the lowest real-time level
// where the system allows it (root, or an "rtprio 1" line in limits.d), a
// raised nice value where it allows only that, and the least timer slack, so
// its waits end when they are due. A refusal is no error: the thread then
// polls as fast as the machine lets it.
PollPriority raisePollThreadPriority();

} // namespace platform::serial
