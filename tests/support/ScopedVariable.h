/*
 * Saves a variable's value, if it has one, sets the new value, and on destruction restores the old
 * value or unsets the variable.
 */
#pragma once
#include <cstdlib>
#include <optional>
#include <string>

// An environment variable set while the object lives, as it was afterwards.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        // When the variable is absent, saved_ stays empty, so the destructor unsets it rather than
        // setting it to an empty string.
        if (const char* saved = std::getenv(name))
            saved_ = saved;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> saved_;
};
