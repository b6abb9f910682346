/*
 * Exercises DataSet over a fresh SQLite file for each test. The fixture builds a three-row Shop
 * table, names Name as the key that posts and deletes address, and opens the dataset sorted by
 * Name. Tests drive append, edit, post, cancel, sorting and delete through the dataset, then read
 * the table back through the same connection. The last test writes through one prepared statement
 * many times and checks the storage class of each stored value.
 */
#include "platform/db/DataSet.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Members are built in declaration order and destroyed in reverse. The temporary directory
// therefore exists before the connection opens a file in it, and it is removed only after the
// dataset and the connection are gone.
class DataSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.open({{}, dir.path() + QStringLiteral("/t.db"), {}, {}, QStringLiteral("SQLite")}, QString());
        // ERPTEXT is a collation the connection supplies. The edit test depends on it, because
        // 'b2' finds the row stored as 'B2'.
        db.exec(QStringLiteral("CREATE TABLE Shop (Name NVARCHAR(10) COLLATE ERPTEXT PRIMARY KEY, Art TEXT, Nr INTEGER)"));
        // Ordered by Nr, the rows read c (1), b (2), a (10); ordered by Name, they read a, b, c.
        db.exec(QStringLiteral("INSERT INTO Shop VALUES ('b', 'x', 2), ('a', 'y', 10), ('c', NULL, 1)"));
        ds.setUpdateTable(QStringLiteral("Shop"), {QStringLiteral("Name")});
        ds.open(db, QStringLiteral("SELECT * FROM Shop ORDER BY Name"));
    }

    // Orders by Nr rather than by Name, so a row appended with Nr 5 shows up between b (2) and a
    // (10).
    QStringList names()
    {
        QStringList out;
        QSqlQuery q = db.exec(QStringLiteral("SELECT Name FROM Shop ORDER BY Nr"));
        while (q.next())
            out.append(q.value(0).toString());
        return out;
    }

    QTemporaryDir dir;
    db::Connection db{QStringLiteral("dataset-test")};
    DataSet ds;
};

} // namespace

TEST_F(DataSetTest, AppendRunsTheHandlersAndInsertsOnlySetColumns)
{
    QStringList events;
    ds.onNewRecord = [&] {
        events << QStringLiteral("new");
        ds.setValue(QStringLiteral("Nr"), 5);
    };
    ds.beforePost = [&] { events << QStringLiteral("post:") + ds.text(QStringLiteral("Name")); };
    // Every column gets a width of 3, so 'neuer' reaches the table as 'neu', and beforePost
    // already sees the cut text.
    ds.setTextWidths([](const QString&) { return 3; });

    ds.append();
    EXPECT_EQ(ds.state(), DataSet::State::Insert);
    ds.setValue(QStringLiteral("Name"), QStringLiteral("neuer"));
    ds.post();

    EXPECT_EQ(events, (QStringList{QStringLiteral("new"), QStringLiteral("post:neu")}));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("neu"), QStringLiteral("a")}));
    // Art was never set, so the insert leaves that column out and it stays NULL.
    EXPECT_TRUE(db.scalar(QStringLiteral("SELECT Art FROM Shop WHERE Name = 'neu'")).isNull());
}

TEST_F(DataSetTest, EditPostsChangedColumnsByTheOldKeyAndCancelDiscards)
{
    ASSERT_TRUE(ds.locate(QStringLiteral("Name"), QStringLiteral("b")));
    // There is no explicit edit call: setValue on a browsed row switches it to edit, and post
    // updates the row found by its old key 'b'.
    ds.setValue(QStringLiteral("Name"), QStringLiteral("B2"));
    ds.post();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Nr FROM Shop WHERE Name = 'b2'")).toInt(), 2);

    ds.setValue(QStringLiteral("Nr"), 99);
    ds.cancel();
    EXPECT_EQ(ds.value(QStringLiteral("Nr")).toInt(), 2);

    ds.append();
    ds.cancel();
    EXPECT_EQ(ds.recordCount(), 3);
    EXPECT_EQ(ds.state(), DataSet::State::Browse);
}

TEST_F(DataSetTest, SortTextNavigationAndDelete)
{
    ds.setSortText(QStringLiteral("Nr DESC"));
    // With Nr DESC, a (10) comes first.
    ds.first();
    EXPECT_EQ(ds.text(QStringLiteral("Name")), QStringLiteral("a"));
    ds.setSortText(QStringLiteral("Art,Nr"));
    ds.first();
    EXPECT_EQ(ds.text(QStringLiteral("Name")), QStringLiteral("c")); // NULL first
    ds.next();
    // After two steps the cursor is on a, the last of three rows, which is not yet past the end.
    ds.next();
    EXPECT_FALSE(ds.eof());
    ds.next();
    EXPECT_TRUE(ds.eof());
    EXPECT_THROW(ds.setSortText(QStringLiteral("Unbekannt")), db::DbError);
    EXPECT_EQ(ds.sortText(), QStringLiteral("Art,Nr"));

    ds.first();
    // Deletes c, the first row by Art; only b and a remain.
    ds.deleteCurrent();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(ds.recordCount(), 2);
}

// One prepared statement run row after row: every row keeps its own values, also where it
// differs from the row before only in type, letter case or null.
TEST_F(DataSetTest, AStatementRunAgainWritesEachRowsOwnValues)
{
    // V has no declared type, so SQLite keeps whatever storage class is bound, and typeof shows
    // it.
    db.exec(QStringLiteral("CREATE TABLE W (Nr INTEGER, V)"));
    // A QVariant typed as QString that holds no value. It binds as NULL, as its expected 'null|'
    // shows.
    const QVariant nullText{QMetaType::fromType<QString>()};
    const std::vector<QVariant> rows{QVariant(0),           QVariant(0.0), QVariant(0.0), QVariant(0),
                                     QVariant(QStringLiteral("a")), QVariant(QStringLiteral("A")), QVariant(QStringLiteral("A")),
                                     nullText,              QVariant(QString()), QVariant(QStringLiteral("")),
                                     QVariant(QString()),   QVariant(qint64(1) << 40), QVariant(1)};
    for (std::size_t i = 0; i < rows.size(); ++i)
        db.write(QStringLiteral("INSERT INTO W (Nr, V) VALUES (?, ?)"), {int(i), rows[i]});

    QSqlQuery q = db.exec(QStringLiteral("SELECT typeof(V), V, CAST(V AS TEXT) FROM W ORDER BY Nr"));
    // Each entry is typeof, then the value cast to text, and a NULL casts to NULL, leaving nothing
    // after the bar. QString() is stored as NULL while an empty literal is stored as empty text. 1
    // << 40 is 1099511627776, which is beyond 32 bits, so it must stay a 64-bit integer.
    const QStringList expected{"integer|0", "real|0.0", "real|0.0", "integer|0", "text|a", "text|A", "text|A",
                               "null|",     "null|",    "text|",  "null|",  "integer|1099511627776", "integer|1"};
    for (const QString& want : expected) {
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString() + QLatin1Char('|') + q.value(2).toString(), want);
    }
}
