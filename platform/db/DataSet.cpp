#include "platform/db/DataSet.h"

#include "platform/text/GermanFormat.h"

#include <QScopedValueRollback>
#include <QSqlField>
#include <QSqlRecord>
#include <algorithm>
#include <numeric>

namespace {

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
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    if (isNumber(a) && isNumber(b)) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return a.toString().compare(b.toString(), Qt::CaseInsensitive);
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b || a.toString() == b.toString();
}

} // namespace

DataSet::DataSet(QObject* parent) : QAbstractTableModel(parent) {}

void DataSet::setUpdateTable(const QString& table, const QStringList& keyFields)
{
    table_ = table;
    keys_ = keyFields;
}

void DataSet::setTextCutter(std::function<QString(const QString&, const QString&)> cutter)
{
    cutter_ = std::move(cutter);
}

void DataSet::open(db::Connection& connection, const QString& sql, const QVariantList& params)
{
    close();
    connection_ = &connection;
    sql_ = sql;
    params_ = params;
    load();
    scrolled();
}

void DataSet::load()
{
    QSqlQuery q = connection_->exec(sql_, params_);
    beginResetModel();
    const QSqlRecord rec = q.record();
    fields_.clear();
    fieldIndexes_.clear();
    types_.clear();
    for (int i = 0; i < rec.count(); ++i) {
        fields_.append(rec.fieldName(i));
        types_.push_back(static_cast<QMetaType::Type>(rec.field(i).metaType().id()));
    }
    rows_.clear();
    while (q.next()) {
        Row r(static_cast<std::size_t>(rec.count()));
        for (int i = 0; i < rec.count(); ++i)
            r[static_cast<std::size_t>(i)] = q.value(i);
        rows_.push_back(std::move(r));
    }
    state_ = State::Browse;
    applySort();
    endResetModel();
    current_ = rows_.empty() ? -1 : 0;
    eof_ = rows_.empty();
}

void DataSet::refresh()
{
    if (!isOpen())
        return;
    const QVariantList key = current_ >= 0 && !keys_.isEmpty() ? keyValues(rows_[static_cast<std::size_t>(current_)])
                                                                : QVariantList();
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
    if (beforeClose)
        beforeClose();
    beginResetModel();
    rows_.clear();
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
    if (state_ == State::Edit || state_ == State::Insert)
        post();
    if (rows_.empty()) {
        current_ = -1;
        eof_ = true;
        return;
    }
    current_ = std::clamp(row, 0, recordCount() - 1);
    eof_ = false;
    scrolled();
}

bool DataSet::locate(const QString& field, const QVariant& value)
{
    const int f = fieldIndex(field);
    if (f < 0)
        return false;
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
    return rows_[static_cast<std::size_t>(current_)][static_cast<std::size_t>(f)];
}

QVariant DataSet::oldValue(const QString& field) const
{
    const int f = fieldIndex(field);
    if (f < 0)
        throw db::DbError(("Feld '" + field + "' nicht gefunden").toStdString());
    if (current_ < 0 || state_ == State::Insert)
        return {};
    return rows_[static_cast<std::size_t>(current_)][static_cast<std::size_t>(f)];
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
    if (cutter_ && v.typeId() == QMetaType::QString)
        v = cutter_(fields_[f], v.toString());
    buffer_[static_cast<std::size_t>(f)] = v;
    emit valuesChanged();
}

void DataSet::edit()
{
    if (state_ != State::Browse)
        return;
    if (current_ < 0)
        throw db::DbError("Keine Daten zum Bearbeiten");
    buffer_ = rows_[static_cast<std::size_t>(current_)];
    state_ = State::Edit;
}

void DataSet::append()
{
    if (state_ == State::Edit || state_ == State::Insert)
        post();
    if (state_ == State::Inactive)
        throw db::DbError("Datenmenge ist geschlossen");
    buffer_.assign(static_cast<std::size_t>(fields_.size()), QVariant());
    beginInsertRows({}, recordCount(), recordCount());
    rows_.push_back(buffer_);
    endInsertRows();
    current_ = recordCount() - 1;
    eof_ = false;
    state_ = State::Insert;
    if (onNewRecord)
        onNewRecord();
    scrolled();
}

void DataSet::post()
{
    if (state_ != State::Edit && state_ != State::Insert)
        return;
    if (beforePost)
        beforePost();
    Row& stored = rows_[static_cast<std::size_t>(current_)];
    if (state_ == State::Insert)
        insertRow(buffer_);
    else
        updateRow(stored, buffer_);
    stored = buffer_;
    state_ = State::Browse;
    emit dataChanged(index(current_, 0), index(current_, columnCount() - 1));
    emit valuesChanged();
}

void DataSet::cancel()
{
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
    const Row& row = rows_[static_cast<std::size_t>(current_)];
    QStringList where;
    for (const QString& k : keys_)
        where.append(k + QStringLiteral(" = ?"));
    connection_->write(QStringLiteral("DELETE FROM ") + table_ + QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")),
                      keyValues(row));
    removeCurrentRow(current_);
}

void DataSet::removeCurrentRow(int next)
{
    {
        // A view that moves its current row while the row goes must not move the dataset.
        const QScopedValueRollback<bool> removing(removingRow_, true);
        beginRemoveRows({}, current_, current_);
        rows_.erase(rows_.begin() + current_);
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
    QStringList cols;
    QStringList marks;
    QVariantList values;
    for (int i = 0; i < fields_.size(); ++i) {
        const QVariant& v = row[static_cast<std::size_t>(i)];
        if (v.isNull())
            continue;
        cols.append(fields_[i]);
        marks.append(QStringLiteral("?"));
        values.append(v);
    }
    connection_->write(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(table_, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                      values);
}

void DataSet::updateRow(const Row& before, const Row& after)
{
    if (table_.isEmpty())
        throw db::DbError("Datenmenge ist schreibgeschützt");
    QStringList sets;
    QVariantList values;
    for (int i = 0; i < fields_.size(); ++i) {
        const auto f = static_cast<std::size_t>(i);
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
    values.append(keyValues(before));
    connection_->write(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                          .arg(table_, sets.join(QStringLiteral(", ")), where.join(QStringLiteral(" AND "))),
                      values);
}

void DataSet::setSortText(const QString& sort)
{
    const QString previous = sort_;
    sort_ = sort;
    if (!isOpen())
        return;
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

void DataSet::applySort()
{
    if (sort_.trimmed().isEmpty())
        return;
    struct Key {
        int field;
        bool descending;
    };
    std::vector<Key> keys;
    for (QString part : sort_.split(QLatin1Char(','))) {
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
    std::stable_sort(rows_.begin(), rows_.end(), [&keys](const Row& a, const Row& b) {
        for (const Key& k : keys) {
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
    const bool editing = index.row() == current_ && (state_ == State::Edit || state_ == State::Insert);
    const QVariant& v = editing ? buffer_[static_cast<std::size_t>(index.column())]
                                : rows_[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())];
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
