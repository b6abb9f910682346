#include "fakes/ErpLockHolder.h"

#include <chrono>
#include <sqlite3.h>

namespace {

// The stock comparison is enough for counting rows; the lock needs no collation at all.
int rowCount(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM AuftragImport", -1, &st, nullptr) != SQLITE_OK)
        return 0;
    const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
    sqlite3_finalize(st);
    return n;
}

} // namespace

ErpLockHolder::ErpLockHolder(QString file) : file_(std::move(file)) {}

ErpLockHolder::~ErpLockHolder()
{
    stop_ = true;
    join();
}

void ErpLockHolder::holdNow(int ms)
{
    thread_ = std::thread([this, ms] { run(0, ms); });
    while (!held_ && !stop_)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void ErpLockHolder::holdAfterRows(int rows, int ms)
{
    thread_ = std::thread([this, rows, ms] { run(rows, ms); });
}

void ErpLockHolder::join()
{
    if (thread_.joinable())
        thread_.join();
}

void ErpLockHolder::run(int rows, int ms)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(file_.toUtf8().constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        stop_ = true;
        return;
    }
    sqlite3_busy_timeout(db, 30000);
    while (!stop_ && rows > 0 && rowCount(db) < rows)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!stop_ && sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
        held_ = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    stop_ = true;
    sqlite3_close(db);
}
