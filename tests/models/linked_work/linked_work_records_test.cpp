#include "models/linked_work/linked_work.h"

#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json linkedRecordsJson(const char* text)
{
    return *parseJson(QString::fromUtf8(text));
}

TEST(LinkedWorkRecordsTest, ItemsReadLenientlyFieldByField)
{
    struct Case
    {
        const char* json;
        QString kind;
        QString id;
        QString title;
        std::optional<QString> status;
        QStringList via;
    };
    const QList<Case> cases = {
        {R"({"kind":"page","id":"a","title":"A"})", QStringLiteral("task"), QStringLiteral("a"), QStringLiteral("A"),
         std::nullopt, {}},
        {R"({"id":42})", QStringLiteral("task"), QStringLiteral("42"), QString(), std::nullopt, {}},
        {R"({"kind":"document","id":"d","status":""})", QStringLiteral("document"), QStringLiteral("d"), QString(),
         std::nullopt, {}},
        {R"({"kind":"Document","id":null,"status":3,"via":[1,"room",2.5]})", QStringLiteral("task"), QString(),
         QString(), std::nullopt, {QStringLiteral("1"), QStringLiteral("room"), QStringLiteral("2.5")}},
        {R"({"id":"t","status":"in_progress","via":null})", QStringLiteral("task"), QStringLiteral("t"), QString(),
         QStringLiteral("in_progress"), {}},
    };
    for (const Case& c : cases) {
        const LinkedWorkItem item = LinkedWorkItem::fromJson(linkedRecordsJson(c.json));
        EXPECT_EQ(item.kind, c.kind) << c.json;
        EXPECT_EQ(item.id, c.id) << c.json;
        EXPECT_EQ(item.title, c.title) << c.json;
        EXPECT_EQ(item.status, c.status) << c.json;
        EXPECT_EQ(item.via, c.via) << c.json;
    }
}

TEST(LinkedWorkRecordsTest, AViaThatIsNotAListFailsTheWholeAnswer)
{
    for (const char* json : {R"({"items":[{"id":"a"},{"id":"b","via":"room"}]})",
                             R"({"items":[{"id":"b","via":{"room":true}}]})"})
        EXPECT_THROW(RoomLinkedWork::fromJson(linkedRecordsJson(json)), LinkedWorkDecodeError) << json;
    EXPECT_THROW(DocumentLinkedWork::fromJson(linkedRecordsJson(R"({"pages":[{"id":"p","via":"x"}]})")),
                 LinkedWorkDecodeError);
}

TEST(LinkedWorkRecordsTest, RoomAnswersSplitByKindAndTakeOnlyATrueHasMore)
{
    const RoomLinkedWork work = RoomLinkedWork::fromJson(linkedRecordsJson(
        R"({"items":[{"kind":"document","id":"d1"},"junk",{"id":"t1"},7,{"kind":"document","id":"d2"}],"has_more":true})"));
    ASSERT_EQ(work.items.size(), 3) << "non-objects in the list are skipped";
    ASSERT_EQ(work.documents().size(), 2);
    EXPECT_EQ(work.documents().at(1).id, QStringLiteral("d2"));
    ASSERT_EQ(work.tasks().size(), 1);
    EXPECT_TRUE(work.hasMore);
    for (const char* json : {R"({"has_more":"true"})", R"({"has_more":1})", R"({"items":{"id":"x"}})", "{}"}) {
        const RoomLinkedWork other = RoomLinkedWork::fromJson(linkedRecordsJson(json));
        EXPECT_FALSE(other.hasMore) << json;
        EXPECT_TRUE(other.items.isEmpty()) << json;
    }
}

TEST(LinkedWorkRecordsTest, DocumentAnswersCountOnlyNumbersAndKeepOnlyObjects)
{
    const DocumentLinkedWork work = DocumentLinkedWork::fromJson(linkedRecordsJson(
        R"({"room_id":"r1","goals":[{"id":7,"title":"G","status":"todo","done":2.9,"total":"5"},"x"],
            "tasks":[{"id":"t"}],"more_tasks":2.9,"done_task_count":"3","pages":[{"kind":"document","id":"p"}],
            "more_pages":-1.5})"));
    EXPECT_EQ(work.roomId, QStringLiteral("r1"));
    ASSERT_EQ(work.goals.size(), 1);
    EXPECT_EQ(work.goals.first(), (LinkedGoal{QStringLiteral("7"), QStringLiteral("G"), QStringLiteral("todo"), 2, 0}));
    EXPECT_EQ(work.moreTasks, 2);
    EXPECT_EQ(work.doneTaskCount, 0) << "a count given as text is no count";
    EXPECT_EQ(work.morePages, -1);
    ASSERT_EQ(work.pages.size(), 1);
    EXPECT_TRUE(work.pages.first().isDocument());

    EXPECT_EQ(DocumentLinkedWork::fromJson(linkedRecordsJson(R"({"room_id":"","goals":{"id":"g"}})")),
              DocumentLinkedWork{});
    EXPECT_EQ(DocumentLinkedWork::fromJson(Json::object()), DocumentLinkedWork{});
}

} // namespace
} // namespace tolvik
