#pragma once
#include <signal.h>
#include <sys/resource.h>

// While it lives, the process may write no file past limit bytes, as a full
// disk would cut a write short: SIGXFSZ is ignored, so such a write fails
// with EFBIG instead of ending the process. Its end restores the limit and
// the signal's handling. Keep it to the call under test: the test's own
// output is a file too.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        if (::getrlimit(RLIMIT_FSIZE, &saved_) != 0 || ::sigaction(SIGXFSZ, &ignore, &savedSignal_) != 0)
            return;
        rlimit small = saved_;
        small.rlim_cur = limit;
        if (::setrlimit(RLIMIT_FSIZE, &small) == 0)
            active_ = true;
        else
            ::sigaction(SIGXFSZ, &savedSignal_, nullptr);
    }
    ~FileSizeLimit() {
        if (!active_)
            return;
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::sigaction(SIGXFSZ, &savedSignal_, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // False when the limit could not be set; nothing is then changed.
    bool active() const { return active_; }

private:
    rlimit saved_{};
    struct sigaction savedSignal_ {};
    bool active_ = false;
};
