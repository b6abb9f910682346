#include "exchange/Automatik.h"

#include "app/AppContext.h"
#include "app/Log.h"
#include "app/Schedule.h"
#include "exchange/Datenaustausch.h"
#include "platform/GermanFormat.h"

#include <QCoreApplication>

namespace {

// Errors of one shop or one export are logged in the error hook's form; the run goes on.
const QString kRunSender = QStringLiteral("QTimer");

} // namespace

Automatik::Automatik(AppContext& ctx, Logbuch& log, Datenaustausch& exchange, Schedule& schedule)
    : ctx_(ctx)
    , log_(log)
    , exchange_(exchange)
    , schedule_(schedule)
    , table_{
          {"shopify", nullptr, "importshopifyapi", {}},
          {"Shopware", nullptr, "importShopwareApi", {}},
          {"Shopware6", nullptr, "Shopware6OrderListeHolen", {}},
          {"Magento", nullptr, "importmagento", {}},
          {"MagentoViaJson", nullptr, "importMagentoViaJson", {}},
          {"WordPressWooCommerce", nullptr, "importwoocommerce", {}},
          {"Ebay", nullptr, "importebay", {}},
          {"ExcelDatei", nullptr, "importxls", {}},
          {"xtCommerce", "V5", "importxtcommerce", {}},
          {"OXID", nullptr, "importOXID", {}},
      }
    , generic_{"", nullptr, "ShopBridge", {}}
{
}

const QStringList& Automatik::automaticKinds()
{
    static const QStringList kinds = {
        QStringLiteral("Magento"),    QStringLiteral("VirtueMart"), QStringLiteral("osCommerce"),
        QStringLiteral("xtCommerce"), QStringLiteral("XoniC"),      QStringLiteral("WordPressWooCommerce"),
        QStringLiteral("MagentoViaJson"), QStringLiteral("Shopware"), QStringLiteral("Shopware6"),
        QStringLiteral("shopify"),    QStringLiteral("Ebay"),       QStringLiteral("ExcelDatei"),
        QStringLiteral("OXID")};
    return kinds;
}

void Automatik::setImporter(const QString& kind, std::function<void()> run)
{
    for (DispatchEntry& e : table_) {
        if (kind == QLatin1String(e.kind)) {
            e.run = std::move(run);
            return;
        }
    }
    generic_.run = std::move(run);
}

void Automatik::btnAutoImportClick()
{
    exchange_.activatePage(Seite::Verarbeitung);
    const DispatchEntry* chosen = &generic_;
    for (const DispatchEntry& e : table_) {
        const QString kind = exchange_.shops.currentKind();
        if (kind != QLatin1String(e.kind))
            continue;
        if (e.scriptPathMark
            && !exchange_.shops.queryShops.text(QStringLiteral("ShopScriptPfad")).contains(QLatin1String(e.scriptPathMark)))
            continue;
        chosen = &e;
        break;
    }
    if (!chosen->run) {
        log_.writelogentry(QStringLiteral("Kein Import für Shopart \"") + exchange_.shops.currentKind()
                           + QStringLiteral("\" vorhanden (") + QLatin1String(chosen->importer) + QLatin1Char(')'));
        return;
    }
    chosen->run();
}

void Automatik::runShop()
{
    DataSet& shops = exchange_.shops.queryShops;
    const QString name = shops.text(QStringLiteral("ShopBezeichnung"));
    if (shops.value(QStringLiteral("AutomatischerImport")).toInt() == 1) {
        log_.writelogentry(QStringLiteral("Start Import Shop ") + name);
        if (automaticKinds().contains(exchange_.shops.currentKind()))
            guarded(log_, kRunSender, [this] { btnAutoImportClick(); });
    } else {
        log_.writelogentry(QStringLiteral("Import Shop ") + name + QStringLiteral(" ist nicht aktiviert"));
    }
    if (shops.value(QStringLiteral("Artikelexport_aktiv")).toInt() == 1 && exportChain)
        guarded(log_, kRunSender, exportChain);
}

void Automatik::ausfuehrungautomatik()
{
    RunGate gate(schedule_);
    ctx_.Automatiklauf = 0;
    log_.writelogentry(QStringLiteral("Durchlauf Automatik beginnt"));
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
    if (ctx_.NaechsterLauf < now) {
        schedule_.setNaechsterLauf(now.addSecs(120));
        log_.writelogentry(QStringLiteral("nächster geplanter Lauf lag in der Vergangenheit, neu gesetzt auf ")
                           + german::dateTimeToStr(ctx_.NaechsterLauf));
    }
    log_.writelogentry(QStringLiteral("Fenster DatenaustauschOnlineShops wird geschlossen"));
    if (closeWindow)
        closeWindow();
}
