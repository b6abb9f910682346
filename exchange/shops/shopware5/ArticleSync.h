#pragma once

#include "platform/net/HttpSession.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

struct AppContext;
class DataSet;
class Log;
class ShopDefinitions;
namespace db {
class Connection;
}
namespace json {
class Value;
}
namespace webapi {
class AnswerCopies;
}

// The mirror of a Shopware 5 shop's articles in ShopImportierteArtikel: changed articles and
// their variants are fetched, matched with the ERP's articles, and the ERP values that differ
// go back to the shop; rows marked for deletion are deleted there. Works on the current shop.
class ArticleSync {
public:
    ArticleSync(AppContext& ctx, Log& log, db::Connection& erp, ShopDefinitions& shops, DataSet& rows,
                http::Options options);

    // The progress label of the page.
    std::function<void(const QString&)> showProgress;

    // "jetzt importieren": the five steps for the current shop. A shop that cannot be reached
    // ends the run with a log line, which is returned (empty when every step ran); it never
    // raises for the shop's faults. A run asked for while one runs is refused the same way.
    QString btnArtikelimportierenClick();
    // Copies the ERP's values into the rows of every shop.
    void datenausartikelstammholen();
    // Sends the ERP values of one row; true when the shop confirmed them.
    struct Row;
    bool aktualisiereArtikelShopwareApi(const Row& row);
    // Deletes the article or the variant in the shop; true when the shop confirmed it.
    bool LoeschungArtikelShopwareApi(const QString& ArtikelID, const QString& VarianteID);

    // The page's rows: those of the current shop.
    void openRows();
    // "alle Einträge löschen".
    void AdvToolBarButton13Click();

    // What one row holds of the values that are compared and sent.
    struct Row {
        QString shopArtikelnummer;
        QString artikelId;
        qint64 varianteId = 0;
        QVariant velmoAktiv;
        double velmoEinkaufspreis = 0, shopPurchasePrice = 0;
        QString velmoLieferantennummer, shopSupplierNumber;
        QString velmoEan, shopEan;
        double velmoVgpFaktor = 0, shopPurchaseUnit = 0;
        int velmoVgpUnitId = 0, shopUnitId = 0;
        QVariant velmoBruttoPreis;
    };
    // The detail object of the update body.
    static json::Value detailBody(const Row& row);
    // "2024-05-14T09:07:03.000+02:00", "Z" for UTC.
    static QString isoWithOffset(const QDateTime& t);

private:
    struct Mirror;
    // A main row whose details are older than its change.
    struct Pending {
        QString id;
        QString number;
        QVariant lastChange;
    };
    struct ListEntry;
    struct Fetched;
    void changedArticles();
    void changedPage(const json::Value& data, Mirror& mirror);
    std::optional<ListEntry> listEntry(const json::Value& element) const;
    void storeChanged(const ListEntry& entry, Mirror& mirror);
    template <class Item, class State>
    void writeWhole(const std::vector<Item>& items, State& state,
                    const std::type_identity_t<std::function<void(const Item&)>>& write);
    void fetchDetails();
    std::optional<Fetched> shopwareartikelholen(const Pending& row, const webapi::AnswerCopies& copies);
    void storeDetails(const Fetched& f);
    void matchArticles();
    void publishRules();
    void sendDeletions();
    void sendUpdates();
    QString shop() const;
    void progress(const QString& text) const;
    // Requests to the current shop; a refusal or a lost connection raises.
    QString get(const QString& path);
    QString put(const QString& path, const json::Value& body);
    QString del(const QString& path);
    // A write answer with the shop's success text.
    static bool confirmed(const QString& answer);
    // Logs a failed request of one row and raises again when the shop is out of reach.
    void rowFailed(const QString& what, const std::exception& e) const;

    AppContext& ctx_;
    Log& log_;
    db::Connection& erp_;
    ShopDefinitions& shops_;
    DataSet& rows_;
    http::Options options_;
    // The shop's connection for the length of one run.
    std::optional<http::Session> session_;
    bool running_ = false;
    // Variant rows of the current shop while details are written: detail id -> number.
    QHash<qint64, QString> variants_;
};
