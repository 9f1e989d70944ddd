#include "models/documents/doc_children.h"
#include "models/documents/doc_comment_thread.h"

#include "core/documents/entity_id.h"
#include "models/chat/rooms/doc_thread_rooms.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json docCommentJson(const char* text)
{
    return *parseJson(QByteArrayView(text));
}

TEST(DocCommentThreadTest, APageKeepsTheThreadsThatReadAndItsCursor)
{
    const DocCommentPage page = parseDocCommentPage(docCommentJson(R"({"data":[
        {"id":"c1","anchor":{"from":1},"anchor_text":"launch","chat_room_id":"r1","created_by":"u1",
         "resolved_at":"2024-05-01T10:00:00Z","resolver":{"display_name":"Ann"},"resolved_by":"u2"},
        "c2",
        {"id":"c3","anchor":[1,2]},
        {"id":"c4","anchor":{},"resolved_at":"","resolver":"Ann"},
        {"id":"c5","anchor":{},"resolved_at":"not a time","chat_room_id":null}
    ],"next_cursor":"p2"})"));
    ASSERT_EQ(page.threads.size(), 3);
    EXPECT_EQ(page.nextCursor, QStringLiteral("p2"));
    const DocCommentThread& first = page.threads[0];
    EXPECT_EQ(first.id, QStringLiteral("c1"));
    EXPECT_EQ(first.anchor, (Json{{"from", 1}}));
    EXPECT_EQ(first.chatRoomId, QStringLiteral("r1"));
    EXPECT_TRUE(first.isResolved());
    EXPECT_EQ(first.info.resolverName, QStringLiteral("Ann"));
    EXPECT_EQ(first.resolvedBy, QStringLiteral("u2"));
    EXPECT_EQ(page.threads[1].id, QStringLiteral("c4"));
    EXPECT_FALSE(page.threads[1].isResolved()) << "an empty time is an open thread";
    EXPECT_TRUE(page.threads[1].info.resolverName.isEmpty()) << "a resolver given as text names nobody";
    EXPECT_FALSE(page.threads[2].isResolved());

    for (const char* last : {R"({"data":[],"next_cursor":""})", R"({"data":[]})", R"({"data":[],"next_cursor":3})",
                             R"({"data":{"id":"c1"},"next_cursor":"p2"})", R"([])"}) {
        SCOPED_TRACE(last);
        EXPECT_EQ(parseDocCommentPage(docCommentJson(last)).nextCursor, std::nullopt);
    }
    EXPECT_THROW(parseDocCommentPage(docCommentJson(R"({"data":[{"id":"c1","anchor":{},"anchor_text":5}]})")),
                 DocCommentFormatError)
        << "an optional text of another type makes the whole answer unreadable";
}

TEST(DocCommentThreadTest, AWriteAnswerMustCarryAThreadAndTheOptimisticCopyNamesNobody)
{
    for (const char* body : {R"({"data":{"id":"c1"}})", R"({"data":"c1"})", R"({"id":"c1","anchor":{}})", R"(null)"}) {
        SCOPED_TRACE(body);
        try {
            parseDocCommentAnswer(docCommentJson(body));
            ADD_FAILURE() << "read a thread";
        } catch (const DocCommentFormatError& error) {
            EXPECT_STREQ(error.what(), "No comment thread returned");
        }
    }
    const DocCommentThread thread = parseDocCommentAnswer(docCommentJson(
        R"({"data":{"id":"c1","anchor":{},"resolved_at":"2024-05-01T10:00:00Z","resolver":{"display_name":"Ann"},"resolved_by":"u2"}})"));
    const Instant now = Instant::fromSeconds(1'800'000'000);
    const DocCommentThread resolved = thread.withResolved(true, now);
    EXPECT_EQ(resolved.info.resolvedAt, now);
    EXPECT_TRUE(resolved.info.resolverName.isEmpty());
    EXPECT_EQ(resolved.id, thread.id);
    EXPECT_FALSE(thread.withResolved(false, now).isResolved());
}

TEST(DocChildrenTest, PrefixedUuidsLoseTheirPrefixAndNothingElseDoes)
{
    const QString uuid = QStringLiteral("0b6e7c1a-3f2d-4c5e-9a8b-1c2d3e4f5a6b");
    const QString upper = uuid.toUpper();
    struct Case
    {
        QString id;
        QString normalized;
    };
    const Case cases[] = {
        {QStringLiteral("DOC_") + uuid, uuid},
        {QStringLiteral("doc_") + upper, uuid},
        {QStringLiteral("TASK_") + upper, uuid},
        {upper, upper},
        {QStringLiteral("PARA_") + uuid, uuid},
        {QStringLiteral("TASK_not-a-uuid"), QStringLiteral("TASK_not-a-uuid")},
        {QStringLiteral("MYTASK_") + uuid, QStringLiteral("MYTASK_") + uuid},
        {uuid, uuid},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalizeEntityId(c.id), c.normalized) << c.id.toStdString();
}

DocCommentThread childThread(const char* id, const char* anchorText, bool resolved)
{
    DocCommentThread thread;
    thread.id = QString::fromLatin1(id);
    thread.chatRoomId = QStringLiteral("room-") + thread.id;
    thread.info.anchorText = QString::fromLatin1(anchorText);
    if (resolved)
        thread.info.resolvedAt = Instant::fromSeconds(1'700'000'000);
    return thread;
}

TEST(DocChildrenTest, MentionsOnceByKindAndIdThenOpenThreadsBeforeResolved)
{
    const QString uuid = QStringLiteral("0b6e7c1a-3f2d-4c5e-9a8b-1c2d3e4f5a6b");
    const QString text = QStringLiteral("See @[task:TASK_%1:Ship it] and @[task:%1:Ship it again], @[doc:d9:Spec], "
                                        "@[doc:d9:Spec once more]")
                             .arg(uuid);
    const DocChildren children = docChildren(text, {childThread("c1", "old point", true), childThread("c2", "", false),
                                                    childThread("c3", "launch date", false)});
    EXPECT_EQ(children.entities, (QList<DocLinkedEntity>{{uuid, QStringLiteral("Ship it"), QStringLiteral("task")},
                                                         {QStringLiteral("d9"), QStringLiteral("Spec"), QStringLiteral("doc")}}));
    EXPECT_EQ(children.threads,
              (QList<DocChildThread>{{QStringLiteral("room-c2"), QStringLiteral("Comment"), false, QStringLiteral("c2")},
                                     {QStringLiteral("room-c3"), QStringLiteral("launch date"), false, QStringLiteral("c3")},
                                     {QStringLiteral("room-c1"), QStringLiteral("old point"), true, QStringLiteral("c1")}}));
    EXPECT_TRUE(docChildren(std::nullopt, {}).isEmpty());
}

TEST(DocChildrenTest, ThreadRoomsHangUnderTheRoomLinkedToThePage)
{
    ChatRoom discussion;
    discussion.id = QStringLiteral("disc");
    discussion.documentId = QStringLiteral("p1");
    ChatRoom other;
    other.id = QStringLiteral("other");
    ChatRoom first;
    first.id = QStringLiteral("t1");
    first.parentRoomId = QStringLiteral("disc");
    ChatRoom elsewhere;
    elsewhere.id = QStringLiteral("t2");
    elsewhere.parentRoomId = QStringLiteral("other");
    ChatRoom second;
    second.id = QStringLiteral("t3");
    second.parentRoomId = QStringLiteral("disc");
    const QList<ChatRoom> rooms{first, other, discussion, elsewhere, second};

    QStringList ids;
    for (const ChatRoom& room : docThreadRooms(rooms, QStringLiteral("p1")))
        ids << room.id;
    EXPECT_EQ(ids, (QStringList{QStringLiteral("t1"), QStringLiteral("t3")}));
    EXPECT_TRUE(docThreadRooms(rooms, QStringLiteral("p2")).isEmpty()) << "no room linked to the page";

    EXPECT_FALSE(hasDocChildren(std::nullopt, 0));
    EXPECT_FALSE(hasDocChildren(QStringLiteral("plain words"), 0));
    EXPECT_TRUE(hasDocChildren(QStringLiteral("@[doc:d9:Spec]"), 0));
    EXPECT_TRUE(hasDocChildren(std::nullopt, 2));
}

} // namespace
} // namespace tolvik
