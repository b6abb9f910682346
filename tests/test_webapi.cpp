/*
 * Tests webapi's stored answer copies and its JSON value readers. AnswerCopies is built from a
 * program folder and a shop kind, and writes into a subfolder named after that kind. A list answer
 * replaces its one file, while an id answer goes to name, id and suffix, so such files accumulate.
 * Each text is written with CRLF appended, in an encoding that depends on the kind. Folder and
 * files keep only owner permissions, and an id that is not digits is refused before anything is
 * written. readPlain, readAmount and readLenient differ in how they treat text, null, missing keys
 * and non-objects.
 */
#include "exchange/WebApi.h"
#include "platform/text/Json.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Returns a marker instead of empty bytes when the file cannot be opened, so a missing file fails
// the comparison with a readable value.
QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(AnswerCopies, ListAnswersAreReplacedAndIdAnswersAccumulate)
{
    // The temporary folder and everything written into it are removed at the end of the test.
    QTemporaryDir home;
    // The trailing slash is needed because subfolder and file names are appended directly.
    const QString program = home.path() + QLatin1Char('/');
    const webapi::AnswerCopies copies(program, webapi::kShopware5);

    copies.writeList(QStringLiteral("orders.json"), QStringLiteral("{\"data\":[1]}"));
    // This second list write replaces the first, so only its content is checked.
    copies.writeList(QStringLiteral("orders.json"), QStringLiteral("{\"name\":\"Müller\"}"));
    copies.writeForId(QStringLiteral("order"), QStringLiteral("1001"), QStringLiteral(".json"), QStringLiteral("a"));
    copies.writeForId(QStringLiteral("order"), QStringLiteral("1002"), QStringLiteral(".json"), QStringLiteral("b"));

    // For the Shopware kind, ü is written as the single byte 0xFC, and CRLF is appended to the
    // text.
    EXPECT_EQ(contentOf(program + QStringLiteral("shopware/orders.json")), QByteArray("{\"name\":\"M\xFCller\"}\r\n"));
    EXPECT_EQ(contentOf(program + QStringLiteral("shopware/order1001.json")), QByteArray("a\r\n"));
    EXPECT_EQ(contentOf(program + QStringLiteral("shopware/order1002.json")), QByteArray("b\r\n"));
    copies.removeList(QStringLiteral("orders.json"));
    EXPECT_FALSE(QFile::exists(program + QStringLiteral("shopware/orders.json")));

    const webapi::AnswerCopies utf8(program, webapi::kShopify);
    utf8.writeList(QStringLiteral("orders.json"), QStringLiteral("Müller"));
    // For the Shopify kind, the text is written as UTF-8 after a byte order mark, so ü takes two
    // bytes.
    EXPECT_EQ(contentOf(program + QStringLiteral("shopify/orders.json")), QByteArray("\xEF\xBB\xBFM\xC3\xBCller\r\n"));
}

TEST(AnswerCopies, FolderAndFilesAreTheUsersAlone)
{
    QTemporaryDir home;
    const QString program = home.path() + QLatin1Char('/');
    // A folder and a copy as earlier builds left them: readable by everybody.
    const QString folder = program + QStringLiteral("shopware/");
    ASSERT_TRUE(QDir().mkdir(folder));
    QFile old(folder + QStringLiteral("order1001.json"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    const auto everybody = QFileDevice::ReadOther | QFileDevice::ReadGroup;
    // Makes the folder and an existing copy readable by group and others, to check that writing
    // takes these rights away again.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::permissions(folder) | everybody | QFileDevice::ExeOther));
    ASSERT_TRUE(QFile::setPermissions(old.fileName(), QFile::permissions(old.fileName()) | everybody));

    const webapi::AnswerCopies copies(program, webapi::kShopware5);
    copies.writeList(QStringLiteral("orders.json"), QStringLiteral("{}"));
    // Writes over the file already present, whose old permissions must not survive.
    copies.writeForId(QStringLiteral("order"), QStringLiteral("1001"), QStringLiteral(".json"), QStringLiteral("a"));
    copies.writeForId(QStringLiteral("order"), QStringLiteral("1002"), QStringLiteral(".json"), QStringLiteral("b"));
    const webapi::AnswerCopies fresh(program, webapi::kShopify);
    fresh.writeList(QStringLiteral("orders.json"), QStringLiteral("{}"));

    // Every group and other bit; after writing, none of them may be set on any folder or file.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    for (const char* path : {"shopware/", "shopware/orders.json", "shopware/order1001.json", "shopware/order1002.json",
                             "shopify/", "shopify/orders.json"}) {
        const QString p = program + QString::fromLatin1(path);
        ASSERT_TRUE(QFile::exists(p)) << path;
        EXPECT_EQ(QFile::permissions(p) & others, QFileDevice::Permissions()) << path;
        EXPECT_TRUE(QFile::permissions(p) & QFileDevice::ReadOwner) << path;
    }
}

TEST(AnswerCopies, AnIdThatIsNotDigitsIsRefused)
{
    QTemporaryDir home;
    const webapi::AnswerCopies copies(home.path() + QLatin1Char('/'), webapi::kShopware5);
    // Empty, mixed, path, spaced, signed and decimal ids each throw UnsafeId.
    for (const char* id : {"", "12a", "../../x", "1 2", "-5", "1.0"}) {
        EXPECT_THROW(copies.writeForId(QStringLiteral("order"), QString::fromLatin1(id), QStringLiteral(".json"),
                                       QStringLiteral("x")),
                     webapi::UnsafeId)
            << id;
    }
    // No file exists afterwards, whether or not the folder itself was created.
    EXPECT_TRUE(QDir(copies.folder()).entryList(QDir::Files).isEmpty());
}

// readPlain returns the value's text as written: 2.5 gives "2.5", "12.50" keeps its zero, null
// gives "null", true gives "true" and an object gives "".
TEST(WebApiValues, PlainLenientAndAmountReadings)
{
    const auto order = json::parse(QByteArray(
        R"({"quantity":2.5,"price":"12.50","taxRate":19,"bad":"1.234,56","comment":null,"shout":"NULL","paid":true,"billing":{"a":1}})"));
    ASSERT_TRUE(order);
    struct Case {
        const char* key;
        const char* plain;
        double amount;
    };
    for (const Case& c : {Case{"quantity", "2.5", 2.5}, Case{"price", "12.50", 12.5}, Case{"taxRate", "19", 19},
                          Case{"bad", "1.234,56", 0}, Case{"comment", "null", 0}, Case{"paid", "true", 0},
                          Case{"billing", "", 0}}) {
        EXPECT_EQ(webapi::readPlain(*order, QString::fromLatin1(c.key)), QString::fromLatin1(c.plain)) << c.key;
        // readAmount reads numbers and dot-decimal strings. "1.234,56", null, a bool and an object
        // all give 0.
        EXPECT_EQ(webapi::readAmount(*order, QString::fromLatin1(c.key)), c.amount) << c.key;
    }
    for (const char* key : {"comment", "shout", "Quantity"})
        EXPECT_EQ(webapi::readLenient(*order, QString::fromLatin1(key)), QString()) << key;
    EXPECT_EQ(webapi::readLenient(*order, QStringLiteral("price")), QStringLiteral("12.50"));
    EXPECT_THROW(webapi::readLenient(json::Value::array(), QStringLiteral("id")), json::TypeError);
    // Unlike readLenient, readPlain and readAmount throw MissingKey for an absent key, and all
    // three throw TypeError when the value is not an object.
    EXPECT_THROW(webapi::readPlain(*order, QStringLiteral("Quantity")), webapi::MissingKey);
    EXPECT_THROW(webapi::readAmount(*order, QStringLiteral("missing")), webapi::MissingKey);
    EXPECT_THROW(webapi::readPlain(json::Value::array(), QStringLiteral("id")), json::TypeError);
}

} // namespace
