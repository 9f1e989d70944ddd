#include "models/linked_work_views/linked_work_view.h"

#include "models/agents/agent_activity.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTimeZone>

namespace tolvik {
namespace {

class LinkedWorkViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _locale = QLocale();
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        setLocalTimeZoneForTesting(QTimeZone("UTC"));
    }
    void TearDown() override
    {
        QLocale::setDefault(_locale);
        setLocalTimeZoneForTesting(QTimeZone());
    }

    static ChatRoom room(const char* id, std::optional<QString> parent = std::nullopt)
    {
        ChatRoom r;
        r.id = QString::fromLatin1(id);
        if (parent)
            r.parentRoomId = *parent;
        r.createdAt = Instant::fromSeconds(1'700'000'000);
        return r;
    }
    static LinkedWorkItem document(const char* id, const char* title, std::optional<QString> role = std::nullopt,
                                   std::optional<QString> at = std::nullopt)
    {
        LinkedWorkItem item;
        item.kind = QStringLiteral("document");
        item.id = QString::fromLatin1(id);
        item.title = QString::fromUtf8(title);
        item.callRole = std::move(role);
        item.callAt = std::move(at);
        return item;
    }

    QLocale _locale;
};

TEST_F(LinkedWorkViewTest, CallRecordsComeFirstNewestCallFirstAndAreDatedOnlyAcrossCalls)
{
    const QString later = QStringLiteral("2026-03-04T10:00:00Z");
    const QString earlier = QStringLiteral("2026-02-20T09:00:00Z");
    const QList<LinkedWorkItem> documents = {
        document("plan", "Plan"),
        document("pad", "ignored", QStringLiteral("notepad"), earlier),
        document("tr", "ignored", QStringLiteral("transcript"), later),
        document("blank", ""),
        document("notes", "ignored", QStringLiteral("notes"), later),
    };
    const QList<LinkedPageRow> rows = roomPageRows(documents);
    const QList<LinkedPageRow> expected = {
        {QStringLiteral("notes"), QStringLiteral("Mar 4"), QStringLiteral("Full notes")},
        {QStringLiteral("tr"), QStringLiteral("Mar 4"), QStringLiteral("Full transcript")},
        {QStringLiteral("pad"), QStringLiteral("Feb 20"), QStringLiteral("Notepad")},
        {QStringLiteral("plan"), std::nullopt, QStringLiteral("Plan")},
        {QStringLiteral("blank"), std::nullopt, QStringLiteral("Untitled document")},
    };
    EXPECT_EQ(rows, expected);

    // One shared call time dates none.
    const QList<LinkedPageRow> oneCall =
        roomPageRows({document("tr", "", QStringLiteral("transcript"), later), document("n", "", QStringLiteral("notes"), later)});
    ASSERT_EQ(oneCall.size(), 2);
    EXPECT_EQ(oneCall.at(0).title, QStringLiteral("Full notes"));
    EXPECT_FALSE(oneCall.at(0).meta);
    EXPECT_FALSE(oneCall.at(1).meta);
}

TEST_F(LinkedWorkViewTest, TaskDetailNamesTheAssigneeAndAFullDueDate)
{
    EXPECT_EQ(linkedTaskDetail(QStringLiteral("Ada"), QStringLiteral("2026-03-04T10:00:00Z")),
              QStringLiteral("Ada · due 4 Mar"));
    EXPECT_EQ(linkedTaskDetail(std::nullopt, QStringLiteral("2026-03-04")), QStringLiteral("due 4 Mar"));
    EXPECT_EQ(linkedTaskDetail(QStringLiteral("Ada"), QStringLiteral("2026-03")), QStringLiteral("Ada"));
    EXPECT_EQ(linkedTaskDetail(std::nullopt, QStringLiteral("not a date")), std::nullopt);
    EXPECT_EQ(linkedTaskDetail(std::nullopt, std::nullopt), std::nullopt);
}

TEST_F(LinkedWorkViewTest, ConversationsRankAgentsOverUnreadThenNewestFirst)
{
    ChatRoom mentions = room("mentions");
    mentions.unreadMentionCount = 3;
    mentions.lastMessageAt = Instant::fromSeconds(1'700'009'000);
    ChatRoom working = room("working");
    working.lastMessageAt = Instant::fromSeconds(1'700'000'100);
    ChatRoom needs = room("needs");
    ChatRoom quietOld = room("quiet-old");
    quietOld.lastMessageAt = Instant::fromSeconds(1'700'000'500);
    ChatRoom quietNew = room("quiet-new"); // no message: its creation counts
    quietNew.createdAt = Instant::fromSeconds(1'700'000'900);
    ChatRoom unread = room("unread");
    unread.unreadCount = 1;
    const QList<ChatRoom> given = {quietOld, mentions, unread, working, quietNew, needs};
    const auto phase = [](const QString& id) -> std::optional<AgentPhase> {
        if (id == QLatin1String("needs"))
            return AgentPhase::needsYou;
        if (id == QLatin1String("working"))
            return AgentPhase::thinking;
        return std::nullopt;
    };
    QStringList order;
    for (const ChatRoom& r : orderConversations(given, phase))
        order.append(r.id);
    EXPECT_EQ(order, (QStringList{"needs", "working", "mentions", "unread", "quiet-new", "quiet-old"}));
    EXPECT_EQ(given.first().id, QStringLiteral("quiet-old")) << "the given list stays as it was";
}

TEST_F(LinkedWorkViewTest, RoomsOfTasksAndDocumentsAreTopLevelUnlessNamed)
{
    ChatRoom thread = room("thread", QStringLiteral("top"));
    thread.taskId = QStringLiteral("t1");
    thread.documentId = QStringLiteral("d1");
    ChatRoom top = room("top");
    top.taskId = QStringLiteral("t1");
    top.documentId = QStringLiteral("d1");
    const QList<ChatRoom> rooms = {thread, top};
    EXPECT_EQ(taskRoomOf(rooms, QStringLiteral("t1"))->id, QStringLiteral("top"));
    EXPECT_EQ(taskRoomOf(rooms, QStringLiteral("t1"), QStringLiteral("thread"))->id, QStringLiteral("thread"))
        << "a named room counts at any depth";
    EXPECT_EQ(taskRoomOf(rooms, QStringLiteral("t1"), QStringLiteral("gone"))->id, QStringLiteral("top"));
    EXPECT_EQ(documentRoomOf(rooms, QStringLiteral("d1"))->id, QStringLiteral("top"));
    EXPECT_FALSE(documentRoomOf({thread}, QStringLiteral("d1")));

    TaskLinkedFacts unfollowed{QStringLiteral("Goal"), QStringLiteral("top"), false, {}};
    EXPECT_FALSE(linkedTaskRoom(rooms, QStringLiteral("t1"), unfollowed));
    EXPECT_EQ(linkedTaskRoom(rooms, QStringLiteral("t1"), std::nullopt)->id, QStringLiteral("top"));
}

TEST_F(LinkedWorkViewTest, TheRoomViewLabelsItsRowsAndShowsAFailedListAsFailed)
{
    const RoomLinkedWork tasks = RoomLinkedWork::fromJson(*parseJson(QStringLiteral(
        R"({"items":[{"id":"a","title":""},{"id":"b","title":"B","status":"in_progress"},{"id":"c","title":"C","status":"odd"},
            {"kind":"document","id":"stray"}],"has_more":true})")));
    const QList<ChatRoom> rooms = {room("r1"), room("t", QStringLiteral("r1"))};
    const LinkedWorkView view = roomLinkedWorkView(rooms, QStringLiteral("r1"), {&tasks, false}, {nullptr, false});
    ASSERT_EQ(view.tasks.size(), 3) << "only tasks are task rows";
    EXPECT_EQ(view.tasks.at(0), (LinkedTaskRow{QStringLiteral("a"), QStringLiteral("Untitled task"), TaskStatus::todo, std::nullopt}));
    EXPECT_EQ(view.tasks.at(1).status, TaskStatus::inProgress);
    EXPECT_EQ(view.tasks.at(2).status, TaskStatus::backlog);
    EXPECT_TRUE(view.tasksHaveMore);
    ASSERT_EQ(view.threads.size(), 1);
    EXPECT_EQ(view.conversationsTitle, QStringLiteral("Active threads"));
    EXPECT_EQ(view.pagesTitle, QStringLiteral("Documents"));
    EXPECT_EQ(view.emptyText, QStringLiteral("No threads yet. Start one from any message."));
    EXPECT_FALSE(view.failed);
    EXPECT_FALSE(view.loading);
    EXPECT_FALSE(view.pinned);

    // A list that could not be loaded is not an empty list.
    EXPECT_TRUE(roomLinkedWorkView(rooms, QStringLiteral("r1"), {&tasks, false}, {nullptr, true}).failed);
    EXPECT_TRUE(roomLinkedWorkView(rooms, QStringLiteral("r1"), {nullptr, true}, {nullptr, false}).failed);
}

TEST_F(LinkedWorkViewTest, TaskAndDocumentViewsPinTheirDiscussion)
{
    ChatRoom goalRoom = room("gr");
    goalRoom.taskId = QStringLiteral("g1");
    const QList<ChatRoom> rooms = {goalRoom, room("th", QStringLiteral("gr"))};
    const QList<LinkedGoal> parents = {LinkedGoal{QStringLiteral("p"), QStringLiteral("Parent"), std::nullopt, 1, 2}};

    // A goal the user does not follow has no room, threads or pages.
    const TaskLinkedFacts unfollowed{QStringLiteral("  Ship it "), QStringLiteral("gr"), false, parents};
    const std::optional<ChatRoom> none = linkedTaskRoom(rooms, QStringLiteral("g1"), unfollowed);
    const LinkedWorkView task = taskLinkedWorkView(rooms, none, unfollowed, nullptr, true);
    ASSERT_TRUE(task.pinned);
    EXPECT_EQ(task.pinned->title, QStringLiteral("Ship it · discussion"));
    EXPECT_FALSE(task.pinned->room);
    EXPECT_FALSE(task.pinned->roomId);
    EXPECT_TRUE(task.threads.isEmpty());
    EXPECT_TRUE(task.pages.isEmpty());
    EXPECT_EQ(task.goals, parents);
    EXPECT_TRUE(taskLinkedWorkView(rooms, none, unfollowed, nullptr, false).goals.isEmpty())
        << "goals only where the goals feature is allowed";
    EXPECT_TRUE(taskLinkedWorkView(rooms, none, std::nullopt, nullptr, true).loading);

    const TaskLinkedFacts followed{QString(), QStringLiteral("gr"), true, {}};
    const std::optional<ChatRoom> held = linkedTaskRoom(rooms, QStringLiteral("g1"), followed);
    const LinkedWorkView withRoom = taskLinkedWorkView(rooms, held, followed, nullptr, true);
    EXPECT_EQ(withRoom.pinned->title, QStringLiteral("Untitled · discussion"));
    EXPECT_EQ(withRoom.pinned->roomId, QStringLiteral("gr"));
    EXPECT_EQ(withRoom.threads.size(), 1);

    // A page keeps its title's spaces; a blank one is "Untitled".
    const DocumentLinkedWork work = DocumentLinkedWork::fromJson(*parseJson(QStringLiteral(
        R"({"room_id":"elsewhere","tasks":[{"id":"t","title":"T","assignee_name":"Ada","due_date":"2026-03-04T10:00:00Z"}],
            "more_tasks":2,"done_task_count":1,"pages":[{"id":"p","title":""}],"more_pages":4})")));
    const LinkedWorkView page = documentLinkedWorkView(rooms, QStringLiteral("d1"), QStringLiteral(" x "), {&work, false}, true);
    EXPECT_EQ(page.pinned->title, QStringLiteral(" x  · page discussion"));
    EXPECT_EQ(page.pinned->roomId, QStringLiteral("elsewhere")) << "the server's room id while the room is not held";
    EXPECT_FALSE(page.pinned->room);
    ASSERT_EQ(page.tasks.size(), 1);
    EXPECT_EQ(page.tasks.first().detail, QStringLiteral("Ada · due 4 Mar"));
    EXPECT_EQ(page.moreTasks, 2);
    EXPECT_EQ(page.doneTasks, 1);
    EXPECT_EQ(page.morePages, 4);
    EXPECT_EQ(page.pages.first().title, QStringLiteral("Untitled document"));
    EXPECT_EQ(documentLinkedWorkView(rooms, QStringLiteral("d1"), QStringLiteral("   "), {&work, false}, true).pinned->title,
              QStringLiteral("Untitled · page discussion"));

    const LinkedWorkView loading = documentLinkedWorkView(rooms, QStringLiteral("d1"), std::nullopt, {nullptr, false}, true);
    EXPECT_TRUE(loading.loading);
    EXPECT_FALSE(loading.failed);
    const LinkedWorkView failed = documentLinkedWorkView(rooms, QStringLiteral("d1"), std::nullopt, {nullptr, true}, true);
    EXPECT_FALSE(failed.loading);
    EXPECT_TRUE(failed.failed);
}

} // namespace
} // namespace tolvik
