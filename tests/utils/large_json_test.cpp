#include "utils/json/large_json.h"

#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstddef>
#include <optional>

namespace tolvik {

namespace {

// A page of `rows` message-like objects as JSON text.
QByteArray largeJsonPage(int rows)
{
    QByteArray text = "{\"z_first\":true,\"messages\":[";
    for (int i = 0; i < rows; ++i) {
        if (i > 0)
            text += ',';
        text += "{\"id\":\"m" + QByteArray::number(i) + "\",\"seq\":" + QByteArray::number(i)
            + ",\"score\":1.0,\"content\":\"hello \\u00e9 world\"}";
    }
    text += "]}";
    return text;
}

} // namespace

TEST(LargeJson, ParsesLikeParseJsonOnEitherSideOfTheThreshold)
{
    const QByteArray large = largeJsonPage(2000);
    ASSERT_GE(large.size(), kLargeJsonBytes);
    struct Case
    {
        const char* name;
        QByteArray text;
        bool offThread;
    };
    const Case cases[] = {
        {"small object", R"({"b":1,"a":2.0})", false},
        {"small broken", R"({"b":1,)", false},
        {"empty", "", false},
        {"large page", large, true},
        {"large page cut short", large.left(large.size() - 3), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QCoro::Task<std::optional<Json>> task = parseLargeJson(c.text);
        // Small texts answer at once; large ones wait for the pool.
        EXPECT_EQ(task.isReady(), !c.offThread);
        const std::optional<Json> parsed = test::waitForTask(std::move(task));
        const std::optional<Json> expected = parseJson(QByteArrayView(c.text));
        ASSERT_EQ(parsed.has_value(), expected.has_value());
        if (parsed) {
            EXPECT_EQ(*parsed, *expected);
            // Key order and number kinds survive the trip.
            EXPECT_EQ(toJsonBytes(*parsed), toJsonBytes(*expected));
        }
    }
}

// Copying, comparing and writing a value recurse once a level: an answer nested far deeper than
// any the app reads is refused as text that is not JSON, by every reader, not built to overflow
// the stack at its first copy. At the limit it reads and copies as ever.
TEST(LargeJson, AnAnswerNestedPastTheLimitIsRefusedByEveryReader)
{
    const auto nested = [](std::size_t depth, const QByteArray& padding = {}) -> QByteArray {
        return QByteArray(qsizetype(depth), '[') + "0" + QByteArray(qsizetype(depth), ']') + padding;
    };
    // Past the threshold too, so the pool's parse is the one asked.
    const QByteArray pad = "  " + QByteArray(kLargeJsonBytes, ' ');
    struct Case
    {
        const char* name;
        QByteArray text;
        bool refused;
    };
    const Case cases[] = {
        {"at the limit", nested(kJsonMaxDepth), false},
        {"at the limit, large", nested(kJsonMaxDepth, pad), false},
        {"one past the limit", nested(kJsonMaxDepth + 1), true},
        {"100,000 deep", nested(100'000), true},
        {"100,000 deep, large", nested(100'000, pad), true},
        {"objects 100,000 deep", QByteArray("{\"a\":").repeated(100'000) + "0" + QByteArray(100'000, '}'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Json> parsed = test::waitForTask(parseLargeJson(c.text));
        EXPECT_EQ(parsed.has_value(), !c.refused);
        if (c.refused) {
            EXPECT_THROW(test::waitForTask(parseLargeJsonOrThrow(c.text)), Json::parse_error);
            continue;
        }
        const Json copy = *parsed; // recursing once a level
        EXPECT_EQ(copy, test::waitForTask(parseLargeJsonOrThrow(c.text)));
    }
}

} // namespace tolvik
