/*
 * Keeps one shop's article list in the ShopArtikel table, plus the ERP articles that could still
 * be added to it. openList reads the current shop's rows, and the candidate rebuild compares them
 * with the ERP articles flagged by ShopQuelle. Prices come from a snapshot that takePriceSnapshot
 * builds from an ERP article dataset, and queryShopArtikelBeforePost applies each row's rule
 * against it, so rows posted before any snapshot keep their price. Every add, remove or change on
 * selected rows ends by rebuilding the candidates.
 */
#include "exchange/articles/ShopArticleList.h"

#include "core/ErpLayout.h"
#include "core/GF.h"
#include "exchange/ShopDefinitions.h"
#include "platform/text/GermanFormat.h"

#include <QSet>
#include <QSqlQuery>

namespace articles {
namespace {

const QString kTable = QString::fromLatin1(erp::table::ShopArtikel);

QString f(const char* name)
{
    return QString::fromLatin1(name);
}

} // namespace

PriceOutcome applyPriceRule(int rule, double price, double parameter, const ErpPrices& erp)
{
    // Rules above 8 return price and parameter unchanged; a negative rule, like rule 0, keeps the
    // price but clears the parameter to 0.
    if (rule < 0)
        return {price, 0};
    if (rule > 8)
        return {price, parameter};
    if (rule == 0)
        return {price, 0};
    // Rules 1 to 6 index the ERP prices from 0, so rule 1 takes Verkaufspreis and rule 6
    // Rabattpreis5, and the parameter is cleared.
    if (rule <= 6)
        return {erp[static_cast<std::size_t>(rule - 1)], 0};
    const double v = erp[0];
    // Rules 7 and 8 keep the parameter as a percentage off the Verkaufspreis: 20 with a parameter
    // of 10 gives 20 - 10 * 20 / 100 = 18 before roundkfm, which gets -2 for rule 7 and -1 for
    // rule 8.
    return {TGF::roundkfm(v - parameter * v / 100, rule == 7 ? -2 : -1), parameter};
}

ShopArticleList::ShopArticleList(db::Connection& erp, ShopDefinitions& shops)
    : erp_(erp), shops_(shops)
{
    // A shop lists an article once: rows are found again by shop and article.
    queryShopArtikel.setUpdateTable(kTable, {f("ShopBezeichnung"), f("Artikelnummer")});
    // Text columns take their width from the ERP layout of ShopArtikel.
    queryShopArtikel.setTextWidths([](const QString& column) { return erp::columnWidth(kTable, column); });
    queryShopArtikel.onNewRecord = [this] { queryShopArtikelNewRecord(); };
    queryShopArtikel.beforePost = [this] { queryShopArtikelBeforePost(); };
}

void ShopArticleList::takePriceSnapshot(DataSet& queryArtikel)
{
    static const char* const columns[] = {"Verkaufspreis", "Rabattpreis1", "Rabattpreis2",
                                          "Rabattpreis3",  "Rabattpreis4", "Rabattpreis5"};
    prices_.clear();
    // A closed dataset leaves the snapshot empty, so later posts keep their prices.
    if (!queryArtikel.isOpen())
        return;
    const int keep = queryArtikel.currentRow();
    for (int row = 0; row < queryArtikel.recordCount(); ++row) {
        queryArtikel.moveTo(row);
        ErpPrices p{};
        for (std::size_t i = 0; i < p.size(); ++i)
            p[i] = queryArtikel.value(f(columns[i])).toDouble();
        // An article number that appears in two rows keeps the prices of the later row.
        prices_.insert(queryArtikel.text(f("Artikelnummer")), p);
    }
    // The walk moves the cursor, so the caller's row is restored afterwards; a negative row number
    // leaves the cursor where the walk ended.
    if (keep >= 0)
        queryArtikel.moveTo(keep);
}

void ShopArticleList::openList()
{
    // Closing first lets a change of shop reopen the list with the new shop as the parameter.
    queryShopArtikel.close();
    queryShopArtikel.open(erp_, QStringLiteral("select * From ShopArtikel WHERE ShopBezeichnung=?"),
                          {shops_.currentShop()});
    queryShopArtikel.setSortText(f("Artikelnummer"));
}

void ShopArticleList::open()
{
    openList();
    // The candidates are rebuilt after the list is opened, because they depend on what the list
    // already holds.
    AdvToolBarButton11Click();
}

void ShopArticleList::queryShopArtikelNewRecord()
{
    // A new row belongs to the current shop and starts with rule 0 and a net price of 0.
    queryShopArtikel.setValue(f("ShopBezeichnung"), shops_.currentShop());
    queryShopArtikel.setValue(f("PreisBerechnung"), 0);
    queryShopArtikel.setValue(f("BerechnungsParameter"), 0.0);
    queryShopArtikel.setValue(f("ShopVKNetto"), 0.0);
}

void ShopArticleList::queryShopArtikelBeforePost()
{
    const QString artikel = queryShopArtikel.text(f("Artikelnummer"));
    // The prefix comes from the current row of the shop dataset; when it is empty,
    // ShopArtikelnummer is left as it was.
    const QString prefix = shops_.queryShops.text(f("Artikelnummerpraefix"));
    if (!prefix.isEmpty())
        queryShopArtikel.setValue(f("ShopArtikelnummer"), prefix + artikel);
    const auto found = prices_.constFind(artikel);
    // An article missing from the snapshot keeps its price and its parameter.
    if (found == prices_.constEnd())
        return;
    const PriceOutcome out =
        applyPriceRule(queryShopArtikel.value(f("PreisBerechnung")).toInt(),
                       queryShopArtikel.value(f("ShopVKNetto")).toDouble(),
                       queryShopArtikel.value(f("BerechnungsParameter")).toDouble(), *found);
    queryShopArtikel.setValue(f("ShopVKNetto"), out.ShopVKNetto);
    queryShopArtikel.setValue(f("BerechnungsParameter"), out.BerechnungsParameter);
}

void ShopArticleList::AdvToolBarButton11Click()
{
    candidates.clear();
    // Holds the article numbers already listed; when the list is closed it stays empty, and every
    // flagged article becomes a candidate.
    QSet<QString> listed;
    if (queryShopArtikel.isOpen()) {
        const int keep = queryShopArtikel.currentRow();
        for (int row = 0; row < queryShopArtikel.recordCount(); ++row) {
            queryShopArtikel.moveTo(row);
            listed.insert(queryShopArtikel.text(f("Artikelnummer")));
        }
        if (keep >= 0)
            queryShopArtikel.moveTo(keep);
    }
    QSqlQuery q = erp_.exec(QStringLiteral("SELECT Artikel.Artikelnummer, Artikel.Artikelueberschrift, Artikel.ShopQuelle "
                                           "FROM Artikel WHERE Artikel.ShopQuelle<>0 ORDER BY Artikelnummer"));
    while (q.next()) {
        const QString artikel = q.value(0).toString();
        if (!listed.contains(artikel))
            candidates.push_back({artikel, q.value(1).toString()});
    }
}

void ShopArticleList::MarkierteArtikelhinzufgen1Click(const QStringList& selected)
{
    for (const QString& artikel : selected) {
        // Articles that are already listed are skipped, so one selection can't create a second row
        // with the same shop and article key.
        if (queryShopArtikel.locate(f("Artikelnummer"), artikel))
            continue;
        queryShopArtikel.append();
        queryShopArtikel.setValue(f("Artikelnummer"), artikel);
        queryShopArtikel.post();
    }
    AdvToolBarButton11Click();
}

void ShopArticleList::forEachSelected(const QStringList& selected, const std::function<void()>& change)
{
    for (const QString& artikel : selected) {
        // locate makes the article's row current, which is the row change acts on; article numbers
        // that aren't listed are skipped.
        if (!queryShopArtikel.locate(f("Artikelnummer"), artikel))
            continue;
        change();
    }
    AdvToolBarButton11Click();
}

void ShopArticleList::MarkierteArtikelentfernen1Click(const QStringList& selected)
{
    // After the rebuild, a removed article that is still flagged by ShopQuelle shows up among the
    // candidates again.
    forEachSelected(selected, [this] { queryShopArtikel.deleteCurrent(); });
}

void ShopArticleList::setPreisBerechnung(const QStringList& selected, int rule)
{
    forEachSelected(selected, [this, rule] {
        queryShopArtikel.edit();
        queryShopArtikel.setValue(f("PreisBerechnung"), rule);
        queryShopArtikel.post();
    });
}

ShopArticleList::ParameterResult ShopArticleList::Berechnungsparameterndern1Click(const QStringList& selected,
                                                                                  bool confirmed, const QString& input)
{
    // The checks run in this order, so a cancelled dialog reports Cancelled even for empty input,
    // and nothing is written unless the result is Set.
    if (!confirmed)
        return ParameterResult::Cancelled;
    if (input.isEmpty())
        return ParameterResult::Empty;
    const std::optional<double> value = german::strToFloat(input);
    if (!value)
        return ParameterResult::NotANumber;
    forEachSelected(selected, [this, v = *value] {
        queryShopArtikel.edit();
        queryShopArtikel.setValue(f("BerechnungsParameter"), v);
        queryShopArtikel.post();
    });
    return ParameterResult::Set;
}

void ShopArticleList::btnArtikelneuberechnenClick(DataSet& queryArtikel)
{
    // The ERP prices are read again and snapshotted before any row is posted, because the
    // beforePost handler reads only the snapshot.
    queryArtikel.refresh();
    queryArtikel.setSortText(f("Artikelnummer"));
    takePriceSnapshot(queryArtikel);
    queryShopArtikel.refresh();
    queryShopArtikel.setSortText(f("Artikelnummer"));
    for (int row = 0; row < queryShopArtikel.recordCount(); ++row) {
        queryShopArtikel.moveTo(row);
        // Editing and then posting a row unchanged lets the beforePost handler apply the row's
        // rule to the new prices.
        queryShopArtikel.edit();
        queryShopArtikel.post();
    }
    queryShopArtikel.first();
}

} // namespace articles
