/*
 * Builds the context before the log that uses it; the destructor frees checker, GF and data module
 * first.
 */
#include "core/CoreObjects.h"

#include "core/DM2.h"
#include "core/DatabaseChecker.h"
#include "core/GF.h"

CoreObjects::CoreObjects(const Clock& clock) : ctx(clock), log(ctx) {}

CoreObjects::~CoreObjects()
{
    DatabaseChecker.reset();
    GF.reset();
    DM2.reset();
}
