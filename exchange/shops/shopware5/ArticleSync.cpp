/*
 * Keeps the table ShopImportierteArtikel as a mirror of the current Shopware 5 shop's articles and
 * sends ERP values and deletions back to the shop. btnArtikelimportierenClick runs five steps in a
 * fixed order inside one HTTP session. The change list replaces each changed article's rows with a
 * fresh main row, the detail step fills main rows whose details are older than their change and
 * writes their variant rows, and the match step links shop numbers to ERP articles, copies ERP
 * values and marks differing rows. The last two steps send the marked deletions and updates and
 * clear each mark only when the shop confirms it. writeWhole gives every batch of writes one
 * transaction with a per-item fallback, and rowFailed decides whether a failed request costs one
 * row or ends the run.
 */
#include "exchange/shops/shopware5/ArticleSync.h"

#include "core/AppContext.h"
#include "core/ErpLayout.h"
#include "core/GF.h"
#include "core/Log.h"
#include "exchange/ShopDefinitions.h"
#include "exchange/WebApi.h"
#include "exchange/shops/shopware5/ShopwareImport.h"
#include "platform/db/DataSet.h"
#include "platform/db/Database.h"
#include "platform/text/GermanFormat.h"
#include "platform/text/Json.h"

#include <QScopeGuard>
#include <QSet>
#include <QSqlQuery>
#include <optional>
#include <vector>

namespace {

// The table whose column widths cut() applies; every statement in this file names the same table.
const QString kTable = QStringLiteral("ShopImportierteArtikel");
// %1 takes the day as yyyy-MM-dd, and the shop is asked for articles changed after it, oldest
// first; changedArticles appends &start= for each later page.
const QString kChanged = QStringLiteral(
    "articles?filter[0][property]=changed&filter[0][expression]=>&filter[0][value]=%1"
    "&sort[0][property]=changed&sort[0][direction]=ASC");
const QString kArticles = QStringLiteral("articles/");
const QString kVariants = QStringLiteral("variants/");
// Caps on the rows that sendDeletions and sendUpdates select per run through limitRows; marked
// rows beyond the cap stay marked and are taken by a later run.
constexpr int kMaxDeletions = 500;
constexpr int kMaxUpdates = 200;
// Fetched articles written in one transaction.
constexpr std::size_t kArticlesPerTransaction = 100;

// A write of one article that the database refused, with the line that reports it.
class SaveFailed : public db::DbError {
public:
    // Derives from db::DbError so that writeWhole's DbError handler catches it: the batch is
    // rolled back, the items are retried one by one, and this line is what gets logged for the
    // item that failed.
    explicit SaveFailed(const QString& line) : db::DbError(line.toStdString()) {}
};

// Cuts text to the width of the named column of kTable, so that numbers compared with stored
// values look exactly as they were stored.
QString cut(const char* column, const QString& text)
{
    return erp::cutToWidth(kTable, QString::fromLatin1(column), text);
}

// Net price to gross: price 10 at taxRate 19 gives (19 + 100) * 10 / 100 = 11.9 before
// TGF::roundkfm with -2.
double grossPrice(double price, double taxRate)
{
    return TGF::roundkfm((taxRate + 100) * price / 100, -2);
}

// "12.5" as the shop writes numbers: the German general form with a point.
QString shopNumber(double v)
{
    return german::floatToStr(v).replace(QLatin1Char(','), QLatin1Char('.'));
}

// Gives the key's value only when it exists and passes the given type test, otherwise nullptr, so
// callers treat a value of the wrong type exactly like a missing one.
const json::Value* member(const json::Value& object, const char* key, bool (json::Value::*is)() const)
{
    const json::Value* v = object.find(QString::fromLatin1(key));
    return v && (v->*is)() ? v : nullptr;
}

// The values of one detail (the main detail or a variant) of an article answer.
struct Detail {
    // Empty for the main detail, whose id is not read (see withId).
    QString id;
    QString number;
    double inStock = 0;
    double purchasePrice = 0;
    double purchaseUnit = 0;
    QString supplierNumber;
    QString ean;
    int unitId = 0;
    bool active = false;
    double price = 0;
};

int unitIdOf(const json::Value& d)
{
    bool ok = false;
    // Read as plain text; any text that toInt cannot take as an integer yields 0 instead of
    // raising.
    const int n = webapi::readPlain(d, QStringLiteral("unitId")).replace(QLatin1Char('.'), QLatin1Char(',')).toInt(&ok);
    return ok ? n : 0;
}

// A missing key raises; a null reads as empty or 0, a text where a number belongs as 0.
Detail readDetail(const json::Value& d, bool withId)
{
    // withId is false for the main detail, so only variants carry an id.
    Detail r;
    if (withId)
        r.id = webapi::readText(d, QStringLiteral("id"));
    r.number = webapi::readText(d, QStringLiteral("number"));
    r.inStock = webapi::readAmount(d, QStringLiteral("inStock"));
    r.purchasePrice = webapi::readAmount(d, QStringLiteral("purchasePrice"));
    r.purchaseUnit = webapi::readAmount(d, QStringLiteral("purchaseUnit"));
    r.supplierNumber = webapi::readText(d, QStringLiteral("supplierNumber"));
    r.ean = webapi::readText(d, QStringLiteral("ean"));
    r.unitId = unitIdOf(d);
    // Only the exact text "true" counts as active; anything else, null included, reads as
    // inactive.
    r.active = webapi::readPlain(d, QStringLiteral("active")) == QLatin1String("true");
    // With no prices array the price stays 0, but an array that is present and empty raises like a
    // missing key; only the first entry's price is read.
    if (const json::Value* prices = member(d, "prices", &json::Value::isArray)) {
        if (prices->items().empty())
            throw webapi::MissingKey(QStringLiteral("prices"));
        r.price = webapi::readAmount(prices->items().front(), QStringLiteral("price"));
    }
    return r;
}

// An article answer read whole before anything is written.
struct Article {
    // Stays 0 when the answer has no tax object.
    double tax = 0;
    Detail main;
    std::vector<Detail> variants;
};

// None when the answer has no mainDetail object. Variants lacking an id or a number are dropped,
// and any read error in a detail raises out of here before a single row is written.
std::optional<Article> readArticle(const json::Value& data)
{
    const json::Value* mainDetail = member(data, "mainDetail", &json::Value::isObject);
    if (!mainDetail)
        return std::nullopt;
    Article a;
    if (const json::Value* tax = member(data, "tax", &json::Value::isObject))
        a.tax = webapi::readAmount(*tax, QStringLiteral("tax"));
    a.main = readDetail(*mainDetail, false);
    if (const json::Value* details = member(data, "details", &json::Value::isArray)) {
        for (const json::Value& v : details->items()) {
            Detail variant = readDetail(v, true);
            if (!variant.id.isEmpty() && !variant.number.isEmpty())
                a.variants.push_back(std::move(variant));
        }
    }
    return a;
}

// A null value of any type becomes an untyped empty QVariant, so the later isNull and toString
// tests treat every database null the same way.
QVariant nullable(const QVariant& v)
{
    return v.isNull() ? QVariant() : v;
}

} // namespace

// The rows of the current shop by article id, so that a changed article replaces its rows
// through the key instead of a search over the shop's rows.
struct ArticleSync::Mirror {
    // numbersOfArticle maps an article id to its shop numbers, and articleOfNumber maps a shop
    // number back to its article id; forget and storeChanged keep the two maps consistent with
    // each other.
    QHash<QString, QStringList> numbersOfArticle;
    QHash<QString, QString> articleOfNumber;

    // An unknown number yields an empty id from take(), so nothing else changes.
    void forget(const QString& number)
    {
        const QString id = articleOfNumber.take(number);
        if (!id.isEmpty())
            numbersOfArticle[id].removeAll(number);
    }
};

// One element of the change list, checked.
struct ArticleSync::ListEntry {
    // id has passed webapi::checkedId, number is already cut to the column width, and changed is
    // in local time.
    QString id;
    QString number;
    QDateTime changed;
};

// An article answer read whole, waiting for its transaction.
struct ArticleSync::Fetched {
    // row is the pending main row as selected, and answer is the raw JSON that storeDetails stores
    // in ShopwareDATA.
    Pending row;
    QString answer;
    Article article;
};

ArticleSync::ArticleSync(AppContext& ctx, Log& log, db::Connection& erp, ShopDefinitions& shops, DataSet& rows,
                         http::Options options)
    : ctx_(ctx), log_(log), erp_(erp), shops_(shops), rows_(rows), options_(std::move(options))
{
}

// The value of ShopBezeichnung that the statements of this class filter or write by.
QString ArticleSync::shop() const
{
    return shops_.currentShop();
}

// showProgress is optional; without it progress texts are dropped.
void ArticleSync::progress(const QString& text) const
{
    if (showProgress)
        showProgress(text);
}

// Sends through session_, the session that SessionScope holds for a run in
// btnArtikelimportierenClick.
QString ArticleSync::get(const QString& path)
{
    return QString::fromUtf8(session_->send(Auth(shops_.queryShops, http::Method::Get, path)).body);
}

// Logs the body before the request and the answer after it; the request itself is built by
// shopware5Put.
QString ArticleSync::put(const QString& path, const json::Value& body)
{
    log_.writelogentry(QStringLiteral("Sende ") + body.compact());
    const QString answer = QString::fromUtf8(session_->send(shopware5Put(shops_.queryShops, path, body)).body);
    log_.writelogentry(QStringLiteral("Antwort der API ") + answer);
    return answer;
}

// Unlike put, only the answer is logged here.
QString ArticleSync::del(const QString& path)
{
    const QString answer =
        QString::fromUtf8(session_->send(Auth(shops_.queryShops, http::Method::Delete, path)).body);
    log_.writelogentry(QStringLiteral("Antwort der API ") + answer);
    return answer;
}

// A plain text search: only the exact sequence success":true counts, so any other answer, an empty
// one included, is taken as a refusal.
bool ArticleSync::confirmed(const QString& answer)
{
    return answer.contains(QLatin1String("success\":true"));
}

// A refusal of one request (a status other than 2xx, or an id that is no number) costs that
// row; no answer at all, or a refused authentication, ends the run.
void ArticleSync::rowFailed(const QString& what, const std::exception& e) const
{
    log_.writelogentry(what + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    // HTTP errors keep their body in the log; only status 401 goes on to end the run.
    if (const auto* h = dynamic_cast<const http::HttpError*>(&e)) {
        if (!h->body().isEmpty())
            log_.writelogentry(QStringLiteral("Antwort der API ") + QString::fromUtf8(h->body()));
        // throw; rethrows the exception currently being handled, so rowFailed may only be called
        // from inside a catch block, which holds for each of its callers.
        if (h->code() == 401)
            throw;
    } else if (dynamic_cast<const http::TransferError*>(&e)) {
        throw;
    }
}

// Returns an empty text when all steps ran, otherwise the logged reason; a second call while a run
// is going on is refused at once.
QString ArticleSync::btnArtikelimportierenClick()
{
    if (running_) {
        const QString refused = QStringLiteral("Der Artikelabgleich läuft bereits");
        log_.writelogentry(refused);
        return refused;
    }
    running_ = true;
    // Resets running_ on every way out, exceptions included, so a failed run never blocks the next
    // one.
    const auto ran = qScopeGuard([this] { running_ = false; });
    QString aborted;
    try {
        // The order matters: details are fetched for the main rows the change list has just
        // written, the match step sets publizieren, and sendUpdates only sends rows marked that
        // way.
        const http::SessionScope run(session_, options_);
        changedArticles();
        fetchDetails();
        matchArticles();
        sendDeletions();
        sendUpdates();
    } catch (const std::exception& e) {
        aborted = QStringLiteral("Artikelabgleich abgebrochen: ") + QString::fromUtf8(e.what());
        log_.writelogentry(aborted);
    }
    // Runs after success and abort alike, because changedArticles closed rows_ and the grid has to
    // show what the table now holds.
    openRows();
    return aborted;
}

void ArticleSync::openRows()
{
    rows_.close();
    rows_.open(erp_, QStringLiteral("SELECT * FROM ShopImportierteArtikel WHERE ShopBezeichnung=?"), {shop()});
    rows_.setSortText(QStringLiteral("ShopwareArtikelID, ShopwareVarianteID"));
}

// Drops every mirror row of the current shop; with no ShopwareLastChange left, the next run asks
// for changes since the fallback day and rebuilds the mirror.
void ArticleSync::AdvToolBarButton13Click()
{
    rows_.close();
    erp_.exec(QStringLiteral("DELETE FROM ShopImportierteArtikel WHERE Shopbezeichnung=?"), {shop()});
    openRows();
}

// Step 1: the articles changed since the day of the newest stored change, page by page as
// the shop hands them out.
void ArticleSync::changedArticles()
{
    const QDateTime newest = db::toDateTime(erp_.scalar(
        QStringLiteral("select MAX(ShopwareLastChange) AS MAXDATUM From ShopImportierteArtikel WHERE ShopBezeichnung=?"),
        {shop()}));
    // Only the day of the newest stored change is kept, so that whole day is asked for again;
    // storeChanged replaces an article's rows, so an article that comes back again does no harm.
    const QDate since = newest.isValid() ? newest.date() : QDate(2000, 1, 1);
    log_.writelogentry(QStringLiteral("Geänderte Artikel abrufen beginnt"));
    // Closed before any write so that the grid's open dataset does not stay on the rows being
    // replaced.
    rows_.close();

    // Built once from the table and carried across all pages, so each changed article finds its
    // old rows through the map instead of a query.
    Mirror mirror;
    QSqlQuery q = erp_.exec(
        QStringLiteral("SELECT ShopwareArtikelID, ShopArtikelnummer FROM ShopImportierteArtikel WHERE ShopBezeichnung=?"),
        {shop()});
    while (q.next()) {
        mirror.numbersOfArticle[q.value(0).toString()].append(q.value(1).toString());
        mirror.articleOfNumber.insert(q.value(1).toString(), q.value(0).toString());
    }

    const webapi::AnswerCopies copies(ctx_.Programmpfad, webapi::kShopware5);
    const QString list = kChanged.arg(since.toString(QStringLiteral("yyyy-MM-dd")));
    int received = 0;
    for (;;) {
        // The first page goes out without a start; after a first page of 50 elements the next
        // request ends with &start=50.
        const QString answer = get(received == 0 ? list : list + QStringLiteral("&start=") + QString::number(received));
        if (received == 0)
            copies.writeList(QStringLiteral("articles.json"), answer);
        else
            copies.writeForId(QStringLiteral("articles_"), QString::number(received), QStringLiteral(".json"), answer);
        const std::optional<json::Value> doc = json::parse(answer);
        const json::Value* data = doc && doc->isObject() ? doc->find(QStringLiteral("data")) : nullptr;
        // An answer without a data list ends the paging; the pages written before it are kept.
        if (!data || !data->isArray()) {
            log_.writelogentry(QStringLiteral("Fehler in der Artikelliste: Antwort enthält keine Liste"));
            break;
        }
        changedPage(*data, mirror);
        const int page = static_cast<int>(data->items().size());
        received += page;
        const json::Value* total = doc->find(QStringLiteral("total"));
        // With total 120 and pages of 50, 50 and 20, received grows 50, 100, 120, and 120 <= 120
        // stops the loop; a missing total stops after the first page, and an empty page ends it as
        // well.
        if (page == 0 || !total || total->text().toLongLong() <= received)
            break;
    }
    log_.writelogentry(QStringLiteral("Geänderte Artikel abrufen abgeschlossen"));
}

// The elements of one page of the change list, all checked first, then written in one
// transaction (each article's rows replaced whole).
void ArticleSync::changedPage(const json::Value& data, Mirror& mirror)
{
    // An element that raises while being read is logged and skipped; one that listEntry rejects is
    // dropped without a message here.
    std::vector<ListEntry> entries;
    for (const json::Value& element : data.items()) {
        try {
            if (std::optional<ListEntry> entry = listEntry(element)) {
                progress(entry->id);
                entries.push_back(std::move(*entry));
            }
        } catch (const std::exception& e) {
            log_.writelogentry(QStringLiteral("Fehler in der Artikelliste: ") + QString::fromUtf8(e.what()));
        }
    }
    // The mirror is writeWhole's state, so a page that is rolled back also takes back what the
    // mirror learnt during it.
    writeWhole(entries, mirror, [&](const ListEntry& e) { storeChanged(e, mirror); });
}

// One element of the change list; none when it lacks its time, id or number.
std::optional<ArticleSync::ListEntry> ArticleSync::listEntry(const json::Value& element) const
{
    const QString id = webapi::readText(element, QStringLiteral("id"));
    const QString changedText = webapi::readText(element, QStringLiteral("changed"));
    // A change time that is not ISO text drops the element after logging it.
    const QDateTime changed = QDateTime::fromString(changedText, Qt::ISODate);
    if (!changed.isValid()) {
        log_.writelogentry(QStringLiteral("Fehler bei Zeitstempel:") + changedText);
        return std::nullopt;
    }
    const json::Value* mainDetail = member(element, "mainDetail", &json::Value::isObject);
    // Cut to the column width before anything else, so the number matches the keys of the mirror
    // and the stored rows.
    const QString number = mainDetail ? cut("ShopArtikelnummer", webapi::readText(*mainDetail, QStringLiteral("number")))
                                      : QString();
    if (number.isEmpty() || id.isEmpty())
        return std::nullopt;
    // checkedId raises for an id that is no number; changedPage logs that and skips the element.
    return ListEntry{webapi::checkedId(id), number, changed.toLocalTime()};
}

// Replaces the rows of one changed article by a fresh main row. The mirror follows once the
// statements went through.
void ArticleSync::storeChanged(const ListEntry& entry, Mirror& mirror)
{
    // The article's known numbers plus its current one: deleting the current number also removes a
    // row that another article held under it, and the variant rows of this article go too, to be
    // written again by fetchDetails.
    QStringList gone = mirror.numbersOfArticle.value(entry.id);
    if (!gone.contains(entry.number))
        gone.append(entry.number);
    try {
        for (const QString& n : gone)
            erp_.write(QStringLiteral("DELETE FROM ShopImportierteArtikel WHERE ShopBezeichnung=? AND ShopArtikelnummer=?"),
                       {shop(), n});
        // A main row is marked by ShopwareVarianteID 0, which is the row fetchDetails selects;
        // publizieren and Loeschvormerkung start at 0.
        erp_.write(QStringLiteral(
                       "INSERT INTO ShopImportierteArtikel (ShopBezeichnung, ShopArtikelnummer, ShopwareArtikelID, "
                       "ShopwareLastChange, VelmoAktiv, ShopwareVarianteID, ShopPrice, ShopwareStock, Loeschvormerkung, "
                       "publizieren, ShopPreisBrutto) VALUES (?, ?, ?, ?, 99, 0, 0, 0, 0, 0, 0)"),
                   {shop(), entry.number, entry.id, entry.changed});
    } catch (const db::DbError&) {
        throw SaveFailed(QStringLiteral("Fehler beim Speichern von ArticleID/Artikelnummer: ") + entry.id
                         + QStringLiteral(" / ") + entry.number);
    }
    // The mirror changes only after both statements went through, so a SaveFailed leaves it
    // exactly as it was.
    for (const QString& n : gone)
        mirror.forget(n);
    mirror.numbersOfArticle.insert(entry.id, {entry.number});
    mirror.articleOfNumber.insert(entry.number, entry.id);
}

// Writes the items in one transaction. When a write fails, that transaction is taken back with
// what `state` learnt in it, and each item is written in a transaction of its own, so that a
// bad item costs only itself (logged) and never leaves an article half-written.
template <class Item, class State>
void ArticleSync::writeWhole(const std::vector<Item>& items, State& state,
                             const std::type_identity_t<std::function<void(const Item&)>>& write)
{
    // An empty list opens no transaction at all.
    if (items.empty())
        return;
    // A copy of the state, which State must allow, so the in-memory changes made during a
    // rolled-back transaction can be undone.
    const State before = state;
    try {
        db::inTransaction(erp_, [&] {
            for (const Item& item : items)
                write(item);
        });
        return;
    } catch (const db::RollbackFailed&) {
        // A failed rollback is not retried item by item; it goes up to the caller and ends the
        // run.
        throw;
    } catch (const db::DbError&) {
        state = before;
    }
    // No restoring is needed in this loop: storeChanged and storeDetails change their state only
    // after every one of their statements went through.
    for (const Item& item : items) {
        try {
            db::inTransaction(erp_, [&] { write(item); });
        } catch (const db::RollbackFailed&) {
            throw;
        } catch (const db::DbError& e) {
            log_.writelogentry(QString::fromUtf8(e.what()));
        }
    }
}

// Step 2: the details and variants of every article whose details are older than its change,
// written a batch of articles per transaction.
void ArticleSync::fetchDetails()
{
    log_.writelogentry(QStringLiteral("Starte Detailabruf von geänderten Artikeln"));
    // variants_ maps a variant id to its stored shop number; storeDetails uses it to choose
    // between UPDATE and INSERT, and it is writeWhole's state for the batches.
    variants_.clear();
    QSqlQuery v = erp_.exec(QStringLiteral("SELECT ShopwareVarianteID, ShopArtikelnummer FROM ShopImportierteArtikel "
                                           "WHERE ShopBezeichnung=? AND ShopwareVarianteID<>0"),
                            {shop()});
    while (v.next())
        variants_.insert(v.value(0).toLongLong(), v.value(1).toString());

    std::vector<Pending> pending;
    // Main rows whose details are missing or older than their change.
    QSqlQuery q = erp_.exec(QStringLiteral("SELECT ShopwareArtikelID, ShopArtikelnummer, ShopwareLastChange FROM "
                                           "ShopImportierteArtikel WHERE ShopBezeichnung=? AND ShopwareVarianteID=0 AND "
                                           "(DetaildatenDatum<ShopwareLastChange OR DetaildatenDatum IS NULL)"),
                            {shop()});
    while (q.next())
        pending.push_back(Pending{q.value(0).toString(), q.value(1).toString(), q.value(2)});
    // Frees the query before the writes that follow.
    q.finish();

    const webapi::AnswerCopies copies(ctx_.Programmpfad, webapi::kShopware5);
    std::vector<Fetched> batch;
    const auto writeBatch = [&] {
        writeWhole(batch, variants_, [&](const Fetched& f) { storeDetails(f); });
        batch.clear();
    };
    try {
        for (std::size_t i = 0; i < pending.size(); ++i) {
            // Rows whose id is not a positive number are skipped, yet they still count in the
            // progress.
            if (pending[i].id.toLongLong() > 0) {
                if (std::optional<Fetched> fetched = shopwareartikelholen(pending[i], copies))
                    batch.push_back(std::move(*fetched));
            }
            // Every 100 fetched articles are written in one transaction, so earlier batches stay
            // written when the run stops later.
            if (batch.size() >= kArticlesPerTransaction)
                writeBatch();
            progress(QString::number(i + 1));
        }
    } catch (const std::exception&) {
        // The shop went out of reach: what was read whole is kept.
        writeBatch();
        // Rethrows after the partial batch is saved, so btnArtikelimportierenClick aborts with
        // this error.
        throw;
    }
    writeBatch();
    variants_.clear();
    log_.writelogentry(QStringLiteral("Detailabruf von geänderten Artikeln abgeschlossen"));
    progress(QStringLiteral("Teil 2 fertig"));
}

// Fetches one article with its variants and reads it whole; none when the shop refused it or
// the answer holds no article to write.
std::optional<ArticleSync::Fetched> ArticleSync::shopwareartikelholen(const Pending& row,
                                                                      const webapi::AnswerCopies& copies)
{
    const QString& id = row.id;
    try {
        // The answer is kept whole, because storeDetails stores it in ShopwareDATA.
        Fetched f{row, get(kArticles + webapi::checkedId(id)), {}};
        copies.writeForId(QStringLiteral("article"), id, QStringLiteral(".json"), f.answer);
        const std::optional<json::Value> doc = json::parse(f.answer);
        const json::Value* data = doc && doc->isObject() ? doc->find(QStringLiteral("data")) : nullptr;
        // Raised into the catch below, where rowFailed logs it and the article is skipped.
        if (!data || !data->isObject())
            throw std::runtime_error("Antwort enthält keinen Artikel");
        std::optional<Article> article = readArticle(*data);
        // An article without a main detail is skipped without any log line.
        if (!article)
            return std::nullopt;
        // Every variant id is checked before any write, so one bad id costs the whole article here
        // instead of leaving it half written.
        for (const Detail& variant : article->variants)
            webapi::checkedId(variant.id);
        f.article = std::move(*article);
        return f;
    } catch (const std::exception& e) {
        rowFailed(QStringLiteral("Fehler bei Artikel ") + id, e);
        return std::nullopt;
    }
}

// Writes the details of one fetched article and its variants. The variant rows known are
// updated once every statement went through.
void ArticleSync::storeDetails(const Fetched& f)
{
    const QString& id = f.row.id;
    const Article& article = f.article;
    const Detail& m = article.main;
    // The row is found by its stored number f.row.number and takes the main detail's number, so a
    // renumbered main detail moves its row to the new number.
    const QString number = cut("ShopArtikelnummer", m.number);
    const QString shopName = shop();
    const QVariant& lastChange = f.row.lastChange;
    try {
        erp_.write(QStringLiteral(
                       "UPDATE ShopImportierteArtikel SET ShopArtikelnummer=?, ShopPrice=?, ShopwareStock=?, "
                       "ShopSupplierNumber=?, ShopPurchasePrice=?, ShopPurchaseUnit=?, ShopUnitId=?, ShopEAN=?, "
                       "ShopSteuersatz=?, ShopwareDATA=?, ShopAktiv=?, DetaildatenDatum=?, ShopPreisBrutto=? "
                       "WHERE ShopBezeichnung=? AND ShopArtikelnummer=?"),
                   {number, m.price, m.inStock, cut("ShopSupplierNumber", m.supplierNumber), m.purchasePrice,
                    m.purchaseUnit, m.unitId, cut("ShopEAN", m.ean), article.tax, f.answer, m.active ? 1 : 0,
                    lastChange, grossPrice(m.price, article.tax), shopName, f.row.number});
    } catch (const db::DbError&) {
        throw SaveFailed(QStringLiteral("Fehler beim Speichern von ArticleID/Artikelnummer: ") + id
                         + QStringLiteral(" / ") + number);
    }
    // Collected so that variants_ learns the new numbers only after every variant was written.
    std::vector<std::pair<qint64, QString>> written;
    for (const Detail& d : article.variants) {
        const qint64 variantId = d.id.toLongLong();
        const QString variantNumber = cut("ShopArtikelnummer", d.number);
        const QVariantList values{id, lastChange, variantNumber, d.inStock, d.active ? 1 : 0, d.price,
                                  cut("ShopSupplierNumber", d.supplierNumber), d.purchasePrice, d.purchaseUnit,
                                  d.unitId, article.tax, cut("ShopEAN", d.ean), grossPrice(d.price, article.tax)};
        try {
            // A known variant is found by its stored number, which may differ from the new number
            // it is given; an unknown one is inserted with its variant id.
            if (variants_.contains(variantId)) {
                erp_.write(QStringLiteral(
                               "UPDATE ShopImportierteArtikel SET ShopwareArtikelID=?, ShopwareLastChange=?, "
                               "ShopArtikelnummer=?, ShopwareStock=?, ShopAktiv=?, ShopPrice=?, ShopSupplierNumber=?, "
                               "ShopPurchasePrice=?, ShopPurchaseUnit=?, ShopUnitId=?, ShopSteuersatz=?, ShopEAN=?, "
                               "ShopPreisBrutto=?, publizieren=0 WHERE ShopBezeichnung=? AND ShopArtikelnummer=?"),
                           values + QVariantList{shopName, variants_.value(variantId)});
            } else {
                erp_.write(QStringLiteral(
                               "INSERT INTO ShopImportierteArtikel (ShopwareArtikelID, ShopwareLastChange, "
                               "ShopArtikelnummer, ShopwareStock, ShopAktiv, ShopPrice, ShopSupplierNumber, "
                               "ShopPurchasePrice, ShopPurchaseUnit, ShopUnitId, ShopSteuersatz, ShopEAN, ShopPreisBrutto, "
                               "publizieren, ShopBezeichnung, ShopwareVarianteID, Loeschvormerkung) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, 0)"),
                           values + QVariantList{shopName, variantId});
            }
        } catch (const db::DbError&) {
            throw SaveFailed(QStringLiteral("Fehler beim Speichern von ArticleID/Artikelnummer/Variante: ") + id
                             + QStringLiteral(" / ") + variantNumber + QStringLiteral(" / ") + d.id);
        }
        written.emplace_back(variantId, variantNumber);
    }
    for (const auto& [variantId, variantNumber] : written)
        variants_.insert(variantId, variantNumber);
}

// Step 3: the shop's numbers matched with the ERP's articles (the shop's prefix taken out).
void ArticleSync::matchArticles()
{
    log_.writelogentry(QStringLiteral("Abgleich mit VelmoArtikelDaten beginnt"));
    // The first occurrence of the prefix is removed wherever it stands: with prefix "AB", "AB123"
    // becomes "123" and "XAB1" becomes "X1".
    const QString prefix = shops_.queryShops.text(QStringLiteral("Artikelnummerpraefix"));
    struct Match {
        QString number;
        QVariant velmo;
        double price, tax;
        QVariant gross;
        QString erpNumber;
    };
    std::vector<Match> rows;
    QStringList erpNumbers;
    QSqlQuery q = erp_.exec(QStringLiteral("SELECT ShopArtikelnummer, VelmoArtikelnummer, ShopPrice, ShopSteuersatz, "
                                           "ShopPreisBrutto FROM ShopImportierteArtikel WHERE ShopBezeichnung=?"),
                            {shop()});
    while (q.next()) {
        Match r{q.value(0).toString(), q.value(1), q.value(2).toDouble(), q.value(3).toDouble(), q.value(4), {}};
        r.erpNumber = r.number;
        if (!prefix.isEmpty()) {
            const qsizetype at = r.erpNumber.indexOf(prefix);
            if (at >= 0)
                r.erpNumber.remove(at, prefix.size());
        }
        erpNumbers.append(r.erpNumber);
        rows.push_back(std::move(r));
    }
    q.finish();
    // The ERP's numbers asked through its key a chunk of rows at a time, not one statement per row.
    const QSet<QString> inErp =
        db::existingValues(erp_, QStringLiteral("Artikel"), QStringLiteral("Artikelnummer"), erpNumbers);

    db::Transaction t(erp_);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Match& r = rows[i];
        const QString velmo = inErp.contains(r.erpNumber) ? r.erpNumber : QString();
        const double gross = grossPrice(r.price, r.tax);
        // Writes only when something changed: with price 10 and tax 19 the gross is 11.9, so a row
        // that already stores 11.9 and the same non-null ERP number is left alone.
        if (velmo != r.velmo.toString() || r.velmo.isNull() || r.gross.isNull() || gross != r.gross.toDouble()) {
            erp_.write(QStringLiteral("UPDATE ShopImportierteArtikel SET VelmoArtikelnummer=?, ShopPreisBrutto=? "
                                      "WHERE ShopBezeichnung=? AND ShopArtikelnummer=?"),
                       {velmo, gross, shop(), r.number});
        }
        progress(QString::number(i + 1));
    }
    t.commit();
    // The order matters here: the ERP values are copied through the VelmoArtikelnummer just
    // written, and publishRules then compares those copied values.
    datenausartikelstammholen();
    publishRules();
}

void ArticleSync::datenausartikelstammholen()
{
    // Neither this statement nor the ones after it filter by ShopBezeichnung, so they touch the
    // rows of every shop.
    erp_.exec(QStringLiteral(
        "UPDATE ShopImportierteArtikel SET VelmoEAN=Artikel.EAN, VelmoArtikelnummerLieferant=Artikel.ArtikelnummerLieferant, "
        "VelmoVGPFaktor=Artikel.VGPFaktor, VelmoVGPMengenart=Artikel.VGPMengenart, VelmoStock=Artikel.Bestand, "
        "VelmoNettoPreis=Artikel.Verkaufspreis, VelmoBruttoPreis=Artikel.VerkaufspreisBrutto, "
        "VelmoAktiv=Artikel.ShopQuelle, VelmoMWStKey=Artikel.MWStKey, VelmoEinkaufspreis=Artikel.Einkaufspreis "
        "FROM Artikel WHERE ShopImportierteArtikel.VelmoArtikelnummer=Artikel.Artikelnummer"));
    // Each key takes its rate from the named SYSDAT column, while key 3 takes the literal 0; rows
    // with any other key keep their VelmoSteuersatz.
    static const std::pair<int, const char*> kRates[] = {{1, "SYSDAT.MWST01"}, {2, "SYSDAT.MWST02"}, {3, "0"},
                                                         {4, "SYSDAT.MWST04"}, {5, "SYSDAT.MWST05"}, {6, "SYSDAT.MWST06"}};
    for (const auto& [key, source] : kRates)
        erp_.exec(QStringLiteral("UPDATE ShopImportierteArtikel SET VelmoSteuersatz=%1 FROM SYSDAT "
                                 "WHERE ShopImportierteArtikel.VelmoMWStKey=%2")
                      .arg(QLatin1String(source))
                      .arg(key));
    erp_.exec(QStringLiteral("UPDATE ShopImportierteArtikel SET VelmoVGPUnitID=Mengenarten.ShopwareUnitID FROM Mengenarten "
                             "WHERE ShopImportierteArtikel.VelmoVGPMengenart=Mengenarten.ArtderMenge"));
}

// Marks the rows whose ERP values differ. Rows without an ERP article are never marked: they
// would send a price of 0.
void ArticleSync::publishRules()
{
    // Each rule marks rows whose shop and ERP values differ. Under SQL's rules a comparison with
    // NULL is not true, so a null on either side never marks a row.
    static const char* const kRules[] = {
        "ShopPurchasePrice<>VelmoEinkaufspreis", "ShopEAN<>VelmoEAN", "ShopSupplierNumber<>VelmoArtikelnummerLieferant",
        "ShopPurchaseUnit<>VelmoVGPFaktor",      "ShopPreisBrutto<>ROUND(VelmoBruttoPreis,2)",
        "ShopAktiv<>VelmoAktiv",                 "ShopUnitId<>VelmoVGPUnitID",
    };
    for (const char* rule : kRules)
        erp_.exec(QStringLiteral("UPDATE ShopImportierteArtikel SET publizieren=1 WHERE %1 AND VelmoArtikelnummer<>''")
                      .arg(QLatin1String(rule)));
}

// Step 4: the deletions marked on the ERP side, variants before their article.
void ArticleSync::sendDeletions()
{
    log_.writelogentry(QStringLiteral("Löschvormerkungen werden übertragen"));
    struct Marked {
        QString number, article, variant;
    };
    std::vector<Marked> marked;
    // DESC on the variant id puts an article's main row, variant 0, after its variants, so the
    // variants are deleted first.
    QSqlQuery q = erp_.exec(erp_.limitRows(QStringLiteral("SELECT ShopArtikelnummer, ShopwareArtikelID, ShopwareVarianteID FROM "
                                                          "ShopImportierteArtikel WHERE ShopBezeichnung=? AND "
                                                          "Loeschvormerkung=1 order by ShopwareArtikelID, "
                                                          "ShopwareVarianteID DESC"),
                                           kMaxDeletions),
                            {shop()});
    while (q.next())
        marked.push_back({q.value(0).toString(), q.value(1).toString(), QString::number(q.value(2).toLongLong())});
    q.finish();
    log_.writelogentry(QStringLiteral("Anzahl der Löschvormerkungen ") + QString::number(marked.size()));
    for (std::size_t i = 0; i < marked.size(); ++i) {
        progress(QString::number(i + 1));
        // A refused deletion keeps Loeschvormerkung at 1, so the row is tried again on the next
        // run.
        if (!LoeschungArtikelShopwareApi(marked[i].article, marked[i].variant))
            continue;
        erp_.write(QStringLiteral("UPDATE ShopImportierteArtikel SET Loeschvormerkung=2 WHERE ShopBezeichnung=? AND "
                                  "ShopArtikelnummer=?"),
                   {shop(), marked[i].number});
    }
    // Removes the rows whose deletion the shop confirmed, in every shop.
    erp_.exec(QStringLiteral("DELETE FROM ShopImportierteArtikel WHERE Loeschvormerkung=2"));
    log_.writelogentry(QStringLiteral("Löschvormerkungen wurden übertragen"));
}

bool ArticleSync::LoeschungArtikelShopwareApi(const QString& ArtikelID, const QString& VarianteID)
{
    const auto isSet = [](const QString& id) { return !id.isEmpty() && id != QLatin1String("0"); };
    bool done = false;
    try {
        // A variant row deletes only its variant; the article is deleted only when the variant is
        // exactly "0", so one call sends at most one request.
        if (isSet(VarianteID) && confirmed(del(kVariants + webapi::checkedId(VarianteID)))) {
            done = true;
            log_.writelogentry(QStringLiteral("Löschung Variante erfolgreich "));
        }
        if (isSet(ArtikelID) && VarianteID == QLatin1String("0")
            && confirmed(del(kArticles + webapi::checkedId(ArtikelID)))) {
            done = true;
            log_.writelogentry(QStringLiteral("Löschung Artikel erfolgreich "));
        }
    } catch (const std::exception& e) {
        rowFailed(QStringLiteral("Fehler bei Löschung ") + ArtikelID + QLatin1Char('/') + VarianteID, e);
    }
    return done;
}

// Step 5: the ERP values of the marked rows that have an ERP article.
void ArticleSync::sendUpdates()
{
    log_.writelogentry(QStringLiteral("Übertragung an Shop beginnt"));
    std::vector<Row> marked;
    QSqlQuery q = erp_.exec(
        erp_.limitRows(QStringLiteral(
                           "SELECT ShopArtikelnummer, ShopwareArtikelID, ShopwareVarianteID, VelmoAktiv, VelmoEinkaufspreis, "
                           "ShopPurchasePrice, VelmoArtikelnummerLieferant, ShopSupplierNumber, VelmoEAN, ShopEAN, "
                           "VelmoVGPFaktor, ShopPurchaseUnit, VelmoVGPUnitID, ShopUnitId, VelmoBruttoPreis FROM "
                           "ShopImportierteArtikel WHERE ShopBezeichnung=? AND publizieren=1 AND VelmoArtikelnummer<>'' "
                           "order by ShopwareArtikelID, ShopwareVarianteID"),
                       kMaxUpdates),
        {shop()});
    while (q.next()) {
        // VelmoAktiv and VelmoBruttoPreis go through nullable so that detailBody can tell a
        // database null apart from a value.
        marked.push_back(Row{q.value(0).toString(), q.value(1).toString(), q.value(2).toLongLong(),
                             nullable(q.value(3)), q.value(4).toDouble(), q.value(5).toDouble(),
                             q.value(6).toString(), q.value(7).toString(), q.value(8).toString(),
                             q.value(9).toString(), q.value(10).toDouble(), q.value(11).toDouble(),
                             q.value(12).toInt(), q.value(13).toInt(), nullable(q.value(14))});
    }
    q.finish();
    for (std::size_t i = 0; i < marked.size(); ++i) {
        progress(QString::number(i + 1));
        // A refused or failed update keeps publizieren at 1, so it is sent again next run; a
        // confirmed one is cleared and stamped.
        if (!aktualisiereArtikelShopwareApi(marked[i]))
            continue;
        erp_.write(QStringLiteral("UPDATE ShopImportierteArtikel SET publizieren=0, LetztePublizierung=? "
                                  "WHERE ShopBezeichnung=? AND ShopArtikelnummer=?"),
                   {ctx_.now(), shop(), marked[i].shopArtikelnummer});
    }
    log_.writelogentry(QStringLiteral("Übertragung an Shop abgeschlossen"));
    progress(QStringLiteral("Alle Arbeitsschritte ausgeführt"));
}

// Carries only the fields whose ERP value differs from the shop's value, plus referenceUnit "1"
// every time. active is sent only for VelmoAktiv "0" or "1", so a row still holding 99 or null
// sends none.
json::Value ArticleSync::detailBody(const Row& row)
{
    json::Value d = json::Value::object();
    const QString aktiv = row.velmoAktiv.toString();
    if (aktiv == QLatin1String("0") || aktiv == QLatin1String("1"))
        d.add(QStringLiteral("active"), json::Value::boolean(aktiv == QLatin1String("1")));
    if (row.velmoEinkaufspreis != row.shopPurchasePrice)
        d.add(QStringLiteral("purchasePrice"), json::Value::string(shopNumber(row.velmoEinkaufspreis)));
    if (row.velmoLieferantennummer != row.shopSupplierNumber)
        d.add(QStringLiteral("supplierNumber"), json::Value::string(row.velmoLieferantennummer));
    if (row.velmoEan != row.shopEan)
        d.add(QStringLiteral("ean"), json::Value::string(row.velmoEan));
    if (row.velmoVgpFaktor != row.shopPurchaseUnit)
        d.add(QStringLiteral("purchaseUnit"), json::Value::string(shopNumber(row.velmoVgpFaktor)));
    if (row.velmoVgpUnitId != row.shopUnitId)
        d.add(QStringLiteral("unitId"), json::Value::string(QString::number(row.velmoVgpUnitId)));
    d.add(QStringLiteral("referenceUnit"), json::Value::string(QStringLiteral("1")));
    // An ERP article without a gross price (empty or 0) sends none: the shop keeps its own
    // rather than selling the article for nothing.
    const double gross = TGF::roundkfm(row.velmoBruttoPreis.toDouble(), -2);
    // A gross price of 0 or null sends no prices, so the shop keeps its own price instead of
    // selling the article for nothing.
    if (!row.velmoBruttoPreis.isNull() && gross != 0) {
        json::Value price = json::Value::object();
        price.add(QStringLiteral("price"), json::Value::string(shopNumber(gross)));
        json::Value prices = json::Value::array();
        prices.append(std::move(price));
        d.add(QStringLiteral("prices"), std::move(prices));
    }
    return d;
}

QString ArticleSync::isoWithOffset(const QDateTime& t)
{
    // An offset of 7200 seconds gives 120 minutes and "+02:00", -16200 seconds gives "-04:30", and
    // 0 gives "Z".
    const int offset = t.offsetFromUtc();
    QString text = t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (offset == 0)
        return text + QLatin1Char('Z');
    const int minutes = std::abs(offset) / 60;
    return text + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        + QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// A main row sends one article PUT with active and changed at the top and the detail as
// mainDetail. A variant row sends the variant PUT and then an article PUT carrying only changed.
// It is done when any of these is confirmed.
bool ArticleSync::aktualisiereArtikelShopwareApi(const Row& row)
{
    const QString& articleId = row.artikelId;
    const QString variantId = QString::number(row.varianteId);
    const bool hasArticle = !articleId.isEmpty() && articleId != QLatin1String("0");
    json::Value changed = json::Value::object();
    changed.add(QStringLiteral("changed"), json::Value::string(isoWithOffset(ctx_.now())));
    bool done = false;
    try {
        if (row.varianteId == 0) {
            // A main row without an article id sends nothing and stays marked.
            if (!hasArticle)
                return false;
            json::Value body = json::Value::object();
            const json::Value d = detailBody(row);
            if (const json::Value* active = d.find(QStringLiteral("active")))
                body.add(QStringLiteral("active"), *active);
            body.add(QStringLiteral("changed"), *changed.find(QStringLiteral("changed")));
            body.add(QStringLiteral("mainDetail"), d);
            done = confirmed(put(kArticles + webapi::checkedId(articleId), body));
            if (done)
                log_.writelogentry(QStringLiteral("Übermittlung Artikel erfolgreich "));
            return done;
        }
        // The article PUT after this one moves the article's change time, and it is sent whether
        // or not the variant was confirmed.
        if (confirmed(put(kVariants + webapi::checkedId(variantId), detailBody(row)))) {
            done = true;
            log_.writelogentry(QStringLiteral("Übermittlung Variante erfolgreich "));
        }
        if (hasArticle && confirmed(put(kArticles + webapi::checkedId(articleId), changed))) {
            done = true;
            log_.writelogentry(QStringLiteral("Übermittlung Artikel erfolgreich "));
        }
    } catch (const std::exception& e) {
        // A refused write is not done, whatever an earlier answer said.
        rowFailed(QStringLiteral("Fehler bei Übermittlung ") + articleId + QLatin1Char('/') + variantId, e);
        // Also covers a failure of the article PUT after a confirmed variant PUT, so the row stays
        // marked and both are sent again.
        return false;
    }
    return done;
}
