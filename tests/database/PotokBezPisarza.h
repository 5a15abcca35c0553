#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// Runs wywolanie, which opens the named pipe potok, and says whether it
// returned without anyone writing to the pipe. An open that waits for a
// writer would hang the test: after a generous cap a writer comes and goes,
// so the call returns (reading an empty file) and the test fails instead.
template <class Wywolanie>
bool ZwracaBezPisarza(const std::string& potok, Wywolanie wywolanie) {
    std::mutex blokada;
    std::condition_variable zmiana;
    bool wrocilo = false;
    bool pomogl = false;
    std::thread straz([&] {
        std::unique_lock lock(blokada);
        if (zmiana.wait_for(lock, std::chrono::seconds(30), [&] { return wrocilo; }))
            return;
        pomogl = true;
        lock.unlock();
        // Meets the reader waiting in its open; closing ends its file.
        const int fd = ::open(potok.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    });
    wywolanie();
    {
        const std::lock_guard lock(blokada);
        wrocilo = true;
    }
    zmiana.notify_one();
    straz.join();
    return !pomogl;
}
