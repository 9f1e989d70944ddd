// "judged.json": what is read of it, what is kept and what is written.
#include "services/desktop_tracker/tracker_judged_keys.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(TrackerJudgedKeys, OnlyTextKeysOfAListAreReadEachOnceAndNoneOfTheProductsOwn)
{
    const TrackerOwn own({QStringLiteral("tolvik.desktop")}, {QStringLiteral("tolvik.example")});
    EXPECT_FALSE(TrackerJudgedKeys::read("[\"app:macos|com.slack\"", own)) << "not JSON";
    const std::pair<const char*, QStringList> cases[] = {
        {R"({"keys":["app:macos|com.slack"]})", {}},
        {R"("app:macos|com.slack")", {}},
        {R"(["app:macos|com.slack", 7, null, ["x"], "site:news.example", "app:macos|com.slack"])",
         {QStringLiteral("app:macos|com.slack"), QStringLiteral("site:news.example")}},
        {R"(["app:macos|TOLVIK.DESKTOP", "site:app.tolvik.example", "site:tolvik.example.org"])",
         {QStringLiteral("site:tolvik.example.org")}},
    };
    for (const auto& [text, keys] : cases) {
        const std::optional<TrackerJudgedKeys> read = TrackerJudgedKeys::read(text, own);
        ASSERT_TRUE(read) << text;
        EXPECT_EQ(read->order(), keys) << text;
        EXPECT_EQ(read->keys().size(), keys.size()) << text;
    }
}

TEST(TrackerJudgedKeys, TheOldestGoBeyondTheLimitAndTheFileReadsBackAsItself)
{
    TrackerJudgedKeys judged;
    for (int i = 0; i <= TrackerJudgedKeys::kMax; ++i)
        judged.add(QStringLiteral("app:macos|com.app%1").arg(i));
    EXPECT_FALSE(judged.add(QStringLiteral("app:macos|com.app7"))) << "known already";
    judged.bound();
    EXPECT_EQ(judged.order().size(), TrackerJudgedKeys::kMax);
    EXPECT_FALSE(judged.contains(QStringLiteral("app:macos|com.app0")));
    EXPECT_TRUE(judged.contains(QStringLiteral("app:macos|com.app1")));
    const QByteArray text = judged.encode();
    const std::optional<TrackerJudgedKeys> back = TrackerJudgedKeys::read(text, TrackerOwn());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->order(), judged.order());
}

} // namespace
} // namespace tolvik
