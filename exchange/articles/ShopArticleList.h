#pragma once

#include "platform/db/DataSet.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

class ShopDefinitions;

namespace articles {

// The ERP prices a rule reads: Verkaufspreis, then Rabattpreis1 to Rabattpreis5 (empty as 0).
using ErpPrices = std::array<double, 6>;

struct PriceOutcome {
    double ShopVKNetto;
    double BerechnungsParameter;
};

// The price rule of one list row: 0 keeps the price, 1 to 6 take an ERP price, 7 and 8 take
// the Verkaufspreis less the parameter in percent rounded to two or one decimals.
PriceOutcome applyPriceRule(int rule, double price, double parameter, const ErpPrices& erp);

// The shop's list of ERP articles with their price rule and net price, and the candidates
// (ERP articles flagged for shops that the shop does not list yet).
class ShopArticleList {
public:
    ShopArticleList(db::Connection& erp, ShopDefinitions& shops);

    // The list of the current shop (key: shop and article).
    DataSet queryShopArtikel;

    struct Candidate {
        QString Artikelnummer;
        QString Artikelueberschrift;
    };
    // queryHelpOhne
    std::vector<Candidate> candidates;

    // The ERP price snapshot every rule works on (the rows of queryArtikel).
    void takePriceSnapshot(DataSet& queryArtikel);

    // The list of the current shop, sorted by article.
    void openList();
    // Page activation: the list and the candidates.
    void open();
    void close() { queryShopArtikel.close(); }

    void queryShopArtikelNewRecord();
    void queryShopArtikelBeforePost();

    // "aktualisieren" of the candidates.
    void AdvToolBarButton11Click();
    // "Markierte Artikel hinzufügen": the chosen candidates by article number.
    void MarkierteArtikelhinzufgen1Click(const QStringList& selected);
    // "Markierte Artikel entfernen": the selected list rows by article number.
    void MarkierteArtikelentfernen1Click(const QStringList& selected);
    // "Preisberechnung 0" ... "Preisberechnung 8".
    void setPreisBerechnung(const QStringList& selected, int rule);

    // What became of "Berechnungsparameter ändern".
    enum class ParameterResult { Cancelled, Empty, NotANumber, Set };
    // `confirmed` and `input` are the answer of the input dialog.
    ParameterResult Berechnungsparameterndern1Click(const QStringList& selected, bool confirmed, const QString& input);

    // "alle gelisteten Artikel neu berechnen": reads the ERP prices again, then posts each row.
    void btnArtikelneuberechnenClick(DataSet& queryArtikel);

private:
    // Edit, set and post each selected row, then rebuild the candidates.
    void forEachSelected(const QStringList& selected, const std::function<void()>& change);

    db::Connection& erp_;
    ShopDefinitions& shops_;
    QHash<QString, ErpPrices> prices_;
};

} // namespace articles
