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

    explicit TDatabaseChecker(db::Connection& erp, StatusPanel status = {});

    void datenbankcheck();
    // Shows the statement in the status bar and runs it; every error is dropped. No caller
    // reads the result, which is always false.
    bool dbbefehl(const QString& tempsql);

    static int statementCount();
    // Statement number (1-based) as the dialect gets it.
    static QString statementText(int number, db::Dialect dialect);

private:
    db::Connection& erp_;
    StatusPanel status_;
};
