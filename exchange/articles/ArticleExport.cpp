/*
 * Writes a shop's three article export files and serves the export page's editable grid. The three
 * files are the layout-driven article file, the set links and the set descriptions. Exports stream
 * query rows through CsvOut, which writes to a temporary file and replaces the target only on
 * commit. Computed columns come from the computed template: it looks up column indexes once and
 * returns per-row lambdas that read a Lookups snapshot taken before the article query. The grid
 * uses the same template through GridValues, caching one lambda per field. Layouts are read from
 * and written to the shop's grid file, with a default column list as fallback.
 */
#include "exchange/articles/ArticleExport.h"

#include "core/AppContext.h"
#include "core/DM2.h"
#include "core/ErpLayout.h"
#include "core/GF.h"
#include "core/Log.h"
#include "exchange/ShopDefinitions.h"
#include "platform/text/GermanFormat.h"
#include "platform/text/IniFile.h"
#include "platform/text/Text.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <string>

namespace articles {
namespace {

const QString kLayoutSection = QStringLiteral("ShopArtikelExport");
const QString kCrLf = QStringLiteral("\r\n");

QString f(const char* name)
{
    return QString::fromUtf8(name);
}

QStringList fromUtf8(std::initializer_list<const char*> names)
{
    QStringList out;
    for (const char* n : names)
        out.append(QString::fromUtf8(n));
    return out;
}

// Number text of a column value: empty when NULL.
QString numberText(const QVariant& v)
{
    // NULL gives an empty text rather than 0, so a missing value is not exported as a zero.
    return v.isNull() ? QString() : german::floatToStr(v.toDouble());
}

// The display text of an ERP column value in the export grid.
QString cellText(const QVariant& v, erp::Kind kind)
{
    switch (kind) {
    case erp::Kind::Memo:
        // A memo column shows only a marker, never its content: "(WideMemo)" when NULL or empty
        // and "(WIDEMEMO)" when it holds text.
        return v.isNull() || v.toString().isEmpty() ? QStringLiteral("(WideMemo)") : QStringLiteral("(WIDEMEMO)");
    case erp::Kind::Float:
        return numberText(v);
    case erp::Kind::Int:
    case erp::Kind::SmallInt:
        return v.isNull() ? QString() : QString::number(v.toLongLong());
    case erp::Kind::Bit:
        // Bit values are written as the English words True and False.
        return v.isNull() ? QString() : (v.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
    case erp::Kind::DateTime:
        return v.isNull() ? QString() : german::dateTimeToStr(db::toDateTime(v));
    case erp::Kind::Text:
    case erp::Kind::Guid:
        break;
    }
    // Text and Guid columns, and anything else that falls through, use the value's plain string.
    return v.toString();
}

// An export file under a temporary name until it is complete: UTF-8 with byte-order mark,
// ";" between values, CR LF after each line.
class CsvOut {
public:
    explicit CsvOut(const QString& path) : file_(path)
    {
        // QSaveFile writes to a temporary file. Until commit succeeds, the target path is neither
        // created nor replaced.
        if (!file_.open(QIODevice::WriteOnly))
            throw ExportError(QStringLiteral("Exportdatei ") + path + QStringLiteral(" konnte nicht angelegt werden: ")
                              + file_.errorString());
        // Room is reserved for one flush threshold plus a margin for one line, so appending rarely
        // reallocates. The output starts with the UTF-8 byte-order mark.
        buffer_.reserve(kFlushAt + 64 * 1024);
        buffer_.append("\xEF\xBB\xBF");
    }

    // A value enclosed in double quotes with inner quotes doubled; an empty one as nothing.
    void quoted(const QString& value)
    {
        separate();
        // An empty value adds only the separator, so in the file it looks the same as a NULL.
        if (!value.isEmpty())
            appendEnclosed(value);
    }
    // A value always between double quotes, inner quotes doubled.
    void enclosed(const QString& value)
    {
        separate();
        appendEnclosed(value);
    }
    // A value as it is, quoted only when it holds a separator, a quote or a line break.
    void plain(const QString& value)
    {
        static const QRegularExpression special(QStringLiteral("[;\"\r\n]"));
        // Values containing ";", a double quote, CR or LF are routed through quoted so that they
        // stay one field.
        if (value.contains(special)) {
            quoted(value);
            return;
        }
        separate();
        line_ += value;
    }
    void endLine()
    {
        line_ += QLatin1String("\r\n");
        // Each finished line is encoded to UTF-8 once and moved into the byte buffer. The buffer
        // is written out when it reaches 1 MiB, so memory stays near one flush plus one line.
        const QByteArray utf8 = line_.toUtf8();
        buffer_.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        line_.resize(0);
        first_ = true;
        if (buffer_.size() >= kFlushAt)
            flush();
    }
    void commit()
    {
        // Writes what is left in the buffer, then commits. If commit fails or is never reached,
        // the temporary file is discarded.
        flush();
        if (!file_.commit())
            throw ExportError(QStringLiteral("Exportdatei ") + file_.fileName()
                              + QStringLiteral(" konnte nicht geschrieben werden: ") + file_.errorString());
    }

private:
    static constexpr std::size_t kFlushAt = 1024 * 1024;

    void appendEnclosed(const QString& value)
    {
        line_ += QLatin1Char('"');
        if (value.contains(QLatin1Char('"')))
            line_ += QString(value).replace(QLatin1Char('"'), QStringLiteral("\"\""));
        else
            line_ += value;
        line_ += QLatin1Char('"');
    }
    void separate()
    {
        if (!first_)
            line_ += QLatin1Char(';');
        first_ = false;
    }
    void flush()
    {
        // An incomplete write raises. The buffer is cleared only after a complete write.
        if (!buffer_.empty() && file_.write(buffer_.data(), static_cast<qint64>(buffer_.size())) != static_cast<qint64>(buffer_.size()))
            throw ExportError(QStringLiteral("Exportdatei ") + file_.fileName()
                              + QStringLiteral(" konnte nicht geschrieben werden: ") + file_.errorString());
        buffer_.clear();
    }

    QSaveFile file_;
    std::string buffer_;
    QString line_;
    bool first_ = true;
};

// " ORDER BY ..." for a grid's sort text; parts that name no column of `allowed` are left
// out, so that no text of a layout or a click reaches the statement unchecked.
QString orderBy(const QString& sortText, const QStringList& allowed, const QString& table)
{
    QStringList parts;
    // Example: "[Preis] desc, Artikelnummer, Foo", with Preis and Foo not in allowed, gives "
    // ORDER BY Artikel.[Artikelnummer]". A trailing " ASC" is not stripped, so "Artikelnummer ASC"
    // matches nothing and is dropped.
    for (QString part : sortText.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        part = part.trimmed();
        // The " DESC" test ignores case, so " desc" is recognised too.
        const bool desc = part.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive);
        if (desc)
            part = part.chopped(5).trimmed();
        // One pair of surrounding brackets, as grid sort texts carry them, is removed before
        // comparing.
        if (part.startsWith(QLatin1Char('[')) && part.endsWith(QLatin1Char(']')))
            part = part.mid(1, part.size() - 2);
        for (const QString& name : allowed) {
            if (name.compare(part, Qt::CaseInsensitive) == 0) {
                // The spelling from allowed goes into the statement, not the input text, so only
                // known column names ever reach the SQL.
                parts.append(table + QStringLiteral(".[") + name + QLatin1Char(']') + (desc ? QStringLiteral(" DESC") : QString()));
                break;
            }
        }
    }
    // If no part is recognised, the result is empty and the query stays unsorted.
    return parts.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + parts.join(QStringLiteral(", "));
}

using Cell = std::function<QString()>;

// Writes a grid-driven file: the title line, then one line per row of the query.
void writeGrid(CsvOut& out, const std::vector<layout::Column>& columns, QSqlQuery& q, const std::vector<Cell>& cells)
{
    for (const layout::Column& c : columns)
        out.quoted(QString(c.title).replace(QLatin1Char('~'), QLatin1Char(' ')));
    out.endLine();
    while (q.next()) {
        for (const Cell& cell : cells)
            out.quoted(cell());
        out.endLine();
    }
    // An empty line follows the last data row, before the file is committed.
    out.endLine();
    out.commit();
}

int indexOf(const QSqlRecord& record, const QString& field)
{
    return record.indexOf(field);
}

// A data column of `table` read from the query's row as its grid text.
Cell dataCell(const QSqlQuery& q, const QString& table, const QString& field)
{
    // The index and kind are resolved once per column. A field missing from the result gives empty
    // cells, and a field unknown to findColumn is formatted as text.
    const int index = indexOf(q.record(), field);
    const erp::Column* column = erp::findColumn(table, field);
    const erp::Kind kind = column ? column->kind : erp::Kind::Text;
    if (index < 0)
        return [] { return QString(); };
    // The lambda keeps a reference to q, so it can only be called while q lives, as it does inside
    // writeGrid's loop.
    return [&q, index, kind] { return cellText(q.value(index), kind); };
}

struct Listed {
    QString ShopArtikelnummer;
    double ShopVKNetto = 0;
};

struct Deposit {
    double PfandWert = 0;
    double PfandwertEK = 0;
};

struct Maker {
    QString HerstellerID;
    QString HerstellerURL;
};

// Everything the computed fields look up, read before the articles are walked (a SQL Server
// connection serves one open result at a time).
struct Lookups {
    QHash<QString, Listed> listed;
    QHash<QString, Deposit> deposits;
    QHash<QString, Maker> makers;
    // VAT rates for MWStKey 1 to 3, stored at index key − 1.
    double mwst[3] = {0, 0, 0};
    QString prefix;
    QString datum;
    QString uhrzeit;
    QString datumUhrzeit;
};

// Reads one row of the export dataset as the computed fields need it.
struct DataSetRow {
    const DataSet& ds;
    int row = 0;
    // Reads through the model with EditRole, so it gets the stored value, not a display text.
    QVariant value(int column) const { return ds.data(ds.index(row, column), Qt::EditRole); }
};

// The computed field `field` (its exact name) of a row; `col` finds an article column.
template <class Row>
std::function<QString(const Row&)> computed(const Lookups& l, const QString& field,
                                            const std::function<int(const char*)>& col)
{
    // Column indexes are looked up here once and captured by value. The returned lambdas capture
    // the Lookups by reference, so the Lookups must outlive them; GridValues holds its own for
    // that. A name not handled below gives a lambda that returns an empty text.
    const int artikel = col("Artikelnummer");
    if (field == QLatin1String("Datum"))
        return [&l](const Row&) { return l.datum; };
    if (field == QLatin1String("Uhrzeit"))
        return [&l](const Row&) { return l.uhrzeit; };
    if (field == QLatin1String("DatumUhrzeit"))
        return [&l](const Row&) { return l.datumUhrzeit; };
    if (field == QLatin1String("MWStSatz"))
        return [&l, key = col("MWStKey")](const Row& r) {
            const int k = r.value(key).toInt();
            // MWStKey 2 gives mwst[1]. A NULL key (toInt gives 0) or a key outside 1..3 gives an
            // empty text.
            return k >= 1 && k <= 3 ? german::floatToStr(l.mwst[k - 1]) : QString();
        };
    if (field == QLatin1String("MengenInhaltFaktor"))
        return [vgp = col("VGPFaktor")](const Row& r) {
            const double d = r.value(vgp).toDouble();
            // A VGPFaktor of 4 gives 0.25. A zero or NULL factor gives 1 instead of dividing by
            // zero.
            return german::floatToStr(d == 0 ? 1 : 1 / d);
        };
    if (field == QLatin1String("MWSt"))
        return [brutto = col("VerkaufspreisBrutto"), netto = col("Verkaufspreis")](const Row& r) {
            // A gross price of 11.9 and a net price of 10 give 1.9.
            return german::floatToStr(r.value(brutto).toDouble() - r.value(netto).toDouble());
        };
    if (field == QLatin1String("ArtikelueberschriftMitInhalt"))
        return [titel = col("Artikelueberschrift"), vgp = col("VGPFaktor"), art = col("VGPMengenart"),
                menge = col("ArtderMenge")](const Row& r) {
            const QString heading = r.value(titel).toString();
            const QString mengenart = r.value(art).toString();
            // The exact text "[-]" gives the heading alone. Otherwise the heading, the factor, the
            // Mengenart and the ArtderMenge are joined by spaces and cut to 100 characters.
            if (mengenart == QLatin1String("[-]"))
                return heading;
            return (heading + QLatin1Char(' ') + numberText(r.value(vgp)) + QLatin1Char(' ') + mengenart
                    + QLatin1Char(' ') + r.value(menge).toString())
                .left(100);
        };
    if (field == QLatin1String("PfandWert") || field == QLatin1String("PfandwertEK"))
        return [&l, pfand = col("PfandArt"), ek = field == QLatin1String("PfandwertEK")](const Row& r) {
            const QString art = r.value(pfand).toString();
            // An empty or unknown PfandArt gives 0.
            const auto it = art.isEmpty() ? l.deposits.constEnd() : l.deposits.constFind(art);
            const double v = it == l.deposits.constEnd() ? 0 : (ek ? it->PfandwertEK : it->PfandWert);
            return german::floatToStr(v);
        };
    if (field == QLatin1String("BerechneterVerkaufspreisNetto"))
        return [&l, artikel, vk = col("Verkaufspreis")](const Row& r) {
            const auto it = l.listed.constFind(r.value(artikel).toString());
            // The shop's own net price from ShopArtikel wins. An article not listed for this shop
            // falls back to its Verkaufspreis.
            return german::floatToStr(it == l.listed.constEnd() ? r.value(vk).toDouble() : it->ShopVKNetto);
        };
    if (field == QLatin1String("ShopArtikelnummer"))
        return [&l, artikel](const Row& r) {
            const auto it = l.listed.constFind(r.value(artikel).toString());
            return it == l.listed.constEnd() ? QString() : it->ShopArtikelnummer;
        };
    if (field == QLatin1String("ArtikelnummerMitPraefix"))
        return [&l, artikel](const Row& r) {
            // Without a prefix the field is empty, not the bare article number.
            return l.prefix.isEmpty() ? QString() : l.prefix + r.value(artikel).toString();
        };
    if (field == QLatin1String("VarianteVonANmitPraefix"))
        return [&l, variante = col("VarianteVonAN")](const Row& r) {
            const QString v = r.value(variante).toString();
            // Empty as well when the article is no variant.
            return l.prefix.isEmpty() || v.isEmpty() ? QString() : l.prefix + v;
        };
    if (field == QLatin1String("HerstellerID") || field == QLatin1String("HerstellerURL"))
        return [&l, hersteller = col("Hersteller"), url = field == QLatin1String("HerstellerURL")](const Row& r) {
            // Looked up by maker name; an unknown maker gives an empty text.
            const auto it = l.makers.constFind(r.value(hersteller).toString());
            return it == l.makers.constEnd() ? QString() : (url ? it->HerstellerURL : it->HerstellerID);
        };
    return [](const Row&) { return QString(); };
}

// The lookups of the computed fields for the current shop, at the moment `now`.
Lookups readLookups(db::Connection& erp, const TDM2& dm, const ShopDefinitions& shops, const QDateTime& now)
{
    // All three tables are read into hashes before the article query opens. A duplicate key keeps
    // the last row read, because QHash::insert replaces.
    Lookups l;
    l.prefix = shops.queryShops.text(f("Artikelnummerpraefix"));
    l.mwst[0] = dm.tableSysdat.MWST01;
    l.mwst[1] = dm.tableSysdat.MWST02;
    l.mwst[2] = dm.tableSysdat.MWST03;
    l.datum = german::dateToStr(now.date());
    l.uhrzeit = german::timeToStr(now.time());
    l.datumUhrzeit = german::dateTimeToStr(now);
    // Only ShopArtikel rows of the current shop, keyed by Artikelnummer.
    for (QSqlQuery q = erp.exec(QStringLiteral("SELECT Artikelnummer, ShopArtikelnummer, ShopVKNetto FROM ShopArtikel "
                                               "WHERE ShopBezeichnung=?"),
                                {shops.currentShop()});
         q.next();)
        l.listed.insert(q.value(0).toString(), {q.value(1).toString(), q.value(2).toDouble()});
    for (QSqlQuery q = erp.exec(QStringLiteral("SELECT PfandArt, PfandWert, PfandwertEK FROM Pfandarten")); q.next();)
        l.deposits.insert(q.value(0).toString(), {q.value(1).toDouble(), q.value(2).toDouble()});
    for (QSqlQuery q = erp.exec(QStringLiteral("SELECT Hersteller, HerstellerID, HerstellerURL FROM Hersteller")); q.next();)
        l.makers.insert(q.value(0).toString(), {q.value(1).toString(), q.value(2).toString()});
    return l;
}

// The computed field's own name for a layout's spelling of it; empty for a data field.
QString computedName(const QString& field)
{
    // Matches ignoring case and returns the canonical spelling, which computed compares exactly.
    // For example, "mwstsatz" becomes "MWStSatz".
    for (const QString& name : exportComputedFields())
        if (name.compare(field, Qt::CaseInsensitive) == 0)
            return name;
    return {};
}

struct Position {
    QString Artikelnummer;
    QVariant Menge;
    QString ArtderMenge;
    QString Artikelueberschrift;
    QString Artikelbeschreibung;
    QString ArtikelAttribute;
};

// The positions of every set, by set article, in position order.
QHash<QString, QList<Position>> setPositions(db::Connection& erp)
{
    QHash<QString, QList<Position>> out;
    QSqlQuery q = erp.exec(QStringLiteral(
        "SELECT ArtikelSetPositionen.ReferenzArtikelnummer, ArtikelSetPositionen.PosNr, ArtikelSetPositionen.Artikelnummer, "
        "ArtikelSetPositionen.Menge, Artikel.ArtderMenge, Artikel.Artikelueberschrift, Artikel.Artikelbeschreibung, "
        "Artikel.ArtikelAttribute FROM Artikel INNER JOIN ArtikelSetPositionen ON Artikel.Artikelnummer = "
        "ArtikelSetPositionen.Artikelnummer ORDER BY ArtikelSetPositionen.ReferenzArtikelnummer, ArtikelSetPositionen.PosNr"));
    // Rows arrive sorted by set and position number, so each set's list is built in position
    // order.
    while (q.next())
        out[q.value(0).toString()].append({q.value(2).toString(), q.value(3), q.value(4).toString(), q.value(5).toString(),
                                           q.value(6).toString(), q.value(7).toString()});
    return out;
}

} // namespace

const QStringList& exportDataFields()
{
    // The data columns that layouts, sort texts and column selections are checked against.
    static const QStringList fields = fromUtf8(
        {"Artikelnummer", "Warengruppe", "Warenuntergruppe", "Hersteller", "Artikelueberschrift", "Artikelbeschreibung",
         "ArtderMenge", "Verkaufspreis", "Mindestbestand", "Preisliste", "Gewicht", "Länge", "Breite", "Höhe",
         "Lagerort", "Bestand", "Artikelnummer2", "Artikelmatchcode", "Rabattpreis1", "Rabattpreis2", "Rabattpreis3",
         "Rabattpreis4", "Rabattpreis5", "Artikelnichtmehrgueltig", "Einkaufspreis", "Aufschlag", "Textfrei10",
         "Textfrei20", "Artikeldatei1", "Artikeldatei2", "Artikeldatei3", "Artikeldatei4", "Artikeldatei5", "EAN",
         "VGPFaktor", "VGPMengenart", "Verleihpreis", "ZusatzPreis", "Verpackungsart", "VerpackungsMenge",
         "Quellartikel", "rabattierfaehig", "AngebotAlternativeAN", "Farbe", "PreisanteilNetto", "VerkaufspreisBrutto",
         "ArtikelSet", "Provisionssatz", "Warentarifnummer", "Handelsartikel", "Ursprungsland", "Kategorie", "MWStKey",
         "ShopAmazon", "ShopQuelle", "Artgewicht", "Volumen", "Nachfolgeartikel", "Mindestbestellmenge", "SchnittEK",
         "ArtikelbeschreibungHTML", "ProduktKurzbeschreibungHTML", "StatusFuerShop", "AmpelFuerShop", "EXP_Anzahl",
         "EXP_Inhalt", "EXP_Faktor", "PfandArt", "VarianteVonAN", "GurtmassWerte", "Gurtmass", "GefahrgutKennzeichen",
         "Versandklasse", "LangtextMitArtikelset"});
    return fields;
}

const QStringList& exportComputedFields()
{
    static const QStringList fields = fromUtf8(
        {"Datum", "Uhrzeit", "DatumUhrzeit", "MWStSatz", "MengenInhaltFaktor", "MWSt", "ArtikelueberschriftMitInhalt",
         "PfandWert", "PfandwertEK", "ShopArtikelnummer", "ArtikelnummerMitPraefix", "VarianteVonANmitPraefix",
         "BerechneterVerkaufspreisNetto", "HerstellerID", "HerstellerURL"});
    return fields;
}

std::vector<layout::Column> defaultExportLayout()
{
    std::vector<layout::Column> out;
    const QStringList& data = exportDataFields();
    // The data fields up to SchnittEK, then the default's own order.
    for (const QString& field : data.mid(0, data.indexOf(QStringLiteral("SchnittEK")) + 1))
        out.push_back({field, field, 0});
    for (const QString& field :
         fromUtf8({"Datum", "Uhrzeit", "DatumUhrzeit", "ArtikelbeschreibungHTML", "HerstellerID", "HerstellerURL",
                   "MengenInhaltFaktor", "MWStSatz", "MWSt", "PfandArt", "PfandWert", "PfandwertEK",
                   "BerechneterVerkaufspreisNetto", "LangtextMitArtikelset"}))
        out.push_back({field, field, 0});
    return out;
}

// The computed fields of the export dataset's rows, with the lookups of its opening.
struct ArticleExport::GridValues {
    // fields is mutable so that the const computedText can fill the cache on demand.
    explicit GridValues(const DataSet& ds, Lookups lookups) : ds(ds), l(std::move(lookups)) {}
    const DataSet& ds;
    const Lookups l;
    mutable QHash<QString, std::function<QString(const DataSetRow&)>> fields;
};

ArticleExport::~ArticleExport() = default;

ArticleExport::ArticleExport(AppContext& ctx, Log& log, TDM2& dm, ShopDefinitions& shops, TGF& gf)
    : ctx_(ctx), log_(log), dm_(dm), shops_(shops), gf_(gf)
{
    const QString table = QString::fromLatin1(erp::table::Artikel);
    // Grid edits are posted back to Artikel, keyed by Artikelnummer. Text widths come from the ERP
    // column definitions.
    queryExportCSV.setUpdateTable(table, {f("Artikelnummer")});
    queryExportCSV.setTextWidths([table](const QString& column) { return erp::columnWidth(table, column); });
    queryExportCSV.beforePost = [this] { queryExportCSVBeforePost(); };
}

void ArticleExport::prepareExportPage()
{
    db::Connection& erp = dm_.ADOConnection1;
    // NULL EXP_ columns are set to 1 before the page shows them. The column names come from this
    // fixed list only.
    for (const char* column : {"EXP_Anzahl", "EXP_Inhalt", "EXP_Faktor"})
        erp.exec(QStringLiteral("update Artikel set %1=1 where %1 IS NULL").arg(QLatin1String(column)));
    UpdateLangtexteFuerArtikelset();
}

QString ArticleExport::selectionSql(QVariantList& params, const QStringList& columns) const
{
    // params is cleared and receives the shop name only in explicit mode, so the caller must pass
    // it along with the returned SQL.
    params.clear();
    QStringList qualified;
    for (const QString& c : columns)
        qualified.append(QStringLiteral("Artikel.[") + c + QLatin1Char(']'));
    // With VerwendeExpliziteArtikel at 1, only articles listed in ShopArtikel for the current shop
    // are taken; otherwise every article whose ShopQuelle is nonzero. Column names are bracketed
    // as given, and the callers take them from fixed lists or from exportDataFields matches.
    if (gf_.RSE.VerwendeExpliziteArtikel == 1) {
        // The shop name is bound, not spliced into the statement.
        params.append(shops_.currentShop());
        return QStringLiteral("SELECT ") + (columns.isEmpty() ? QStringLiteral("Artikel.*") : qualified.join(QLatin1Char(',')))
            + QStringLiteral(" FROM Artikel INNER JOIN ShopArtikel ON Artikel.Artikelnummer = "
                             "ShopArtikel.Artikelnummer\nWHERE ShopQuelle<>0\nAND ShopArtikel.ShopBezeichnung=?");
    }
    return QStringLiteral("select ") + (columns.isEmpty() ? QStringLiteral("*") : qualified.join(QLatin1Char(',')))
        + QStringLiteral(" From Artikel WHERE ShopQuelle<>0");
}

void ArticleExport::openExportDataset()
{
    QVariantList params;
    const QString sql = selectionSql(params);
    queryExportCSV.close();
    // The cache is dropped and rebuilt after open, so computed fields get fresh lookups at the
    // current time and this opening's column indexes.
    gridValues_.reset();
    queryExportCSV.open(dm_.ADOConnection1, sql, params);
    gridValues_ = std::make_unique<GridValues>(queryExportCSV, readLookups(dm_.ADOConnection1, dm_, shops_, ctx_.now()));
}

QString ArticleExport::computedText(const QString& field, int row) const
{
    const QString name = computedName(field);
    // Returns empty for a data field, before the dataset has been opened, or for a row out of
    // range.
    if (!gridValues_ || name.isEmpty() || row < 0 || row >= queryExportCSV.recordCount())
        return {};
    auto it = gridValues_->fields.constFind(name);
    // Each lambda is built on the first request for its field and cached until openExportDataset
    // replaces GridValues.
    if (it == gridValues_->fields.constEnd()) {
        const DataSet& ds = queryExportCSV;
        it = gridValues_->fields.insert(
            name, computed<DataSetRow>(gridValues_->l, name, [&ds](const char* column) { return ds.fieldIndex(f(column)); }));
    }
    return (*it)(DataSetRow{queryExportCSV, row});
}

void ArticleExport::queryExportCSVBeforePost()
{
    // Control characters are stripped from both HTML fields before each save; NULL values stay
    // NULL.
    for (const char* field : {"ArtikelbeschreibungHTML", "ProduktKurzbeschreibungHTML"}) {
        const QVariant v = queryExportCSV.value(f(field));
        if (!v.isNull())
            queryExportCSV.setValue(f(field), text::trimControls(v.toString()));
    }
}

std::vector<layout::Column> ArticleExport::loadLayout() const
{
    const QString file = shops_.GrdDatei;
    // With no grid file, or a path that does not exist, the default layout is used.
    if (file.isEmpty() || !QFileInfo::exists(file))
        return defaultExportLayout();
    const IniFile ini(file);
    bool damaged = false;
    std::vector<layout::Column> columns = layout::read(ini, kLayoutSection, &damaged);
    if (damaged)
        log_.writelogentry(QStringLiteral("Exporteinstellung ") + file
                           + QStringLiteral(" ist beschädigt, lesbare Spalten werden verwendet"));
    std::vector<layout::Column> known;
    for (const layout::Column& c : columns) {
        // A column is kept when its field names a data or computed field, ignoring case. Other
        // columns are logged and dropped, and if none remain the default layout applies.
        if (exportDataFields().contains(c.field, Qt::CaseInsensitive)
            || exportComputedFields().contains(c.field, Qt::CaseInsensitive)) {
            known.push_back(c);
            continue;
        }
        log_.writelogentry(QStringLiteral("Exporteinstellung ") + file + QStringLiteral(": Spalte ") + c.field
                           + QStringLiteral(" gibt es nicht mehr, sie wird ausgelassen"));
    }
    if (known.empty()) {
        log_.writelogentry(QStringLiteral("Exporteinstellung ") + file
                           + QStringLiteral(" enthält keine gültige Spalte, die Standardspalten werden verwendet"));
        return defaultExportLayout();
    }
    return known;
}

bool ArticleExport::saveLayout(const std::vector<layout::Column>& columns) const
{
    // Without a grid file nothing is saved and false is returned; otherwise the ini's save result
    // is returned.
    if (shops_.GrdDatei.isEmpty())
        return false;
    IniFile ini(shops_.GrdDatei);
    layout::write(ini, kLayoutSection, columns);
    return ini.save();
}

QString ArticleExport::stampedName(const QString& prefix) const
{
    // Exportpfad is concatenated as given, so it must carry its own trailing separator. The stamp
    // has the form yyyy_MM_dd_HH_mm_ss.
    return shops_.Exportpfad + prefix + ctx_.now().toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss")) + QStringLiteral(".csv");
}

void ArticleExport::created(const QString& path)
{
    log_.writelogentry(QStringLiteral("Datei wurde erstellt: ") + path);
    // announce is optional; when it is unset, the message goes only to the log.
    if (announce)
        announce(QStringLiteral("<FONT size=\"12\">Datei wurde erstellt: ") + path + QStringLiteral("</FONT>"));
}

QString ArticleExport::AdvToolBarButton1Click(const std::vector<layout::Column>& columns, const QString& sortText)
{
    ExportdateiShopArtikel = stampedName(QStringLiteral("ShopArtikel_"));
    // The set-link name is stamped here too, alongside the article file.
    ExportdateiArtikelsetverknuepfungen = stampedName(QStringLiteral("Artikelsetverknuepfungen_"));
    db::Connection& erp = dm_.ADOConnection1;

    const Lookups l = readLookups(erp, dm_, shops_, ctx_.now());

    // Only the columns the layout and the computed fields read: an article row is wide.
    QStringList needed = fromUtf8({"Artikelnummer", "Artikelueberschrift", "ArtderMenge", "Verkaufspreis", "VGPFaktor",
                                   "VGPMengenart", "VerkaufspreisBrutto", "MWStKey", "PfandArt", "VarianteVonAN",
                                   "Hersteller"});
    // Layout data fields are added in exportDataFields' spelling, matched ignoring case, and
    // duplicates are skipped. Computed fields add nothing, because the fixed list above already
    // covers what they read.
    for (const layout::Column& c : columns) {
        const QStringList match = exportDataFields().filter(QRegularExpression(
            QLatin1Char('^') + QRegularExpression::escape(c.field) + QLatin1Char('$'), QRegularExpression::CaseInsensitiveOption));
        if (!match.isEmpty() && !needed.contains(match.first()))
            needed.append(match.first());
    }
    QVariantList params;
    // The sort is checked against exportDataFields only, so a sort on a computed field is dropped.
    const QString sql = selectionSql(params, needed) + orderBy(sortText, exportDataFields(), QStringLiteral("Artikel"));
    // The file is created before the article query runs, so an unwritable path fails before the
    // rows are read.
    CsvOut out(ExportdateiShopArtikel);
    QSqlQuery q = erp.exec(sql, params);
    std::vector<Cell> cells;
    const QString table = QString::fromLatin1(erp::table::Artikel);
    const QSqlRecord record = q.record();
    // Indexes come from this query's record. A column that was not selected gives −1.
    const std::function<int(const char*)> column = [&record](const char* name) { return record.indexOf(f(name)); };
    for (const layout::Column& c : columns) {
        const QString name = computedName(c.field);
        if (!name.isEmpty())
            cells.push_back([&q, cell = computed<QSqlQuery>(l, name, column)] { return cell(q); });
        else
            cells.push_back(dataCell(q, table, c.field));
    }
    writeGrid(out, columns, q, cells);
    created(ExportdateiShopArtikel);
    return ExportdateiShopArtikel;
}

QString ArticleExport::AdvToolBarButton8Click(const QString& sortText)
{
    ExportdateiArtikelsetverknuepfungen = stampedName(QStringLiteral("Artikelsetverknuepfungen_"));
    const QString table = QString::fromLatin1(erp::table::ArtikelSetPositionen);
    // The four columns are fixed and are also the only accepted sort fields.
    const QStringList fields = fromUtf8({"ReferenzArtikelnummer", "PosNr", "Artikelnummer", "Menge"});
    std::vector<layout::Column> columns;
    for (const QString& field : fields)
        columns.push_back({field, field, 0});
    CsvOut out(ExportdateiArtikelsetverknuepfungen);
    // SELECT * fetches every column, but only the four fixed fields are written.
    QSqlQuery q = dm_.ADOConnection1.exec(QStringLiteral("SELECT * from Artikelsetpositionen")
                                          + orderBy(sortText, fields, QStringLiteral("Artikelsetpositionen")));
    std::vector<Cell> cells;
    for (const QString& field : fields)
        cells.push_back(dataCell(q, table, field));
    writeGrid(out, columns, q, cells);
    created(ExportdateiArtikelsetverknuepfungen);
    return ExportdateiArtikelsetverknuepfungen;
}

QString ArticleExport::AdvToolBarButton6Click()
{
    ExportdateiArtikelsetsBeschreibung = stampedName(QStringLiteral("ExportArtikelsetsBeschreibung_"));
    db::Connection& erp = dm_.ADOConnection1;
    const QHash<QString, QList<Position>> positions = setPositions(erp);
    static const QStringList plainFields = fromUtf8(
        {"Artikelnummer", "Warengruppe", "Warenuntergruppe", "Hersteller", "ArtderMenge", "Artikelueberschrift",
         "Verkaufspreis", "Gewicht", "Länge", "Breite", "Höhe", "Volumen", "Artikeldatei1", "Artikeldatei2",
         "Artikeldatei3", "Artikeldatei4", "Artikeldatei5"});

    CsvOut out(ExportdateiArtikelsetsBeschreibung);
    // The titles are lower case, with ASCII spellings for the umlaut columns, and are written
    // unquoted.
    for (const QString& title : QStringLiteral("artikelnummer;warengruppe;warenuntergruppe;hersteller;artdermenge;"
                                               "artikelueberschrift;verkaufspreis;gewicht;laenge;breite;hoehe;volumen;"
                                               "artikeldatei1;artikeldatei2;artikeldatei3;artikeldatei4;artikeldatei5;"
                                               "artikelbeschreibung")
                                    .split(QLatin1Char(';')))
        out.plain(title);
    out.endLine();
    QSqlQuery q = erp.exec(QStringLiteral("SELECT * from Artikel where Artikelset<>0"));
    const QSqlRecord r = q.record();
    std::vector<int> plainIndexes;
    // Each index is looked up once. A field the table lacks gives −1, and q.value(−1) gives an
    // invalid QVariant, which means an empty cell.
    for (const QString& field : plainFields)
        plainIndexes.push_back(r.indexOf(field));
    const QString table = QString::fromLatin1(erp::table::Artikel);
    const int iArtikel = r.indexOf(f("Artikelnummer"));
    const int iShop = r.indexOf(f("ShopQuelle"));
    const int iText = r.indexOf(f("Artikelbeschreibung"));
    const int iAttr = r.indexOf(f("ArtikelAttribute"));
    while (q.next()) {
        const QString artikel = q.value(iArtikel).toString();
        // Rows with an empty article number or a false ShopQuelle are skipped here rather than in
        // the SQL.
        if (artikel.isEmpty() || !q.value(iShop).toBool())
            continue;
        for (std::size_t i = 0; i < plainIndexes.size(); ++i) {
            const erp::Column* c = erp::findColumn(table, plainFields[static_cast<qsizetype>(i)]);
            const QVariant v = q.value(plainIndexes[i]);
            // Float columns go through numberText; the rest are written as their plain text.
            out.plain(c && c->kind == erp::Kind::Float ? numberText(v) : v.toString());
        }
        // The field is built from the description, then the attributes, then "bestehend aus:"
        // followed by each position. A position gives its quantity kind, amount, heading and
        // number in parentheses, then its own description and attributes, each part after CR LF.
        QString text = q.value(iText).toString();
        if (!q.value(iAttr).toString().isEmpty())
            text += kCrLf + q.value(iAttr).toString();
        const QList<Position> parts = positions.value(artikel);
        if (!parts.isEmpty())
            text += kCrLf + QStringLiteral("bestehend aus:");
        for (const Position& p : parts) {
            text += kCrLf + p.ArtderMenge + QLatin1Char(' ') + numberText(p.Menge) + QLatin1Char(' ')
                + p.Artikelueberschrift + QStringLiteral(" (") + p.Artikelnummer + QLatin1Char(')') + kCrLf
                + p.Artikelbeschreibung;
            if (!p.ArtikelAttribute.isEmpty())
                text += kCrLf + p.ArtikelAttribute;
        }
        // enclosed quotes the field, which keeps the embedded line breaks inside one field.
        out.enclosed(text);
        out.endLine();
    }
    out.commit();
    created(ExportdateiArtikelsetsBeschreibung);
    return ExportdateiArtikelsetsBeschreibung;
}

bool ArticleExport::massChange(const QString& field, const QStringList& selected, const QString& input)
{
    // The input is parsed once in German format. A text that is not a number is logged, changes
    // nothing and gives false.
    const std::optional<double> value = german::strToFloat(input);
    if (!value) {
        log_.writelogentry(QStringLiteral("Massenänderung ") + field + QStringLiteral(": \"") + input
                           + QStringLiteral("\" ist keine Zahl, es wurde nichts geändert"));
        return false;
    }
    for (const QString& artikel : selected) {
        // Articles not found in the dataset are skipped without a message. The result is true even
        // when none was found.
        if (!queryExportCSV.locate(f("Artikelnummer"), artikel))
            continue;
        // Each article is edited and posted on its own, so the beforePost hook runs once per
        // article.
        queryExportCSV.edit();
        queryExportCSV.setValue(field, *value);
        queryExportCSV.post();
    }
    return true;
}

void ArticleExport::UpdateLangtexteFuerArtikelset()
{
    // Runs only when the LangtextMitArtikelset setting is nonzero.
    if (gf_.RSE.LangtextMitArtikelset == 0)
        return;
    db::Connection& erp = dm_.ADOConnection1;
    const QHash<QString, QList<Position>> positions = setPositions(erp);
    struct SetText {
        QString artikel;
        QString text;
    };
    std::vector<SetText> texts;
    for (QSqlQuery q = erp.exec(QStringLiteral("select Artikelnummer, Artikelbeschreibung, LangtextMitArtikelset FROM "
                                               "Artikel WHERE Artikelset<>0 ORDER BY Artikelnummer"));
         q.next();) {
        const QString artikel = q.value(0).toString();
        if (artikel.isEmpty())
            continue;
        QString text = text::trimControls(q.value(1).toString());
        // Example: description "Paket" with one position of Menge 2, heading "Schraube" and number
        // "100" gives "Paket", then CR LF and "2 Schraube (100)", with 2 in numberText's format.
        for (const Position& p : positions.value(artikel))
            text += kCrLf + numberText(p.Menge) + QLatin1Char(' ') + p.Artikelueberschrift + QStringLiteral(" (")
                + p.Artikelnummer + QLatin1Char(')');
        texts.push_back({artikel, text});
    }
    // Clearing the non-set articles and writing every set article's text happen in one
    // transaction, committed together.
    db::Transaction tx(erp);
    erp.write(QStringLiteral("update Artikel set LangtextMitArtikelset=NULL WHERE Artikelset=0"));
    for (const SetText& t : texts)
        erp.write(QStringLiteral("update Artikel set LangtextMitArtikelset=? WHERE Artikelnummer=?"), {t.text, t.artikel});
    tx.commit();
}

} // namespace articles
