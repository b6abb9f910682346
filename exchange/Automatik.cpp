/*
 * Imports orders for shops, either once for the current shop after a person's click or for every
 * shop in an unattended run driven by the schedule. Each shop kind lists its ImporterEntry
 * candidates; one is picked by the shop's script path, created on first use and then reused for
 * that entry. The flags importing_ and unattendedRun_ refuse a new import while one is running.
 * The unattended run walks the shop rows, imports and exports each enabled shop with errors
 * logged, then corrects a past next-run time and asks for the window to close.
 */
#include "exchange/Automatik.h"

#include "core/AppContext.h"
#include "core/Log.h"
#include "core/Schedule.h"
#include "exchange/ExchangeLogic.h"
#include "exchange/ShopKinds.h"
#include "platform/text/GermanFormat.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <algorithm>

namespace {

// Errors of one shop or one export are logged in the error hook's form; the run goes on.
const QString kRunSender = QStringLiteral("QTimer");

} // namespace

Automatik::Automatik(AppContext& ctx, Log& log, ExchangeLogic& exchange, Schedule& schedule, http::Options http)
    : ctx_(ctx)
    , log_(log)
    , exchange_(exchange)
    , schedule_(schedule)
    , http_(std::move(http))
    , services_{ctx, log, exchange, http_}
{
    // An order file met during the unattended run logs what would ask a person.
    exchange.schritt2.intake.unattended = [this] { return unattendedRun_; };
    // The default export chain lets the article export switch pages the way a user's page change
    // would; the member is public and can be replaced.
    exportChain = [this] { exchange_.articles.exportChain([this](Seite page) { exchange_.activatePage(page); }); };
}

ShopImporter* Automatik::importerFor(const ImporterEntry& entry)
{
    if (!entry.create)
        return nullptr;
    // Keyed by the entry's address. operator[] inserts an empty pointer on first use, which the
    // next line then fills with a new importer.
    std::unique_ptr<ShopImporter>& importer = importers_[&entry];
    if (!importer)
        importer = entry.create(services_);
    return importer.get();
}

void Automatik::btnAutoImportClick()
{
    // The window stays responsive during an import: a second click would run a second import
    // inside the first one.
    if (importing_ || unattendedRun_) {
        const QString busy = QStringLiteral("Es läuft bereits ein Import");
        log_.writelogentry(busy);
        if (tellPerson)
            tellPerson(busy);
        return;
    }
    // A person waits for this import: its refusals are shown, not only logged.
    struct Attended {
        ExchangeServices& services;
        ~Attended() { services.tellPerson = nullptr; }
    } attended{services_};
    services_.tellPerson = tellPerson;
    importCurrentShop();
}

void Automatik::importCurrentShop()
{
    importing_ = true;
    const auto importEnds = qScopeGuard([this] { importing_ = false; });
    exchange_.activatePage(Seite::Verarbeitung);
    const QString kindName = exchange_.shops.currentKind();
    const ShopKind* kind = shopkinds::find(kindName);
    // Used when the kind is unknown, which leaves no entries, or when no entry fits the script
    // path.
    static const ImporterEntry bridge = shopkinds::shopBridge();
    static const std::vector<ImporterEntry> noImporters;
    const std::vector<ImporterEntry>& entries = kind ? kind->importers : noImporters;
    const QString scriptPath = exchange_.shops.queryShops.text(QStringLiteral("ShopScriptPfad"));
    // The first entry without a mark, or whose mark appears in the shop's script path, is chosen.
    auto chosen = std::find_if(entries.begin(), entries.end(), [&](const ImporterEntry& e) {
        return !e.scriptPathMark || scriptPath.contains(QLatin1String(e.scriptPathMark));
    });
    if (chosen == entries.end()) {
        runImporter(kindName, bridge);
        return;
    }
    // Runs the chosen entry and then follows thenNext links. With entries A (thenNext) and B: A
    // runs, B runs, and the loop stops after B unless B also has thenNext. The following entry
    // runs without its mark being checked, and a missing importer ends the chain.
    while (runImporter(kindName, *chosen) && chosen->thenNext && std::next(chosen) != entries.end())
        ++chosen;
}

bool Automatik::runImporter(const QString& kindName, const ImporterEntry& entry)
{
    ShopImporter* importer = importerFor(entry);
    if (!importer) {
        log_.writelogentry(QStringLiteral("Kein Import für Shopart \"") + kindName + QStringLiteral("\" vorhanden (")
                           + QLatin1String(entry.name) + QLatin1Char(')'));
        return false;
    }
    importer->import();
    return true;
}

void Automatik::runShop()
{
    DataSet& shops = exchange_.shops.queryShops;
    const QString name = shops.text(QStringLiteral("ShopBezeichnung"));
    if (shops.value(QStringLiteral("AutomatischerImport")).toInt() == 1) {
        log_.writelogentry(QStringLiteral("Start Import Shop ") + name);
        const ShopKind* kind = shopkinds::find(exchange_.shops.currentKind());
        // Only kinds flagged for unattended use import here; the export below depends only on the
        // shop's Artikelexport_aktiv column.
        if (kind && kind->unattended)
            guarded(log_, kRunSender, [this] { importCurrentShop(); });
    } else {
        log_.writelogentry(QStringLiteral("Import Shop ") + name + QStringLiteral(" ist nicht aktiviert"));
    }
    if (shops.value(QStringLiteral("Artikelexport_aktiv")).toInt() == 1 && exportChain)
        guarded(log_, kRunSender, exportChain);
}

void Automatik::ausfuehrungautomatik()
{
    // The gate object lives until the function returns, covering every shop and the next-run
    // correction.
    RunGate gate(schedule_);
    unattendedRun_ = true;
    const auto runEnds = qScopeGuard([this] { unattendedRun_ = false; });
    // FormShow starts the run timer only when Automatiklauf is 1, so resetting it keeps a later
    // show of the window from starting another run.
    ctx_.Automatiklauf = 0;
    log_.writelogentry(QStringLiteral("Durchlauf Automatik beginnt"));
    // Lets pending events run, such as painting the log, before the long loop starts.
    QCoreApplication::processEvents();

    DataSet& shops = exchange_.shops.queryShops;
    // The importers move other datasets only; the shop row is found again by its position.
    for (int row = 0; shops.isOpen() && row < shops.recordCount(); ++row) {
        shops.moveTo(row);
        runShop();
    }

    log_.writelogentry(QStringLiteral("Automatischer Import abgeschlossen"));
    log_.writelogentry(QStringLiteral("nächster geplanter Lauf ") + german::dateTimeToStr(ctx_.NaechsterLauf));
    const QDateTime now = ctx_.now();
    // A next-run time already in the past is moved to two minutes from now: a run ending at
    // 10:00:00 with NaechsterLauf at 09:58 gets 10:02:00.
    if (ctx_.NaechsterLauf < now) {
        schedule_.setNaechsterLauf(now.addSecs(120));
        log_.writelogentry(QStringLiteral("nächster geplanter Lauf lag in der Vergangenheit, neu gesetzt auf ")
                           + german::dateTimeToStr(ctx_.NaechsterLauf));
    }
    log_.writelogentry(QStringLiteral("Fenster DatenaustauschOnlineShops wird geschlossen"));
    // Without a closeWindow handler the run ends with the window left open.
    if (closeWindow)
        closeWindow();
}
