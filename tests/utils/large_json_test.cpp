#include "utils/json/large_json.h"

#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QByteArray>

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

} // namespace tolvik
