/*
 * Checks the bridge answer readers against fixed cases. readText splits semicolon-separated text
 * into a header and rows, readJson turns an array of objects into the same AnswerTable, and
 * decodeAnswer turns the raw answer bytes into text. Each reader either returns a complete table
 * or throws an AnswerError. The tests compare that error's message word for word, so the wording
 * and line numbering of every refusal are fixed here.
 */
#include "exchange/bridge/BridgeAnswer.h"

#include <gtest/gtest.h>

// gtest finds this overload for QString arguments, so failed comparisons show both values as
// quoted UTF-8 text.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using bridge::AnswerError;
using bridge::AnswerTable;

// Reads the literal as UTF-8, so expected values with umlauts match the text the readers return.
QString q(const char* s)
{
    return QString::fromUtf8(s);
}

TEST(BridgeAnswer, TextAnswersReadAsHeaderAndRows)
{
    // Each case gives an answer, the header expected from its first line, and one QStringList for
    // each non-empty data line. Fields that must come back empty, including an unquoted NULL, are
    // written as QString().
    const struct {
        const char* name;
        const char* answer;
        QStringList header;
        std::vector<QStringList> rows;
    } cases[] = {
        {"plain, LF", "orders_id;customers_name\n101;Erika Müller\n", {q("orders_id"), q("customers_name")},
         {{q("101"), q("Erika Müller")}}},
        {"CR LF", "a;b\r\n1;2\r\n3;4\r\n", {q("a"), q("b")}, {{q("1"), q("2")}, {q("3"), q("4")}}},
        {"quoted separator, quote and line break", "a;b\n\"Meier; Söhne\";\"Becher \"\"Classic\"\"\nzwei\"\n",
         {q("a"), q("b")}, {{q("Meier; Söhne"), q("Becher \"Classic\"\nzwei")}}},
        {"NULL is empty, a quoted NULL is text", "a;b;c\nNULL;\"NULL\";Null\n", {q("a"), q("b"), q("c")},
         {{QString(), q("NULL"), q("Null")}}},
        {"blanks and tabs belong to the value", "a;b\n x ;\t1\n", {q("a"), q("b")}, {{q(" x "), q("\t1")}}},
        {"header only", "orders_id;customers_name\n", {q("orders_id"), q("customers_name")}, {}},
        {"empty fields", "a;b;c\n;;\n", {q("a"), q("b"), q("c")}, {{QString(), QString(), QString()}}},
        {"empty lines are no rows", "a\n\n1\n\n", {q("a")}, {{q("1")}}},
    };
    // Every case is read on its own, and its name is streamed into each expectation so a failure
    // names its case.
    for (const auto& c : cases) {
        const AnswerTable t = bridge::readText(q(c.answer));
        EXPECT_EQ(t.header, c.header) << c.name;
        EXPECT_EQ(t.rows, c.rows) << c.name;
    }
}

TEST(BridgeAnswer, WhatIsNoCompleteTableIsRefusedWithItsReason)
{
    const struct {
        const char* name;
        const char* answer;
        const char* reason;
    } cases[] = {
        {"empty", "", "Antwort ist leer"},
        {"blank", " \r\n", "Antwort ist leer"},
        {"field count", "a;b\n1;2\n1;2;3\n", "Antwort: Zeile 3 hat 3 Felder statt 2"},
        {"too few fields", "a;b;c\n1;2\n", "Antwort: Zeile 2 hat 2 Felder statt 3"},
        {"cut in a row", "a;b\n1;2\n3;", "Antwort ist unvollständig (die letzte Zeile bricht ab)"},
        {"cut in quotes", "a;b\n1;\"zwei\n", "Antwort ist unvollständig (die letzte Zeile bricht ab)"},
        {"PHP warning before the data",
         "<br />\n<b>Warning</b>:  mysqli::query(): Premature end of data in <b>/var/www/x.php</b> on line "
         "<b>31</b><br />\na;b\n1;2\n",
         "Antwort enthält eine PHP-Meldung: Warning: mysqli::query(): Premature end of data in /var/www/x.php on line 31"},
        {"PHP notice as plain text in the data", "a;b\n1;2\nNotice: Undefined index: x in /x.php on line 3\n3;4\n",
         "Antwort enthält eine PHP-Meldung: Notice: Undefined index: x in /x.php on line 3"},
        {"HTML login page", "<!DOCTYPE html>\n<html><body><form>Anmeldung</form></body></html>\n",
         "Antwort ist eine HTML-Seite statt Daten: Anmeldung"},
    };
    // A reader that returns instead of throwing fails the case through ADD_FAILURE. A thrown
    // AnswerError is checked for its exact message.
    for (const auto& c : cases) {
        try {
            bridge::readText(q(c.answer));
            ADD_FAILURE() << c.name << ": not refused";
        } catch (const AnswerError& e) {
            EXPECT_EQ(e.message(), q(c.reason)) << c.name;
        }
    }
}

TEST(BridgeAnswer, JsonAnswersReadLikeTextOnes)
{
    // Each object becomes one row in header order. JSON null gives an empty field, and the number
    // 12.50 comes back as the text 12.50.
    const AnswerTable t = bridge::readJson(
        R"([{"orders_id":"101","products_options":null,"value":12.50},{"orders_id":"102","products_options":"Farbe","value":"3"}])");
    EXPECT_EQ(t.header, (QStringList{q("orders_id"), q("products_options"), q("value")}));
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[0], (QStringList{q("101"), QString(), q("12.50")}));
    EXPECT_EQ(t.rows[1], (QStringList{q("102"), q("Farbe"), q("3")}));
    // An empty array is a table without rows, while the empty answer below is refused.
    EXPECT_TRUE(bridge::readJson("[]").rows.empty());

    const struct {
        const char* answer;
        const char* reason;
    } refused[] = {
        {"", "Antwort ist leer"},
        {"{\"a\":1}", "Antwort ist kein JSON-Array von Zeilen"},
        {"[{\"a\":1},{\"a\":1,\"b\":2}]", "Antwort: Zeile 3 hat 2 Felder statt 1"},
        {"[{\"a\":1},{\"b\":2}]", "Antwort: Zeile 3 fehlt das Feld a"},
        {"[{\"a\":1},[1]]", "Antwort: eine Zeile ist kein JSON-Objekt"},
        {"[{\"a\":1}", "Antwort ist kein JSON-Array von Zeilen"},
        {"<html><body>Anmeldung</body></html>", "Antwort ist eine HTML-Seite statt Daten: Anmeldung"},
    };
    for (const auto& c : refused) {
        try {
            bridge::readJson(c.answer);
            ADD_FAILURE() << c.answer << ": not refused";
        } catch (const AnswerError& e) {
            EXPECT_EQ(e.message(), q(c.reason)) << c.answer;
        }
    }
}

// Utf8 decodes the bytes as given. Detect drops a leading UTF-8 byte order mark and reads valid
// UTF-8 as such, so both Detect calls on these bytes give the same text as the Utf8 call.
TEST(BridgeAnswer, EncodingOfTheAnswerBytes)
{
    const QByteArray utf8 = "M\xC3\xBCller";
    const QByteArray ansi = "M\xFCller \x80";
    EXPECT_EQ(bridge::decodeAnswer(utf8, bridge::Encoding::Utf8), q("Müller"));
    EXPECT_EQ(bridge::decodeAnswer("\xEF\xBB\xBF" + utf8, bridge::Encoding::Detect), q("Müller"));
    EXPECT_EQ(bridge::decodeAnswer(utf8, bridge::Encoding::Detect), q("Müller"));
    // Bytes that are no UTF-8 come from an older shop database in Windows-1252.
    EXPECT_EQ(bridge::decodeAnswer(ansi, bridge::Encoding::Detect), q("Müller €"));
}

} // namespace
