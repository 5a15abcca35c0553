/*
 * Runs the cloud link's worker thread. The Add methods append actions to a deque under blokada_
 * and wake the thread. Execute takes them oldest first, and Wykonaj passes each to the owner's
 * request methods or to DoCreateBackup, DoRestore and DoControl. Those three hand window and
 * database work to the main thread through NaWatkuGlownym, which waits for it in 100 ms slices so
 * that a termination can drop a part not yet begun. Progress and the restore file are published in
 * the shared StanWorkeraChmury.
 */
#include "cloud/TCloudThread.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <optional>

#include "cloud/TDMCloud.h"
#include "core/TCPUMonitor.h"
#include "core/ZapiszWyjatek.h"

namespace {

using namespace std::chrono_literals;

void NazwaWatku(const std::string& nazwa) {
    if (CPUMonitor)
        CPUMonitor->UstawNazweWatku(TCPUMonitor::IdBiezacegoWatku(), nazwa);
}

// A main-thread part: begun, dropped or done, decided under its lock.
struct CzescGlowna {
    std::mutex blokada;
    std::condition_variable zmiana;
    bool rozpoczeta = false;
    bool porzucona = false;
    bool zakonczona = false;
};

} // namespace

// watek_ is the last member declared, so every other member is constructed before the thread
// starts running Execute.
TCloudThread::TCloudThread(TDMCloud& owner) : owner_(owner), watek_([this] { Execute(); }) {}

// Terminate wakes a thread that is waiting on an empty queue, and join then waits only for the
// action in hand.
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
    AkcjaChmury a = AkcjaChmury::Typu(ACTION_LOGIN);
    a.id = id;
    a.key = key;
    a.port = port;
    return Dodaj(std::move(a));
}

bool TCloudThread::AddCheckTasks() {
    {
        std::lock_guard blokada(blokada_);
        // This keeps polls from piling up. A queue holding only [LOGIN] accepts the check, while
        // [LOGIN, SEND_BACKUP] refuses it, as does a running backup.
        if (terminated_ || stan_->busy ||
            std::any_of(queue_.begin(), queue_.end(), [](const AkcjaChmury& a) { return a.typ != ACTION_LOGIN; }))
            return false;
        queue_.push_back(AkcjaChmury::Typu(ACTION_CHECK_TASKS));
    }
    wakeEvent_.notify_one();
    return true;
}

bool TCloudThread::AddSendBackup(const std::string& plik) {
    AkcjaChmury a = AkcjaChmury::Typu(ACTION_SEND_BACKUP);
    a.plik = plik;
    return Dodaj(std::move(a));
}

bool TCloudThread::AddGetBackupRegister(int idFacilityBackup) {
    // The register request reuses the restore's fields, with register id 0 and an empty key; only
    // the type differs.
    return AddDoRestore(idFacilityBackup, 0, {}, ACTION_GET_BACKUP_REGISTER);
}

bool TCloudThread::AddDoRestore(int idFacilityBackup, int idFacilityBackupRegister,
                                const std::string& facilityBackupKey, int typ) {
    AkcjaChmury a = AkcjaChmury::Typu(typ);
    a.idFacilityBackup = idFacilityBackup;
    a.idFacilityBackupRegister = idFacilityBackupRegister;
    a.facilityBackupKey = facilityBackupKey;
    return Dodaj(std::move(a));
}

bool TCloudThread::AddControl(bool start, bool stop) {
    AkcjaChmury a = AkcjaChmury::Typu(ACTION_CONTROL);
    a.start = start;
    a.stop = stop;
    return Dodaj(std::move(a));
}

void TCloudThread::Terminate() {
    std::deque<AkcjaChmury> porzucone;
    {
        std::lock_guard blokada(blokada_);
        terminated_ = true;
        // The queue is taken out under the lock, but its actions are dropped after the lock is
        // released, so Porzuc's calls into the owner never run under blokada_.
        porzucone.swap(queue_);
    }
    wakeEvent_.notify_one();
    for (const AkcjaChmury& akcja : porzucone)
        Porzuc(akcja);
}

void TCloudThread::Porzuc(const AkcjaChmury& akcja) {
    // A dropped restore no longer holds its copy: a later request restores
    // it.
    if (akcja.typ == ACTION_DO_RESTORE)
        owner_.KoniecPrzywracania(akcja.idFacilityBackup);
}

bool TCloudThread::NaWatkuGlownym(const std::function<void()>& czesc) {
    auto stan = std::make_shared<CzescGlowna>();
    // czesc is captured by reference and is only valid while this method waits. That is why a
    // dropped part returns before calling it, and the state lives in a shared_ptr the lambda
    // co-owns.
    const bool zlecona = owner_.ZlecWatkowiGlownemu([stan, &czesc] {
        {
            std::lock_guard blokada(stan->blokada);
            if (stan->porzucona)
                return;
            stan->rozpoczeta = true;
        }
        try {
            czesc();
        } catch (const std::exception& wyjatek) {
            ZapiszWyjatek(wyjatek, "UnitCloudThread", __LINE__);
        }
        {
            std::lock_guard blokada(stan->blokada);
            stan->zakonczona = true;
        }
        stan->zmiana.notify_all();
    });
    if (!zlecona) {
        ZapiszWyjatek("No main thread to hand the cloud's action to", "UnitCloudThread", __LINE__);
        return false;
    }
    // The main thread never waits for this thread, so a part it has begun
    // always ends: it is waited for even when a stop came meanwhile (the
    // stop may be the part's own doing).
    std::unique_lock blokada(stan->blokada);
    // The main thread checks porzucona under the same stan lock. Either it sees the drop and skips
    // the part, or it has already set rozpoczeta and is waited for to the end.
    while (!stan->zakonczona) {
        if (!stan->rozpoczeta) {
            bool koniec;
            {
                std::lock_guard kolejka(blokada_);
                koniec = terminated_;
            }
            if (koniec) {
                stan->porzucona = true;
                return false;
            }
        }
        stan->zmiana.wait_for(blokada, 100ms);
    }
    return true;
}

void TCloudThread::Execute() {
    NazwaWatku("TCloudThread");
    TDMCloud::UstawBiezacyWorker(this);
    for (;;) {
        AkcjaChmury akcja;
        {
            std::unique_lock blokada(blokada_);
            wakeEvent_.wait(blokada, [&] { return terminated_ || !queue_.empty(); });
            // A stop ends the loop even when actions remain; Terminate has emptied the queue in
            // any case.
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
    TDMCloud::UstawBiezacyWorker(nullptr);
    NazwaWatku("");
    // This is set last, so the owner's cleanup frees only a worker whose loop has exited.
    zakonczony_ = true;
}

void TCloudThread::Wykonaj(const AkcjaChmury& akcja) {
    switch (akcja.typ) {
    case ACTION_LOGIN:
        owner_.Login(akcja.id, akcja.key, akcja.port);
        break;
    case ACTION_CHECK_TASKS:
        owner_.CheckTasks();
        break;
    case ACTION_SEND_BACKUP:
        owner_.SendBackup(akcja.plik);
        break;
    case ACTION_GET_BACKUP_REGISTER:
        owner_.GetBackupRegister(akcja.idFacilityBackup);
        break;
    case ACTION_DO_RESTORE:
        DoRestore(akcja);
        break;
    case ACTION_CREATE_BACKUP:
        DoCreateBackup();
        break;
    case ACTION_CONTROL:
        DoControl(akcja);
        break;
    case ACTION_SYNCHRO_PARKING_PLACES:
        owner_.SynchroParkingPlaces();
        break;
    case ACTION_RENT_PARKING_PLACES_CHANGES:
        owner_.RentParkingPlacesChanges();
        break;
    case ACTION_SYNCHRO_USERS_DEVICES:
        owner_.SynchroUsersDevices();
        break;
    default:
        break;
    }
}

void TCloudThread::DoCreateBackup() {
    // busy blocks AddCheckTasks for the whole backup. If there is no main window or the part is
    // dropped, plik stays unset and the status stays at 1.
    stan_->busy = true;
    stan_->backupStatus = 1;
    owner_.CreateBackupStatus(1);
    std::optional<std::string> plik;
    NaWatkuGlownym([&] {
        if (OknoGlowneChmury* okno = owner_.OknoGlowne())
            plik = okno->KopiaBazyDoFolderu();
    });
    if (plik) {
        stan_->backupStatus = 2;
        // The status reaches 100 only when the status-2 report and the upload both succeeded.
        if (owner_.CreateBackupStatus(2) && owner_.SendBackup(*plik)) {
            stan_->backupStatus = 100;
            owner_.CreateBackupStatus(100);
        }
    }
    stan_->busy = false;
}

void TCloudThread::DoRestore(const AkcjaChmury& akcja) {
    const int id = akcja.idFacilityBackup;
    stan_->restoreStatus = 1;
    stan_->restoreBackupId = id;
    owner_.DoRestoreStatus(id, 1);
    std::string plik;
    if (owner_.GetBackup(akcja.idFacilityBackupRegister, akcja.facilityBackupKey, plik)) {
        {
            std::lock_guard blokada(stan_->blokada);
            // restoreFile is a string read by other threads, so it is written under the state's
            // mutex, while the numeric statuses are atomics.
            stan_->restoreFile = plik;
        }
        stan_->restoreStatus = 2;
        owner_.DoRestoreStatus(id, 2);
        bool przywrocona = false;
        NaWatkuGlownym([&] {
            if (OknoGlowneChmury* okno = owner_.OknoGlowne())
                przywrocona = okno->PrzywrocBazeZdalnie(plik);
        });
        if (przywrocona) {
            stan_->restoreStatus = 100;
            owner_.DoRestoreStatus(id, 100);
        }
        // The downloaded copy and its private folder go, whatever happened.
        std::error_code blad;
        // The error_code overload keeps a failed removal from throwing, so KoniecPrzywracania
        // below still runs.
        std::filesystem::remove_all(std::filesystem::path(plik).parent_path(), blad);
    }
    // This is reached whether or not the download succeeded, mirroring Porzuc for a restore
    // dropped from the queue.
    owner_.KoniecPrzywracania(id);
}

void TCloudThread::DoControl(const AkcjaChmury& akcja) {
    // Mode 0 (stop) runs before mode 1 (start), and each mode runs only when its flag is set. Each
    // mode reports 1 or 0 to ControlDone; a part that did not run ends the action without a
    // report.
    for (const int tryb : {0, 1}) {
        if ((tryb == 0 && !akcja.stop) || (tryb == 1 && !akcja.start))
            continue;
        bool dziala = false;
        if (!NaWatkuGlownym([&] {
                if (OknoGlowneChmury* okno = owner_.OknoGlowne())
                    dziala = okno->UruchomZatrzymajSystem(tryb);
            }))
            return;
        owner_.ControlDone(dziala ? 1 : 0);
    }
}
