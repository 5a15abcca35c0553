#include "cloud/TCloudThread.h"

#include <chrono>
#include <exception>

#include "cloud/TDMCloud.h"
#include "core/TCPUMonitor.h"
#include "core/ZapiszWyjatek.h"

namespace {

void NazwaWatku(const std::string& nazwa) {
    if (CPUMonitor)
        CPUMonitor->UstawNazweWatku(TCPUMonitor::IdBiezacegoWatku(), nazwa);
}

} // namespace

TCloudThread::TCloudThread(TDMCloud& owner) : owner_(owner), watek_([this] { Execute(); }) {}

TCloudThread::~TCloudThread() {
    Terminate();
    if (watek_.joinable())
        watek_.join();
}

bool TCloudThread::Dodaj(AkcjaChmury akcja) {
    {
        std::lock_guard blokada(blokada_);
        if (terminated_)
            return false;
        queue_.push_back(std::move(akcja));
    }
    wakeEvent_.notify_one();
    return true;
}

bool TCloudThread::AddLogin(const std::string& id, const std::string& key, int port) {
    return Dodaj({ACTION_LOGIN, id, key, port});
}

void TCloudThread::Terminate() {
    {
        std::lock_guard blokada(blokada_);
        terminated_ = true;
        queue_.clear();
    }
    wakeEvent_.notify_one();
}

void TCloudThread::Execute() {
    NazwaWatku("TCloudThread");
    for (;;) {
        AkcjaChmury akcja;
        {
            std::unique_lock blokada(blokada_);
            wakeEvent_.wait(blokada, [&] { return terminated_ || !queue_.empty(); });
            if (terminated_)
                break;
            akcja = std::move(queue_.front());
            queue_.pop_front();
        }
        // A failure ends only this action.
        try {
            Wykonaj(akcja);
        } catch (const std::exception& wyjatek) {
            ZapiszWyjatek(wyjatek, "UnitCloudThread", __LINE__);
        }
    }
    NazwaWatku("");
    zakonczony_ = true;
}

void TCloudThread::Wykonaj(const AkcjaChmury& akcja) {
    switch (akcja.typ) {
    case ACTION_LOGIN:
        owner_.Login(akcja.id, akcja.key, akcja.port);
        break;
    default:
        break;
    }
}
