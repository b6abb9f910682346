#pragma once

#include "core/AppContext.h"
#include "core/Log.h"

#include <memory>

class TDM2;
class TDatabaseChecker;
class TGF;

// The GUI-free objects that live for the whole run, as the windows see them. The program
// creates them (the data module after the main window) and destroys them last.
struct CoreObjects {
    explicit CoreObjects(const Clock& clock);
    ~CoreObjects();
    CoreObjects(const CoreObjects&) = delete;
    CoreObjects& operator=(const CoreObjects&) = delete;

    AppContext ctx;
    Log log;
    std::unique_ptr<TDM2> DM2;
    std::unique_ptr<TGF> GF;
    std::unique_ptr<TDatabaseChecker> DatabaseChecker;
};
