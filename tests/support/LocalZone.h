#pragma once
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

// The machine's zone for the object's life, as a POSIX TZ rule. Moving from
// one zone to another moves the local wall clock as an operator, a daylight
// saving change or a resumed PC would, while the monotonic clock goes on.
class LocalZone {
public:
    explicit LocalZone(const std::string& rule) {
        if (const char* before = std::getenv("TZ"))
            before_ = before;
        Set(rule);
    }
    ~LocalZone() {
        if (before_)
            setenv("TZ", before_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

    void Set(const std::string& rule) {
        setenv("TZ", rule.c_str(), 1);
        tzset();
    }

private:
    std::optional<std::string> before_;
};
