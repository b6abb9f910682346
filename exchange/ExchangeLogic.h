#pragma once

#include "exchange/OrderRows.h"
#include "exchange/articles/ArticleExchange.h"
#include "exchange/ShopDefinitions.h"
#include "exchange/grid/GridPage.h"
#include "exchange/invoices/Invoices.h"
#include "exchange/shops/shopify/ShopifyUpload.h"
#include "exchange/shops/shopware5/ArticleSync.h"
#include "platform/db/DataSet.h"
#include "platform/text/IniFile.h"

#include <memory>

struct AppContext;
class Log;
class TDM2;
class TGF;

// The pages of the exchange window, in their order.
enum class Seite {
    Grundeinstellungen,
    Schritt2,
    Verarbeitung,
    WeitereEinstellungen,
    ExportArtikel,
    ArtikelsetVerknuepfungen,
    ArtikelsetUebersicht,
    ArtikelInShops,
    AusShopImportiert,
};

// What the exchange logic needs of its window.
class ExchangeView {
public:
    virtual ~ExchangeView() = default;
    virtual void loadGridLayouts() = 0;
    virtual void saveGridLayouts() = 0;
    // Settings tab and controls of the current shop's kind.
    virtual void wwDBComboBox1Change() = 0;
    // The further settings and paths of the current shop have been read.
    virtual void settingsRefreshed() = 0;
    virtual void showPaymentTerms(const QVariant& zahlungsbedingung) = 0;
    virtual void selectPage(Seite page) = 0;
    // The five-second start timer of an unattended run.
    virtual void startRunTimer() = 0;
};

// The exchange window's logic: what happens when it is shown, closed and switched between
// pages, and the datasets its pages share.
class ExchangeLogic {
public:
    ExchangeLogic(AppContext& ctx, Log& log, TDM2& dm, TGF& gf, ExchangeView& view);

    ShopDefinitions shops;
    OrderRows orders;
    // The page "Schritt 2": assignment grid, grid imports and order file intake.
    GridPage schritt2;
    articles::ArticleExchange articles;
    DataSet queryKontaktgruppen;
    DataSet queryPfandarten;
    DataSet queryposartikel;
    DataSet queryArtikel;
    DataSet queryShopPreisberechnung;
    DataSet tablezahlungsbedingungen;
    DataSet tableTransportbedingungen;
    DataSet queryAusShopImportiert;
    // The page "Aus Shop importierte Artikel" and the Shopware 5 import's article step.
    ArticleSync articleSync;
    // The Shopify entries of the export grid's menu.
    ShopifyUpload shopifyUpload;
    Invoices invoices;

    std::unique_ptr<IniFile> AuctionStudioIni;
    QString AuctionStudioZahlungsbedingung = QStringLiteral("1");
    // "auch bereits verarbeitete anzeigen"
    bool auchVerarbeitete = false;

    // The data module whose ERP connection the pages and importers work on.
    TDM2& dm() { return dm_; }

    void FormShow();
    void FormCloseQuery();
    void AdvPageControl1Change(Seite page);
    // Selects a page from code and prepares it as a user's switch would.
    void activatePage(Seite page);
    // "Anzeige aktualisieren": the view refresh of the current shop.
    void btnaktualisiereneinstellungen2Click();

private:
    AppContext& ctx_;
    Log& log_;
    TDM2& dm_;
    ExchangeView& view_;
};
