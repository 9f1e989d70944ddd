#include "providers/tasks/store/task_following.h"

#include "dev_backend.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/chat/sends/room_commands.h"
#include "providers/goals/goals_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "services/tasks/task_service.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatRoom followingTestRoom(const QString& id, std::optional<QString> taskId, std::optional<QString> parentId = {},
                           std::optional<ChatListSection> section = {},
                           std::optional<ChatListSection> defaultSection = {})
{
    ChatRoom room;
    room.id = id;
    room.type = ChatRoomType::task;
    room.taskId = std::move(taskId);
    room.parentRoomId = std::move(parentId);
    room.listSection = section;
    room.defaultListSection = defaultSection;
    return room;
}

TaskAssignment followingTestAssignee(const QString& actorId)
{
    TaskAssignment assignment;
    assignment.actorId = actorId;
    return assignment;
}

TEST(TaskFollowRules, TheLockReasonNamesTheServersLockElseTheUsersAssignment)
{
    const QString owner = QStringLiteral("You own this, so you follow it");
    const QString assigned = QStringLiteral("You're assigned, so you follow it");
    const QList<TaskAssignment> boAssigned{followingTestAssignee(QStringLiteral("bo"))};
    struct Case
    {
        const char* what;
        QList<TaskAssignment> assignees;
        std::optional<FollowLock> lock;
        std::optional<QString> userId;
        std::optional<QString> reason;
    };
    const Case cases[] = {
        {"an owner lock", {}, FollowLock::owner, QStringLiteral("bo"), owner},
        {"an owner lock wins over an assignment", boAssigned, FollowLock::owner, QStringLiteral("bo"), owner},
        {"an assignee lock, nobody signed in", {}, FollowLock::assignee, std::nullopt, assigned},
        {"no lock, the user assigned", boAssigned, std::nullopt, QStringLiteral("bo"), assigned},
        {"no lock, another assigned", boAssigned, std::nullopt, QStringLiteral("cy"), std::nullopt},
        {"no lock, nobody signed in", boAssigned, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(followLockReasonFor(c.assignees, c.lock, c.userId), c.reason) << c.what;

    TaskData data;
    data.id = QStringLiteral("g1");
    data.questTeam = boAssigned;
    Goal goal;
    goal.task = Task(std::move(data));
    EXPECT_EQ(followLockReason(goal, QStringLiteral("bo")), assigned) << "the goal's own task's assignees";
    goal.followLockedBy = FollowLock::owner;
    EXPECT_EQ(followLockReason(goal, QStringLiteral("cy")), owner);
}

TEST(TaskFollowRules, TaskRoomsAreTheTasksTopRoomsInListOrder)
{
    const ChatRoomList rooms{
        followingTestRoom(QStringLiteral("r2"), QStringLiteral("t1")),
        followingTestRoom(QStringLiteral("thread"), QStringLiteral("t1"), QStringLiteral("r2")),
        followingTestRoom(QStringLiteral("other"), QStringLiteral("t2")),
        followingTestRoom(QStringLiteral("plain"), std::nullopt),
        followingTestRoom(QStringLiteral("r1"), QStringLiteral("t1")),
    };
    EXPECT_EQ(taskRoomIds(rooms, QStringLiteral("t1")), (QStringList{"r2", "r1"}));
    EXPECT_TRUE(taskRoomIds(rooms, QStringLiteral("t3")).isEmpty());
}

TEST(TaskFollowRules, ASeatFollowsThroughARoomInTheInbox)
{
    StateContainer state;
    RoomsNotifier& rooms = state.read(roomsNotifierProvider);
    rooms.setRooms({
        followingTestRoom(QStringLiteral("updates"), QStringLiteral("t"), {}, ChatListSection::updates,
                          ChatListSection::inbox),
        followingTestRoom(QStringLiteral("byDefault"), QStringLiteral("t"), {}, std::nullopt, ChatListSection::updates),
        followingTestRoom(QStringLiteral("unset"), QStringLiteral("t")),
        followingTestRoom(QStringLiteral("other"), QStringLiteral("t")),
    });
    struct Case
    {
        SeatFollowingKey key;
        bool following;
    };
    const Case cases[] = {
        {{true, std::nullopt}, true},
        {{false, std::nullopt}, false},
        {{true, QStringLiteral("updates")}, false},
        {{true, QStringLiteral("byDefault")}, false},
        {{false, QStringLiteral("unset")}, true},
        {{true, QStringLiteral("missing")}, true},
        {{false, QStringLiteral("missing")}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(state.read(seatFollowingProvider(c.key)).state(), c.following) << c.key.roomId.value_or("none").toStdString();

    // It follows its own room's section; another room's change tells it nothing.
    auto& seat = state.read(seatFollowingProvider(SeatFollowingKey{false, QStringLiteral("unset")}));
    int told = 0;
    listen(seat, &state, [&told](bool) { ++told; });
    rooms.updateRoomBy(QStringLiteral("other"), [](const ChatRoom& room) {
        ChatRoom::Changes changes;
        changes.listSection = ChatListSection::updates;
        return room.copyWith(changes);
    });
    rooms.updateRoomBy(QStringLiteral("unset"), [](const ChatRoom& room) {
        ChatRoom::Changes changes;
        changes.listSection = ChatListSection::updates;
        return room.copyWith(changes);
    });
    EXPECT_FALSE(seat.state());
    EXPECT_EQ(told, 1);
}

// Ada is a member of Acme, whose task "launch" Bo owns; its room "r-top" is listed in updates
// beside a thread under it. Ada's goals list shows the launch goal.
class TaskFollowingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.signIn(ada);
        const QString me = ada.account().userId;
        bo = process.account(QStringLiteral("bo@example.com"), QStringLiteral("Bo"));
        acme = backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), bo.userId);
        store().setTeamMember(acme, me, QStringLiteral("member"), 0);
        devbackend::standInPutTask(store(), Json{{"id", "launch"}, {"title", "Launch"}, {"team_id", acme.toStdString()},
                                                 {"created_by", bo.userId.toStdString()}, {"planning_role", "goal"}});
        devbackend::standInPutTask(store(), Json{{"id", "mine"}, {"title", "Mine"}, {"created_by", me.toStdString()}});
        // The chat state's own start is over before the rooms are put.
        window.state().read(chatProvider);
        test::drainEvents();
        window.state().read(roomsNotifierProvider).setRooms({
            followingTestRoom(QStringLiteral("r-top"), QStringLiteral("launch"), {}, ChatListSection::updates),
            followingTestRoom(QStringLiteral("r-thread"), QStringLiteral("launch"), QStringLiteral("r-top"),
                              ChatListSection::updates),
        });
        // The goal shows in a goals list read from the stand-in.
        goalsQuery.teamId = acme;
        test::waitForTask(goals().loadList(goalsQuery));
        ASSERT_EQ(goalFollowing(), false);
    }

    test::DevBackendFixture& backend() { return process.backend(); }
    devbackend::Store& store() { return process.backend()->store(); }
    GoalsNotifier& goals() { return window.state().read(goalsProvider); }
    std::optional<ChatListSection> sectionOf(const QString& roomId)
    {
        const std::optional<ChatRoom> room =
            listedRoom(window.state().read(roomsNotifierProvider).state().chatRooms, roomId);
        return room ? room->listSection : std::nullopt;
    }
    std::optional<bool> goalFollowing()
    {
        const GoalList* list = goals().state().list(goalsQuery);
        return list && !list->items.isEmpty() ? std::optional<bool>(list->items.first().following) : std::nullopt;
    }
    void answer(const QString& path, int status, const Json& body)
    {
        backend()->overrideRoute("POST", path, devbackend::ScriptedAnswer::json(status, body));
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    test::DevBackendAccount bo;
    QString acme;
    GoalListQuery goalsQuery;
};

TEST_F(TaskFollowingTest, FollowingGivesTheRoomListsItAndPutsTheTasksTopRoomsInTheInbox)
{
    const std::optional<QString> roomId = test::waitForTask(followTask(window.state(), QStringLiteral("launch")));
    ASSERT_TRUE(roomId);
    EXPECT_TRUE(store().isParticipant(*roomId, ada.account().userId));
    ASSERT_TRUE(listedRoom(window.state().read(roomsNotifierProvider).state().chatRooms, *roomId))
        << "the followed room is listed";
    EXPECT_EQ(sectionOf(*roomId), ChatListSection::inbox);
    EXPECT_EQ(sectionOf(QStringLiteral("r-top")), ChatListSection::inbox);
    EXPECT_EQ(sectionOf(QStringLiteral("r-thread")), ChatListSection::updates) << "threads stay where they are";
    EXPECT_EQ(goalFollowing(), true);
    EXPECT_TRUE(window.state().read(seatFollowingProvider(SeatFollowingKey{false, *roomId})).state());

    // The task rows say so too, with the lock of a task Ada owns.
    TaskService& tasks = TaskService::of(*window.state().session());
    const std::optional<Task> followed = test::waitForTask(tasks.getTaskById(QStringLiteral("launch")));
    ASSERT_TRUE(followed);
    EXPECT_EQ((*followed)->following, true);
    EXPECT_EQ((*followed)->followLockedBy, std::nullopt);
    const std::optional<Task> mine = test::waitForTask(tasks.getTaskById(QStringLiteral("mine")));
    ASSERT_TRUE(mine);
    EXPECT_EQ((*mine)->following, true);
    EXPECT_EQ((*mine)->followLockedBy, FollowLock::owner);
}

TEST_F(TaskFollowingTest, WithoutARoomInTheAnswerTheTaskRoomIsOpenedAndAFailureChangesNothing)
{
    answer(QStringLiteral("/api/v1/tasks/launch/follow"), 200, Json{{"room_id", ""}});
    const std::optional<QString> opened = test::waitForTask(followTask(window.state(), QStringLiteral("launch")));
    ASSERT_TRUE(opened);
    EXPECT_EQ(backend()->requestsTo(QStringLiteral("/api/v1/chat/task-room"), "POST").size(), 1);
    EXPECT_EQ(goalFollowing(), true);

    goals().mapGoal(QStringLiteral("launch"), [](const Goal& g) {
        GoalChanges changes;
        changes.following = false;
        return g.copyWith(changes);
    });
    window.state().read(chatProvider).actions().roomCommands().noteListSection({QStringLiteral("r-top")}, ChatListSection::updates);
    test::drainEvents();
    ASSERT_EQ(sectionOf(QStringLiteral("r-top")), ChatListSection::updates);
    struct Case
    {
        const char* what;
        int followStatus;
        Json followBody;
        int roomStatus;
    };
    const Case failures[] = {
        {"the follow refused", 500, Json{{"detail", "down"}}, 200},
        {"no room named and the room cannot be opened", 200, Json::object(), 500},
    };
    for (const Case& c : failures) {
        answer(QStringLiteral("/api/v1/tasks/launch/follow"), c.followStatus, c.followBody);
        if (c.roomStatus != 200)
            answer(QStringLiteral("/api/v1/chat/task-room"), c.roomStatus, Json{{"detail", "no room"}});
        EXPECT_EQ(test::waitForTask(followTask(window.state(), QStringLiteral("launch"))), std::nullopt) << c.what;
        EXPECT_EQ(goalFollowing(), false) << c.what;
        EXPECT_EQ(sectionOf(QStringLiteral("r-top")), ChatListSection::updates) << c.what;
        backend()->clearOverrides();
    }
}

TEST_F(TaskFollowingTest, UnfollowingGivesTheRefusalsTextAndOnSuccessMovesTheTopRoomsToUpdates)
{
    // Ada owns "mine": the stand-in refuses with "conflict", whose text is shown as it is.
    EXPECT_EQ(test::waitForTask(unfollowTask(window.state(), QStringLiteral("mine"))),
              QStringLiteral("You own this task, so you follow it."));

    answer(QStringLiteral("/api/v1/tasks/launch/unfollow"), 500,
           Json{{"error", Json{{"code", "internal"}, {"message", "The tracker is down."}}}});
    EXPECT_EQ(test::waitForTask(unfollowTask(window.state(), QStringLiteral("launch"))),
              QStringLiteral("Couldn't unfollow it: The tracker is down."));
    answer(QStringLiteral("/api/v1/tasks/launch/unfollow"), 409,
           Json{{"error", Json{{"code", "conflict"}, {"message", "Stay a while."}}}});
    EXPECT_EQ(test::waitForTask(unfollowTask(window.state(), QStringLiteral("launch"))), QStringLiteral("Stay a while."));
    EXPECT_EQ(sectionOf(QStringLiteral("r-top")), ChatListSection::updates);
    backend()->clearOverrides();

    ASSERT_TRUE(test::waitForTask(followTask(window.state(), QStringLiteral("launch"))));
    ASSERT_EQ(sectionOf(QStringLiteral("r-top")), ChatListSection::inbox);
    EXPECT_EQ(test::waitForTask(unfollowTask(window.state(), QStringLiteral("launch"))), std::nullopt);
    EXPECT_EQ(sectionOf(QStringLiteral("r-top")), ChatListSection::updates);
    EXPECT_EQ(goalFollowing(), false);
}

} // namespace
} // namespace tolvik
