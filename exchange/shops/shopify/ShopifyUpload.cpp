/*
 * Sends ERP articles from the export list to the current Shopify shop, either as product creates
 * and updates or as picture uploads. eachArticle runs one upload per chosen article number inside
 * one session and gathers the refusals to show them once. checked wraps each upload: it refuses
 * when the current shop is not of kind shopify and turns errors into refusal text. An article's
 * link to a Shopify product is its rows in ShopImportierteArtikel whose ShopifySKU equals the
 * article number. A product upload writes the shop's answer back into that mirror, so the next
 * upload updates instead of creating.
 */
#include "exchange/shops/shopify/ShopifyUpload.h"

#include "core/AppContext.h"
#include "core/GF.h"
#include "core/Log.h"
#include "exchange/ShopDefinitions.h"
#include "exchange/WebApi.h"
#include "exchange/shops/shopify/ShopifyApi.h"
#include "exchange/shops/shopify/ShopifyMirror.h"
#include "platform/Files.h"
#include "platform/db/DataSet.h"
#include "platform/db/Database.h"
#include "platform/text/Json.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlQuery>

namespace {

QString f(const char* s)
{
    return QString::fromUtf8(s);
}

json::Value text(const QString& s)
{
    return json::Value::string(s);
}

// Numbers go out with up to 15 significant digits, so 19.99 stays "19.99".
json::Value number(double v)
{
    return json::Value::number(QString::number(v, 'g', 15));
}

// The picture kinds the shop takes, by their first bytes.
bool isPicture(const QByteArray& bytes)
{
    // Compares the bytes at an offset; too short data never matches.
    const auto at = [&bytes](qsizetype offset, QByteArrayView magic) {
        return bytes.size() >= offset + magic.size() && QByteArrayView(bytes).sliced(offset, magic.size()) == magic;
    };
    // JPEG, PNG, both GIF versions, and WebP (a RIFF header with WEBP at byte 8).
    return at(0, "\xFF\xD8\xFF") || at(0, "\x89PNG\r\n\x1A\n") || at(0, "GIF87a") || at(0, "GIF89a")
        || (at(0, "RIFF") && at(8, "WEBP"));
}

} // namespace

ShopifyUpload::ShopifyUpload(AppContext& ctx, Log& log, db::Connection& erp, ShopDefinitions& shops,
                             DataSet& queryExportCSV)
    : ctx_(ctx), log_(log), erp_(erp), shops_(shops), export_(queryExportCSV)
{
}

void ShopifyUpload::Artikelinshopifyhochladen1Click(const QStringList& selected)
{
    eachArticle(selected, &ShopifyUpload::ShopifyApiArtikelAktualisieren);
}

void ShopifyUpload::Artikelbildinshopifyhochladen1Click(const QStringList& selected)
{
    eachArticle(selected, &ShopifyUpload::ShopifyApiArtikelBildAktualisieren);
}

void ShopifyUpload::eachArticle(const QStringList& selected, Upload upload)
{
    // The window stays responsive during a transfer: a second choice of an entry would run
    // inside the first, on its connection.
    if (uploading_) {
        const QString busy = f("Es läuft bereits ein Hochladen zu shopify");
        log_.writelogentry(busy);
        if (tellPerson)
            tellPerson(busy);
        return;
    }
    uploading_ = true;
    // Clears the busy flag on every exit, including an exception.
    const auto uploaded = qScopeGuard([this] { uploading_ = false; });
    // One session for all the selected articles; send reuses it.
    const http::SessionScope step(session_, transferOptions(ctx_));
    QStringList refusals;
    // An empty result means the upload went through; identical refusals are kept only once.
    const auto note = [&refusals](const QString& refusal) {
        if (!refusal.isEmpty() && !refusals.contains(refusal))
            refusals.append(refusal);
    };
    // With no selection, the export list's current row is uploaded, if there is one.
    if (selected.isEmpty()) {
        if (export_.currentRow() < 0)
            note(f("Es ist kein Artikel ausgewählt."));
        else
            note((this->*upload)(export_.text(f("Artikelnummer"))));
    }
    for (const QString& AN : selected) {
        // The upload reads the article from the current export row.
        if (!export_.locate(f("Artikelnummer"), AN))
            note(refused(AN, f("nicht in der Exportliste")));
        else
            note((this->*upload)(AN));
    }
    if (!refusals.isEmpty() && tellPerson)
        tellPerson(f("Nicht hochgeladen:\n") + refusals.join(QLatin1Char('\n')));
}

QString ShopifyUpload::checked(const QString& AN, const std::function<QString()>& work)
{
    // Refuses before any work when the current shop is not of kind shopify.
    if (shops_.currentKind() != QLatin1String("shopify")) {
        const QString refusal = f("Sie haben keinen shopify-shop ausgewählt");
        log_.writelogentry(refusal);
        return refusal;
    }
    log_.writelogentry(f("Prüfe Artikelnummer: ") + AN);
    try {
        return work();
    } catch (const db::RollbackFailed&) {
        throw;
    } catch (const std::exception& e) {
        webapi::logFailure(log_, e);
        // An http::HttpError means the shop answered with an error status, and the message says
        // so; other errors are shown as they are.
        const bool answered = dynamic_cast<const http::HttpError*>(&e) != nullptr;
        return f("Artikel ") + AN + (answered ? f(": der Shop antwortet ") : f(": ")) + QString::fromUtf8(e.what());
    }
}

QString ShopifyUpload::refused(const QString& AN, const QString& reason) const
{
    const QString refusal = f("Artikel ") + AN + f(": ") + reason;
    log_.writelogentry(refusal);
    return refusal;
}

// Only this shop's rows: another shop's ids mean nothing to this one.
std::vector<ShopifyUpload::Link> ShopifyUpload::mirrorLinks(const QString& AN) const
{
    std::vector<Link> links;
    // Ordered by ShopArtikelnummer (the variant id), so the first link is the same on every run.
    QSqlQuery rows = erp_.exec(f("SELECT ShopArtikelnummer, ShopwareArtikelID FROM ShopImportierteArtikel "
                                 "WHERE ShopifySKU=? AND ShopBezeichnung=? ORDER BY ShopArtikelnummer"),
                               {AN, shops_.currentShop()});
    while (rows.next())
        links.push_back({rows.value(0).toString(), rows.value(1).toString()});
    return links;
}

// "Alternative:" and each linked alternative with ";", then the shipping class when it names one.
QString ShopifyUpload::tags() const
{
    QSqlQuery links = erp_.exec(f("SELECT LinkArtikelnummer FROM ArtikelVerlinkungen WHERE Artikelnummer=? "
                                  "AND LinkArt=? ORDER BY LinkArtikelnummer"),
                                {export_.text(f("Artikelnummer")), f("Alternative")});
    // For example, alternatives A1 and A2 with shipping class X give "Alternative:A1;A2;,
    // Versandklasse:X"; no alternatives give "Alternative:NULL;".
    QString tags = f("Alternative:");
    bool any = false;
    while (links.next()) {
        tags += links.value(0).toString() + QLatin1Char(';');
        any = true;
    }
    if (!any)
        tags += f("NULL;");
    const QString shipping = export_.text(f("Versandklasse"));
    // "[-]" counts as no shipping class.
    if (!shipping.isEmpty() && shipping != QLatin1String("[-]"))
        tags += f(", Versandklasse:") + shipping;
    return tags;
}

json::Value ShopifyUpload::productBody(const std::optional<Link>& link) const
{
    const DataSet& a = export_;
    json::Value variant = json::Value::object();
    // With a link, the variant id sends the linked variant along with the PUT; without one, the
    // body describes a new variant.
    if (link)
        variant.add(f("id"), json::Value::number(webapi::checkedId(link->variantId)));
    variant.add(f("sku"), text(a.text(f("Artikelnummer"))));
    // An article without a gross price sends none rather than 0.
    const QVariant gross = a.value(f("VerkaufspreisBrutto"));
    if (!gross.isNull())
        variant.add(f("price"), number(TGF::roundkfm(gross.toDouble(), -2)));
    // Weight is rounded to three places; a null weight goes out as 0.
    variant.add(f("weight"), number(TGF::roundkfm(a.value(f("Gewicht")).toDouble(), -3)));
    variant.add(f("barcode"), text(a.text(f("EAN"))));
    json::Value variants = json::Value::array();
    variants.append(std::move(variant));

    QString description = a.text(f("LangtextMitArtikelset"));
    if (description.isEmpty())
        description = a.text(f("Artikelbeschreibung"));
    json::Value product = json::Value::object();
    product.add(f("title"), text(a.text(f("Artikelueberschrift"))));
    // Only CRLF pairs become <br>; a lone line feed stays as it is.
    product.add(f("body_html"), text(description.replace(f("\r\n"), f("<br>"))));
    product.add(f("tags"), text(tags()));
    product.add(f("variants"), std::move(variants));
    json::Value body = json::Value::object();
    body.add(f("product"), std::move(product));
    return body;
}

std::optional<json::Value> ShopifyUpload::send(http::Method method, const QString& path, const json::Value& body)
{
    // Reuses the session eachArticle opened; otherwise the scope lasts for this one request only.
    std::optional<http::SessionScope> step;
    if (!session_)
        step.emplace(session_, transferOptions(ctx_));
    shopify::Api api(shops_, log_, session_);
    const QString url = api.address(path);
    log_.writelogentry(shopify::Api::loggable(url));
    const http::Response answer = api.send(method, url, body.compact().toUtf8(),
                                           {{QByteArray("Accept"), QByteArray("application/json")}}, "application/json");
    const QString answerText = QString::fromUtf8(answer.body);
    log_.writelogentry(answerText);
    // An answer that is not JSON gives no value, which callers read as no product.
    return json::parse(answerText);
}

QString ShopifyUpload::ShopifyApiArtikelAktualisieren(const QString& AN)
{
    return checked(AN, [&]() -> QString {
        const std::vector<Link> links = mirrorLinks(AN);
        std::optional<Link> link;
        if (links.empty()) {
            log_.writelogentry(f("Artikel wird neu angelegt: ") + AN);
        } else {
            log_.writelogentry(f("Artikel wird aktualisiert: ") + AN);
            // With several mirror rows for one article, the first by variant id is the one
            // updated.
            link = links.front();
        }
        const json::Value body = productBody(link);
        log_.writelogentry(body.compact());
        const std::optional<json::Value> answer =
            link ? send(http::Method::Put, f("/products/") + webapi::checkedId(link->productId) + f(".json"), body)
                 : send(http::Method::Post, f("/products.json"), body);
        const json::Value* product = answer && answer->isObject() ? answer->find(f("product")) : nullptr;
        // Without the product in the mirror the next upload would create it a second time.
        if (!product || !product->isObject())
            return refused(AN, f("die Antwort des Shops enthält kein Produkt"));
        // The answer's product goes through the mirror like an imported one, which links the
        // article for later uploads.
        if (!ShopifyMirror(log_, erp_, shops_).ShopifyApiProductAuswerten(*product))
            return refused(AN, f("hochgeladen, aber nicht in die Liste der shopify-Artikel übernommen"));
        return {};
    });
}

QString ShopifyUpload::ShopifyApiArtikelBildAktualisieren(const QString& AN)
{
    return checked(AN, [&]() -> QString {
        const std::vector<Link> links = mirrorLinks(AN);
        // A picture needs exactly one linked product; with none or several, it is refused.
        if (links.size() != 1)
            return refused(AN, links.empty() ? f("in shopify nicht vorhanden; bitte zuerst den Artikel hochladen")
                                             : f("in shopify mehrfach vorhanden; das Bild wird nicht hochgeladen"));
        const QString name = export_.text(f("Artikeldatei1"));
        if (name.isEmpty())
            return refused(AN, f("kein Artikelbild (Artikeldatei1 ist leer)"));
        // An empty path means the name does not lie inside the article files folder.
        const QString path = files::pathInside(ctx_.Artikeldateienpfad, name);
        if (path.isEmpty())
            return refused(AN, f("Bilddatei liegt nicht im Ordner der Artikeldateien: ") + name);
        QFile file(path);
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
            return refused(AN, f("Bilddatei nicht gefunden: ") + name);
        const QByteArray bytes = file.readAll();
        if (!isPicture(bytes))
            return refused(AN, f("Bilddatei ist kein Bild (JPEG, PNG, GIF oder WebP): ") + name);

        json::Value image = json::Value::object();
        // The picture is sent inline as a base64 attachment.
        image.add(f("attachment"), text(QString::fromLatin1(bytes.toBase64())));
        image.add(f("filename"), text(name));
        json::Value body = json::Value::object();
        body.add(f("image"), std::move(image));
        log_.writelogentry(body.compact());
        // The answer is only logged; a failed request raises inside send and checked turns it into
        // a refusal.
        send(http::Method::Post, f("/products/") + webapi::checkedId(links.front().productId) + f("/images.json"), body);
        return {};
    });
}
