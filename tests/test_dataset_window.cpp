/*
 * Checks that a DataSet opened with openWindow behaves like one that loads every row through open.
 * openWindow is given only a WHERE clause and its parameters. The fixture fills one NOCASE-keyed
 * table with 1234 rows of repeating, case-varying and missing values, and it gives both datasets
 * the same update table and key. Tests compare row contents and order across filters and sorts,
 * jumps with moveTo, posted edits, deletes and appends, sort changes, and locate.
 */
#include "platform/db/DataSet.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Readable texts in the failure messages.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Large enough that the edit test can jump to row 1100, then check counts of kRows - 1 after a
// delete and kRows after an append.
constexpr int kRows = 1234;

// A table larger than a few pages; names repeat in other letter cases, numbers repeat, some
// values are missing.
class DataSetWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.open({{}, dir.path() + QStringLiteral("/w.db"), {}, {}, QStringLiteral("SQLite")}, QString());
        db.exec(QStringLiteral("CREATE TABLE Zeile (ID NVARCHAR(10) COLLATE NOCASE PRIMARY KEY, "
                               "Name NVARCHAR(20) COLLATE NOCASE, Nr INTEGER, Betrag FLOAT, Datum DATETIME)"));
        const QStringList names = {QStringLiteral("Becher"), QStringLiteral("becher"), QStringLiteral("Äpfel"),
                                   QStringLiteral("Zange"), QStringLiteral("apfel"), QString()};
        // One transaction wraps all 1234 inserts and is committed after the loop.
        db::Transaction tx(db);
        for (int i = 0; i < kRows; ++i) {
            // Since 7 leaves remainder 1 when divided by 6, this equals i % 6. The names cycle in
            // list order, and every sixth row (i = 5, 11, ...) gets the null text and is stored as
            // NULL, 205 rows in all.
            const QString name = names.at((i * 7) % names.size());
            // IDs are zero-padded to five digits, so i = 7 gives K00007 and text order of ID
            // matches insertion order. Nr is NULL for every 13th row and otherwise (i * 37) % 101,
            // a value from 0 to 100. Betrag is distinct for each row.
            db.write(QStringLiteral("INSERT INTO Zeile VALUES (?, ?, ?, ?, ?)"),
                     {QStringLiteral("K%1").arg(i, 5, 10, QLatin1Char('0')), name.isEmpty() ? QVariant() : QVariant(name),
                      i % 13 == 0 ? QVariant() : QVariant((i * 37) % 101), i * 0.25,
                      QDateTime(QDate(2026, 1, 1).addDays((i * 11) % 300), QTime(0, 0))});
        }
        tx.commit();
        // Both datasets write to Zeile and find rows by ID.
        for (DataSet* ds : {&window, &whole})
            ds->setUpdateTable(QStringLiteral("Zeile"), {QStringLiteral("ID")});
    }

    // Every value of every row, in the dataset's order.
    static std::vector<QVariantList> rowsOf(const DataSet& ds)
    {
        std::vector<QVariantList> out;
        for (int r = 0; r < ds.recordCount(); ++r) {
            QVariantList row;
            for (int c = 0; c < ds.columnCount(); ++c)
                row.append(ds.data(ds.index(r, c), Qt::EditRole).toString());
            out.push_back(row);
        }
        return out;
    }

    QVariant stored(const QString& id, const char* field)
    {
        // The field name is pasted into the SQL while the ID is bound. The delete test expects a
        // null result once no row carries the ID.
        return db.scalar(QStringLiteral("SELECT %1 FROM Zeile WHERE ID = ?").arg(QLatin1String(field)), {id});
    }

    QTemporaryDir dir;
    db::Connection db{QStringLiteral("window-test")};
    DataSet window;
    DataSet whole;
};

} // namespace

TEST_F(DataSetWindowTest, SameRowsInTheSameOrderAsLoadingThemAll)
{
    // 'BECHER' matches both the Becher and becher rows under NOCASE. Nr > 1000 matches no row,
    // since Nr never exceeds 100.
    const struct {
        const char* where;
        QVariantList params;
        const char* sort;
    } cases[] = {
        {"1=1", {}, ""},
        {"1=1", {}, "Name"},
        {"1=1", {}, "Nr DESC"},
        {"1=1", {}, "Name DESC, Nr"},
        {"1=1", {}, "[Datum], Betrag DESC"},
        {"Nr > ?", {50}, "Nr"},
        {"Name = ?", {QStringLiteral("BECHER")}, "Betrag DESC"},
        {"Nr > ?", {1000}, "Name"},
    };
    for (const auto& c : cases) {
        const QString where = QString::fromLatin1(c.where);
        // Rows of equal sort values stay in key order.
        whole.setSortText(QString());
        // The reference is loaded in ID order with no sort set, and only then given the case's
        // sort.
        whole.open(db, QStringLiteral("SELECT * FROM Zeile WHERE ") + where + QStringLiteral(" ORDER BY ID"), c.params);
        whole.setSortText(QString::fromLatin1(c.sort));
        // The window receives the same filter and parameters, but no ORDER BY.
        window.openWindow(db, where, c.params);
        window.setSortText(QString::fromLatin1(c.sort));
        EXPECT_EQ(window.fieldNames(), whole.fieldNames()) << c.sort;
        EXPECT_EQ(window.recordCount(), whole.recordCount()) << c.where << " " << c.sort;
        // Compared with EXPECT_TRUE, so a failure prints the case rather than every row.
        EXPECT_TRUE(rowsOf(window) == rowsOf(whole)) << c.where << " " << c.sort;
        // Jumping about reads the same rows as walking.
        for (int r : {whole.recordCount() - 1, whole.recordCount() / 2, 0}) {
            // With no matching rows, recordCount() - 1 is -1 and is skipped.
            if (r < 0)
                continue;
            whole.moveTo(r);
            window.moveTo(r);
            EXPECT_EQ(window.text(QStringLiteral("ID")), whole.text(QStringLiteral("ID"))) << c.sort << " row " << r;
        }
    }
}

TEST_F(DataSetWindowTest, EditsDeletesAndAppendsReachTheTableAndRowsKeepTheirPlaces)
{
    window.openWindow(db, QStringLiteral("1=1"));
    window.setSortText(QStringLiteral("Name, Nr"));
    // Takes row 1100 of the Name, Nr order and gives it a name that sorts near the top.
    window.moveTo(1100);
    const QString edited = window.text(QStringLiteral("ID"));
    window.setValue(QStringLiteral("Name"), QStringLiteral("AAA zuerst"));
    window.post();
    EXPECT_EQ(stored(edited, "Name").toString(), QStringLiteral("AAA zuerst"));
    // The row keeps its place until the view is read again.
    EXPECT_EQ(window.currentRow(), 1100);
    // Moving away and back reads the same row at 1100, so positions are not recomputed after the
    // post.
    window.moveTo(3);
    window.moveTo(1100);
    EXPECT_EQ(window.text(QStringLiteral("ID")), edited);
    EXPECT_EQ(window.text(QStringLiteral("Name")), QStringLiteral("AAA zuerst"));

    window.moveTo(500);
    const QString deleted = window.text(QStringLiteral("ID"));
    window.moveTo(501);
    const QString next = window.text(QStringLiteral("ID"));
    window.moveTo(500);
    // After the delete, the following row moves up into position 500 and becomes current.
    window.deleteCurrent();
    EXPECT_TRUE(stored(deleted, "ID").isNull());
    EXPECT_EQ(window.recordCount(), kRows - 1);
    EXPECT_EQ(window.text(QStringLiteral("ID")), next);

    window.append();
    window.setValue(QStringLiteral("ID"), QStringLiteral("NEU"));
    window.setValue(QStringLiteral("Nr"), 7);
    window.post();
    EXPECT_EQ(stored(QStringLiteral("NEU"), "Nr").toInt(), 7);
    EXPECT_EQ(window.recordCount(), kRows);
    // The appended row goes to the end of the view, not to its place in the sort.
    EXPECT_EQ(window.currentRow(), kRows - 1);

    // Read again, the edited row takes its place by the sort, and stays current.
    ASSERT_TRUE(window.locate(QStringLiteral("ID"), edited));
    // The answer is 1099 rather than 1100, because the deleted row 500 stood before the edited
    // one.
    EXPECT_EQ(window.currentRow(), 1099);
    window.refresh();
    EXPECT_EQ(window.text(QStringLiteral("ID")), edited);
    // NULLs sort first, and 205 or so rows have no name. 'AAA zuerst' sorts before every other
    // stored name, so after the re-read the row lands just after the NULLs, below 300.
    EXPECT_LT(window.currentRow(), 300);
    // whole is reloaded from the changed table so the re-read window can be checked row by row.
    whole.open(db, QStringLiteral("SELECT * FROM Zeile ORDER BY ID"));
    whole.setSortText(QStringLiteral("Name, Nr"));
    EXPECT_TRUE(rowsOf(window) == rowsOf(whole));
}

TEST_F(DataSetWindowTest, ASortKeepsTheCurrentRowAndRefusesUnknownColumns)
{
    window.openWindow(db, QStringLiteral("Nr IS NOT NULL"));
    window.moveTo(700);
    const QString current = window.text(QStringLiteral("ID"));
    window.setSortText(QStringLiteral("Betrag DESC"));
    // The sort moves the row to a new position, but the same ID stays current.
    EXPECT_EQ(window.text(QStringLiteral("ID")), current);
    EXPECT_EQ(window.sortText(), QStringLiteral("Betrag DESC"));

    // Each text names an unknown column or carries more than a list of columns. Each must throw
    // and leave the sort and the current row as they were.
    for (const char* bad : {"Unbekannt", "Nr; DROP TABLE Zeile", "Nr DESC, (SELECT 1)"}) {
        EXPECT_THROW(window.setSortText(QString::fromLatin1(bad)), db::DbError) << bad;
        EXPECT_EQ(window.sortText(), QStringLiteral("Betrag DESC")) << bad;
        EXPECT_EQ(window.text(QStringLiteral("ID")), current) << bad;
    }
    // Every row remains, so no part of the rejected texts was run against the table.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Zeile")).toInt(), kRows);
}

TEST_F(DataSetWindowTest, LocateFindsTheFirstRowInTheViewsOrder)
{
    window.openWindow(db, QStringLiteral("1=1"));
    window.setSortText(QStringLiteral("Betrag DESC"));
    ASSERT_TRUE(window.locate(QStringLiteral("Name"), QStringLiteral("Zange")));
    whole.open(db, QStringLiteral("SELECT * FROM Zeile ORDER BY ID"));
    whole.setSortText(QStringLiteral("Betrag DESC"));
    ASSERT_TRUE(whole.locate(QStringLiteral("Name"), QStringLiteral("Zange")));
    EXPECT_EQ(window.currentRow(), whole.currentRow());
    // locate tells letter case apart even though the column is NOCASE: no name is stored as
    // 'zange'.
    EXPECT_FALSE(window.locate(QStringLiteral("Name"), QStringLiteral("zange")));
}
