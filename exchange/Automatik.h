#pragma once

#include <QString>
#include <functional>
#include <vector>

struct AppContext;
class Datenaustausch;
class Logbuch;
class Schedule;

// The importer of one shop kind; an empty function marks a kind whose importer is missing.
struct DispatchEntry {
    const char* kind;            // compared exactly
    const char* scriptPathMark;  // when set, ShopScriptPfad must contain it (case-sensitive)
    const char* importer;        // name for the log
    std::function<void()> run;
};

// The dispatcher "Shopimport starten" and the unattended run over all shops.
class Automatik {
public:
    Automatik(AppContext& ctx, Logbuch& log, Datenaustausch& exchange, Schedule& schedule);

    // Sets the importer of a kind (kinds without one only log that they are not imported).
    void setImporter(const QString& kind, std::function<void()> run);
    // Runs the export chain of the current shop (article files and their upload).
    std::function<void()> exportChain;
    // Requests the exchange window's close.
    std::function<void()> closeWindow;

    // Imports the orders of the current shop with the importer of its kind.
    void btnAutoImportClick();
    // The unattended run: every shop marked for it, then the next-run repair and the close.
    void ausfuehrungautomatik();

    // The kinds the unattended run imports, in the order they are tested.
    static const QStringList& automaticKinds();

private:
    void runShop();

    AppContext& ctx_;
    Logbuch& log_;
    Datenaustausch& exchange_;
    Schedule& schedule_;
    std::vector<DispatchEntry> table_;
    DispatchEntry generic_;
};
