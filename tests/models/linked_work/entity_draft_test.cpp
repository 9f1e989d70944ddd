#include "models/agents/draft_filing_preview.h"
#include "models/linked_work/entity_draft.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

EntityDraft draftOf(const char* text)
{
    const std::optional<EntityDraft> draft = EntityDraft::tryFromJson(Json::parse(text));
    EXPECT_TRUE(draft.has_value()) << text;
    return draft.value_or(EntityDraft{});
}

TEST(EntityDraftTest, ALeastDraftTakesItsDefaultsAndDerivesKindAndSourceFromTheEntityId)
{
    const EntityDraft task = draftOf(R"({"id": "d1", "entity_id": "TASK_42", "room_id": "r1"})");
    EXPECT_EQ(task.kind, QStringLiteral("task"));
    EXPECT_TRUE(task.isTask());
    EXPECT_EQ(task.sourceId, QStringLiteral("42"));
    EXPECT_EQ(task.state, QStringLiteral("draft"));
    EXPECT_EQ(task.audience, QStringLiteral("internal"));
    EXPECT_TRUE(task.privateTo.isEmpty());
    EXPECT_FALSE(task.baseVersionNumber.has_value());
    EXPECT_EQ(task.changes, Json::object());
    EXPECT_EQ(task.snapshot, Json::object());
    EXPECT_FALSE(task.fingerprint.has_value());

    const EntityDraft document = draftOf(R"({"id": "d2", "entity_id": "DOC_7", "room_id": "r1"})");
    EXPECT_EQ(document.kind, QStringLiteral("document"));
    EXPECT_FALSE(document.isTask());
    EXPECT_EQ(document.sourceId, QStringLiteral("7"));
    EXPECT_EQ(draftOf(R"({"id": "d3", "entity_id": "plain", "room_id": "r1"})").sourceId, QStringLiteral("plain"));
    EXPECT_EQ(draftOf(R"({"id": "d4", "entity_id": "DOC_7", "room_id": "r1", "source_id": "other", "kind": "task"})")
                  .sourceId,
              QStringLiteral("other"));
}

TEST(EntityDraftTest, MembersOfTheWrongTypeEitherFallBackOrLeaveTheDraftUnread)
{
    const EntityDraft read = draftOf(R"({"id": "d1", "entity_id": "TASK_1", "room_id": "r", "state": 3,
        "private_to": ["u1", null, 7], "base_version_number": 4.9, "changes": [1], "snapshot": "x",
        "created_at": "not a time", "summary": null})");
    EXPECT_EQ(read.state, QStringLiteral("draft"));
    EXPECT_EQ(read.privateTo, (QStringList{QStringLiteral("u1"), QStringLiteral("7")}));
    EXPECT_EQ(read.baseVersionNumber, 4);
    EXPECT_EQ(read.changes, Json::object());
    EXPECT_EQ(read.snapshot, Json::object());
    EXPECT_FALSE(read.createdAt.has_value());
    EXPECT_FALSE(read.summary.has_value());

    for (const char* unread : {
             R"({"id": "d1", "entity_id": "TASK_1"})",
             R"({"id": 1, "entity_id": "TASK_1", "room_id": "r"})",
             R"({"id": "d1", "entity_id": "TASK_1", "room_id": "r", "summary": 5})",
             R"({"id": "d1", "entity_id": "TASK_1", "room_id": "r", "fingerprint": {}})",
             R"({"id": "d1", "entity_id": "TASK_1", "room_id": "r", "run_id": true})",
             R"({"id": "d1", "entity_id": "TASK_1", "room_id": "r", "base_version_number": "4"})",
         })
        EXPECT_FALSE(EntityDraft::tryFromJson(Json::parse(unread)).has_value()) << unread;
}

TEST(EntityDraftTest, TheWireFormKeepsTheBackendsKeyOrderAndReadsBack)
{
    const EntityDraft draft = draftOf(R"({"id": "d1", "entity_id": "TASK_9", "room_id": "r1",
        "changes": {"title": "B"}, "snapshot": {"title": "B", "status": "todo"}, "summary": "Rename",
        "fingerprint": "f1", "created_at": "2025-03-04T10:00:00Z", "base_version_number": 3})");
    const Json wire = draft.toJson();
    std::vector<std::string> keys;
    for (auto it = wire.begin(); it != wire.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "entity_id", "kind", "source_id", "state", "room_id", "audience",
                                              "private_to", "base_version_number", "changes", "snapshot", "summary",
                                              "fingerprint", "created_by", "run_id", "created_at"}));
    EXPECT_TRUE(wire["created_by"].is_null());
    EXPECT_EQ(EntityDraft::tryFromJson(wire), draft);
    EXPECT_EQ(EntityDraft::tryFromJson(wire)->createdAt, draft.createdAt);
}

TEST(EntityDraftTest, WithFieldsShowsTheEditInChangesAndSnapshotWithoutTheFingerprint)
{
    const EntityDraft draft = draftOf(R"({"id": "d1", "entity_id": "TASK_9", "room_id": "r1",
        "changes": {"status": "done"}, "snapshot": {"title": "A", "status": "done"}, "fingerprint": "f1"})");
    const EntityDraft edited = draft.withFields(Json{{"title", "B"}});
    EXPECT_EQ(edited.changes, (Json{{"status", "done"}, {"title", "B"}}));
    EXPECT_EQ(edited.snapshot, (Json{{"title", "B"}, {"status", "done"}}));
    EXPECT_EQ(edited.text(QStringLiteral("title")), QStringLiteral("B"));
    EXPECT_FALSE(edited.text(QStringLiteral("missing")).has_value());
    EXPECT_FALSE(edited.fingerprint.has_value());
    EXPECT_NE(edited, draft);
}

TEST(EntityDraftTest, ProposedValuesAndFieldsReadAsTheUserSeesThem)
{
    const std::vector<std::pair<const char*, const char*>> values{
        {R"("2025-03-04T10:00:00Z")", "2025-03-04"},
        {R"([])", "None"},
        {R"([1, "x"])", "1, x"},
        {R"(null)", "None"},
        {R"("   ")", "None"},
        {R"("two\n   words")", "two words"},
        {R"(false)", "false"},
    };
    for (const auto& [json, text] : values)
        EXPECT_EQ(entityDraftValueText(Json::parse(json)), QString::fromUtf8(text)) << json;
    EXPECT_EQ(entityDraftFieldLabel(QStringLiteral("due_date")), QStringLiteral("Due"));
    EXPECT_EQ(entityDraftFieldLabel(QStringLiteral("story_points")), QStringLiteral("story points"));
    EXPECT_TRUE(filingBeyond(Json::parse(R"({"filing": "true", "beyond": ["Team"]})")).isEmpty());
    EXPECT_EQ(filingBeyond(Json::parse(R"({"filing": true, "beyond": ["Team", null]})")), QStringList{"Team"});
    EXPECT_FALSE(DraftFilingPreview::tryParse(Json::parse(R"({"type": "draft_filing", "draft": "d1"})")));
}

} // namespace
} // namespace tolvik
