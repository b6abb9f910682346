#pragma once

#include "app/AppContext.h"
#include "app/Log.h"

#include <memory>

class TForm1;
class TDM2;
class TDatabaseChecker;
class TDatenaustauschOnlineShops;
class TGF;

// The objects that live for the whole run, created in this order by create().
class Program {
public:
    explicit Program(const Clock& clock);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    void create();

    AppContext ctx;
    Logbuch log;
    std::unique_ptr<TForm1> Form1;
    std::unique_ptr<TDM2> DM2;
    std::unique_ptr<TGF> GF;
    std::unique_ptr<TDatabaseChecker> DatabaseChecker;
    // The exchange window, created by the first "Online-Shops" and kept for the run.
    std::unique_ptr<TDatenaustauschOnlineShops> DatenaustauschOnlineShops;
};
