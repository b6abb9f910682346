/*
 * Ties the article pages of the exchange window to their datasets and exporters, and runs the
 * unattended export chain. Each page activation opens the datasets that page needs, and closePages
 * closes them all. On the set overview, the position dataset follows the selected set article
 * through the afterScroll hook. exportChain sets inChain_ so that activating the export page does
 * not open the grid dataset. It then runs three export-and-upload steps through chainStep, between
 * upload.beginStep and upload.endStep.
 */
#include "exchange/articles/ArticleExchange.h"

#include "core/DM2.h"
#include "core/ErpLayout.h"
#include "core/Log.h"
#include "exchange/ExchangeLogic.h"
#include "exchange/ShopDefinitions.h"

namespace articles {
namespace {

// Errors of one export are logged in the error hook's form, as the unattended run does.
const QString kRunSender = QStringLiteral("QTimer");

} // namespace

ArticleExchange::ArticleExchange(AppContext& ctx, Log& log, TDM2& dm, ShopDefinitions& shops, TGF& gf)
    : list(dm.ADOConnection1, shops),
      exporter(ctx, log, dm, shops, gf),
      upload(ctx, log, shops),
      log_(log),
      erp_(dm.ADOConnection1),
      shops_(shops)
{
    // Each scroll of the set article list reloads its positions. The hook captures this, so it
    // points at this object only.
    queryASet.afterScroll = [this] { querySubSetOpen(); };
}

void ArticleExchange::closePages()
{
    queryASet.close();
    querySubSet.close();
    exporter.queryExportCSV.close();
    queryArtSets.close();
    list.close();
}

void ArticleExchange::pageArtikelInShops()
{
    list.open();
}

void ArticleExchange::pageExportArtikel()
{
    exporter.prepareExportPage();
    list.openList();
    // The chain's exports run their own queries, so the grid dataset is opened only when the page
    // is used interactively.
    if (!inChain_)
        exporter.openExportDataset();
    // The layout is read again on every activation, so changes to the layout file apply the next
    // time the page opens.
    exportColumns = exporter.loadLayout();
}

void ArticleExchange::pageArtikelsetVerknuepfungen()
{
    queryArtSets.close();
    queryArtSets.open(erp_, QStringLiteral("SELECT * from Artikelsetpositionen"));
}

void ArticleExchange::AdvToolBarButton2Click()
{
    queryASet.close();
    // The set article with what its positions add up to (purchase, sales price, weight).
    queryASet.open(erp_, QStringLiteral(
                             "SELECT Artikel.*, C.BerechneterEK, C.BerechneterVK, C.BerechnetesGewicht FROM Artikel "
                             "LEFT JOIN (SELECT ArtikelSetPositionen.ReferenzArtikelnummer, "
                             "Sum(ArtikelsetPositionen.Menge*Artikel.Einkaufspreis) AS BerechneterEK, "
                             "Sum(ArtikelsetPositionen.Menge*Artikel.Verkaufspreis) AS BerechneterVK, "
                             "SUM(ArtikelsetPositionen.Menge*Artikel.Gewicht) AS BerechnetesGewicht "
                             "FROM Artikel INNER JOIN ArtikelSetPositionen ON Artikel.Artikelnummer = "
                             "ArtikelSetPositionen.Artikelnummer GROUP BY ArtikelSetPositionen.ReferenzArtikelnummer) C "
                             "ON C.ReferenzArtikelnummer = Artikel.Artikelnummer WHERE Artikel.Artikelset<>0"));
    querySubSetOpen();
}

void ArticleExchange::querySubSetOpen()
{
    querySubSet.close();
    // With no open set list or no current row, the position dataset stays closed.
    if (!queryASet.isOpen() || queryASet.currentRow() < 0)
        return;
    // The set article number is bound as a parameter, not spliced into the statement.
    querySubSet.open(erp_,
                     QStringLiteral("SELECT ArtikelSetPositionen.ReferenzArtikelnummer, ArtikelSetPositionen.PosNr, "
                                    "ArtikelSetPositionen.Artikelnummer, ArtikelSetPositionen.Menge, Artikel.ArtderMenge, "
                                    "Artikel.Artikelueberschrift, Artikel.Artikelbeschreibung, Artikel.ArtikelAttribute "
                                    "FROM Artikel INNER JOIN ArtikelSetPositionen ON Artikel.Artikelnummer = "
                                    "ArtikelSetPositionen.Artikelnummer WHERE ArtikelSetPositionen.ReferenzArtikelnummer=? "
                                    "ORDER BY ArtikelSetPositionen.ReferenzArtikelnummer, ArtikelSetPositionen.PosNr"),
                     {queryASet.text(QStringLiteral("Artikelnummer"))});
}

void ArticleExchange::chainStep(const std::function<void()>& prepare, const std::function<void()>& write,
                                const std::function<void()>& send)
{
    // written becomes true only when both prepare and write returned. An exception stops the
    // lambda and is logged by guarded, so a failed export never reaches its upload.
    bool written = false;
    guarded(log_, kRunSender, [&] {
        prepare();
        write();
        written = true;
    });
    // FTP_aktiv is read afresh before each upload; a file that failed is not replaced by an
    // older one of the run.
    if (written && shops_.queryShops.value(QStringLiteral("FTP_aktiv")).toInt() == 1)
        send();
}

void ArticleExchange::exportChain(const std::function<void(Seite)>& activate)
{
    // Set for the whole chain so that pageExportArtikel, reached through activate, skips opening
    // the grid dataset.
    inChain_ = true;
    upload.beginStep();
    chainStep(
        [&] {
            // The export step uses the exportColumns that activating the export page has just
            // loaded, together with the current exportSort.
            activate(Seite::ArtikelInShops);
            activate(Seite::ExportArtikel);
        },
        [this] { exporter.AdvToolBarButton1Click(exportColumns, exportSort); }, [this] { AdvToolBarButton7Click(); });
    // The set-link and set-description steps each upload only the file their own export wrote.
    chainStep([&] { activate(Seite::ArtikelsetVerknuepfungen); }, [this] { exporter.AdvToolBarButton8Click(); },
              [this] { AdvToolBarButton9Click(); });
    chainStep([&] { activate(Seite::ArtikelsetUebersicht); }, [this] { exporter.AdvToolBarButton6Click(); },
              [this] { AdvToolBarButton10Click(); });
    // Back on the shop list, which also closes the article pages' datasets.
    activate(Seite::Grundeinstellungen);
    // endStep comes after all three steps and after returning to the shop list.
    upload.endStep();
    inChain_ = false;
}

} // namespace articles
