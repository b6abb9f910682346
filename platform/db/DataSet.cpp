/*
 * Serves query rows as a table model in two modes: open loads every row into rows_ and sorts in
 * memory, while openWindow keeps a Window that reads the view's keys in database order in growing
 * chunks and the rows by key a page at a time, holding a bounded cache. One place is current; edit
 * and setValue copy its row into buffer_, and post writes the buffer with an INSERT or UPDATE by
 * key and stores it back at that place. Moves and appends post a pending edit first, and most
 * moves end in scrolled.
 */
#include "platform/db/DataSet.h"

#include "platform/text/GermanFormat.h"
#include "platform/text/Text.h"

#include <QScopedValueRollback>
#include <QSqlField>
#include <QSet>
#include <QSqlRecord>
#include <algorithm>
#include <numeric>
#include <unordered_map>

namespace {

// Bool counts as a number, so in a sort true and false compare as 1 and 0 against other numeric
// values.
bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// Nulls first, numbers by value, everything else as text without regard to case.
int compareValues(const QVariant& a, const QVariant& b)
{
    // A null sorts before any value and two nulls are equal, so ascending order puts empty cells
    // first.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    // Doubles are used only when both sides are numeric: Int 10 against the text "9" compares as
    // text and gives -1, since '1' sorts before '9'.
    if (isNumber(a) && isNumber(b)) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return a.toString().compare(b.toString(), Qt::CaseInsensitive);
}

// A window reads this many rows at a time and keeps this many at most; its first keys are a
// few screens, and every later read at least doubles them (a sort without an index costs the
// database the same for few keys as for many).
constexpr int kPageRows = 100;
constexpr int kKeyChunk = 200;
// When a page would push the cached rows past this, the whole cache is dropped before the page is
// read.
constexpr std::size_t kKeptRows = 2000;

// Decides whether updateRow writes a column: values are equal when QVariant equality or their
// texts agree, so Int 5 and "5" match; a null equals only a null.
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b || a.toString() == b.toString();
}

} // namespace

// The keys of a window's rows in the view's order (read as far as they were needed) and the
// rows read so far, by key.
struct DataSet::Window {
    QString where;
    QString orderBy;
    // The count read at load; append adds one, a removal subtracts one, and key reading stops once
    // this many keys are held.
    int total = 0;
    std::vector<QVariant> keys;
    // Set when a key read came back short or reached total; then fetchKeys reads nothing more
    // until the keys are cleared.
    bool allKeys = false;
    std::unordered_map<QString, Row> rows;
    Row empty;
};

DataSet::DataSet(QObject* parent) : QAbstractTableModel(parent) {}

DataSet::~DataSet() = default;

void DataSet::setUpdateTable(const QString& table, const QStringList& keyFields)
{
    table_ = table;
    keys_ = keyFields;
}

void DataSet::setTextWidths(std::function<int(const QString&)> widthOf)
{
    widthOf_ = std::move(widthOf);
    widths_.assign(widths_.size(), -1);
}

// Asks widthOf_ once per field and keeps the answer; a negative answer is stored as 0. Only
// setValue calls it, and only when widthOf_ is set.
int DataSet::widthAt(int field) const
{
    int& width = widths_[static_cast<std::size_t>(field)];
    if (width < 0)
        width = std::max(widthOf_(fields_[field]), 0);
    return width;
}

void DataSet::open(db::Connection& connection, const QString& sql, const QVariantList& params)
{
    // Closing first runs beforeClose on the old data; if the statement then throws, the dataset
    // stays closed.
    close();
    connection_ = &connection;
    sql_ = sql;
    params_ = params;
    load();
    scrolled();
}

void DataSet::openWindow(db::Connection& connection, const QString& where, const QVariantList& params,
                         const QString& sortText)
{
    close();
    if (table_.isEmpty() || keys_.size() != 1)
        throw db::DbError("Datenmenge ohne Tabelle und Schlüssel");
    connection_ = &connection;
    sql_ = QStringLiteral("select * from ") + table_ + QStringLiteral(" WHERE ") + where;
    params_ = params;
    window_ = std::make_unique<Window>();
    window_->where = where;
    sort_ = sortText;
    try {
        loadWindow();
    } catch (...) {
        window_.reset();
        state_ = State::Inactive;
        throw;
    }
    scrolled();
}

void DataSet::loadWindow()
{
    Window& w = *window_;
    // Only this query's record is used, for the field names and types; none of its rows is read
    // here.
    QSqlQuery q = connection_->exec(connection_->limitRows(sql_, 0), params_);
    const int total = connection_
                          ->scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table_ + QStringLiteral(" WHERE ") + w.where,
                                   params_)
                          .toInt();
    beginResetModel();
    const QSqlRecord rec = q.record();
    readFields(rec);
    rows_.clear();
    w.total = total;
    w.keys.clear();
    w.allKeys = false;
    w.rows.clear();
    w.empty.assign(static_cast<std::size_t>(fields_.size()), QVariant());
    // orderByFor needs the fields just read and throws for a sort text naming no field; the model
    // reset is ended before the error passes on.
    try {
        w.orderBy = orderByFor(sort_);
    } catch (...) {
        endResetModel();
        throw;
    }
    state_ = State::Browse;
    endResetModel();
    current_ = total > 0 ? 0 : -1;
    eof_ = total == 0;
}

// "[Feld1], [Feld2] DESC, [Key]" from a sort text; only the dataset's own fields pass.
// The fields of a sort text ("Feld1,[Feld 2] DESC"); a name that is not a field is refused.
std::vector<DataSet::SortKey> DataSet::sortKeys(const QString& sort) const
{
    // Each comma-separated part may end in " DESC" (any case, after a space) and may be bracketed:
    // "Name, [Ort] desc" gives Name ascending, then Ort descending.
    std::vector<SortKey> keys;
    if (sort.trimmed().isEmpty())
        return keys;
    for (QString part : sort.split(QLatin1Char(','))) {
        part = part.trimmed();
        bool desc = false;
        if (part.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive)) {
            desc = true;
            part.chop(5);
        }
        part = part.trimmed();
        if (part.startsWith(QLatin1Char('[')) && part.endsWith(QLatin1Char(']')))
            part = part.mid(1, part.size() - 2);
        const int f = fieldIndex(part);
        if (f < 0)
            throw db::DbError(("Sortierung nach '" + part + "' nicht möglich").toStdString());
        keys.push_back({f, desc});
    }
    return keys;
}

// "[Feld1], [Feld2] DESC, [Key]": only the dataset's own field names reach the statement.
QString DataSet::orderByFor(const QString& sort) const
{
    // The key field always comes last, so rows of equal sort values keep one fixed order and
    // chunked offset reads give the same sequence: sort "Ort DESC" with key Nr gives "[Ort] DESC,
    // [Nr]".
    QStringList parts;
    for (const SortKey& k : sortKeys(sort))
        parts.append(QLatin1Char('[') + fields_[k.field] + QLatin1Char(']')
                     + (k.descending ? QStringLiteral(" DESC") : QString()));
    parts.append(QLatin1Char('[') + keys_.first() + QLatin1Char(']'));
    return parts.join(QStringLiteral(", "));
}

void DataSet::readFields(const QSqlRecord& rec)
{
    fields_.clear();
    fieldIndexes_.clear();
    types_.clear();
    // insertTexts_ is cleared too, since its masks address fields by position, and every text
    // width is asked again.
    insertTexts_.clear();
    for (int i = 0; i < rec.count(); ++i) {
        fields_.append(rec.fieldName(i));
        types_.push_back(static_cast<QMetaType::Type>(rec.field(i).metaType().id()));
    }
    widths_.assign(static_cast<std::size_t>(fields_.size()), -1);
}

int DataSet::recordCount() const
{
    return window_ ? window_->total : static_cast<int>(rows_.size());
}

// Keys for the places up to `upTo`, a chunk at a time from where the last read ended.
void DataSet::fetchKeys(int upTo) const
{
    Window& w = *window_;
    // Each round reads from the current end, at least kKeyChunk keys, as many as already held, and
    // what is still missing: with 400 held and upTo 1000 it asks for 601, ending at 1001.
    while (!w.allKeys && static_cast<int>(w.keys.size()) <= upTo) {
        const int before = static_cast<int>(w.keys.size());
        const int wanted = std::max({kKeyChunk, before, upTo + 1 - before});
        const QString select = QStringLiteral("SELECT [") + keys_.first() + QStringLiteral("] FROM ") + table_
            + QStringLiteral(" WHERE ") + w.where + QStringLiteral(" ORDER BY ") + w.orderBy;
        QSqlQuery q = connection_->exec(connection_->pageRows(select, before, wanted), params_);
        while (q.next())
            w.keys.push_back(q.value(0));
        if (static_cast<int>(w.keys.size()) - before < wanted || static_cast<int>(w.keys.size()) >= w.total)
            w.allKeys = true;
    }
}

void DataSet::fetchAllKeys() const
{
    // Asking for a place past both total and the keys held makes fetchKeys loop until a read comes
    // back short or total is reached.
    if (window_ && !window_->allKeys)
        fetchKeys(std::max(window_->total, static_cast<int>(window_->keys.size())) + kKeyChunk);
}

// The rows of the page that holds place i, those not at hand, by their keys.
void DataSet::fetchPage(int i) const
{
    Window& w = *window_;
    // Pages are aligned to multiples of kPageRows: place 257 reads places 200 to 299, or up to
    // total when it is smaller.
    const int from = i / kPageRows * kPageRows;
    const int to = std::min(w.total, from + kPageRows);
    fetchKeys(to - 1);
    QVariantList wanted;
    QStringList marks;
    for (int r = from; r < std::min(to, static_cast<int>(w.keys.size())); ++r) {
        const QVariant& key = w.keys[static_cast<std::size_t>(r)];
        // Null keys, the placeholder of an appended row not yet posted, and rows already cached
        // are not asked for.
        if (key.isNull() || w.rows.count(key.toString()))
            continue;
        wanted.append(key);
        marks.append(QStringLiteral("?"));
    }
    if (wanted.isEmpty())
        return;
    if (w.rows.size() + static_cast<std::size_t>(wanted.size()) > kKeptRows)
        w.rows.clear();
    // The keys go in as bound parameters of one IN list; rows deleted meanwhile simply do not come
    // back.
    QSqlQuery q = connection_->exec(QStringLiteral("SELECT * FROM ") + table_ + QStringLiteral(" WHERE [") + keys_.first()
                                        + QStringLiteral("] IN (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
                                    wanted);
    // Each row is filed under its key field's text, matching the text rowAt derives from the key
    // list.
    const int keyField = fieldIndex(keys_.first());
    while (q.next()) {
        Row r(static_cast<std::size_t>(fields_.size()));
        for (int c = 0; c < fields_.size(); ++c)
            r[static_cast<std::size_t>(c)] = q.value(c);
        const QString key = r[static_cast<std::size_t>(keyField)].toString();
        w.rows[key] = std::move(r);
    }
}

const DataSet::Row& DataSet::rowAt(int i) const
{
    if (!window_)
        return rows_[static_cast<std::size_t>(i)];
    Window& w = *window_;
    fetchKeys(i);
    // Places past the keys read, or holding a null key, get the empty row.
    if (i < 0 || i >= static_cast<int>(w.keys.size()) || w.keys[static_cast<std::size_t>(i)].isNull())
        return w.empty;
    const QString key = w.keys[static_cast<std::size_t>(i)].toString();
    auto it = w.rows.find(key);
    if (it == w.rows.end()) {
        fetchPage(i);
        it = w.rows.find(key);
    }
    // A row that another user deleted meanwhile shows empty.
    return it == w.rows.end() ? w.empty : it->second;
}

void DataSet::storeRow(int i, const Row& row)
{
    if (!window_) {
        rows_[static_cast<std::size_t>(i)] = row;
        return;
    }
    // The key comes from the written row, so a new row's null placeholder is replaced by its real
    // key; the key list must already reach place i, as post ensures by reading all keys first.
    const QVariant key = keyValues(row).value(0);
    window_->keys[static_cast<std::size_t>(i)] = key;
    window_->rows[key.toString()] = row;
}

int DataSet::placeOfKey(const QVariant& key) const
{
    if (key.isNull())
        return -1;
    // All keys are read, then compared by text in view order; the first match wins.
    fetchAllKeys();
    const QString text = key.toString();
    for (std::size_t i = 0; i < window_->keys.size(); ++i) {
        if (window_->keys[i].toString() == text)
            return static_cast<int>(i);
    }
    return -1;
}

bool DataSet::locateInWindow(int field, const QVariant& value)
{
    QSqlQuery q = connection_->exec(QStringLiteral("SELECT [") + keys_.first() + QStringLiteral("], [") + fields_[field]
                                        + QStringLiteral("] FROM ") + table_ + QStringLiteral(" WHERE (") + window_->where
                                        + QStringLiteral(") AND [") + fields_[field] + QStringLiteral("] = ?"),
                                    QVariantList(params_) << value);
    QSet<QString> hits;
    while (q.next()) {
        // Hits count only when the stored text equals the value's text exactly, as the in-memory
        // locate compares; the first hit in view order becomes current.
        if (!q.value(1).isNull() && q.value(1).toString() == value.toString())
            hits.insert(q.value(0).toString());
    }
    if (hits.isEmpty())
        return false;
    fetchAllKeys();
    for (std::size_t i = 0; i < window_->keys.size(); ++i) {
        if (hits.contains(window_->keys[i].toString())) {
            moveTo(static_cast<int>(i));
            return true;
        }
    }
    return false;
}

void DataSet::load()
{
    QSqlQuery q = connection_->exec(sql_, params_);
    beginResetModel();
    const QSqlRecord rec = q.record();
    readFields(rec);
    rows_.clear();
    while (q.next()) {
        Row r(static_cast<std::size_t>(rec.count()));
        for (int i = 0; i < rec.count(); ++i)
            r[static_cast<std::size_t>(i)] = q.value(i);
        rows_.push_back(std::move(r));
    }
    state_ = State::Browse;
    // sort_ outlives close, so a sort text set before open is applied to the new rows and every
    // field it names must exist in them.
    applySort();
    endResetModel();
    current_ = rows_.empty() ? -1 : 0;
    eof_ = rows_.empty();
}

void DataSet::refresh()
{
    if (!isOpen())
        return;
    // The current key is taken before reloading; without key fields it stays empty and the first
    // row becomes current again.
    const QVariantList key = current_ >= 0 && !keys_.isEmpty() ? keyValues(rowAt(current_)) : QVariantList();
    if (window_) {
        loadWindow();
        // placeOfKey reads every key of the new view; when the row is gone, current stays where
        // loadWindow put it.
        const int place = key.isEmpty() ? -1 : placeOfKey(key.first());
        if (place >= 0)
            current_ = place;
        scrolled();
        return;
    }
    load();
    if (!key.isEmpty()) {
        for (int i = 0; i < recordCount(); ++i) {
            if (keyValues(rows_[static_cast<std::size_t>(i)]) == key) {
                current_ = i;
                break;
            }
        }
    }
    scrolled();
}

void DataSet::close()
{
    if (state_ == State::Inactive)
        return;
    // beforeClose runs while the rows and any edit buffer are still there, so it can still post.
    if (beforeClose)
        beforeClose();
    beginResetModel();
    rows_.clear();
    window_.reset();
    fields_.clear();
    fieldIndexes_.clear();
    types_.clear();
    current_ = -1;
    eof_ = true;
    state_ = State::Inactive;
    endResetModel();
}

int DataSet::fieldIndex(const QString& name) const
{
    // Misses are cached as -1 too, under the exact spelling asked for; readFields and close clear
    // the cache.
    const auto known = fieldIndexes_.constFind(name);
    if (known != fieldIndexes_.cend())
        return *known;
    int found = -1;
    for (int i = 0; i < fields_.size() && found < 0; ++i)
        if (fields_[i].compare(name, Qt::CaseInsensitive) == 0)
            found = i;
    fieldIndexes_.insert(name, found);
    return found;
}

QMetaType::Type DataSet::fieldType(const QString& name) const
{
    const int i = fieldIndex(name);
    return i < 0 ? QMetaType::UnknownType : types_[static_cast<std::size_t>(i)];
}

void DataSet::first()
{
    moveTo(0);
}

void DataSet::next()
{
    // At the last row next sets eof without moving, which ends a loop that runs until eof.
    if (current_ + 1 >= recordCount()) {
        eof_ = true;
        return;
    }
    moveTo(current_ + 1);
}

void DataSet::prior()
{
    if (current_ > 0)
        moveTo(current_ - 1);
}

void DataSet::last()
{
    moveTo(recordCount() - 1);
}

void DataSet::moveTo(int row)
{
    if (removingRow_)
        return;
    // A pending edit is posted first; if post throws, the place does not change.
    if (state_ == State::Edit || state_ == State::Insert)
        post();
    if (recordCount() == 0) {
        current_ = -1;
        eof_ = true;
        return;
    }
    // Out-of-range places are clamped: 500 with 120 rows makes place 119 current. scrolled follows
    // even when the place stays the same.
    current_ = std::clamp(row, 0, recordCount() - 1);
    eof_ = false;
    scrolled();
}

bool DataSet::locate(const QString& field, const QVariant& value)
{
    const int f = fieldIndex(field);
    if (f < 0)
        return false;
    if (window_)
        return locateInWindow(f, value);
    for (int i = 0; i < recordCount(); ++i) {
        const QVariant& v = rows_[static_cast<std::size_t>(i)][static_cast<std::size_t>(f)];
        if (!v.isNull() && v.toString() == value.toString()) {
            moveTo(i);
            return true;
        }
    }
    return false;
}

QVariant DataSet::value(const QString& field) const
{
    const int f = fieldIndex(field);
    if (f < 0)
        throw db::DbError(("Feld '" + field + "' nicht gefunden").toStdString());
    if (state_ == State::Edit || state_ == State::Insert)
        return buffer_[static_cast<std::size_t>(f)];
    if (current_ < 0)
        return {};
    return rowAt(current_)[static_cast<std::size_t>(f)];
}

QVariant DataSet::oldValue(const QString& field) const
{
    const int f = fieldIndex(field);
    if (f < 0)
        throw db::DbError(("Feld '" + field + "' nicht gefunden").toStdString());
    if (current_ < 0 || state_ == State::Insert)
        return {};
    return rowAt(current_)[static_cast<std::size_t>(f)];
}

QString DataSet::text(const QString& field) const
{
    return value(field).toString();
}

void DataSet::setValue(const QString& field, const QVariant& value)
{
    const int f = fieldIndex(field);
    if (f < 0)
        throw db::DbError(("Feld '" + field + "' nicht gefunden").toStdString());
    if (state_ == State::Browse)
        edit();
    QVariant v = value;
    if (widthOf_ && v.typeId() == QMetaType::QString)
        v = text::cutToWidth(v.toString(), widthAt(f));
    buffer_[static_cast<std::size_t>(f)] = v;
    emit valuesChanged();
}

void DataSet::edit()
{
    if (state_ != State::Browse)
        return;
    if (current_ < 0)
        throw db::DbError("Keine Daten zum Bearbeiten");
    buffer_ = rowAt(current_);
    state_ = State::Edit;
}

void DataSet::append()
{
    if (state_ == State::Edit || state_ == State::Insert)
        post();
    if (state_ == State::Inactive)
        throw db::DbError("Datenmenge ist geschlossen");
    buffer_.assign(static_cast<std::size_t>(fields_.size()), QVariant());
    // Rows keep their places: the keys are read whole before anything changes.
    fetchAllKeys();
    // The placeholder goes at the end; in a window it is a null key, which rowAt answers with the
    // empty row while data shows the buffer.
    beginInsertRows({}, recordCount(), recordCount());
    if (window_) {
        window_->keys.emplace_back();
        ++window_->total;
    } else {
        rows_.push_back(buffer_);
    }
    endInsertRows();
    current_ = recordCount() - 1;
    eof_ = false;
    state_ = State::Insert;
    // onNewRecord runs in the Insert state, so values it sets fill the buffer without starting an
    // edit.
    if (onNewRecord)
        onNewRecord();
    scrolled();
}

void DataSet::post()
{
    if (state_ != State::Edit && state_ != State::Insert)
        return;
    // A throw from beforePost or from the write leaves the state and buffer unchanged, so the edit
    // stays pending.
    if (beforePost)
        beforePost();
    // Keys are read whole before the write, so a later offset read cannot see the order shifted by
    // the new or changed row.
    fetchAllKeys();
    if (state_ == State::Insert)
        insertRow(buffer_);
    else
        updateRow(rowAt(current_), buffer_);
    storeRow(current_, buffer_);
    state_ = State::Browse;
    emit dataChanged(index(current_, 0), index(current_, columnCount() - 1));
    emit valuesChanged();
}

void DataSet::cancel()
{
    // Browse comes first so the move after the removal does not post the new row; the row before
    // it becomes current, or place 0 when the new row was first.
    if (state_ == State::Insert) {
        // The new row was never written: it goes without a trace.
        state_ = State::Browse;
        removeCurrentRow(current_ - 1);
        return;
    }
    if (state_ == State::Edit) {
        state_ = State::Browse;
        emit valuesChanged();
    }
}

void DataSet::deleteCurrent()
{
    if (state_ == State::Insert) {
        cancel();
        return;
    }
    if (current_ < 0)
        return;
    state_ = State::Browse;
    fetchAllKeys();
    const Row row = rowAt(current_);
    QStringList where;
    for (const QString& k : keys_)
        where.append(k + QStringLiteral(" = ?"));
    // The row is found by all its key fields' values as stored, not as edited.
    connection_->write(QStringLiteral("DELETE FROM ") + table_ + QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")),
                      keyValues(row));
    // The row that moves up into the freed place becomes current; after deleting the last row the
    // place is clamped to the new last.
    removeCurrentRow(current_);
}

void DataSet::removeCurrentRow(int next)
{
    {
        // A view that moves its current row while the row goes must not move the dataset.
        const QScopedValueRollback<bool> removing(removingRow_, true);
        beginRemoveRows({}, current_, current_);
        if (window_) {
            window_->keys.erase(window_->keys.begin() + current_);
            --window_->total;
        } else {
            rows_.erase(rows_.begin() + current_);
        }
        endRemoveRows();
    }
    moveTo(next < 0 ? 0 : next);
}

QVariantList DataSet::keyValues(const Row& row) const
{
    QVariantList out;
    for (const QString& k : keys_) {
        const int f = fieldIndex(k);
        out.append(f < 0 ? QVariant() : row[static_cast<std::size_t>(f)]);
    }
    return out;
}

void DataSet::insertRow(const Row& row)
{
    if (table_.isEmpty())
        throw db::DbError("Datenmenge ist schreibgeschützt");
    // One byte per field marks the non-null values, and null fields are left out: with fields A,
    // B, C and B null the mask is 1 0 1 and the statement sets only A and C.
    QByteArray set(fields_.size(), '\0');
    QVariantList values;
    values.reserve(fields_.size());
    for (int i = 0; i < fields_.size(); ++i) {
        const QVariant& v = row[static_cast<std::size_t>(i)];
        if (v.isNull())
            continue;
        set[i] = 1;
        values.append(v);
    }
    // Rows of one writer mostly set the same columns: their statement is built once.
    QString& sql = insertTexts_[set];
    if (sql.isEmpty()) {
        QStringList cols;
        for (int i = 0; i < fields_.size(); ++i)
            if (set[i])
                cols.append(fields_[i]);
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table_, cols.join(QStringLiteral(", ")),
                       QStringList(cols.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
    }
    connection_->write(sql, values);
}

void DataSet::updateRow(const Row& before, const Row& after)
{
    if (table_.isEmpty())
        throw db::DbError("Datenmenge ist schreibgeschützt");
    QStringList sets;
    QVariantList values;
    for (int i = 0; i < fields_.size(); ++i) {
        const auto f = static_cast<std::size_t>(i);
        // Only columns whose value changed are set; without any change no statement runs.
        if (sameValue(before[f], after[f]))
            continue;
        sets.append(fields_[i] + QStringLiteral(" = ?"));
        values.append(after[f]);
    }
    if (sets.isEmpty())
        return;
    QStringList where;
    for (const QString& k : keys_)
        where.append(k + QStringLiteral(" = ?"));
    // The key values come from the row before the edit, so a changed key still finds the stored
    // row.
    values.append(keyValues(before));
    connection_->write(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                          .arg(table_, sets.join(QStringLiteral(", ")), where.join(QStringLiteral(" AND "))),
                      values);
}

void DataSet::setSortText(const QString& sort)
{
    const QString previous = sort_;
    if (window_)
        return sortWindow(sort);
    sort_ = sort;
    if (!isOpen())
        return;
    // The current row is copied before sorting and found again by equal values afterwards; the
    // first equal row wins.
    const Row* currentRow = current_ >= 0 ? &rows_[static_cast<std::size_t>(current_)] : nullptr;
    const Row keep = currentRow ? *currentRow : Row();
    beginResetModel();
    try {
        applySort();
    } catch (...) {
        // A refused sort text leaves the previous one in force.
        sort_ = previous;
        endResetModel();
        throw;
    }
    endResetModel();
    if (currentRow) {
        for (int i = 0; i < recordCount(); ++i) {
            if (rows_[static_cast<std::size_t>(i)] == keep) {
                current_ = i;
                break;
            }
        }
    }
    scrolled();
}

// A refused sort text throws before anything changes.
void DataSet::sortWindow(const QString& sort)
{
    const QString orderBy = orderByFor(sort);
    const QVariantList key = current_ >= 0 ? keyValues(rowAt(current_)) : QVariantList();
    beginResetModel();
    sort_ = sort;
    window_->orderBy = orderBy;
    window_->keys.clear();
    window_->allKeys = false;
    endResetModel();
    // placeOfKey reads every key in the new order to find the current row again.
    const int place = key.isEmpty() ? -1 : placeOfKey(key.first());
    if (place >= 0)
        current_ = place;
    scrolled();
}

void DataSet::applySort()
{
    if (sort_.trimmed().isEmpty())
        return;
    const std::vector<SortKey> keys = sortKeys(sort_);
    // stable_sort keeps the load order among rows equal in every sort field; a descending key
    // flips the comparison, so 3, 1, 2 with DESC ends as 3, 2, 1.
    std::stable_sort(rows_.begin(), rows_.end(), [&keys](const Row& a, const Row& b) {
        for (const SortKey& k : keys) {
            const int c = compareValues(a[static_cast<std::size_t>(k.field)], b[static_cast<std::size_t>(k.field)]);
            if (c != 0)
                return k.descending ? c > 0 : c < 0;
        }
        return false;
    });
}

void DataSet::scrolled()
{
    emit currentChanged();
    if (afterScroll)
        afterScroll();
}

int DataSet::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : recordCount();
}

int DataSet::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(fields_.size());
}

QVariant DataSet::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= recordCount() || index.column() >= columnCount())
        return {};
    // The current row shows the edit buffer while editing, so unposted values appear in the grid.
    const bool editing = index.row() == current_ && (state_ == State::Edit || state_ == State::Insert);
    QVariant v;
    try {
        v = editing ? buffer_[static_cast<std::size_t>(index.column())]
                    : rowAt(index.row())[static_cast<std::size_t>(index.column())];
    } catch (const db::DbError&) {
        // A page that cannot be read shows empty cells; the next look reads it again.
        return {};
    }
    // EditRole gives the raw value; DisplayRole formats doubles and dates in German style; every
    // other role gets nothing.
    if (role == Qt::EditRole)
        return v;
    if (role != Qt::DisplayRole || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return german::floatToStr(v.toDouble());
    case QMetaType::QDateTime:
        return german::dateTimeToStr(v.toDateTime());
    case QMetaType::QDate:
        return german::dateToStr(v.toDate());
    default:
        return v.toString();
    }
}

QVariant DataSet::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columnCount())
        return fields_[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}
