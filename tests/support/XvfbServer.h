#pragma once
#include <string>
#include <sys/types.h>

// An X server of the test's own: Xvfb on a free display (the server picks
// the number and reports it through -displayfd), with the GLX of Mesa's
// software OpenGL. DISPLAY names it while it lives. Throws
// std::runtime_error when Xvfb cannot be started.
class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& display() const { return display_; }

    // The server of a test program, started on first use; it lives until
    // the process ends.
    static XvfbServer& shared();

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string previousDisplay_;
    bool hadDisplay_ = false;
};
