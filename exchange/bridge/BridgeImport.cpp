/*
 * Imports a shop's new orders through the bridge script into staging tables, and from there into
 * the ERP. Each run first removes old answer copies, empties staging and grid, checks the
 * configured names, and builds the resume number from ShopAbOrderNummer. The per-table paths fetch
 * each configured table, save the raw answer and parse it; only when every table succeeds are they
 * staged and handed over in one transaction that also advances ShopAbOrderNummer. The flat path
 * instead loads one answer into the grid for the user to assign. All requests of a run share one
 * HTTP session.
 */
#include "exchange/bridge/BridgeImport.h"

#include "core/AppContext.h"
#include "core/DM2.h"
#include "core/Log.h"
#include "exchange/ShopDefinitions.h"
#include "exchange/WebApi.h"
#include "exchange/grid/ColumnAssignment.h"
#include "exchange/grid/AssignmentGrid.h"
#include "platform/db/Database.h"

#include <QCoreApplication>

namespace bridge {
namespace {

inline constexpr webapi::AnswerFolder kFolder{"xtcommerce/", webapi::Encoding::Ansi};
const QString kFlatFile = QStringLiteral("myimport.csv");

// The shop tables in the order they are asked for and staged.
struct TableSetting {
    const char* setting;
    const char* file;
    // The Staging member that stages this table's rows once they are in the grid.
    void (Staging::*import)();
    bool required; // the orders and their products are needed for any hand-over
};

const TableSetting kTables[] = {
    {"ShopTabelleOrders", "myimport_orders.csv", &Staging::importorderstemp, true},
    {"ShopTabelleOrdersPrducts", "myimport_ordersproducts.csv", &Staging::importproductstemp, true},
    {"ShopTabelleOrdersTotal", "myimport_orderstotal.csv", &Staging::importtotaltemp, false},
    {"ShopTabelleOrdersUserInfos", "myimport_userinfos.csv", &Staging::importuserinfostemp, false},
    {"ShopTabelleOrdersProductsAttributes", "myimport_ordersproductsattributes.csv",
     &Staging::importordersproductsattributestemp, false},
};

QString lit(const char* s)
{
    return QString::fromLatin1(s);
}

// The line reader of statement answers keeps 255 characters of a field, up to a NUL.
void cutFields(AnswerTable& table)
{
    for (QStringList& row : table.rows) {
        for (QString& field : row) {
            const qsizetype nul = field.indexOf(QChar(0));
            // A field of 300 characters keeps 255, and one holding ab, a NUL and cd keeps ab.
            field.truncate(std::min<qsizetype>(nul < 0 ? field.size() : nul, 255));
        }
    }
}

} // namespace

struct BridgeImport::TableAnswer {
    const TableSetting* setting;
    AnswerTable table;
};

BridgeImport::BridgeImport(AppContext& ctx, Log& log, db::Connection& erp, ShopDefinitions& shops, OrderRows& orders,
                           ColumnAssignment& grid, std::function<void(Seite)> activatePage, http::Options options,
                           Entry entry)
    : ctx_(ctx), log_(log), erp_(erp), shops_(shops), orders_(orders), grid_(grid),
      activatePage_(std::move(activatePage)), client_(log, std::move(options)),
      staging_(log, erp, shops, orders, grid), entry_(entry)
{
}

std::unique_ptr<ShopImporter> BridgeImport::create(ExchangeServices& s, Entry entry)
{
    auto importer = std::make_unique<BridgeImport>(
        s.ctx, s.log, s.exchange.dm().ADOConnection1, s.exchange.shops, s.exchange.orders,
        s.exchange.schritt2.assignment, [&exchange = s.exchange](Seite page) { exchange.activatePage(page); }, s.http, entry);
    // Asked at the time of a refusal: whether a person waits changes from one import to the next.
    importer->tellPerson = [&s](const QString& text) {
        if (s.tellPerson)
            s.tellPerson(text);
    };
    return importer;
}

void BridgeImport::import()
{
    if (entry_ == Entry::XtCommerce)
        importxtcommerce();
    else
        importShopBridge();
}

void BridgeImport::fail(const QString& reason)
{
    log_.writelogentry(QStringLiteral("Import ") + shops_.currentShop() + QStringLiteral(" abgebrochen: ") + reason);
}

// Folder, no answer file of an earlier request, empty staging tables and an empty grid, so
// that "Import starten..." never takes another shop's answer for this one.
bool BridgeImport::prepare(bool flatFile)
{
    // Copies are removed and staging and grid emptied before the identifier check, so even a
    // refused run leaves nothing of an earlier answer behind.
    const webapi::AnswerCopies copies(ctx_.Programmpfad, kFolder);
    for (const TableSetting& t : kTables)
        copies.removeList(lit(t.file));
    if (flatFile)
        copies.removeList(kFlatFile);
    staging_.clear();
    grid_.grid().clear();
    return checkIdentifiers();
}

void BridgeImport::refuse(const QString& reason)
{
    // A refusal is logged like any failure and is also told to the person when someone is there to
    // tell; fail alone only logs.
    fail(reason);
    if (tellPerson)
        tellPerson(reason);
}

bool BridgeImport::checkIdentifiers()
{
    const DataSet& shop = shops_.queryShops;
    // An empty setting passes this check; fetchTables decides whether that table is needed.
    QStringList names{QStringLiteral("ShopTabellenPraefix")};
    for (const TableSetting& t : kTables)
        names.append(lit(t.setting));
    for (const QString& name : names) {
        if (!isIdentifier(shop.text(name))) {
            refuse(name + QStringLiteral(" enthält andere Zeichen als A-Z, a-z, 0-9 und _"));
            return false;
        }
    }
    return true;
}

std::optional<QString> BridgeImport::resumeText()
{
    // The stored value is formatted as a number first, so the text checked here is exactly what
    // goes into the statement or into v6.
    const QString text = QString::number(shops_.queryShops.value(QStringLiteral("ShopAbOrderNummer")).toLongLong());
    if (!webapi::isDigitsId(text)) {
        refuse(QStringLiteral("ungültige AbOrderNummer ") + text);
        return std::nullopt;
    }
    return text;
}

std::optional<std::vector<BridgeImport::TableAnswer>> BridgeImport::fetchTables(Path path, const QString& resume)
{
    const DataSet& shop = shops_.queryShops;
    const ShopAccess access = ShopAccess::of(shop);
    const QString prefix = shop.text(QStringLiteral("ShopTabellenPraefix"));
    const webapi::AnswerCopies copies(ctx_.Programmpfad, kFolder);
    std::vector<TableAnswer> answers;
    for (const TableSetting& t : kTables) {
        const QString table = shop.text(lit(t.setting));
        // An optional table left empty is skipped; a required table left empty stops the run.
        if (table.isEmpty()) {
            if (!t.required)
                continue;
            refuse(lit(t.setting) + QStringLiteral(" ist nicht eingestellt"));
            return std::nullopt;
        }
        Query query;
        if (path == Path::Statements) {
            // Only checked names and digits reach the statement: prefix xt_, table orders and
            // resume 1000 give SELECT * FROM xt_orders WHERE orders_id>1000.
            query.v6 = QStringLiteral("SELECT * FROM ") + prefix + table + QStringLiteral(" WHERE orders_id>") + resume;
        } else {
            // For the one shop kind compared here, v6 carries a condition on its order id column;
            // every other kind gets the bare number. v7 names the table.
            query.v6 = shops_.currentKind() == QLatin1String("VirtueMart")
                ? QStringLiteral("virtuemart_order_id > ") + resume
                : resume;
            query.v7 = prefix + table;
        }
        const std::optional<QByteArray> answer = client_.request(access, query);
        if (!answer) {
            fail(QStringLiteral("keine Antwort für die Tabelle ") + prefix + table);
            return std::nullopt;
        }
        // The raw answer is saved before it is parsed, so a refused answer can still be looked at.
        copies.writeBytes(lit(t.file), *answer);
        try {
            AnswerTable parsed = readText(decodeAnswer(*answer, path == Path::Statements ? Encoding::Utf8 : Encoding::Detect));
            // Fields are cut only in the orders table, and only on the statement path.
            if (path == Path::Statements && t.import == &Staging::importorderstemp)
                cutFields(parsed);
            answers.push_back({&t, std::move(parsed)});
        } catch (const AnswerError& e) {
            fail(QStringLiteral("Tabelle ") + prefix + table + QStringLiteral(": ") + e.message());
            // Any failing table stops the whole run; the answers gathered so far are discarded and
            // nothing is staged.
            return std::nullopt;
        }
        QCoreApplication::processEvents();
    }
    return answers;
}

// Empties, fills and hands over in one transaction, so the staging rows of this shop are
// never seen by another import and a failure leaves neither staged nor written rows.
void BridgeImport::stageAndHandOver(const std::vector<TableAnswer>& answers)
{
    DataSet& shop = shops_.queryShops;
    qint64 resume = 0;
    try {
        db::Transaction transaction(erp_);
        // Clearing inside the transaction ties it to the same commit or rollback as the new rows.
        staging_.clear();
        for (const TableAnswer& a : answers) {
            loadAnswer(grid_.grid(), a.table);
            grid_.stringgridvorbereiten();
            (staging_.*(a.setting->import))();
            QCoreApplication::processEvents();
        }
        resume = staging_.importtempInTabelle();
        // Only a positive resume number is stored. It is posted inside the transaction, so a
        // rollback undoes it as well.
        if (resume > 0) {
            shop.setValue(QStringLiteral("ShopAbOrderNummer"), resume);
            shop.post();
        }
        transaction.commit();
    } catch (const std::exception& e) {
        // Rolled back: the datasets read again what the database holds.
        shop.cancel();
        shop.refresh();
        orders_.openForShop();
        const auto* refusal = dynamic_cast<const StagingError*>(&e);
        // A StagingError is told to the person; any other exception is only logged.
        refusal ? refuse(refusal->message()) : fail(QString::fromUtf8(e.what()));
        return;
    }
    if (resume > 0)
        log_.writelogentry(QStringLiteral("AbOrderNo gesetzt auf: ") + shop.text(QStringLiteral("ShopAbOrderNummer")));
    log_.writelogentry(QStringLiteral("Import abgeschlossen"));
}

void BridgeImport::importxtcommerce()
{
    // The scope holds the client's session until this function returns, so every table request of
    // the run shares one connection.
    const http::SessionScope step(client_.session(), client_.options());
    if (!prepare(false))
        return;
    const std::optional<QString> resume = resumeText();
    if (!resume)
        return;
    const auto answers = fetchTables(Path::Statements, *resume);
    if (!answers)
        return;
    stageAndHandOver(*answers);
    // The processing page is shown whenever the run reaches the hand-over, including when
    // stageAndHandOver only logged a failure.
    if (activatePage_)
        activatePage_(Seite::Verarbeitung);
}

void BridgeImport::importShopBridge()
{
    const http::SessionScope step(client_.session(), client_.options());
    // ShopV3 chooses per-table answers; without it, prepare also removes the flat answer file.
    const bool perTable = shops_.queryShops.value(QStringLiteral("ShopV3")).toBool();
    if (!prepare(!perTable))
        return;
    const std::optional<QString> resume = resumeText();
    if (!resume)
        return;
    if (!perTable) {
        flatImport(*resume);
        return;
    }
    const auto answers = fetchTables(Path::OrderNumbers, *resume);
    if (!answers)
        return;
    stageAndHandOver(*answers);
    if (activatePage_)
        activatePage_(Seite::Verarbeitung);
}

// Without per-table answers the user assigns the columns of one flat answer in the grid.
void BridgeImport::flatImport(const QString& resume)
{
    Query query;
    query.v6 = shops_.currentKind() == QLatin1String("VirtueMart") ? QStringLiteral("virtuemart_order_id > ") + resume
                                                                   : resume;
    const std::optional<QByteArray> answer = client_.request(ShopAccess::of(shops_.queryShops), query);
    if (!answer) {
        fail(QStringLiteral("keine Antwort"));
        return;
    }
    webapi::AnswerCopies(ctx_.Programmpfad, kFolder).writeBytes(kFlatFile, *answer);
    try {
        // A refused answer leaves the grid as prepare emptied it.
        loadAnswer(grid_.grid(), readText(decodeAnswer(*answer, Encoding::Detect)));
    } catch (const AnswerError& e) {
        fail(e.message());
        return;
    }
    // This path neither stages rows nor changes ShopAbOrderNummer.
    grid_.prepareBridgeFile();
}

} // namespace bridge
