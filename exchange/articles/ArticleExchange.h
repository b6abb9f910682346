#pragma once

#include "exchange/articles/ArticleExport.h"
#include "exchange/articles/FtpUpload.h"
#include "exchange/articles/ShopArticleList.h"

#include <functional>

enum class Seite;

namespace articles {

// The article pages of the exchange window without their widgets: the shop's article list,
// the three export files with their upload buttons, the set pages, and the export chain of the
// unattended run.
class ArticleExchange {
public:
    ArticleExchange(AppContext& ctx, Log& log, TDM2& dm, ShopDefinitions& shops, TGF& gf);

    ShopArticleList list;
    ArticleExport exporter;
    FtpUpload upload;

    // The article grid's columns and order, which the article file follows.
    std::vector<layout::Column> exportColumns;
    QString exportSort;

    // Set positions ("Artikelset-Verknüpfungen"), set articles with their computed values and
    // the positions of the current set article ("Artikelset-Übersicht").
    DataSet queryArtSets;
    DataSet queryASet;
    DataSet querySubSet;

    // Closes the datasets of the pages (every page change starts with it).
    void closePages();
    // Page activations.
    void pageArtikelInShops();
    // Outside the export chain it also opens the export dataset for the grid.
    void pageExportArtikel();
    void pageArtikelsetVerknuepfungen();
    // "aktualisieren" of the set overview.
    void AdvToolBarButton2Click();

    // Upload buttons of the three pages; each sends the file last written in this run. False
    // when the upload failed (upload.lastFailure() says why).
    bool AdvToolBarButton7Click() { return upload.ftphochladen(exporter.ExportdateiShopArtikel); }
    bool AdvToolBarButton9Click() { return upload.ftphochladen(exporter.ExportdateiArtikelsetverknuepfungen); }
    bool AdvToolBarButton10Click() { return upload.ftphochladen(exporter.ExportdateiArtikelsetsBeschreibung); }

    // The unattended run's export chain for the current shop: the three files, each uploaded
    // when FTP_aktiv is 1. A failing export or upload is logged and the chain goes on; an
    // upload follows only the export it belongs to. `activate` selects and prepares a page.
    void exportChain(const std::function<void(Seite)>& activate);

private:
    void querySubSetOpen();
    // One export of the chain and its upload.
    void chainStep(const std::function<void()>& prepare, const std::function<void()>& write,
                   const std::function<void()>& send);

    bool inChain_ = false;
    Log& log_;
    db::Connection& erp_;
    ShopDefinitions& shops_;
};

} // namespace articles
