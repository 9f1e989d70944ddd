#include "utils/json/json.h"
#include "utils/json/json_pull.h"
#include "utils/json/json_writer.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvik {
namespace {

bool jsonStreamAccepts(const std::string& text)
{
    JsonPull in(QByteArrayView(text.data(), qsizetype(text.size())));
    return in.skip() && in.finished();
}

} // namespace

// The streaming reader stands in for parseJson on large files: it must refuse exactly what
// parseJson refuses, or a broken file would load half-way (or a sound one not at all).
TEST(JsonStreamPull, AcceptsExactlyWhatParseJsonAccepts)
{
    const std::vector<std::string> texts = {
        R"({"a":[1,-0,2.5e-3,true,false,null,"x"]})", "\xEF\xBB\xBF{}", "\xEF\xBB{}", " \t\r\n[ ] ", "\f[]", "", "{", "[1,]",
        "[,1]", R"({"a":1,})", R"({,})", R"({"a" 1})", "01", "-", "1.", ".5", "1e", "+1", "-01", "1e400", "-1e400",
        "1e-400", "123456789012345678901234567890", std::string(400, '9'), "18446744073709551616", "-9223372036854775809",
        "tru", "truex", "nul", R"("\ud83d\ude00")", R"("\ud83d")", R"("\ude00")", R"("\ud83dx")", R"("\u00e9\/\b\f\n\r\t")",
        R"("\x")", R"("\u12")", "\"a\tb\"", std::string("\"a\0b\"", 5), "\"\xC3\xA9\"", "\"\xC0\x80\"", "\"\xED\xA0\x80\"",
        "\"\xF4\x90\x80\x80\"", "\"\xF0\x9F\x98\x80\"", "\"\xE2\x82\"", "\"\x7F\"", R"({"a":1} x)", "1 2", R"("abc)",
        std::string("0\0x", 3), std::string("{}\0{", 4), std::string("[1\0]", 4), std::string("\0", 1),
        std::string(100000, '[') + std::string(100000, ']'), std::string(100000, '[') + std::string(99999, ']'),
        std::string(kJsonMaxDepth, '[') + std::string(kJsonMaxDepth, ']'),
        std::string(kJsonMaxDepth + 1, '[') + std::string(kJsonMaxDepth + 1, ']'),
    };
    for (const std::string& text : texts)
        EXPECT_EQ(jsonStreamAccepts(text), parseJson(QByteArrayView(text.data(), qsizetype(text.size()))).has_value())
            << text.substr(0, 60);
}

TEST(JsonStreamPull, ReadsKeysStringsAndIntegersAsTheTreeHasThem)
{
    const std::string text = R"({"k\u0065y":"a\"b\\c\u00e9\ud83d\ude00","n":[9223372036854775807,-9223372036854775808,)"
                             R"(9223372036854775808,2.0,1e2,-0],"t":true})";
    const Json tree = *parseJson(QByteArrayView(text.data(), qsizetype(text.size())));
    JsonPull in(QByteArrayView(text.data(), qsizetype(text.size())));
    ASSERT_TRUE(in.beginObject());
    std::string_view key;
    ASSERT_TRUE(in.nextKey(key));
    EXPECT_EQ(key, "key");
    std::string_view value;
    ASSERT_TRUE(in.readString(value));
    EXPECT_EQ(std::string(value), tree["key"].get<std::string>());
    ASSERT_TRUE(in.nextKey(key));
    EXPECT_EQ(key, "n");
    ASSERT_TRUE(in.beginArray());
    std::vector<std::optional<qint64>> numbers;
    while (in.nextElement()) {
        std::optional<qint64> number;
        ASSERT_TRUE(in.readInteger(number));
        numbers.push_back(number);
    }
    // Beyond qint64, and any number with a fraction or exponent, is not an integer, as JsonRead reads it.
    const std::vector<std::optional<qint64>> expected = {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(),
                                                         std::nullopt, std::nullopt, std::nullopt, 0};
    EXPECT_EQ(numbers, expected);
    ASSERT_TRUE(in.nextKey(key));
    // A value of another type is left for the caller to skip.
    EXPECT_FALSE(in.readString(value));
    bool flag = false;
    EXPECT_TRUE(in.readBool(flag));
    EXPECT_TRUE(flag);
    EXPECT_FALSE(in.nextKey(key));
    EXPECT_TRUE(in.finished());
}

TEST(JsonStreamWriter, WritesTheLibrarysText)
{
    const std::vector<Json> values = {
        Json::object(),
        Json::array(),
        Json{{"a", "quote \" back \\ slash / tab \t nl \n cr \r bs \b ff \f"}, {"b", std::string("nul \0 x", 7)}},
        Json{{"u", "\x01\x1f\x7f é 😀"}, {"n", Json::array({0, -1, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()})}},
        Json{{"t", true}, {"f", false}, {"z", nullptr}, {"nested", Json{{"x", Json::array({Json::object(), Json::array()})}}}},
    };
    const auto write = [](JsonWriter& out, const Json& value, const auto& self) -> void {
        if (value.is_object()) {
            out.beginObject();
            for (auto it = value.begin(); it != value.end(); ++it) {
                out.key(it.key());
                self(out, it.value(), self);
            }
            out.endObject();
        } else if (value.is_array()) {
            out.beginArray();
            for (const Json& item : value)
                self(out, item, self);
            out.endArray();
        } else if (value.is_string()) {
            out.string(QString::fromStdString(value.get<std::string>()));
        } else if (value.is_number_integer()) {
            out.integer(value.get<qint64>());
        } else if (value.is_boolean()) {
            out.boolean(value.get<bool>());
        } else if (value.is_null()) {
            out.null();
        }
    };
    for (const Json& value : values) {
        JsonWriter out;
        write(out, value, write);
        EXPECT_EQ(out.take().toStdString(), value.dump());
    }
    JsonWriter small;
    small.beginArray();
    small.value(Json{{"x", 1.5}});
    small.string(std::string_view("plain"));
    small.endArray();
    EXPECT_EQ(small.take(), QByteArray(R"([{"x":1.5},"plain"])"));
}

// Runs of times share the text up to their minute; each must still read as formatWireTime writes it.
TEST(JsonStreamWriter, WireTimesMatchFormatWireTimeInAnyOrder)
{
    const Instant base = Instant::fromSeconds(1735689600); // 2025-01-01T00:00:00Z
    const std::vector<Instant> times = {
        base, base.plusMicros(7000000), base.plusMicros(59999000), base.plusMicros(60000000), base.plusMicros(60000001),
        base.plusMicros(123456), base.plusMicros(-1), base.plusMicros(-60000000), Instant::fromSeconds(-1), Instant::fromSeconds(0),
        Instant::fromSeconds(253402300800), // year 10000
        Instant::fromSeconds(253402300799), base.plusMicros(86400LL * 1000000), base,
    };
    JsonWriter out;
    out.beginArray();
    QByteArray expected = "[";
    for (std::size_t i = 0; i < times.size(); ++i) {
        out.wireTime(times[i]);
        expected += (i ? ",\"" : "\"") + formatWireTime(times[i]).toLatin1() + '"';
    }
    out.wireTimePair(times[0], times[6]);
    expected += ",[\"" + formatWireTime(times[0]).toLatin1() + "\",\"" + formatWireTime(times[6]).toLatin1() + "\"]";
    out.endArray();
    EXPECT_EQ(out.take(), expected + ']');
}

} // namespace tolvik
