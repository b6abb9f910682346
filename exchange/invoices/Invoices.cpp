/*
 * Links ERP invoices to imported orders and uploads the invoice PDFs to a Shopware 5 shop.
 * Rechnungsnummernholen writes an invoice number into AuftragImport.ReferenzRechnung.
 * RechnungSendenShopware5 then reads up to kOrdersPerRun orders of the current shop that have a
 * number but no RechnungGesendet, and hands each one to send over a single shared http::Session.
 * send reads and checks the PDF, posts it as JSON and stamps RechnungGesendet only on status 201.
 * Because of this, the number step must run before an order can be picked up for upload.
 */
#include "exchange/invoices/Invoices.h"

#include "core/AppContext.h"
#include "core/ErpLayout.h"
#include "core/Log.h"
#include "exchange/ShopDefinitions.h"
#include "exchange/WebApi.h"
#include "exchange/shops/shopware5/ShopwareImport.h"
#include "platform/db/Database.h"
#include "platform/text/Json.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <optional>
#include <vector>

namespace {

// Cap on orders read by one upload run; the rest wait for later runs.
constexpr int kOrdersPerRun = 50;
const QString kDocuments = QStringLiteral("VizOveviRaruvuzur/");

// Parses an id after trimming. For example, " 42 " gives 42, while "4a" or "" gives nullopt.
std::optional<qint64> wholeNumber(const QString& text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

} // namespace

// One invoiced order as read by RechnungSendenShopware5; rechnung holds the ERP invoice number.
struct Invoices::Order {
    QString orderId;
    QString customerId;
    QString rechnung;
};

Invoices::Invoices(AppContext& ctx, Log& log, db::Connection& erp, ShopDefinitions& shops, http::Options options)
    : ctx_(ctx), log_(log), erp_(erp), shops_(shops), options_(std::move(options))
{
}

QString Invoices::pdfFileName(const QString& rechnung)
{
    return QString(rechnung).replace(QLatin1Char('.'), QLatin1Char('_')) + QStringLiteral(".pdf");
}

// Asks only for the orders that have an invoice by now, so orders still waiting for theirs
// never keep an invoiced one from its number.
void Invoices::Rechnungsnummernholen()
{
    std::vector<std::pair<QString, QString>> found; // ERP order, invoice
    // MIN only collapses the group: HAVING keeps an order only when its invoices share a single
    // number, so MIN is that number. Orders with no invoice or with several invoices stay unset.
    QSqlQuery q = erp_.exec(QStringLiteral(
        "SELECT AuftragImport.ReferenzAuftrag, MIN(Rechnung.Nummerkomplett) FROM AuftragImport, Rechnung "
        "WHERE Rechnung.ReferenzAuftragbest=AuftragImport.ReferenzAuftrag AND AuftragImport.ReferenzAuftrag IS NOT NULL "
        "AND AuftragImport.ReferenzRechnung IS NULL GROUP BY AuftragImport.ReferenzAuftrag "
        "HAVING COUNT(DISTINCT Rechnung.Nummerkomplett)=1"));
    while (q.next())
        found.emplace_back(q.value(0).toString(), q.value(1).toString());
    // All matches are collected and the read is finished before any UPDATE runs on the same
    // connection.
    q.finish();
    for (const auto& [auftrag, rechnung] : found) {
        // The IS NULL guard leaves a number already set by another row or run untouched.
        erp_.write(QStringLiteral("UPDATE AuftragImport SET ReferenzRechnung=? WHERE ReferenzAuftrag=? AND "
                                  "ReferenzRechnung IS NULL"),
                   {erp::cutToWidth(QStringLiteral("AuftragImport"), QStringLiteral("ReferenzRechnung"), rechnung),
                    auftrag});
    }
    log_.writelogentry(QStringLiteral("Rechnungsnummern übertragen"));
}

void Invoices::RechnungSendenShopware5()
{
    std::vector<Order> orders;
    // GROUP BY folds the position rows of one order into one; the newest orders by ShopDatum come
    // first, so a backlog is worked off from the newest end.
    QSqlQuery q = erp_.exec(
        erp_.limitRows(QStringLiteral("SELECT OrderID, ShopCustomerID, ReferenzRechnung, ShopDatum FROM AuftragImport "
                                      "WHERE ShopBezeichnung=? AND ReferenzRechnung IS NOT NULL AND RechnungGesendet IS "
                                      "NULL AND ShopCustomerID IS NOT NULL GROUP BY OrderID, ShopCustomerID, "
                                      "ReferenzRechnung, ShopDatum ORDER BY ShopDatum DESC"),
                       kOrdersPerRun),
        {shops_.currentShop()});
    while (q.next())
        orders.push_back(Order{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
    q.finish();
    http::Session session(options_);
    for (const Order& order : orders) {
        // A failure is logged per order so the rest still go out; RechnungGesendet stays NULL, so
        // the order is read again next run.
        try {
            send(order, session);
        } catch (const std::exception& e) {
            log_.writelogentry(QStringLiteral("Rechnung ") + order.rechnung + QStringLiteral(": ")
                               + QString::fromUtf8(e.what()));
        }
    }
}

// One invoice: checked and read whole before anything goes out; marked sent only when the
// shop answered 201.
void Invoices::send(const Order& order, http::Session& session)
{
    // The file name comes from the invoice number, e.g. "RE.2026.1" gives Rechnungenpfad +
    // "RE_2026_1.pdf".
    const QString pdf = ctx_.Rechnungenpfad + pdfFileName(order.rechnung);
    if (!QFileInfo::exists(pdf)) {
        log_.writelogentry(QStringLiteral("PDF-Datei fehlt: ") + pdf);
        return;
    }
    QFile file(pdf);
    if (QFileInfo(pdf).isDir() || !file.open(QIODevice::ReadOnly)) {
        log_.writelogentry(QStringLiteral("PDF-Datei kann nicht gelesen werden: ") + pdf);
        return;
    }
    const QByteArray content = file.readAll();
    if (content.isEmpty()) {
        log_.writelogentry(QStringLiteral("PDF-Datei ist leer: ") + pdf);
        return;
    }
    // Only content starting with the PDF header is sent; anything else is logged and skipped.
    if (!content.startsWith("%PDF-")) {
        log_.writelogentry(QStringLiteral("Datei ist keine PDF-Datei: ") + pdf);
        return;
    }
    const std::optional<qint64> customerId = wholeNumber(order.customerId);
    const std::optional<qint64> orderId = wholeNumber(order.orderId);
    // Both ids go out as JSON numbers, so text such as "A17" stops the upload here.
    if (!customerId || !orderId) {
        log_.writelogentry(QStringLiteral("Rechnung ") + order.rechnung + QStringLiteral(" nicht gesendet: Bestellung ")
                           + order.orderId + QStringLiteral(" / Kunde ") + order.customerId
                           + QStringLiteral(" ist keine ganze Zahl"));
        return;
    }

    const DataSet& shop = shops_.queryShops;
    json::Value body = json::Value::object();
    body.add(QStringLiteral("typeId"),
             json::Value::number(QString::number(shop.value(QStringLiteral("RechnungTypeID")).toLongLong())));
    body.add(QStringLiteral("customerId"), json::Value::number(QString::number(*customerId)));
    body.add(QStringLiteral("orderId"), json::Value::number(QString::number(*orderId)));
    // The document id is the invoice number without dots: "RE.2026.1" becomes "RE20261", unlike
    // the file name, which uses underscores.
    body.add(QStringLiteral("documentId"), json::Value::string(QString(order.rechnung).remove(QLatin1Char('.'))));
    body.add(QStringLiteral("file"), json::Value::string(QStringLiteral("data:application/pdf;base64,")
                                                         + QString::fromLatin1(content.toBase64())));
    http::Request r = Auth(shop, http::Method::Post, kDocuments);
    r.auth = http::Auth::BasicFirst;
    r.contentType = "application/json";
    r.headers.append(qMakePair(QByteArray("Accept"), QByteArray("application/json")));
    r.followRedirects = true;
    r.body = body.compact().toUtf8();
    try {
        const http::Response answer = session.send(r);
        // Any other status returns without a log entry and without marking, so the invoice is
        // retried next run.
        if (answer.status != 201)
            return;
        log_.writelogentry(QStringLiteral("Response: ") + QString::fromUtf8(answer.body));
        log_.writelogentry(QStringLiteral("Rechnung gesendet: ") + pdf);
        // Marks every row of this OrderID in the current shop, which are all the positions grouped
        // into this one order.
        erp_.write(QStringLiteral("UPDATE AuftragImport SET RechnungGesendet=? WHERE ShopBezeichnung=? AND OrderID=?"),
                   {ctx_.now(), shops_.currentShop(), order.orderId});
    } catch (const http::TransferError& e) {
        webapi::logFailure(log_, e);
    }
}
