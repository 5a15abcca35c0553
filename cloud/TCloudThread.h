#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class TDMCloud;

// One action of the worker's queue.
struct AkcjaChmury {
    int typ = 0;
    // ACTION_LOGIN: the facility's id and key, and the port it reports.
    std::string id;
    std::string key;
    int port = 0;
    // ACTION_SEND_BACKUP: the backup file.
    std::string plik;
    // ACTION_GET_BACKUP_REGISTER, ACTION_DO_RESTORE.
    int idFacilityBackup = 0;
    int idFacilityBackupRegister = 0;
    std::string facilityBackupKey;
    // ACTION_CONTROL.
    bool start = false;
    bool stop = false;

    static AkcjaChmury Typu(int typ) {
        AkcjaChmury a;
        a.typ = typ;
        return a;
    }
};

// What the worker shares with the main thread and with the module: it
// outlives a worker whose main-thread part is still running.
struct StanWorkeraChmury {
    std::mutex blokada;
    std::condition_variable zmiana;
    // A create-backup action is running: the poll queues no task check.
    std::atomic<bool> busy{false};
    std::atomic<int> backupStatus{0};
    std::atomic<int> restoreStatus{0};
    std::atomic<int> restoreBackupId{0};
    std::string restoreFile; // under blokada
};

// The worker of the cloud link: takes queued actions one at a time, oldest
// first, and carries out their network requests on its own thread, so that
// no cloud request runs on the main thread. What touches windows or the
// database runs on the main thread, handed over, while the worker waits.
class TCloudThread {
public:
    static constexpr int ACTION_CHECK_TASKS = 1;
    static constexpr int ACTION_SEND_BACKUP = 2;
    static constexpr int ACTION_GET_BACKUP_REGISTER = 3;
    static constexpr int ACTION_DO_RESTORE = 4;
    static constexpr int ACTION_CREATE_BACKUP = 6;
    static constexpr int ACTION_CONTROL = 7;
    static constexpr int ACTION_SYNCHRO_PARKING_PLACES = 8;
    static constexpr int ACTION_RENT_PARKING_PLACES_CHANGES = 9;
    static constexpr int ACTION_SYNCHRO_USERS_DEVICES = 10;
    static constexpr int ACTION_LOGIN = 11;

    explicit TCloudThread(TDMCloud& owner);
    // Asks the thread to end and waits for it: only where the action in
    // hand cannot wait for the main thread (the module's end). A main-thread
    // part not yet begun is then dropped.
    ~TCloudThread();
    TCloudThread(const TCloudThread&) = delete;
    TCloudThread& operator=(const TCloudThread&) = delete;

    // Appends the action and wakes the thread; false once it was asked to
    // end.
    bool Dodaj(AkcjaChmury akcja);
    bool AddLogin(const std::string& id, const std::string& key, int port);
    // Queues nothing while a backup is being created or the queue holds an
    // action other than the login, which the start's first poll follows.
    bool AddCheckTasks();
    bool AddSendBackup(const std::string& plik);
    bool AddGetBackupRegister(int idFacilityBackup);
    bool AddDoRestore(int idFacilityBackup, int idFacilityBackupRegister, const std::string& facilityBackupKey,
                      int typ = ACTION_DO_RESTORE);
    bool AddCreateBackup() { return Dodaj(AkcjaChmury::Typu(ACTION_CREATE_BACKUP)); }
    bool AddControlStop() { return AddControl(false, true); }
    bool AddControlStart() { return AddControl(true, false); }
    bool AddSynchroParkingPlaces() { return Dodaj(AkcjaChmury::Typu(ACTION_SYNCHRO_PARKING_PLACES)); }
    bool AddRentParkingPlacesChanges() { return Dodaj(AkcjaChmury::Typu(ACTION_RENT_PARKING_PLACES_CHANGES)); }
    bool AddSynchroUsersDevices() { return Dodaj(AkcjaChmury::Typu(ACTION_SYNCHRO_USERS_DEVICES)); }

    // The thread finishes the action in hand and ends; queued actions are
    // dropped. Does not wait.
    void Terminate();
    // The thread has left its loop.
    bool Zakonczony() const { return zakonczony_; }
    const std::shared_ptr<StanWorkeraChmury>& Stan() const { return stan_; }

    // Runs the part on the main thread and waits for it, in slices, so a
    // termination drops a part that has not begun; one that has begun is
    // always waited for. False when it did not run.
    bool NaWatkuGlownym(const std::function<void()>& czesc);

private:
    bool AddControl(bool start, bool stop);
    void Execute();
    void Wykonaj(const AkcjaChmury& akcja);
    void DoCreateBackup();
    void DoRestore(const AkcjaChmury& akcja);
    void DoControl(const AkcjaChmury& akcja);
    void Porzuc(const AkcjaChmury& akcja);

    TDMCloud& owner_;
    std::shared_ptr<StanWorkeraChmury> stan_ = std::make_shared<StanWorkeraChmury>();
    std::mutex blokada_;
    std::condition_variable wakeEvent_;
    std::deque<AkcjaChmury> queue_;
    bool terminated_ = false;
    std::atomic<bool> zakonczony_{false};
    std::thread watek_;
};
