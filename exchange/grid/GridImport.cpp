/*
 * Turns the data rows of the assignment grid into order rows for the current shop. run stores the
 * assignment and scans the grid for the names its variant knows. It then requires OrderID and
 * ShopEmail, clips the row range, fills eBay gaps downward and picks a pass. insertPass writes new
 * orders only, each group of adjacent rows through commitNew. auctionStudioPass merges each group
 * into one row and inserts or updates it. writeFields converts every cell according to its kFields
 * entry. Any failure reaches stop, which logs the grid row and field and throws ImportStopped.
 * Orders already written stay written.
 */
#include "exchange/grid/GridImport.h"

#include "core/AppContext.h"
#include "exchange/ShopDefinitions.h"
#include "exchange/grid/AssignmentGrid.h"
#include "exchange/grid/ColumnAssignment.h"
#include "exchange/grid/GridConverters.h"
#include "platform/text/Text.h"

namespace {

using V = GridImport::Variant;

// Bit flags that say which variants know a field. bit maps a variant to its flag.
enum Known : quint8 { AS = 1, EB = 2, BA = 4, ALL = AS | EB | BA };

enum class Kind { Date, Time, DateTime, Text, Email, Money, Percent, Number, ANAlternativ };

// target is the name looked up in the column assignment. column is the order-row column that gets
// the value. DateTime entries ignore column and write ShopDatum and ShopUhrzeit themselves.
struct Field {
    const char* target;
    const char* column;
    Kind kind;
    // The number of characters kept for text-like kinds. It is 0 where the kind does not cut.
    int width;
    quint8 known;
};

// In the order a row's fields are written; a later entry may overwrite an earlier one.
const Field kFields[] = {
    {"ShopDatum", "ShopDatum", Kind::Date, 0, ALL},
    {"ShopUhrzeit", "ShopUhrzeit", Kind::Time, 8, ALL},
    {"ShopDatumUhrzeit", "ShopDatum", Kind::DateTime, 0, ALL},
    {"ShopNachname", "ShopNachname", Kind::Text, 40, ALL},
    {"ShopVorname", "ShopVorname", Kind::Text, 40, ALL},
    {"ShopFirma", "ShopFirma", Kind::Text, 40, ALL},
    {"ShopAdresszeile2", "ShopAdresszeile2", Kind::Text, 40, ALL},
    {"ShopAdresszeile3", "ShopAdresszeile3", Kind::Text, 40, ALL},
    {"ShopStrasse", "ShopStrasse", Kind::Text, 40, ALL},
    {"ShopPostleitzahl", "ShopPostleitzahl", Kind::Text, 6, ALL},
    {"ShopOrt", "ShopOrt", Kind::Text, 40, ALL},
    {"ShopLand", "ShopLand", Kind::Text, 40, ALL},
    {"ShopLaenderkuerzel", "ShopLaenderkuerzel", Kind::Text, 5, AS | EB},
    {"ShopLieferNachname", "ShopLieferNachname", Kind::Text, 40, ALL},
    {"ShopLieferVorname", "ShopLieferVorname", Kind::Text, 40, ALL},
    {"ShopLieferFirma", "ShopLieferFirma", Kind::Text, 40, ALL},
    {"ShopLieferAdresszeile2", "ShopLieferAdresszeile2", Kind::Text, 40, ALL},
    {"ShopLieferAdresszeile3", "ShopLieferAdresszeile3", Kind::Text, 40, ALL},
    {"ShopLieferStrasse", "ShopLieferStrasse", Kind::Text, 40, ALL},
    {"ShopLieferPLZ", "ShopLieferPLZ", Kind::Text, 6, ALL},
    {"ShopLieferOrt", "ShopLieferOrt", Kind::Text, 40, ALL},
    {"ShopLieferLand", "ShopLieferLand", Kind::Text, 40, ALL},
    {"ShopLieferLaenderkuerzel", "ShopLieferLaenderkuerzel", Kind::Text, 5, AS | EB},
    {"ShopEmail", "ShopEmail", Kind::Email, 50, ALL},
    {"ShopTelefon", "ShopTelefon", Kind::Text, 25, ALL},
    {"ShopTelefonAlternativ", "ShopTelefonAlternativ", Kind::Text, 50, ALL},
    {"ShopSpecialNotes", "ShopSpecialNotes", Kind::Text, 250, ALL},
    {"ShopBemerkung", "ShopBemerkung", Kind::Text, 250, ALL},
    {"ShopUstAusnahme", "ShopUstAusnahme", Kind::Text, 25, ALL},
    {"ShopGesamtVersandkosten", "ShopGesamtVersandkosten", Kind::Money, 0, ALL},
    {"ShopAuftragsSumme", "ShopAuftragsSumme", Kind::Money, 0, ALL},
    {"ShopGesamtAnzahl", "ShopGesamtAnzahl", Kind::Number, 0, ALL},
    {"ShopVersandart", "ShopVersandart", Kind::Text, 100, ALL},
    {"ShopVersandMethode", "ShopVersandMethode", Kind::Text, 100, ALL},
    {"ShopGesamtGewicht", "ShopGesamtGewicht", Kind::Number, 0, ALL},
    {"ShopZusatzBemerkung", "ShopZusatzBemerkung", Kind::Text, 250, ALL},
    {"ShopArtikelnummer", "ShopArtikelnummer", Kind::Text, 25, ALL},
    {"ShopANAlternativ", "ShopArtikelnummer", Kind::ANAlternativ, 25, EB},
    {"ShopAnzahl", "ShopAnzahl", Kind::Number, 0, ALL},
    {"ShopEinzelpreis", "ShopEinzelpreis", Kind::Money, 0, ALL},
    {"ShopArtikelbeschreibung", "ShopArtikelbeschreibung", Kind::Text, 250, ALL},
    {"ShopAttributArt", "ShopAttributArt", Kind::Text, 50, ALL},
    {"ShopAttributWert", "ShopAttributWert", Kind::Text, 50, ALL},
    {"ShopCustomersStatus", "ShopCustomersStatus", Kind::Text, 5, ALL},
    {"ShopOrderNummer", "ShopOrderNummer", Kind::Text, 20, ALL},
    {"ShopWaehrung", "ShopWaehrung", Kind::Text, 3, ALL},
    {"ShopMWSTSatz", "ShopMWSTSatz", Kind::Percent, 0, AS | EB},
    {"ShopShippingCarrier", "ShopShippingCarrier", Kind::Text, 50, AS | EB},
    {"ShopShippingType", "ShopShippingType", Kind::Text, 50, AS | EB},
    {"ShopExternalRefCode", "ShopExternalRefCode", Kind::Text, 50, AS | EB},
    {"ShopItemID", "ShopItemID", Kind::Text, 25, AS | EB},
    {"ShopEbayPlatform", "ShopEbayPlatform", Kind::Text, 10, AS | EB},
    {"ShopEbayNutzername", "EbayNutzername", Kind::Text, 50, AS | EB},
    {"ShopCostPrice", "ShopCostPrice", Kind::Number, 0, AS | EB},
    {"ShopListingFee", "ShopListingFee", Kind::Number, 0, AS | EB},
};

// What the eBay fill-down copies from the row above into an empty cell of the same order.
const char* const kFillDown[] = {
    "ShopNachname", "ShopVorname", "ShopFirma", "ShopStrasse", "ShopAdresszeile2", "ShopOrt", "ShopPostleitzahl",
    "ShopLand", "ShopTelefon", "ShopEmail", "ShopLieferNachname", "ShopLieferVorname", "ShopLieferFirma",
    "ShopLieferStrasse", "ShopLieferOrt", "ShopLieferPLZ", "ShopLieferLand", "ShopGesamtVersandkosten",
    "ShopAuftragsSumme", "ShopExternalRefCode", "ShopVersandart", "ShopVersandMethode"};

// The order key. It is always the first scanned name, and every new row starts with it.
const QString kOrderId = QStringLiteral("OrderID");

quint8 bit(V v)
{
    // Any variant other than Auction Studio or eBay counts as a bridge answer.
    return v == V::AuctionStudio ? AS : v == V::Ebay ? EB : BA;
}

QStringList knownNames(V v)
{
    // The names handed to ColumnTable::scan. A bridge answer, for example, never scans for
    // ShopLaenderkuerzel or ShopMWSTSatz.
    QStringList names{kOrderId};
    for (const Field& f : kFields)
        if (f.known & bit(v))
            names.append(QString::fromLatin1(f.target));
    return names;
}

QString textN(const QString& cell, int n)
{
    // The cell is cut before it is trimmed, so leading blanks use up width. With width 6, "
    // 12345" becomes "  1234" and then "1234".
    return text::trimControls(cell.left(n));
}

// Only the letters A to Z are lowered, as the original did.
QString lowerAscii(QString s)
{
    for (QChar& ch : s)
        if (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'))
            ch = QChar(ch.unicode() + 32);
    return s;
}

double withoutMark(const QString& cell, const QString& mark)
{
    QString t = cell;
    // Every occurrence of the mark goes. "12,50 EUR" becomes "12,50" and then 12.5.
    t.remove(mark);
    return feldinfloat(text::trimControls(t));
}

QDateTime dayOf(const QDate& d)
{
    return QDateTime(d, QTime(0, 0));
}

QDateTime timeOfDay(const QTime& t)
{
    // The same base date that gridDateTime gives a bare time.
    return QDateTime(QDate(1899, 12, 30), t);
}

// Germany and Austria by name get their German name and code.
void countryRule(OrderPosition& row, const OrderPosition& current, const char* landColumn,
                 const QStringList& codeColumns)
{
    const QString column = QString::fromLatin1(landColumn);
    // The value just written in this row wins. Otherwise the order's existing row, passed as
    // current, is read, which matters when updating an Auction Studio order.
    const auto land = [&] { return row.contains(column) ? row.value(column).toString() : current.value(column).toString(); };
    const auto set = [&](const QString& name, const char* code) {
        row.insert(column, name);
        for (const QString& c : codeColumns)
            row.insert(c, QString::fromLatin1(code));
    };
    // Both checks always run. After "Germany" is rewritten to "Deutschland", the Austria check
    // reads the new name and does nothing. The code goes into every listed code column.
    if (land() == QLatin1String("Germany") || land() == QLatin1String("Deutschland"))
        set(QStringLiteral("Deutschland"), "DE");
    if (land() == QLatin1String("Austria") || land() == QStringLiteral("Österreich"))
        set(QStringLiteral("Österreich"), "AT");
}

} // namespace

GridImport::GridImport(AppContext& ctx, Log& log, ColumnAssignment& assignment, ShopDefinitions& shops,
                       OrderRows& orders)
    : ctx_(ctx), log_(log), assignment_(assignment), grid_(assignment.grid()), shops_(shops), orders_(orders)
{
}

QString GridImport::key(const ColumnTable& columns, int r) const
{
    // The OrderID cell cut to 30 characters. Rows are grouped into orders by this cut value.
    return grid_.cell(r, columns.column(kOrderId)).left(30);
}

void GridImport::stop(int gridRow, const QString& field, const QString& message) const
{
    // stop is noreturn. It logs the line before throwing, so the caller only needs to let the
    // exception pass.
    QString where = grid_.source.isEmpty() ? QStringLiteral("Raster") : QStringLiteral("Datei ") + grid_.source;
    where += QStringLiteral(", Zeile ") + QString::number(gridRow);
    if (!field.isEmpty())
        where += QStringLiteral(", Feld ") + field;
    const QString line = QStringLiteral("Import abgebrochen (") + where + QStringLiteral("): ") + message;
    log_.writelogentry(line);
    throw ImportStopped(line.toStdString());
}

void GridImport::run(Variant variant)
{
    // The counters are reset for each run. writtenThisRun_ separates orders made now from orders
    // the shop already had.
    written_ = 0;
    writtenThisRun_.clear();
    // The assignment is stored before anything else, so it is kept even when the run aborts
    // further on.
    assignment_.feldzuweisungspeichern();
    const ColumnTable columns = ColumnTable::scan(grid_, knownNames(variant));
    orders_.openForShop();
    // MissingAssignment carries the field name. showMessage is optional, so a caller without one
    // only gets the exception.
    for (const char* required : {"OrderID", "ShopEmail"}) {
        if (columns.assigned(QString::fromLatin1(required)))
            continue;
        if (showMessage)
            showMessage(QStringLiteral("Das Feld %1 muss zugewiesen sein").arg(QLatin1String(required)));
        throw MissingAssignment(QString::fromLatin1(required));
    }
    // A non-numeric row entry throws SilentAbort here, before any row is touched.
    const Range r = range();
    // The fill-down runs before the passes, so writeFields already reads the copied values.
    if (variant == Variant::Ebay)
        fillDown(columns, r);
    if (variant == Variant::AuctionStudio)
        auctionStudioPass(columns, r);
    else
        insertPass(variant, columns, r);
    log_.writelogentry(QStringLiteral("Import abgeschlossen"));
}

// Rows 0 and 1 are never data, and rows beyond the grid do not exist: the range keeps inside.
GridImport::Range GridImport::range()
{
    bool okFirst = false;
    bool okLast = false;
    const int first = grid_.zeileVon.trimmed().toInt(&okFirst);
    const int last = grid_.zeileBis.trimmed().toInt(&okLast);
    if (!okFirst || !okLast) {
        if (showMessage)
            showMessage(QStringLiteral("Die Zeilenangaben \"%1\" und \"%2\" sind keine gültigen Zeilennummern")
                            .arg(grid_.zeileVon, grid_.zeileBis));
        throw SilentAbort();
    }
    // For example, "0" to "999" on a 50-row grid becomes AssignmentGrid::FirstDataRow to 49. If
    // first exceeds last, both passes do nothing.
    return {std::max(first, int(AssignmentGrid::FirstDataRow)), std::min(last, grid_.rows() - 1)};
}

void GridImport::fillDown(const ColumnTable& columns, const Range& r)
{
    QString above;
    for (int row = r.first; row <= r.last; ++row) {
        const QString k = key(columns, row);
        // The comparison is with the row directly above, so values cascade. With rows 5, 6 and 7
        // of one order and a name only in 5, row 6 copies from 5 and row 7 copies from the already
        // filled 6. Empty keys never fill.
        if (!k.isEmpty() && k == above) {
            for (const char* name : kFillDown) {
                const int c = columns.column(QString::fromLatin1(name));
                if (c > 0 && grid_.cellEmpty(row, c))
                    grid_.setCell(row, c, grid_.cell(row - 1, c));
            }
        }
        above = k;
    }
}

void GridImport::writeFields(Variant v, const ColumnTable& columns, int r, OrderPosition& row,
                             const OrderPosition& current) const
{
    // insert replaces, which is why a later kFields entry wins. ShopANAlternativ, for example,
    // overwrites ShopArtikelnummer.
    const auto put = [&row](const char* column, const QVariant& value) { row.insert(QString::fromLatin1(column), value); };
    for (const Field& f : kFields) {
        // A field unknown to the variant skips the default rules further down as well.
        if (!(f.known & bit(v)))
            continue;
        const QString target = QString::fromLatin1(f.target);
        const int c = columns.column(target);
        // Only assigned fields read a cell. Unassigned ones go straight to the rules below.
        if (c > 0) {
            const QString cell = grid_.cell(r, c);
            try {
                switch (f.kind) {
                case Kind::Text:
                    put(f.column, textN(cell, f.width));
                    break;
                case Kind::Email:
                    // The cut comes first, then A to Z are lowered, then the result is trimmed.
                    put(f.column, text::trimControls(lowerAscii(cell.left(f.width))));
                    break;
                case Kind::ANAlternativ:
                    // An empty alternative leaves the article number written by the earlier entry.
                    if (const QString t = textN(cell, f.width); !t.isEmpty())
                        put(f.column, t);
                    break;
                case Kind::Number:
                    put(f.column, feldinfloat(cell));
                    break;
                case Kind::Money:
                    // Bridge answers carry plain numbers. The other sources may append "EUR".
                    put(f.column, v == V::BridgeAnswer ? feldinfloat(cell) : withoutMark(cell, QStringLiteral("EUR")));
                    break;
                case Kind::Percent:
                    put(f.column, withoutMark(cell, QStringLiteral("%")));
                    break;
                case Kind::Date:
                    put(f.column, dayOf(feldindatum(cell)));
                    break;
                case Kind::Time: {
                    const QString t = textN(cell, f.width);
                    // An empty time cell stores a null value instead of refusing the row.
                    put(f.column, t.isEmpty() ? QVariant() : QVariant(gridDateTime(t)));
                    break;
                }
                case Kind::DateTime: {
                    QString t = cell;
                    // Bridge answers write dashes, so "2023-12-31 18:05" becomes "2023/12/31
                    // 18:05" and matches the year-first form. The split result overwrites whatever
                    // the Date and Time entries wrote before.
                    if (v == V::BridgeAnswer)
                        t = text::trimControls(t).replace(QLatin1Char('-'), QLatin1Char('/'));
                    const QDateTime dt = gridDateTime(t);
                    put("ShopDatum", dayOf(dt.date()));
                    put("ShopUhrzeit", timeOfDay(dt.time()));
                    break;
                }
                }
            } catch (const std::exception& e) {
                // Conversion errors carry the target name into the stop message. The row, and with
                // it the run, ends here.
                stop(r, target, QString::fromUtf8(e.what()));
            }
        }
        // What follows an entry whether it is assigned or not.
        if (target == QLatin1String("ShopDatumUhrzeit") && v == V::Ebay && !columns.assigned(QStringLiteral("ShopDatum"))
            && !columns.assigned(QStringLiteral("ShopUhrzeit")) && !columns.assigned(target)) {
            const QDateTime now = ctx_.now();
            put("ShopDatum", dayOf(now.date()));
            put("ShopUhrzeit", timeOfDay(now.time()));
        } else if (target == QLatin1String("ShopLand")) {
            countryRule(row, current, "ShopLand", {QStringLiteral("Laenderkuerzel"), QStringLiteral("ShopLaenderkuerzel")});
        } else if (target == QLatin1String("ShopLieferLand")) {
            countryRule(row, current, "ShopLieferLand", {QStringLiteral("ShopLieferLaenderkuerzel")});
        } else if (target == QLatin1String("ShopAnzahl") && v == V::Ebay && c == 0) {
            put("ShopAnzahl", 1.0);
        } else if (target == QLatin1String("ShopCustomersStatus") && v == V::BridgeAnswer && c == 0
                   && shops_.currentKind() == QLatin1String("VirtueMart")) {
            put("ShopCustomersStatus", QStringLiteral("3"));
        }
    }
}

// All rows of one order go in one writeOrder call. If it fails, the stop message names the order's
// first grid row.
void GridImport::commitNew(const std::vector<OrderPosition>& rows, const std::vector<int>& gridRows, Variant v)
{
    try {
        orders_.writeOrder(rows);
    } catch (const std::exception& e) {
        stop(gridRows.front(), QString(), QString::fromUtf8(e.what()));
    }
    // A fresh scan for OrderID alone, giving the column that is coloured.
    const ColumnTable columns = ColumnTable::scan(grid_, {kOrderId});
    for (std::size_t i = 0; i < gridRows.size(); ++i) {
        // Auction Studio: the second row of a new order updated the row the first one made.
        const bool updated = v == V::AuctionStudio && i > 0;
        // Rows that were written turn green, or yellow for the merged rows of an Auction Studio
        // order. Column 1 turns green as well.
        grid_.setColour(gridRows[i], columns.column(kOrderId), updated ? CellColour::Yellow : CellColour::Green);
        grid_.setColour(gridRows[i], 1, CellColour::Green);
    }
    // Recording the key keeps a later, separated group with the same key from being skipped. That
    // group is written by its own writeOrder call.
    writtenThisRun_.insert(rows.front().value(kOrderId).toString());
    ++written_;
}

// eBay and bridge answers: new orders only; the rows of one order go in together.
void GridImport::insertPass(Variant v, const ColumnTable& columns, const Range& r)
{
    const int orderColumn = columns.column(kOrderId);
    const int articleColumn = columns.column(QStringLiteral("ShopArtikelnummer"));
    QString pendingKey;
    std::vector<OrderPosition> rows;
    std::vector<int> gridRows;
    const auto flush = [&] {
        if (!rows.empty())
            commitNew(rows, gridRows, v);
        rows.clear();
        gridRows.clear();
    };
    for (int row = r.first; row <= r.last; ++row) {
        // Every row starts red. Only commitNew recolours, so skipped rows stay red.
        grid_.setColour(row, orderColumn, CellColour::Red);
        const QString k = key(columns, row);
        // A key change ends the pending order. Only adjacent rows with one key form one order.
        if (k != pendingKey)
            flush();
        pendingKey = k;
        // pendingKey is still set to the empty key, so a non-empty key that follows starts a new
        // order.
        if (k.isEmpty())
            continue;
        // Orders the shop had before this run are skipped whole.
        if (orders_.hasOrder(k) && !writtenThisRun_.contains(k))
            continue;
        // An eBay row without an article number is dropped. Later rows of the same order still
        // join the group.
        if (v == V::Ebay && articleColumn > 0 && grid_.cellEmpty(row, articleColumn))
            continue;
        OrderPosition position{{kOrderId, k}};
        // With no existing row given, countryRule only sees what this row wrote.
        writeFields(v, columns, row, position, {});
        rows.push_back(std::move(position));
        gridRows.push_back(row);
    }
    // The last pending order is never followed by a key change, so it is flushed here.
    flush();
}

// Auction Studio: one row per order; a known order's first row is updated.
void GridImport::auctionStudioPass(const ColumnTable& columns, const Range& r)
{
    const int orderColumn = columns.column(kOrderId);
    int row = r.first;
    while (row <= r.last) {
        // Unlike insertPass, no key was seen before the run here: every row with a key is written,
        // as a new order or as an update.
        const QString k = key(columns, row);
        if (k.isEmpty()) {
            grid_.setColour(row, orderColumn, CellColour::Red);
            ++row;
            continue;
        }
        std::vector<int> gridRows;
        // The rows of the group are merged into one set of values. A later row overwrites each
        // assigned field, even with an empty cell.
        for (; row <= r.last && key(columns, row) == k; ++row)
            gridRows.push_back(row);
        const std::optional<OrderPosition> existing = orders_.firstRowOfOrder(k);
        const OrderPosition current = existing.value_or(OrderPosition());
        OrderPosition values;
        // An update leaves OrderID out of the values. Only new orders carry it.
        if (!existing)
            values.insert(kOrderId, k);
        for (const int g : gridRows)
            writeFields(V::AuctionStudio, columns, g, values, current);
        if (!existing) {
            // One order row, but every grid row of the group is passed, so rows after the first
            // are coloured yellow.
            commitNew({values}, gridRows, V::AuctionStudio);
            continue;
        }
        try {
            // The update targets the existing first row through its ID column. A failure stops at
            // the group's first grid row.
            orders_.updateOrderRow(current.value(QStringLiteral("ID")).toString(), values);
        } catch (const std::exception& e) {
            stop(gridRows.front(), QString(), QString::fromUtf8(e.what()));
        }
        for (const int g : gridRows) {
            grid_.setColour(g, orderColumn, CellColour::Yellow);
            grid_.setColour(g, 1, CellColour::Green);
        }
        // An updated order counts once, the same as a new one.
        ++written_;
    }
}
