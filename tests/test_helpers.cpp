#include "core/GF.h"
#include "platform/text/Json.h"

#include <gtest/gtest.h>

namespace {

json::Value object(const char* text)
{
    const auto v = json::parse(QByteArray(text));
    EXPECT_TRUE(v.has_value()) << text;
    return v.value_or(json::Value());
}

struct TextCase {
    const char* json;
    const char* key;
    const char* expected;
};

TEST(JsonHelpers, ValueFromJsonObjectReadsTheEdgesAsText)
{
    const TextCase cases[] = {
        {R"({"p":12.50})", "p", "12.50"},              // number text as written
        {R"({"p":-1.0E+2})", "p", "-1.0E+2"},
        {R"({"p":null})", "p", ""},                    // JSON null
        {R"({"p":"NULL"})", "p", ""},                  // the text null in any case
        {R"({"p":"nUlL"})", "p", ""},
        {R"({"P":"x"})", "p", ""},                     // names compare with case
        {R"({"p":true})", "p", "true"},
        {R"({"p":false})", "p", "false"},
        {R"({"p":"a","p":"b"})", "p", "a"},            // the first of two equal keys
        {R"({"p":{"q":1}})", "p", ""},                 // objects and arrays read empty
        {R"({"p":[1,2]})", "p", ""},
        {R"({"p":"Gr\u00fc\u00dfe \"x\""})", "p", "Grüße \"x\""},
        {R"({"q":"x"})", "p", ""},                     // missing key
    };
    for (const TextCase& c : cases) {
        const json::Value o = object(c.json);
        EXPECT_EQ(TGF::GetValueFromJsonObject(o, QString::fromLatin1(c.key)), QString::fromUtf8(c.expected)) << c.json;
        EXPECT_EQ(TGF::GetValueFromJson(o, QString::fromLatin1(c.key)), QString::fromUtf8(c.expected)) << c.json;
    }
}

TEST(JsonHelpers, ValueFromJsonRaisesForAValueThatIsNoObject)
{
    for (const char* text : {"[1]", "\"x\"", "12", "null"}) {
        const json::Value v = object(text);
        EXPECT_THROW(TGF::GetValueFromJson(v, QStringLiteral("p")), json::TypeError) << text;
        EXPECT_EQ(TGF::GetValueFromJsonObject(v, QStringLiteral("p")), QString()) << text;
    }
}

struct NumberCase {
    const char* json;
    double expected;
};

TEST(JsonHelpers, NumberFromJsonObjectUsesSeventeenCharactersAndTheDecimalComma)
{
    const NumberCase cases[] = {
        {R"({"p":"12.5"})", 12.5},
        {R"({"p":12.50})", 12.5},
        {R"({"p":"12,5"})", 12.5},
        {R"({"p":"1.234,56"})", 0},                        // two separators
        {R"({"p":null})", 0},
        {R"({"p":true})", 0},
        {R"({"p":""})", 0},
        {R"({"p":"abc"})", 0},
        {R"({"q":5})", 0},                                 // missing key
        {R"({"p":1.2345678901234567899})", 1.234567890123456}, // first 17 characters
        {R"({"p":"123456789012345678"})", 12345678901234567.0},
        {R"({"p":3,"p":4})", 3},
    };
    for (const NumberCase& c : cases)
        EXPECT_DOUBLE_EQ(TGF::GetNumberFromJsonObject(object(c.json), QStringLiteral("p")), c.expected) << c.json;
}

TEST(JsonValue, KeepsMembersInOrderAndWritesNumbersAsRead)
{
    const QByteArray text = R"({"b":12.50,"a":[true,null,"x\"y"],"b":{"c":-0.0}})";
    const auto v = json::parse(text);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->compact(), QString::fromUtf8(text));
    ASSERT_EQ(v->members().size(), 3u);
    EXPECT_EQ(v->members()[1].value.items().size(), 3u);
    EXPECT_FALSE(json::parse(QByteArray("{\"a\":")));
    EXPECT_FALSE(json::parse(QByteArray("<html>")));
    EXPECT_TRUE(json::parse(QByteArray("\xEF\xBB\xBF{}")));
}

struct RoundCase {
    double value;
    int places;
    double expected;
};

TEST(Roundkfm, RoundsCommerciallyWithTheBias)
{
    const RoundCase cases[] = {
        {1.005, -2, 1.01},  {1.15, -1, 1.2},     {12.5, 0, 13},     {-12.5, 0, -13},
        {-2.345, -2, -2.35}, {19.995, -2, 20},   {7.0 / 3, -3, 2.333}, {0, -2, 0},
        {2.344, -2, 2.34},  {1234.5678, -6, 1234.5678}, {12.4, 0, 12},
    };
    for (const RoundCase& c : cases)
        EXPECT_DOUBLE_EQ(TGF::roundkfm(c.value, c.places), c.expected) << c.value << " / " << c.places;
    EXPECT_EQ(TGF::roundkfm(std::nan(""), -2), 0);
}

} // namespace
