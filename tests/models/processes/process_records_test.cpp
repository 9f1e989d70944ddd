#include "models/processes/process_records.h"

#include "models/common/record_json.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json processRecordsFixture()
{
    return Json::parse(R"({
        "id": "p1", "title": "Release checklist", "description": "Before every release",
        "visibility": "team", "status": "published", "owner_id": "u1", "team_id": "t1",
        "updated_at": "2026-05-01T10:00:00.5Z",
        "followed_by": [
            {"subject": "room", "subject_id": "r1", "title": "General"},
            {"subject": "project", "subject_id": "x"},
            {"subject": "task", "subject_id": 7},
            "task:t9",
            {"subject": "task", "subject_id": "t2", "title": ""},
            {"subject": "team", "subject_id": "t1", "title": 3}
        ]
    })");
}

TEST(ProcessRecordsTest, StrictFieldsFailTheWholeAnswer)
{
    const struct
    {
        const char* name;
        const char* body;
    } failing[] = {
        {"no id", R"({"follows": [{"title": "x"}], "team": []})"},
        {"number description", R"({"follows": [], "team": [{"id": "p", "description": 4}]})"},
        {"number visibility", R"({"follows": [{"id": "p", "visibility": 1}]})"},
        {"time not text", R"({"follows": [{"id": "p", "updated_at": 12}]})"},
    };
    for (const auto& c : failing)
        EXPECT_THROW(ProcessesForWork::fromJson(Json::parse(c.body)), RecordFormatError) << c.name;
    EXPECT_THROW(ProcessPage::fromJson(Json::parse(R"({"items": [], "next_cursor": 2})")), RecordFormatError);

    const ProcessDocument lenient = ProcessDocument::fromJson(
        Json::parse(R"({"id": "p", "title": 5, "updated_at": "not a time", "via": 3, "linked_subject_id": null})"));
    EXPECT_EQ(lenient.title, QString());
    EXPECT_EQ(lenient.visibility, QStringLiteral("private"));
    EXPECT_FALSE(lenient.updatedAt);
    EXPECT_FALSE(lenient.via);
    EXPECT_FALSE(lenient.linkedSubjectId);
    // Items that are not objects are skipped, not fatal.
    EXPECT_EQ(ProcessPage::fromJson(Json::parse(R"({"items": [1, {"id": "a"}], "next_cursor": "c"})")).items.size(), 1);
}

TEST(ProcessRecordsTest, FollowersThatCannotBeReadAreDroppedInOrder)
{
    const ProcessDocument process = ProcessDocument::fromJson(processRecordsFixture());
    ASSERT_EQ(process.followedBy.size(), 3);
    EXPECT_EQ(process.followedBy[0], (ProcessFollower{ProcessSubject::room, QStringLiteral("r1"), QStringLiteral("General")}));
    EXPECT_EQ(process.followedBy[1], (ProcessFollower{ProcessSubject::task, QStringLiteral("t2"), std::nullopt}));
    EXPECT_EQ(process.followedBy[2], (ProcessFollower{ProcessSubject::team, QStringLiteral("t1"), std::nullopt}));
    EXPECT_EQ(process.entityId(), QStringLiteral("DOC_p1"));
}

TEST(ProcessRecordsTest, CacheFormRoundTripsAndPutsViaLast)
{
    ProcessDocument process = ProcessDocument::fromJson(processRecordsFixture());
    const Json plain = process.toJson();
    EXPECT_FALSE(plain.contains("via"));
    EXPECT_FALSE(plain.contains("linked_subject_id"));
    EXPECT_EQ(plain["entity_id"], "DOC_p1");

    const ProcessDocument linked = process.copyWith(std::nullopt, QStringLiteral("room"), QStringLiteral("r1"));
    const Json json = linked.toJson();
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it)
        keys.push_back(it.key());
    ASSERT_GE(keys.size(), 2u);
    EXPECT_EQ(keys[keys.size() - 2], "via");
    EXPECT_EQ(keys.back(), "linked_subject_id");

    const ProcessesForWork forWork{{linked}, {process}};
    EXPECT_EQ(ProcessesForWork::fromJson(Json::parse(toJsonString(forWork.toJson()).toStdString())), forWork);
    // copyWith never clears: an absent argument keeps the field.
    EXPECT_EQ(linked.copyWith().via, QStringLiteral("room"));
}

TEST(ProcessRecordsTest, WorkKeysAndDirectFollowing)
{
    const ProcessWork task = ProcessWork::forTask(QStringLiteral("t1"), {QStringLiteral("goal")});
    EXPECT_EQ(task.key(), QStringLiteral("task:t1"));
    EXPECT_EQ(ProcessWork::forRoom(QStringLiteral("r1")).key(), QStringLiteral("room:r1"));
    EXPECT_EQ(task, ProcessWork::forTask(QStringLiteral("t1"), {QStringLiteral("goal")}));
    EXPECT_NE(task, ProcessWork::forTask(QStringLiteral("t1")));
    EXPECT_TRUE(task < ProcessWork::forTask(QStringLiteral("t1"), {QStringLiteral("h")})
                || ProcessWork::forTask(QStringLiteral("t1"), {QStringLiteral("h")}) < task);

    ProcessDocument process;
    process.id = QStringLiteral("p");
    EXPECT_FALSE(task.followsDirectly(process));
    EXPECT_TRUE(task.followsDirectly(process.copyWith(std::nullopt, QStringLiteral("task"), QStringLiteral("t1"))));
    EXPECT_FALSE(task.followsDirectly(process.copyWith(std::nullopt, QStringLiteral("task"), QStringLiteral("goal"))));
    EXPECT_EQ(process_subject::idKey(ProcessSubject::team), QStringLiteral("team_id"));
    EXPECT_FALSE(process_subject::tryParse(QStringLiteral("Task")));
}

} // namespace
} // namespace tolvik
