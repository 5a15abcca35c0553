#pragma once
#include <map>
#include <string>
#include <sys/types.h>

// A `sleep` started by posix_spawn with nothing closed, as a plain
// fork and exec would start it: it holds every descriptor of the test's
// process that is not marked close-on-exec. Killed and reaped at the end.
class InheritingChild {
public:
    InheritingChild();
    ~InheritingChild();
    InheritingChild(const InheritingChild&) = delete;
    InheritingChild& operator=(const InheritingChild&) = delete;

    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// The open descriptors of a process, each with what it refers to
// ("socket:[123]", "pipe:[45]", a path).
std::map<int, std::string> DescriptorsOf(pid_t pid);
