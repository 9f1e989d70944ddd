#include "models/task_rooms/task_threads.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

constexpr qint64 kThreadsNoon = 1741176000; // 2025-03-05T12:00:00Z

ChatRoom threadsRoom(const char* id, const char* name = "", const char* taskId = "", const char* parent = "")
{
    ChatRoom room;
    room.id = QString::fromLatin1(id);
    if (*name)
        room.name = QString::fromUtf8(name);
    if (*taskId)
        room.taskId = QString::fromLatin1(taskId);
    if (*parent)
        room.parentRoomId = QString::fromLatin1(parent);
    room.createdAt = Instant::fromSeconds(kThreadsNoon - 3600);
    return room;
}

TaskChatLink threadsLink(const char* roomId, const char* role = "related", std::optional<QString> kind = std::nullopt,
                         const char* taskId = "t")
{
    TaskChatLink link;
    link.taskId = QString::fromLatin1(taskId);
    link.chatRoomId = QString::fromLatin1(roomId);
    link.role = QString::fromLatin1(role);
    link.kind = std::move(kind);
    return link;
}

Task threadsTask(const char* title = "Launch", std::optional<QString> chatRoomId = std::nullopt)
{
    TaskData data;
    data.id = QStringLiteral("t");
    data.title = QString::fromUtf8(title);
    data.chatRoomId = std::move(chatRoomId);
    return Task(std::move(data));
}

TEST(TaskThreadsTest, RowsAreLabelledByNameThreadTaskTitleOrChat)
{
    struct Case
    {
        const char* name;
        ChatRoom room;
        const char* taskTitle;
        const char* label;
    };
    const QList<Case> cases{
        {"a named room", threadsRoom("r", "Design review"), "Launch", "Design review"},
        {"an unnamed thread", threadsRoom("r", "", "", "parent"), "Launch", "Untitled thread"},
        {"an unnamed room takes the task's title", threadsRoom("r"), "Launch", "Launch"},
        {"nothing to go by", threadsRoom("r"), "", "Chat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(taskThreadLabel(c.room, QString::fromUtf8(c.taskTitle)), QString::fromUtf8(c.label));
    }
    ChatRoom talked = threadsRoom("r");
    talked.lastMessageContent = QStringLiteral("  see you  ");
    talked.lastMessageSender = QStringLiteral("Ann");
    EXPECT_EQ(taskThreadPreview(talked), QStringLiteral("Ann see you"));
    talked.lastMessageContent = QStringLiteral("   ");
    EXPECT_EQ(taskThreadPreview(talked), QString());
}

TEST(TaskThreadsTest, OnlyRelatedRoomsOfOthersUnlockAndOnlyCallsAndMailMove)
{
    const QList<ChatRoom> shown{threadsRoom("own", "", "t"), threadsRoom("rel"), threadsRoom("call"),
                                threadsRoom("primary"), threadsRoom("bare")};
    const QList<TaskChatLink> links{threadsLink("own"), threadsLink("rel"), threadsLink("call", "related", "call"),
                                    threadsLink("primary", "primary")};
    EXPECT_EQ(taskThreadLockedIds(QStringLiteral("t"), shown, links),
              (QSet<QString>{"own", "primary", "bare"}))
        << "the task's own room even with a related link, another role, and a room shown without a link";

    const QList<TaskThreadRow> rows = taskThreadRows(threadsTask("Launch", QStringLiteral("own")), shown, links, {},
                                                     Instant::fromSeconds(kThreadsNoon));
    ASSERT_EQ(rows.size(), 5);
    EXPECT_TRUE(rows[0].ownRoom);
    EXPECT_FALSE(rows[1].locked);
    EXPECT_FALSE(rows[1].canMove()) << "related without a kind: disconnect only";
    EXPECT_FALSE(rows[2].locked);
    EXPECT_TRUE(rows[2].canMove());
    EXPECT_EQ(rows[2].kind, QStringLiteral("call"));
}

TEST(TaskThreadsTest, LinkedRoomsOutsideTheUsersRoomsAreCounted)
{
    const QList<TaskChatLink> two{threadsLink("x1"), threadsLink("x2"), threadsLink("x2", "primary")};
    EXPECT_EQ(taskThreadHiddenCount({}, two), 2);
    EXPECT_EQ(taskThreadHiddenCaption(2), QStringLiteral("2 connected conversations in another workspace."));
    EXPECT_EQ(taskThreadHiddenCaption(1), QStringLiteral("1 connected conversation in another workspace."));
    EXPECT_EQ(taskThreadHiddenCount({threadsRoom("x1")}, two), 1);
}

TEST(TaskThreadsTest, ConversationMetaNamesPeopleAndTheTime)
{
    const Instant now = Instant::fromSeconds(kThreadsNoon);
    ChatRoom mail = threadsRoom("m");
    mail.googleEmail = QStringLiteral("Me@x.test");
    mail.participantEmails = QStringList{"me@x.test", "a@x.test", "b@x.test", "c@x.test"};
    mail.lastMessageAt = Instant::fromSeconds(kThreadsNoon - 300);
    EXPECT_EQ(conversationMeta(mail, QStringLiteral("email"), {QStringLiteral("Ignored")}, now),
              QString::fromUtf8("Email \u00B7 a@x.test, b@x.test +1 \u00B7 5m"));

    ChatRoom call = threadsRoom("c");
    call.lastMessageAt = Instant::fromSeconds(kThreadsNoon - 300);
    EXPECT_EQ(conversationMeta(call, QStringLiteral("call"), {QStringLiteral("Ann"), QStringLiteral("Bob")}, now),
              QString::fromUtf8("Call \u00B7 Ann, Bob \u00B7 1h"))
        << "a call tells when it was made";
    EXPECT_EQ(conversationMeta(call, QStringLiteral("call"), {}, now), QString::fromUtf8("Call \u00B7 1h"));

    // Names come from the team's members, in the room's order, unknown ids skipped.
    call.participantIds = {QStringLiteral("u2"), QStringLiteral("ghost"), QStringLiteral("u1")};
    const QList<TaskThreadRow> rows =
        taskThreadRows(threadsTask(), {call}, {threadsLink("c", "related", "call")},
                       {{QStringLiteral("u1"), QStringLiteral("Ann")}, {QStringLiteral("u2"), QStringLiteral("Bob")}}, now);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].subtitle, QString::fromUtf8("Call \u00B7 Bob, Ann \u00B7 1h"));
}

TEST(TaskThreadsTest, MoveTargetsAreOtherTopLevelTasksOfTheTeamUpToThirty)
{
    auto make = [](const QString& id, std::optional<QString> team) {
        TaskData data;
        data.id = id;
        data.teamId = std::move(team);
        return Task(std::move(data));
    };
    const std::optional<QString> crew = QStringLiteral("crew");
    Task current = make(QStringLiteral("t"), crew);
    QList<Task> tasks{current, make(QStringLiteral("other-team"), QStringLiteral("else")),
                      make(QStringLiteral("no-team"), std::nullopt)};
    Task templ = make(QStringLiteral("template"), crew);
    templ.edit().isTemplate = true;
    Task trashed = make(QStringLiteral("trashed"), crew);
    trashed.edit().deletedAt = Instant::fromSeconds(kThreadsNoon);
    Task child = make(QStringLiteral("child"), crew);
    child.edit().parentLinkIds = {QStringLiteral("p")};
    tasks << templ << trashed << child;
    for (int i = 0; i < 40; ++i)
        tasks.append(make(QStringLiteral("ok-%1").arg(i), crew));
    const QList<Task> targets = taskMoveTargets(tasks, current);
    ASSERT_EQ(targets.size(), 30);
    EXPECT_EQ(targets.first()->id, QStringLiteral("ok-0"));
    EXPECT_EQ(targets.last()->id, QStringLiteral("ok-29"));
    // A task of no team moves among tasks of no team.
    const QList<Task> loose = taskMoveTargets(tasks, make(QStringLiteral("mine"), std::nullopt));
    ASSERT_EQ(loose.size(), 1);
    EXPECT_EQ(loose.first()->id, QStringLiteral("no-team"));
}

} // namespace
} // namespace tolvik
