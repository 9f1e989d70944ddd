#include "models/linked_work/history_entry.h"

#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

std::optional<HistoryEntry> entryOf(const char* text)
{
    return HistoryEntry::fromTimeline(Json::parse(text));
}

TEST(HistoryEntryTest, TimelineItemsReadWithTheirDefaultsAndUnreadableOnesAreSkipped)
{
    const std::optional<HistoryEntry> plain = entryOf(R"({"id": "h1", "timestamp": "2025-03-04T10:00:00Z",
        "version_number": 3.7, "merged_title": "Merged in"})");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->type, QStringLiteral("version"));
    EXPECT_EQ(plain->changeType, QStringLiteral("edit"));
    EXPECT_EQ(plain->versionNumber, 3);
    EXPECT_TRUE(plain->isVersion());
    EXPECT_EQ(plain->summary, QStringLiteral("Merged in"));

    const std::optional<HistoryEntry> comment =
        entryOf(R"({"id": "h2", "timestamp": "2025-03-04T10:00:00Z", "type": "comment", "change_type": "restore"})");
    ASSERT_TRUE(comment);
    EXPECT_EQ(comment->changeType, QStringLiteral("comment"));
    EXPECT_FALSE(comment->isVersion());
    EXPECT_FALSE(entryOf(R"({"id": "h3", "timestamp": "2025-03-04T10:00:00Z"})")->isVersion()) << "no number";

    EXPECT_FALSE(entryOf(R"({"id": 4, "timestamp": "2025-03-04T10:00:00Z"})"));
    EXPECT_FALSE(entryOf(R"({"id": "h5", "timestamp": "yesterday"})"));
    EXPECT_FALSE(entryOf(R"({"id": "h6"})"));
}

TEST(HistoryEntryTest, SnapshotReadingsFallBackAndIgnoreEmptyNames)
{
    const std::optional<HistoryEntry> entry = entryOf(R"({"id": "h1", "timestamp": "2025-03-04T10:00:00Z",
        "field_changed": "file", "snapshot": {"title": "Plan", "description": "Body", "file": {"file_name": ""}}})");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->snapshotTitle(), QStringLiteral("Plan"));
    EXPECT_EQ(entry->snapshotBody(), QStringLiteral("Body"));
    EXPECT_FALSE(entry->snapshotFileName().has_value());
    EXPECT_TRUE(entry->isFileChange());
    const std::optional<HistoryEntry> file = entryOf(R"({"id": "h2", "timestamp": "2025-03-04T10:00:00Z",
        "snapshot": {"content": "Text", "description": "Old", "file": {"file_name": "a.pdf"}}})");
    EXPECT_EQ(file->snapshotBody(), QStringLiteral("Text"));
    EXPECT_EQ(file->snapshotFileName(), QStringLiteral("a.pdf"));
}

TEST(HistoryEntryTest, AgesAreWholeUnitsAndAFutureTimeIsJustNow)
{
    const std::optional<HistoryEntry> entry = entryOf(R"({"id": "h1", "timestamp": "2025-03-04T10:00:00Z"})");
    ASSERT_TRUE(entry);
    const Instant at = entry->timestamp;
    const qint64 minute = 60LL * 1000 * 1000;
    const std::vector<std::pair<qint64, const char*>> ages{
        {0, "just now"},           {minute - 1, "just now"},     {59 * minute, "59m ago"},
        {90 * minute, "1h ago"},   {(24 * 60 - 1) * minute, "23h ago"}, {24 * 60 * minute, "1d ago"},
        {400LL * 24 * 60 * minute, "400d ago"}, {-5 * minute, "just now"},
    };
    for (const auto& [micros, text] : ages)
        EXPECT_EQ(entry->timeAgo(at.plusMicros(micros)), QString::fromUtf8(text)) << micros;
}

TEST(HistoryEntryTest, TypedMembersOfAnotherTypeMakeTheItemMalformed)
{
    EXPECT_FALSE(HistoryEntry::isMalformed(Json::parse(R"({"id": 4, "snapshot": 3, "version_number": null})")));
    for (const char* bad : {R"({"type": 1})", R"({"timestamp": 5})", R"({"version_number": "3"})",
                            R"({"change_summary": []})", R"({"field_changed": false})"})
        EXPECT_TRUE(HistoryEntry::isMalformed(Json::parse(bad))) << bad;
}

} // namespace
} // namespace tolvik
