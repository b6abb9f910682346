#pragma once

#include "platform/net/HttpSession.h"

#include <QString>

struct AppContext;
class Log;
class ShopDefinitions;
namespace db {
class Connection;
}

// Invoices of imported orders: the ERP's invoice numbers copied into the order rows, and the
// invoice documents of a Shopware 5 shop uploaded to it.
class Invoices {
public:
    Invoices(AppContext& ctx, Log& log, db::Connection& erp, ShopDefinitions& shops, http::Options options);

    // Every taken-over order of every shop that has exactly one ERP invoice gets its number.
    void Rechnungsnummernholen();
    // Uploads the invoice documents of the current shop's 50 newest invoiced orders. An
    // invoice that cannot be sent is logged and tried again by the next run.
    void RechnungSendenShopware5();

    // "RE.2026.1" -> the file "RE_2026_1.pdf" in the invoice folder.
    static QString pdfFileName(const QString& rechnung);

private:
    struct Order;
    void send(const Order& order, http::Session& session);

    AppContext& ctx_;
    Log& log_;
    db::Connection& erp_;
    ShopDefinitions& shops_;
    http::Options options_;
};
