/*
 * Coordinates the exchange window. It builds the shop, order, grid, article, sync, upload and
 * invoice parts over the data module's ERP connection, opens the shared datasets when the window
 * is shown and closes them when it is closed. Each page is prepared when it becomes active. Moving
 * to another shop row refreshes that shop's settings and order view through
 * btnaktualisiereneinstellungen2Click. activatePage gives code the same page switch a user makes.
 */
#include "exchange/ExchangeLogic.h"

#include "core/AppContext.h"
#include "core/DM2.h"
#include "core/Log.h"

// Members are built in their declaration order. articleSync and shopifyUpload receive
// queryAusShopImportiert and articles.exporter, which are declared before them and so already
// exist. The lambdas capture this and are only called later.
ExchangeLogic::ExchangeLogic(AppContext& ctx, Log& log, TDM2& dm, TGF& gf, ExchangeView& view)
    : shops(ctx, log, dm.ADOConnection1, gf), orders(dm, gf, shops),
      schritt2(ctx, log, shops, orders, [this](Seite page) { activatePage(page); }), articles(ctx, log, dm, shops, gf),
      articleSync(ctx, log, dm.ADOConnection1, shops, queryAusShopImportiert,
                  http::Options::forProgramFolder(ctx.Programmpfad)),
      shopifyUpload(ctx, log, dm.ADOConnection1, shops, articles.exporter.queryExportCSV),
      invoices(ctx, log, dm.ADOConnection1, shops, http::Options::forProgramFolder(ctx.Programmpfad)), ctx_(ctx),
      log_(log), dm_(dm), view_(view)
{
    // Every scroll fires the refresh, including each moveTo of the unattended run over the shop
    // rows.
    shops.queryShops.afterScroll = [this] { btnaktualisiereneinstellungen2Click(); };
}

void ExchangeLogic::FormShow()
{
    db::Connection& erp = dm_.ADOConnection1;
    view_.loadGridLayouts();
    // Closed first so that opening it again runs the query anew on each show of the window;
    // queryposartikel is handled the same way below.
    queryPfandarten.close();
    orders.backFill();
    queryKontaktgruppen.open(erp, QStringLiteral("SELECT * FROM Kontaktgruppen"));
    queryPfandarten.open(erp, QStringLiteral("SELECT * FROM Pfandarten ORDER BY PfandArt"));
    queryposartikel.close();
    queryposartikel.open(
        erp, QStringLiteral(
                 "SELECT Artikelnummer, Artikelueberschrift, Artikelbeschreibung, ArtderMenge, Verkaufspreis, Bestand, "
                 "Rabattpreis1, Rabattpreis2, Rabattpreis3, Rabattpreis4, Rabattpreis5, Gewicht,Länge,Breite,Höhe,\n"
                 "Warenbestand,Warengruppe,Warenuntergruppe,Einkaufspreis,MWStKey,Textfrei10,Textfrei20,Verleihpreis, "
                 "ZusatzPreis,\n"
                 "SUBSTRING([Artikelbeschreibung],1,50) AS Artikelbeschr, ArtikelbeschreibungRTF From Artikel\n"
                 "WHERE Artikelnichtmehrgueltig = 0\n"
                 "ORDER by Artikelnummer"));
    shops.open();
    queryArtikel.open(erp, QStringLiteral("SELECT Artikelnummer, Verkaufspreis, Rabattpreis1, Rabattpreis2, "
                                          "Rabattpreis3, Rabattpreis4, Rabattpreis5 FROM Artikel"));
    queryArtikel.setSortText(QStringLiteral("Artikelnummer"));
    // The price snapshot is taken right after queryArtikel opens, from its current prices.
    articles.list.takePriceSnapshot(queryArtikel);
    queryShopPreisberechnung.open(erp, QStringLiteral("SELECT * from ShopPreisberechnung"));
    queryShopPreisberechnung.setSortText(QStringLiteral("PreisBerechnung"));
    view_.wwDBComboBox1Change();

    AuctionStudioIni = std::make_unique<IniFile>(ctx_.Programmpfad + QStringLiteral("AuctionStudio.INI"));
    // Falls back to "1" when the key is missing; the closing step writes the value back.
    AuctionStudioZahlungsbedingung =
        AuctionStudioIni->readString(QStringLiteral("AutionStudio"), QStringLiteral("Zahlungsbedingung"), QStringLiteral("1"));
    tablezahlungsbedingungen.open(erp, QStringLiteral("SELECT * FROM Zahlungsbedingung"));
    tableTransportbedingungen.open(erp, QStringLiteral("SELECT * FROM Transportbedingung"));
    // When the stored payment term is not in the table, the first row is used instead.
    if (!tablezahlungsbedingungen.locate(QStringLiteral("Zahlungsbedingung"), AuctionStudioZahlungsbedingung))
        tablezahlungsbedingungen.first();
    view_.showPaymentTerms(tablezahlungsbedingungen.value(QStringLiteral("Zahlungsbedingung")));

    // The current shop's settings are refreshed before the first page is selected.
    btnaktualisiereneinstellungen2Click();
    view_.selectPage(Seite::Grundeinstellungen);
    log_.writelogentry(QStringLiteral("Fenster OnlineShops geöffnet"));
    // A failing look-up of invoice numbers is logged; it does not keep a run from starting.
    guarded(log_, QStringLiteral("TDatenaustauschOnlineShops"), [this] { invoices.Rechnungsnummernholen(); });
    // Set to 1 for an unattended run; Automatik resets it to 0 once its run begins.
    if (ctx_.Automatiklauf == 1)
        view_.startRunTimer();
}

void ExchangeLogic::FormCloseQuery()
{
    queryArtikel.close();
    queryKontaktgruppen.close();
    queryShopPreisberechnung.close();
    orders.querySI.close();
    shops.close();
    // The datasets above are closed before this block, so they close even when saving throws; only
    // std::exception is caught here.
    try {
        if (AuctionStudioIni) {
            AuctionStudioIni->writeString(QStringLiteral("AutionStudio"), QStringLiteral("Zahlungsbedingung"),
                                          AuctionStudioZahlungsbedingung);
            AuctionStudioIni->save();
        }
        view_.saveGridLayouts();
        queryposartikel.close();
    } catch (const std::exception&) {
        // Closing always succeeds; what could not be saved stays as it was.
    }
}

void ExchangeLogic::AdvPageControl1Change(Seite page)
{
    // Every page change first closes the page-specific datasets, then opens only those of the new
    // page.
    orders.querySI.close();
    queryAusShopImportiert.close();
    articles.closePages();
    switch (page) {
    case Seite::Verarbeitung:
        btnaktualisiereneinstellungen2Click();
        break;
    case Seite::ExportArtikel:
        articles.pageExportArtikel();
        break;
    case Seite::ArtikelsetUebersicht:
        articles.AdvToolBarButton2Click();
        break;
    case Seite::ArtikelsetVerknuepfungen:
        articles.pageArtikelsetVerknuepfungen();
        break;
    case Seite::ArtikelInShops:
        articles.pageArtikelInShops();
        break;
    case Seite::AusShopImportiert:
        // The rows are fetched from the article master data before the page's rows are opened.
        articleSync.datenausartikelstammholen();
        articleSync.openRows();
        break;
    default:
        break;
    }
}

void ExchangeLogic::activatePage(Seite page)
{
    view_.selectPage(page);
    AdvPageControl1Change(page);
}

void ExchangeLogic::btnaktualisiereneinstellungen2Click()
{
    shops.refreshSettingsAndPaths();
    view_.settingsRefreshed();
    // currentRow is negative when there is no shop row; then the payment methods are not kept.
    if (shops.queryShops.currentRow() >= 0)
        shops.keepPaymentMethods();
    // The order view includes already processed orders when auchVerarbeitete is set.
    orders.reviewView(auchVerarbeitete);
}
