/*
 * Plays a second SQLite client that takes a file's write lock on its own thread and connection,
 * keeps it for a set time and then commits. holdNow starts the worker and polls until held_ or
 * stop_ turns true. run sets stop_ on every way out, so holdNow returns even when the lock could
 * not be taken, and wasHeld then tells the two cases apart. The destructor sets stop_ and joins,
 * waiting out any hold in progress.
 */
#include "fakes/ErpLockHolder.h"

#include <chrono>
#include <sqlite3.h>

ErpLockHolder::ErpLockHolder(QString file) : file_(std::move(file)) {}

ErpLockHolder::~ErpLockHolder()
{
    // If run has not yet reached BEGIN, stop_ makes it skip the lock; a hold already taken still
    // lasts its full ms.
    stop_ = true;
    join();
}

void ErpLockHolder::holdNow(int ms)
{
    // Call at most once per object: assigning to thread_ while it still owns a joinable thread
    // ends the program.
    thread_ = std::thread([this, ms] { run(ms); });
    // Polls every 2 ms.
    while (!held_ && !stop_)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void ErpLockHolder::join()
{
    if (thread_.joinable())
        thread_.join();
}

void ErpLockHolder::run(int ms)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(file_.toUtf8().constData(), &db) != SQLITE_OK) {
        // sqlite3_open may hand back a handle even on failure, and sqlite3_close accepts it, or a
        // null pointer.
        sqlite3_close(db);
        stop_ = true;
        return;
    }
    // Lets BEGIN IMMEDIATE wait up to 30 s for another connection's lock instead of failing at
    // once.
    sqlite3_busy_timeout(db, 30000);
    // BEGIN IMMEDIATE takes the write lock at once, so other writers block until the COMMIT.
    if (!stop_ && sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
        held_ = true;
        // stop_ is not checked during the hold.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    // Reached on every path through run, which ends holdNow's wait when the lock was never held.
    stop_ = true;
    sqlite3_close(db);
}
