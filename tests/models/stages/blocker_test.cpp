#include "models/stages/blocker.h"

#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json blockerTestJson(const char* text)
{
    return Json::parse(text);
}

TEST(BlockerRecord, ListFromDropsUnreadableEntriesAndKeepsTheRestInOrder)
{
    const QList<Blocker> read = Blocker::listFrom(blockerTestJson(R"([
        {"id": "b1", "task_id": "t"},
        {"id": "", "task_id": "t"},
        {"id": 7, "task_id": "t"},
        {"id": "b2"},
        "text",
        {"id": "b3", "task_id": "t", "reason": "  waiting on legal  "}
    ])"));
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].id, QStringLiteral("b1"));
    EXPECT_EQ(read[1].id, QStringLiteral("b3"));
    EXPECT_EQ(read[1].reason, QStringLiteral("waiting on legal"));
    EXPECT_TRUE(Blocker::listFrom(blockerTestJson(R"({"id": "b1", "task_id": "t"})")).isEmpty());
}

TEST(BlockerRecord, FieldsOfTheWrongTypeReadAsTheirDefaults)
{
    struct Case
    {
        const char* json;
        QString reason;
        qint64 reminders;
        bool waitsOnTask;
        bool canEdit;
    } const cases[] = {
        {R"({"reason": 12, "reminders_sent": 2.9})", QString(), 2, false, false},
        {R"({"reminders_sent": "3", "waits_on_task": "true", "can_edit": 1})", QString(), 0, false, false},
        {R"({"reason": "x", "reminders_sent": 4, "waits_on_task": true, "can_edit": true})", "x", 4, true, true},
    };
    for (const Case& c : cases) {
        Json value = blockerTestJson(c.json);
        value["id"] = "b";
        value["task_id"] = "t";
        const std::optional<Blocker> blocker = Blocker::tryParse(value);
        ASSERT_TRUE(blocker) << c.json;
        EXPECT_EQ(blocker->reason, c.reason) << c.json;
        EXPECT_EQ(blocker->remindersSent, c.reminders) << c.json;
        EXPECT_EQ(blocker->waitsOnTask, c.waitsOnTask) << c.json;
        EXPECT_EQ(blocker->canEdit, c.canEdit) << c.json;
    }
    // Ids are taken exactly as sent.
    EXPECT_EQ(Blocker::tryParse(blockerTestJson(R"({"id": " b ", "task_id": "t"})"))->id, QStringLiteral(" b "));
}

TEST(BlockerRecord, WritesTheFormItReadsWithOptionalKeysOnlyWhenPresent)
{
    const Json sent = blockerTestJson(R"({
        "id": "b1", "task_id": "t", "task_title": "Ship", "reason": "legal",
        "refs": [{"kind": "actor", "id": "u1", "title": "Ann", "rel": "waits_on"},
                 {"kind": "link", "url": "https://x.org", "rel": "cleared_by"}, {"kind": "bogus"}],
        "waits_on_task": false, "can_edit": true, "recheck_at": "2026-01-02T03:04:05Z",
        "reminders_sent": 1, "created_by": "u2", "created_at": "2026-01-01T00:00:00.123456Z", "cleared_at": ""})");
    const std::optional<Blocker> blocker = Blocker::tryParse(sent);
    ASSERT_TRUE(blocker);
    ASSERT_EQ(blocker->refs.size(), 2);
    EXPECT_FALSE(blocker->clearedAt);
    const Json written = blocker->toJson();
    EXPECT_EQ(written.dump(), blockerTestJson(R"({
        "id": "b1", "task_id": "t", "task_title": "Ship", "reason": "legal",
        "refs": [{"kind": "actor", "id": "u1", "title": "Ann", "rel": "waits_on"},
                 {"kind": "link", "url": "https://x.org", "rel": "cleared_by"}],
        "waits_on_task": false, "can_edit": true, "recheck_at": "2026-01-02T03:04:05Z",
        "reminders_sent": 1, "created_by": "u2", "created_at": "2026-01-01T00:00:00.123456Z"})").dump());
    EXPECT_EQ(Blocker::tryParse(written), blocker);

    Blocker least;
    least.id = QStringLiteral("b");
    least.taskId = QStringLiteral("t");
    EXPECT_EQ(least.toJson().dump(), R"({"id":"b","task_id":"t","reason":"","refs":[],"waits_on_task":false,)"
                                     R"("can_edit":false,"reminders_sent":0})");
    Blocker other = least;
    other.remindersSent = 1;
    EXPECT_NE(other, least);
    EXPECT_NE(qHash(other), qHash(least));
}

TEST(BlockerRecord, WaitsOnLeavesOutOnlyClearedByReferences)
{
    const std::optional<Blocker> blocker = Blocker::tryParse(blockerTestJson(R"({"id": "b", "task_id": "t", "refs": [
        {"kind": "task", "id": "a", "rel": "cleared_by"},
        {"kind": "task", "id": "b"},
        {"kind": "document", "id": "c", "rel": "waits_on"},
        {"kind": "document", "id": "d", "rel": "unknown"}]})"));
    ASSERT_TRUE(blocker);
    QStringList ids;
    for (const WorkRef& ref : blocker->waitsOn())
        ids.append(ref.id);
    EXPECT_EQ(ids, (QStringList{"b", "c", "d"}));

    const std::optional<Blocker> cleared = Blocker::tryParse(
        blockerTestJson(R"({"id": "b", "task_id": "t", "refs": [{"kind": "task", "id": "a", "rel": "cleared_by"}]})"));
    EXPECT_TRUE(cleared->waitsOn().isEmpty());
}

TEST(BlockerRecord, PendingMeansThePrefixAtTheStart)
{
    Blocker blocker;
    for (const auto& [id, pending] : {std::pair{"pending-1f", true}, {"xpending-1f", false}, {"b-pending-", false}}) {
        blocker.id = QString::fromLatin1(id);
        EXPECT_EQ(isPendingBlocker(blocker), pending) << id;
    }
}

TEST(BlockerAnswers, AWriteReadsTheBlockerOrTheBareObject)
{
    const BlockerWrite wrapped = BlockerWrite::fromJson(
        blockerTestJson(R"({"blocker": {"id": "b1", "task_id": "t"}, "is_blocked": false})"));
    ASSERT_TRUE(wrapped.blocker);
    EXPECT_EQ(wrapped.blocker->id, QStringLiteral("b1"));
    EXPECT_EQ(wrapped.isBlocked, false);

    const BlockerWrite bare = BlockerWrite::fromJson(blockerTestJson(R"({"id": "b2", "task_id": "t", "is_blocked": 1})"));
    ASSERT_TRUE(bare.blocker);
    EXPECT_EQ(bare.blocker->id, QStringLiteral("b2"));
    EXPECT_FALSE(bare.isBlocked);

    for (const char* none : {R"([{"id": "b", "task_id": "t"}])", R"({"ok": true})", "null"})
        EXPECT_FALSE(BlockerWrite::fromJson(blockerTestJson(none)).blocker) << none;
}

TEST(BlockerAnswers, TheMadeTaskIdComesFromTheTaskElseTheBlockersFirstTaskReference)
{
    struct Case
    {
        const char* json;
        std::optional<QString> id;
    } const cases[] = {
        {R"({"task": {"id": "n1"}, "blocker": {"id": "b", "task_id": "t"}})", QStringLiteral("n1")},
        {R"({"created_task": {"id": "n2"}, "task": {"id": "n1"}})", QStringLiteral("n2")},
        {R"({"created_task": null, "task": {"id": "n1"}})", QStringLiteral("n1")},
        {R"({"created_task": {"id": 5}, "blocker": {"id": "b", "task_id": "t", "refs": [
             {"kind": "actor", "id": "u"}, {"kind": "task", "id": "r1", "rel": "cleared_by"}, {"kind": "task", "id": "r2"}]}})",
         QStringLiteral("r1")},
        {R"({"created_task": {"id": 5}})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlockerTask::fromJson(blockerTestJson(c.json)).createdTaskId, c.id) << c.json;
}

} // namespace
} // namespace tolvik
