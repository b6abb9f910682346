#pragma once

#include "platform/db/Database.h"

#include <QAbstractTableModel>
#include <QSqlRecord>
#include <QHash>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

// A dataset in memory over one SELECT: every row is loaded (a static cursor), one row is
// current, and it is edited in place and posted back to its table by key. It is the model the
// data grids show and the thing the bound edits work on.
class DataSet : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    explicit DataSet(QObject* parent = nullptr);
    ~DataSet() override;

    // The table rows are written to and the columns that find a row again.
    void setUpdateTable(const QString& table, const QStringList& keyFields);
    // The width a text written into a column is cut to (0: no limit); asked once per column
    // while the statement's fields stay the same.
    void setTextWidths(std::function<int(const QString&)> widthOf);

    // Runs the statement and loads its rows; the first row becomes current.
    void open(db::Connection& connection, const QString& sql, const QVariantList& params = {});
    // Opens "select * from <update table> WHERE <where>" as a window over the rows: only the
    // rows looked at are read, a page at a time, and the sort runs in the database (rows of
    // equal sort values by their key). Needs the update table and one key field. Before the
    // first change the view's keys are read whole, so rows keep their places until refresh.
    void openWindow(db::Connection& connection, const QString& where, const QVariantList& params = {},
                    const QString& sortText = {});
    bool isWindow() const { return window_ != nullptr; }
    // Runs the last statement again and keeps the current row by its key where it can.
    void refresh();
    // Saves nothing; a pending edit is the caller's to post (beforeClose may do it).
    void close();
    bool isOpen() const { return state_ != State::Inactive; }
    State state() const { return state_; }
    const QString& sql() const { return sql_; }

    // Fields of the statement.
    const QStringList& fieldNames() const { return fields_; }
    int fieldIndex(const QString& name) const; // case-insensitive, -1 when missing
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }
    QMetaType::Type fieldType(const QString& name) const;

    // Navigation.
    int recordCount() const;
    int currentRow() const { return current_; }
    bool isEmpty() const { return recordCount() == 0; }
    bool eof() const { return eof_; }
    void first();
    void next();
    void prior();
    void last();
    void moveTo(int row);
    // Makes the first row whose field equals the value (exact text) current.
    bool locate(const QString& field, const QVariant& value);

    // Values of the current row (with the edit buffer while editing).
    QVariant value(const QString& field) const;
    QString text(const QString& field) const;
    // The stored value of the current row, before the pending edit; null for a new row.
    QVariant oldValue(const QString& field) const;
    // Sets a value, entering the edit state when browsing; texts pass the cutter.
    void setValue(const QString& field, const QVariant& value);

    void edit();
    void append();
    // Writes the current row (BeforePost first); throws db::DbError when refused.
    void post();
    void cancel();
    void deleteCurrent();

    // In-memory sort: "Feld1,Feld2 DESC".
    void setSortText(const QString& sort);
    const QString& sortText() const { return sort_; }

    // Handlers, in place of the dataset events.
    std::function<void()> onNewRecord;
    std::function<void()> beforePost;
    std::function<void()> afterScroll;
    std::function<void()> beforeClose;

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void currentChanged();
    void valuesChanged();

private:
    using Row = std::vector<QVariant>;
    struct Window;
    void load();
    void loadWindow();
    void readFields(const QSqlRecord& rec);
    // The row at a place: in memory, or in a window read with its page when not at hand.
    const Row& rowAt(int i) const;
    void storeRow(int i, const Row& row);
    struct SortKey {
        int field;
        bool descending;
    };
    std::vector<SortKey> sortKeys(const QString& sort) const;
    QString orderByFor(const QString& sort) const;
    void fetchKeys(int upTo) const;
    void fetchAllKeys() const;
    void fetchPage(int i) const;
    int placeOfKey(const QVariant& key) const;
    bool locateInWindow(int field, const QVariant& value);
    void sortWindow(const QString& sort);
    // Takes the current row out of the rows and makes `next` current.
    void removeCurrentRow(int next);
    void applySort();
    void scrolled();
    QVariantList keyValues(const Row& row) const;
    int widthAt(int field) const;
    void insertRow(const Row& row);
    void updateRow(const Row& before, const Row& after);

    db::Connection* connection_ = nullptr;
    QString sql_;
    QVariantList params_;
    QString table_;
    QStringList keys_;
    std::function<int(const QString&)> widthOf_;

    QStringList fields_;
    // fieldIndex by the name as asked for, so each spelling is searched once.
    mutable QHash<QString, int> fieldIndexes_;
    std::vector<QMetaType::Type> types_;
    // Text widths by field, -1 until asked.
    mutable std::vector<int> widths_;
    // INSERT statements by the fields they set (one byte per field).
    QHash<QByteArray, QString> insertTexts_;
    std::vector<Row> rows_;
    std::unique_ptr<Window> window_;
    int current_ = -1;
    bool eof_ = true;
    State state_ = State::Inactive;
    Row buffer_;
    QString sort_;
    bool removingRow_ = false;
};

// A row rule refused a save; the text says what is wrong, for the person who saved.
class RecordRefused : public db::DbError {
public:
    using db::DbError::DbError;
};
