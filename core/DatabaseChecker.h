#pragma once

#include "platform/db/Database.h"

#include <QString>
#include <functional>

// The ERP schema upgrade: one fixed list of statements run at every start, all of them in
// their order; what the server refuses (mostly: already there) is dropped silently.
class TDatabaseChecker {
public:
    // Writes a text into a panel of the main window's status bar.
    using StatusPanel = std::function<void(int panel, const QString& text)>;
    static constexpr int kStatementPanel = 7;
    static constexpr int kResultPanel = 5;

    using LogLine = std::function<void(const QString&)>;

    explicit TDatabaseChecker(db::Connection& erp, StatusPanel status = {}, LogLine log = {});

    // Runs every statement; a statement that ran out of its time-out (a lock of another
    // client) is logged and ends the upgrade, as every later one would wait the same way.
    void datenbankcheck();
    // Shows the statement in the status bar and runs it; a refusal is dropped, a time-out
    // raised. No caller reads the result, which is always false.
    bool dbbefehl(const QString& tempsql);

    static int statementCount();
    // Statement number (1-based) as the dialect gets it.
    static QString statementText(int number, db::Dialect dialect);

private:
    db::Connection& erp_;
    StatusPanel status_;
    LogLine log_;
};
