#pragma once

#include "exchange/ShopKind.h"
#include "platform/net/Http.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>

class Schedule;

// The dispatcher "Shopimport starten" and the unattended run over all shops.
class Automatik {
public:
    Automatik(AppContext& ctx, Log& log, ExchangeLogic& exchange, Schedule& schedule, http::Options http);
    // Runs the export chain of the current shop (article files and their upload).
    std::function<void()> exportChain;
    // Requests the exchange window's close.
    std::function<void()> closeWindow;
    // Shows an importer's refusal to the person who clicked "Shopimport starten"; the window
    // sets it, the unattended run never calls it.
    std::function<void(const QString&)> tellPerson;

    // Imports the orders of the current shop with the importer of its kind.
    void btnAutoImportClick();
    // The unattended run: every shop marked for it, then the next-run repair and the close.
    void ausfuehrungautomatik();

private:
    void runShop();
    void importCurrentShop();
    // The importer of the current shop's kind; nullptr when that kind has none yet.
    ShopImporter* importerFor(const ImporterEntry& entry);
    // Runs the entry's importer; false (logged) when the kind has none yet.
    bool runImporter(const QString& kindName, const ImporterEntry& entry);

    AppContext& ctx_;
    Log& log_;
    ExchangeLogic& exchange_;
    Schedule& schedule_;
    http::Options http_;
    ExchangeServices services_;
    std::map<const ImporterEntry*, std::unique_ptr<ShopImporter>> importers_;
    // True inside ausfuehrungautomatik only; a person's click holds the schedule's gate too.
    bool unattendedRun_ = false;
    // True while a shop's import runs.
    bool importing_ = false;
};
