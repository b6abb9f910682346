#pragma once

#include "platform/db/DataSet.h"
#include "platform/text/ColumnLayout.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

struct AppContext;
class Log;
class ShopDefinitions;
class TDM2;
class TGF;

namespace articles {

// An export file that could not be written; nothing is left under its final name.
class ExportError : public std::runtime_error {
public:
    explicit ExportError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The ERP article columns of the export dataset, in their order.
const QStringList& exportDataFields();
// The fields worked out for each exported row.
const QStringList& exportComputedFields();
// The columns of the article file when the shop has no saved layout.
std::vector<layout::Column> defaultExportLayout();

// The three article export files of a shop: the article file in the user's column layout,
// the set-links file and the set-description file, with the edits and mass changes of the
// export page and the long texts of set articles.
class ArticleExport {
public:
    ArticleExport(AppContext& ctx, Log& log, TDM2& dm, ShopDefinitions& shops, TGF& gf);
    ~ArticleExport();

    // The export dataset of the page (ERP articles of the selection).
    DataSet queryExportCSV;

    // The files last written (or named) in this program run.
    QString ExportdateiShopArtikel;
    QString ExportdateiArtikelsetverknuepfungen;
    QString ExportdateiArtikelsetsBeschreibung;

    // Shows a message that closes by itself; the window sets it.
    std::function<void(const QString&)> announce;

    // Page activation: EXP_ values 1 where empty, the long texts of set articles.
    void prepareExportPage();
    // The selection of the current shop (its statement and bound values); `columns` replaces
    // the whole article row when given.
    QString selectionSql(QVariantList& params, const QStringList& columns = {}) const;
    void openExportDataset();
    // The text of a computed field (exportComputedFields) for a row of the opened export
    // dataset, as the article file writes it; the lookups are those of the opening.
    QString computedText(const QString& field, int row) const;

    // The saved layout of `GrdDatei`; a damaged file or columns that no longer exist are
    // logged, and what remains (or the default layout) is used.
    std::vector<layout::Column> loadLayout() const;
    // "Exporteinstellung speichern"; false when the file could not be written.
    bool saveLayout(const std::vector<layout::Column>& columns) const;

    // "Export .csv Trennzeichen = ;" of the article page: the file's path. `sortText` is the
    // grid's order ("Feld1,Feld2 DESC"). Throws ExportError or db::DbError.
    QString AdvToolBarButton1Click(const std::vector<layout::Column>& columns, const QString& sortText = {});
    // "Export .csv Trennzeichen = ;" of the set-links page.
    QString AdvToolBarButton8Click(const QString& sortText = {});
    // "CSV-Datei erstellen (mit Unterpositionen) und ShopExport gesetzt".
    QString AdvToolBarButton6Click();

    // "Ausgewählte ändern (EXP_Anzahl)" and its two siblings: sets `field` on the selected
    // articles. False (nothing changed, logged) when the input is not a number.
    bool massChange(const QString& field, const QStringList& selected, const QString& input);

    void UpdateLangtexteFuerArtikelset();

private:
    QString stampedName(const QString& prefix) const;
    void created(const QString& path);
    void queryExportCSVBeforePost();

    AppContext& ctx_;
    Log& log_;
    TDM2& dm_;
    ShopDefinitions& shops_;
    TGF& gf_;
    struct GridValues;
    std::unique_ptr<GridValues> gridValues_;
};

} // namespace articles
