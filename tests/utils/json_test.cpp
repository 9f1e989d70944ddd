#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tolvik {
namespace {

Json parsed(const char* text)
{
    auto value = parseJson(QByteArrayView(text));
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(Json());
}

} // namespace

TEST(Json, ParseAndDumpKeepKeyOrderAndNumberKinds)
{
    EXPECT_EQ(toJsonBytes(parsed(R"({"a":1,"b":2.0})")), QByteArray(R"({"a":1,"b":2.0})"));
    EXPECT_EQ(toJsonBytes(parsed(R"({"z":1,"a":{"y":[1.5,-0.0,1e300],"b":null}})")),
              QByteArray(R"({"z":1,"a":{"y":[1.5,-0.0,1e+300],"b":null}})"));
    EXPECT_TRUE(parsed("2.0").is_number_float());
    EXPECT_TRUE(parsed("2").is_number_integer());
}

TEST(Json, ParseRefusesBrokenTextWithoutThrowing)
{
    for (const char* text : {"", "{", R"({"a":})", "[1,]", "nul", "{\"a\":1} x", "\xff"})
        EXPECT_FALSE(parseJson(QByteArrayView(text)).has_value()) << text;
}

// parseJson builds its values itself; it must read exactly as the library's parser does.
TEST(Json, ParseReadsAsTheLibraryParserDoes)
{
    std::string wide = "{";
    for (int i = 0; i < 300; ++i)
        wide += (i ? ",\"k" : "\"k") + std::to_string(i % 250) + "\":[" + std::to_string(i) + ",{\"x\":" + std::to_string(-i) + "}]";
    wide += "}";
    std::string deep;
    for (int i = 0; i < 500; ++i)
        deep += i % 2 ? "{\"d\":" : "[";
    deep += "0";
    for (int i = 499; i >= 0; --i)
        deep += i % 2 ? "}" : "]";
    const std::vector<std::string> texts{
        R"({"groups":[{"id":"g","members":[{"user_id":"u","beneath":[]}]}],"next_cursor":"c"})",
        R"({"a":1,"b":2,"a":{"c":[true,false,null]},"d":{}})", // a repeated key keeps its place, takes the last value
        R"([18446744073709551615,-9223372036854775808,0,-0.0,1.5e-300,12.0,"\u00e9\ud83d\ude00"])",
        R"("text")", "  7 ", "null", "[]", "{}", wide, deep};
    for (const std::string& text : texts) {
        const std::optional<Json> ours = parseJson(QByteArrayView(text.data(), qsizetype(text.size())));
        ASSERT_TRUE(ours.has_value()) << text;
        const Json theirs = Json::parse(text);
        EXPECT_EQ(*ours, theirs) << text;
        EXPECT_EQ(ours->dump(), theirs.dump()) << text;
    }
    EXPECT_EQ(parsed(R"({"a":1,"b":2,"a":3})").dump(), R"({"a":3,"b":2})");
    EXPECT_FALSE(parseJson(QByteArrayView("[1e400]")).has_value());
}

TEST(Json, QStringConversionsAreUtf8)
{
    const QString text = QStringLiteral("caf\u00e9 \U0001F600 \u4e2d");
    const Json value = text;
    EXPECT_EQ(value.get<std::string>(), std::string("caf\xc3\xa9 \xf0\x9f\x98\x80 \xe4\xb8\xad"));
    EXPECT_EQ(value.get<QString>(), text);
    EXPECT_EQ(parseJson(QStringLiteral("{\"k\":\"\u00e9\"}"))->at("k").get<QString>(), QStringLiteral("\u00e9"));
    EXPECT_EQ(toJsonString(Json{{"k", text}}), QStringLiteral("{\"k\":\"") + text + QStringLiteral("\"}"));
    EXPECT_THROW((void)Json(3).get<QString>(), nlohmann::json::type_error);
    // Bytes that are not UTF-8 are replaced rather than thrown when dumping.
    EXPECT_EQ(toJsonBytes(Json(std::string("a\xff"))), QByteArray("\"a\xef\xbf\xbd\""));
}

TEST(JsonRead, TextOnlyFromStrings)
{
    const Json doc = parsed(R"({"s":"x","n":1,"b":true,"z":null,"e":""})");
    EXPECT_EQ(JsonRead::text(doc, "s"), QStringLiteral("x"));
    EXPECT_EQ(JsonRead::text(doc, "e"), QString());
    for (const char* key : {"n", "b", "z", "missing"})
        EXPECT_FALSE(JsonRead::text(doc, key).has_value()) << key;
}

TEST(JsonRead, IntegerReadsAndTruncatingReads)
{
    struct Case
    {
        const char* json;
        std::optional<qint64> integer;
        std::optional<qint64> truncated;
    };
    const Case cases[] = {
        {"2", 2, 2},
        {"-7", -7, -7},
        {"2.9", std::nullopt, 2},
        {"-2.9", std::nullopt, -2},
        {"2.0", std::nullopt, 2},
        {"1e3", std::nullopt, 1000},
        {"9223372036854775807", std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::min()},
        {"9223372036854775808", std::nullopt, std::nullopt}, // unsigned beyond qint64
        {"1e19", std::nullopt, std::nullopt},
        {"-1e19", std::nullopt, std::nullopt},
        {"\"2\"", std::nullopt, std::nullopt},
        {"true", std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt},
        {"[2]", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const Json value = parsed(c.json);
        EXPECT_EQ(JsonRead::integer(value), c.integer) << c.json;
        EXPECT_EQ(JsonRead::truncatedInteger(value), c.truncated) << c.json;
    }
    // Non-finite doubles built in code cannot be truncated either.
    EXPECT_FALSE(JsonRead::truncatedInteger(Json(std::nan(""))).has_value());
    EXPECT_FALSE(JsonRead::truncatedInteger(Json(std::numeric_limits<double>::infinity())).has_value());
}

TEST(JsonRead, CheckedIntegersAndCountsStayInTheirRange)
{
    constexpr qint64 intMax = std::numeric_limits<int>::max();
    constexpr qint64 big = std::numeric_limits<qint64>::max();
    struct Case
    {
        const char* json;
        std::optional<qint64> refused; // [-100, 100], absent outside
        std::optional<qint64> clamped; // [-100, 100], clamped outside
        std::optional<qint64> count;   // 0 to int max
        std::optional<double> heartbeat; // 5 to 300 s
    };
    const Case cases[] = {
        {"1e300", std::nullopt, 100, intMax, 300},
        {"-1e300", std::nullopt, -100, 0, 5},
        {"\"NaN\"", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"5e10", std::nullopt, 100, intMax, 300},
        {"1e-6", 0, 0, 0, 5},
        {"2.5", 2, 2, 2, 5},
        {"-2.5", -2, -2, 0, 5},
        {"-1", -1, -1, 0, 5},
        {"42", 42, 42, 42, 42},
        {"45.5", 45, 45, 45, 45.5},
        {"18446744073709551615", std::nullopt, 100, intMax, 300},
        {"-9223372036854775808", std::nullopt, -100, 0, 5},
        {"9.3e18", std::nullopt, 100, intMax, 300},
        {"true", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"[1]", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const Json value = parsed(c.json);
        EXPECT_EQ(JsonRead::checkedInteger(value, -100, 100, JsonRead::OutOfRange::absent), c.refused);
        EXPECT_EQ(JsonRead::checkedInteger(value, -100, 100, JsonRead::OutOfRange::clamp), c.clamped);
        EXPECT_EQ(JsonRead::count(value), c.count);
        const Json frame{{"n", value}};
        EXPECT_EQ(JsonRead::count(frame, "n"), c.count);
        EXPECT_EQ(JsonRead::clampedNumber(frame, "n", 5, 300), c.heartbeat);
    }
    // The full range, and values built in code that no JSON text can hold.
    EXPECT_EQ(JsonRead::checkedInteger(parsed("1e300"), -big - 1, big, JsonRead::OutOfRange::clamp), big);
    EXPECT_EQ(JsonRead::checkedInteger(parsed("9223372036854775807"), -big - 1, big, JsonRead::OutOfRange::absent), big);
    EXPECT_EQ(JsonRead::checkedInteger(Json(9223372036854775808.0), -big - 1, big, JsonRead::OutOfRange::absent), std::nullopt);
    EXPECT_EQ(JsonRead::count(Json(std::nan(""))), std::nullopt);
    EXPECT_EQ(JsonRead::count(Json(std::numeric_limits<double>::infinity())), intMax);
    EXPECT_EQ(JsonRead::count(Json(-std::numeric_limits<double>::infinity())), 0);
    EXPECT_EQ(JsonRead::clampedNumber(Json{{"n", std::nan("")}}, "n", 5, 300), std::nullopt);
    EXPECT_EQ(JsonRead::count(Json::object(), "n"), std::nullopt);
}

TEST(JsonRead, NumbersBoolsAndNullAsAbsent)
{
    const Json doc = parsed(R"({"i":3,"d":1.5,"t":true,"f":false,"zero":0,"s":"true","z":null})");
    EXPECT_EQ(JsonRead::number(doc, "i"), 3.0);
    EXPECT_EQ(JsonRead::number(doc, "d"), 1.5);
    EXPECT_FALSE(JsonRead::number(doc, "s").has_value());
    EXPECT_EQ(JsonRead::boolean(doc, "t"), true);
    EXPECT_EQ(JsonRead::boolean(doc, "f"), false);
    EXPECT_FALSE(JsonRead::boolean(doc, "zero").has_value());
    EXPECT_FALSE(JsonRead::boolean(doc, "s").has_value());
    EXPECT_TRUE(JsonRead::has(doc, "f"));
    EXPECT_FALSE(JsonRead::has(doc, "z"));
    EXPECT_EQ(JsonRead::field(doc, "z"), nullptr);
    EXPECT_EQ(JsonRead::field(doc, "i"), &doc.at("i"));
}

TEST(JsonRead, FieldMatchesWholeKeysOnly)
{
    // Keys that share a length, a prefix or a first part with the ones asked for.
    Json doc = parsed(R"({"id":1,"ix":2,"idx":3,"":4,"i":5,"room_id":6,"room_ie":null})");
    doc[std::string("a\0b", 3)] = 7;
    const struct {
        std::string_view key;
        std::optional<int> expected;
    } cases[] = {
        {"id", 1},
        {"ix", 2},
        {"idx", 3},
        {"", 4},
        {"i", 5},
        {"room_id", 6},
        {"room_ie", {}},
        {"room_if", {}},
        {"idy", {}},
        {"room_id_", {}},
        {"a", {}},
        {std::string_view("a\0b", 3), 7},
        {std::string_view("a\0c", 3), {}},
    };
    for (const auto& c : cases) {
        const Json* found = JsonRead::field(doc, c.key);
        if (!c.expected) {
            EXPECT_EQ(found, nullptr) << std::string(c.key);
            continue;
        }
        ASSERT_NE(found, nullptr) << std::string(c.key);
        EXPECT_EQ(found->get<int>(), *c.expected) << std::string(c.key);
        EXPECT_EQ(found, &doc.at(std::string(c.key))) << std::string(c.key);
    }
}

TEST(JsonRead, KeyedReadsOnValuesThatAreNotObjects)
{
    for (const char* text : {"null", "[1,2]", "\"a\"", "3", "true"}) {
        const Json value = parsed(text);
        EXPECT_EQ(JsonRead::field(value, "a"), nullptr) << text;
        EXPECT_FALSE(JsonRead::text(value, "a").has_value()) << text;
        EXPECT_FALSE(JsonRead::integer(value, "a").has_value()) << text;
        EXPECT_TRUE(JsonRead::stringList(value, "a").isEmpty()) << text;
        EXPECT_EQ(JsonRead::object(value, "a"), nullptr) << text;
    }
    const Json nested = parsed(R"({"user":{"name":"ann"},"team":"x"})");
    ASSERT_NE(JsonRead::object(nested, "user"), nullptr);
    EXPECT_EQ(JsonRead::text(*JsonRead::object(nested, "user"), "name"), QStringLiteral("ann"));
    EXPECT_EQ(JsonRead::object(nested, "team"), nullptr);
}

TEST(JsonRead, ListsSkipItemsOfOtherTypes)
{
    const Json doc = parsed(R"({"tags":["a",1,null,"b",{"x":1},["c"]],
                                "members":[{"id":"1"},"2",null,{"id":"3"},[{}]],
                                "notList":"a"})");
    EXPECT_EQ(JsonRead::stringList(doc, "tags"), (QStringList{"a", "b"}));
    const auto members = JsonRead::objectList(doc, "members");
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(JsonRead::text(members[0], "id"), QStringLiteral("1"));
    EXPECT_EQ(JsonRead::text(members[1], "id"), QStringLiteral("3"));
    EXPECT_TRUE(JsonRead::stringList(doc, "notList").isEmpty());
    EXPECT_TRUE(JsonRead::objectList(doc, "missing").empty());
}

TEST(Json, DisplayTextShowsValuesAsUsersReadThem)
{
    struct Case
    {
        const char* json;
        const char* shown;
    };
    const Case cases[] = {
        {"42", "42"},
        {"-3", "-3"},
        {"18446744073709551615", "18446744073709551615"},
        {"42.0", "42.0"},
        {"1.5", "1.5"},
        {"-0.25", "-0.25"},
        {"0.1", "0.1"},
        {"0.0", "0.0"},
        {"-0.0", "-0.0"},
        {"100000000000000000000.0", "100000000000000000000.0"},
        {"1e21", "1e+21"},
        {"1.5e300", "1.5e+300"},
        {"0.000001", "0.000001"},
        {"1e-7", "1e-7"},
        {"1.25e-7", "1.25e-7"},
        {"123456.789", "123456.789"},
        {"null", "null"},
        {"true", "true"},
        {"false", "false"},
        {"\"hello \\\"you\\\"\"", "hello \"you\""},
        {"\"\"", ""},
        {R"(["a",3])", "[a, 3]"},
        {"[]", "[]"},
        {"{}", "{}"},
        {R"({"a":1,"b":"x"})", "{a: 1, b: x}"},
        {R"({"z":[1.0,null,{"k":true}],"a":{}})", "{z: [1.0, null, {k: true}], a: {}}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(displayText(parsed(c.json)).toStdString(), c.shown) << c.json;
    EXPECT_EQ(displayText(Json(std::nan(""))), QStringLiteral("NaN"));
    EXPECT_EQ(displayText(Json(-std::numeric_limits<double>::infinity())), QStringLiteral("-Infinity"));
}

// A read that breaks the library's precondition (a key a const object lacks, the end iterator
// dereferenced) throws to the caller's error path instead of aborting the process.
TEST(Json, ABrokenReadPreconditionThrowsInsteadOfAborting)
{
    const Json object = Json{{"present", 1}};
    EXPECT_THROW((void)object["missing"], std::logic_error);
    EXPECT_EQ(object["present"], 1);
    const Json list = Json::array();
    EXPECT_THROW((void)*list.begin(), std::logic_error);
}

} // namespace tolvik
