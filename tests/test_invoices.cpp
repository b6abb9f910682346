#include "support/Harness.h"

#include "core/GF.h"
#include "exchange/ShopDefinitions.h"
#include "exchange/invoices/Invoices.h"
#include "fakes/ShopwareServer.h"
#include "platform/db/Database.h"
#include "platform/text/Json.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

QString q(const char* s)
{
    return QString::fromUtf8(s);
}

const QByteArray kPdf = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n%%EOF\n";

class InvoicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        h.start();
        erp().exec(q("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt, ShopScriptPfad, ApiUserName, "
                     "ApiPassword, RechnungenHochladen, RechnungTypeID) VALUES ('Laden', 'Shopware', ?, 'api-user', "
                     "'geheim-7781', 1, 3)"),
                   {server.baseUrl()});
        shops.open();
        ASSERT_TRUE(shops.queryShops.locate(q("ShopBezeichnung"), q("Laden")));
        ASSERT_TRUE(QDir().mkpath(folder()));
    }

    db::Connection& erp() { return h.dm().ADOConnection1; }
    QString folder() const { return h.program.ctx.Rechnungenpfad; }

    // Positions of one imported order; a null variant leaves the column NULL.
    void order(const QString& orderId, const QDate& datum, const QVariant& auftrag, const QVariant& rechnung,
               const QVariant& customer = q("7"), int positions = 2)
    {
        for (int i = 0; i < positions; ++i) {
            erp().exec(q("INSERT INTO AuftragImport (ID, ShopBezeichnung, OrderID, ShopItemID, ShopDatum, ReferenzAuftrag, "
                         "ReferenzRechnung, ShopCustomerID) VALUES (?, 'Laden', ?, ?, ?, ?, ?, ?)"),
                       {QUuid::createUuid().toString(QUuid::WithBraces), orderId, orderId + QString::number(i),
                        QDateTime(datum, QTime(0, 0)), auftrag, rechnung, customer});
        }
    }

    void invoice(const char* nummer, const char* auftrag)
    {
        erp().exec(q("INSERT INTO Rechnung (Nummerkomplett, ReferenzAuftragbest) VALUES (?, ?)"), {q(nummer), q(auftrag)});
    }

    void pdf(const QString& name, const QByteArray& content)
    {
        QFile f(folder() + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    // column of every position of the order, distinct.
    QStringList column(const QString& orderId, const char* name)
    {
        QStringList out;
        QSqlQuery r = erp().exec(q("SELECT DISTINCT %1 FROM AuftragImport WHERE OrderID=?").arg(q(name)), {orderId});
        while (r.next())
            out.append(r.value(0).toString());
        return out;
    }

    // The order ids of the documents the peer received, in order.
    std::vector<std::string> documentOrders()
    {
        std::vector<std::string> out;
        for (const auto& r : server.authorizedRequests()) {
            if (r.method == "POST") {
                const auto doc = json::parse(QByteArray::fromStdString(r.body));
                out.push_back(doc ? doc->find(q("orderId"))->text().toStdString() : "?");
            }
        }
        return out;
    }

    QStringList log()
    {
        QStringList lines = h.logLines();
        for (QString& l : lines)
            l = l.mid(20);
        return lines;
    }

    Headless h;
    ShopwareServer server{"api-user", "geheim-7781"};
    ShopDefinitions shops{h.program.ctx, h.program.log, h.dm().ADOConnection1, *h.program.GF};
    Invoices invoices{h.program.ctx, h.program.log, h.dm().ADOConnection1, shops,
                      http::Options::forProgramFolder(h.home())};
};

TEST_F(InvoicesTest, AnOrderWithExactlyOneInvoiceGetsItsNumber)
{
    const QDate d(2026, 12, 1);
    order(q("1"), d, q("A-1"), {});
    invoice("RE-1", "A-1");
    order(q("2"), d, q("A-2"), {}); // two invoices: none
    invoice("RE-2a", "A-2");
    invoice("RE-2b", "A-2");
    order(q("3"), d, q("A-3"), {}); // not invoiced yet
    order(q("4"), d, q("A-4"), q("RE-ALT"));
    invoice("RE-4", "A-4");
    order(q("5"), d, {}, {}); // not taken over
    // An old invoiced order behind 300 newer positions that wait for their invoices.
    order(q("6"), QDate(2025, 1, 1), q("A-6"), {});
    invoice("RE-6", "A-6");
    for (int i = 0; i < 150; ++i)
        order(q("N%1").arg(i), d.addDays(1), q("W-%1").arg(i), {});

    invoices.Rechnungsnummernholen();

    EXPECT_EQ(column(q("1"), "ReferenzRechnung"), QStringList{q("RE-1")});
    EXPECT_EQ(column(q("2"), "ReferenzRechnung"), QStringList{QString()});
    EXPECT_EQ(column(q("3"), "ReferenzRechnung"), QStringList{QString()});
    EXPECT_EQ(column(q("4"), "ReferenzRechnung"), QStringList{q("RE-ALT")});
    EXPECT_EQ(column(q("5"), "ReferenzRechnung"), QStringList{QString()});
    EXPECT_EQ(column(q("6"), "ReferenzRechnung"), QStringList{q("RE-6")});
    EXPECT_EQ(log().last(), q("Rechnungsnummern übertragen"));
}

// Every way one invoice can fail costs that invoice alone, with its line; it is sent again later.
TEST_F(InvoicesTest, EachInvoiceIsSentOnItsOwnAndMarkedOnlyWhenTheShopTookIt)
{
    const QDate d(2026, 12, 1);
    struct Case {
        const char* orderId;
        QVariant customer;
        const char* rechnung;
        QByteArray content; // empty with dir: a folder in its place
        bool dir;
        const char* line;   // the log line, "" when none; the file path follows it
    };
    const Case cases[] = {
        {"1001", q("7"), "RE.2026.1", kPdf, false, "Rechnung gesendet: "},
        {"1002", q("7"), "RE-2", {}, false, "PDF-Datei fehlt: "},
        {"1003", q("7"), "RE-3", "", false, "PDF-Datei ist leer: "},
        {"1004", q("7"), "RE-4", {}, true, "PDF-Datei kann nicht gelesen werden: "},
        {"1005", q("7"), "RE-5", "Rechnung als Text", false, "Datei ist keine PDF-Datei: "},
        {"1006", q("K7x"), "RE-6", kPdf, false, ""},
        {"1007", QVariant(), "RE-7", kPdf, false, ""},
        {"1008", q("8"), "RE-8", kPdf, false, ""},
        {"1009", q("9"), "RE-9", kPdf, false, "Rechnung gesendet: "},
    };
    int day = 0;
    for (const Case& c : cases) {
        order(q(c.orderId), d.addDays(-day++), q("A-") + q(c.orderId), q(c.rechnung), c.customer);
        const QString file = Invoices::pdfFileName(q(c.rechnung));
        if (c.dir)
            ASSERT_TRUE(QDir().mkpath(folder() + file));
        else if (!c.content.isNull())
            pdf(file, c.content);
    }
    server.failDocument(1008, 500);

    invoices.RechnungSendenShopware5();

    const QStringList lines = log();
    for (const Case& c : cases) {
        const bool sent = std::string(c.line) == "Rechnung gesendet: ";
        EXPECT_EQ(column(q(c.orderId), "RechnungGesendet").value(0).isEmpty(), !sent) << c.orderId;
        if (*c.line) {
            EXPECT_TRUE(lines.contains(q(c.line) + folder() + Invoices::pdfFileName(q(c.rechnung)))) << c.orderId;
        }
    }
    EXPECT_TRUE(lines.contains(q("Rechnung RE-6 nicht gesendet: Bestellung 1006 / Kunde K7x ist keine ganze Zahl")));
    const qsizetype failed = lines.indexOf(q("HTTP/1.1 500 Internal Server Error"));
    ASSERT_GE(failed, 0);
    EXPECT_EQ(lines.mid(failed + 1, 2),
              (QStringList{q("{\"success\":false,\"message\":\"Dokument abgelehnt\"}"), q("ResponseCode: 500")}));
    EXPECT_EQ(documentOrders(), (std::vector<std::string>{"1001", "1008", "1009"}));

    // The document as the shop receives it, Basic sent with the first request.
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    const auto& first = requests.front();
    EXPECT_EQ(first.path, "/api/VizOveviRaruvuzur/");
    EXPECT_EQ(first.header("Authorization"), "Basic " + QByteArray("api-user:geheim-7781").toBase64().toStdString());
    EXPECT_EQ(first.header("Content-Type"), "application/json");
    EXPECT_EQ(first.header("Accept"), "application/json");
    EXPECT_EQ(first.body, R"({"typeId":3,"customerId":7,"orderId":1001,"documentId":"RE20261","file":)"
                          R"("data:application/pdf;base64,)" + kPdf.toBase64().toStdString() + "\"}");

    invoices.RechnungSendenShopware5();
    EXPECT_EQ(documentOrders(), (std::vector<std::string>{"1001", "1008", "1009", "1008"}));
}

TEST_F(InvoicesTest, FiftyNewestOrdersPerRunAndOnly201Marks)
{
    for (int i = 0; i < 52; ++i) {
        order(QString::number(2000 + i), QDate(2026, 1, 1).addDays(i), q("A-%1").arg(i), q("RE-%1").arg(i));
        pdf(Invoices::pdfFileName(q("RE-%1").arg(i)), kPdf);
    }
    server.setDocumentStatus(200);
    invoices.RechnungSendenShopware5();
    auto sent = documentOrders();
    ASSERT_EQ(sent.size(), 50u);
    EXPECT_EQ(sent.front(), "2051");
    EXPECT_EQ(sent.back(), "2002");
    EXPECT_EQ(column(q("2051"), "RechnungGesendet"), QStringList{QString()});

    server.setDocumentStatus(201);
    invoices.RechnungSendenShopware5();
    invoices.RechnungSendenShopware5();
    sent = documentOrders();
    ASSERT_EQ(sent.size(), 102u);
    EXPECT_EQ(std::vector<std::string>(sent.end() - 2, sent.end()), (std::vector<std::string>{"2001", "2000"}));
    EXPECT_EQ(erp().scalar(q("SELECT COUNT(*) FROM AuftragImport WHERE RechnungGesendet IS NULL")).toInt(), 0);
}

} // namespace
