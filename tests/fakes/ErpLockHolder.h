#pragma once

#include <QString>
#include <atomic>
#include <thread>

// A second client of an embedded ERP file, on its own thread and its own SQLite connection,
// that holds the file's write lock for a while, as another ERP workstation would.
class ErpLockHolder {
public:
    explicit ErpLockHolder(QString file);
    ~ErpLockHolder();
    ErpLockHolder(const ErpLockHolder&) = delete;
    ErpLockHolder& operator=(const ErpLockHolder&) = delete;

    // Takes the lock at once and keeps it for ms; returns once it is held.
    void holdNow(int ms);
    // Waits until the lock was taken and given back.
    void join();
    bool wasHeld() const { return held_; }

private:
    void run(int ms);

    QString file_;
    std::thread thread_;
    std::atomic<bool> held_{false};
    std::atomic<bool> stop_{false};
};
