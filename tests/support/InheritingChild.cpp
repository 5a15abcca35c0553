#include "tests/support/InheritingChild.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

InheritingChild::InheritingChild() {
    char program[] = "sleep", seconds[] = "60";
    char* argv[] = {program, seconds, nullptr};
    if (::posix_spawnp(&pid_, "sleep", nullptr, nullptr, argv, environ) != 0)
        pid_ = -1;
}

InheritingChild::~InheritingChild() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

std::map<int, std::string> DescriptorsOf(pid_t pid) {
    std::map<int, std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error)
            found.emplace(std::stoi(entry.path().filename().string()), target.string());
    }
    return found;
}
