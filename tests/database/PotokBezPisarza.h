#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// Runs wywolanie and says whether it returned by itself. After a generous
// cap pomoc runs beside it and meets the other end of what the call waits
// on, so a call that waits returns and the test fails instead of hanging;
// the function pomoc is given tells whether the call has returned since.
template <class Wywolanie, class Pomoc>
bool ZwracaSam(Wywolanie wywolanie, Pomoc pomoc) {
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
        pomoc([&] {
            const std::lock_guard po(blokada);
            return wrocilo;
        });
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

// Runs wywolanie, which opens the named pipe potok, and says whether it
// returned without anyone writing to the pipe: a writer that comes after
// the cap and goes ends the file of a reader waiting in its open.
template <class Wywolanie>
bool ZwracaBezPisarza(const std::string& potok, Wywolanie wywolanie) {
    return ZwracaSam(wywolanie, [&](auto) {
        const int fd = ::open(potok.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    });
}
