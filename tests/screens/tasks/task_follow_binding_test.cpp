#include "screens/tasks/task_follow_binding.h"

#include "dev_backend.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/state/state_container.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "tasks/task_routes.h"
#include "widgets/tasks/row/task_follow_button.h"
#include "widgets/ui/controls/row_action_buttons.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Ada is a member of Acme, whose task "launch" Bo owns; the follow button sits in a window with a
// snack bar host.
class TaskFollowBindingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.signIn(ada);
        me = ada.account().userId;
        bo = process.account(QStringLiteral("bo@example.com"), QStringLiteral("Bo"));
        const QString acme = backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), bo.userId);
        store().setTeamMember(acme, me, QStringLiteral("member"), 0);
        devbackend::standInPutTask(store(), Json{{"id", "launch"}, {"title", "Launch"}, {"team_id", acme.toStdString()},
                                                 {"created_by", bo.userId.toStdString()}});
        room = backend()->createRoom(QStringLiteral("task"), QStringLiteral("Launch"), acme, bo.userId, {bo.userId, me});
        window.state().read(chatProvider);
        test::drainEvents();
    }
    Task launch(std::optional<FollowLock> lock = std::nullopt)
    {
        TaskData data;
        data.id = QStringLiteral("launch");
        data.title = QStringLiteral("Launch");
        data.chatRoomId = room;
        data.following = false;
        data.followLockedBy = lock;
        return Task(std::move(data));
    }
    TaskFollowButton* bind(const Task& task)
    {
        auto* button = new TaskFollowButton(&snacks.window);
        binding = new TaskFollowBinding(window.state(), button, task);
        return button;
    }
    void slowFollow(int status, const Json& body)
    {
        devbackend::ScriptedAnswer answer = devbackend::ScriptedAnswer::json(status, body);
        answer.delayMs = 1000;
        backend()->overrideRoute("POST", QStringLiteral("/api/v1/tasks/launch/follow"), answer);
    }
    qsizetype followCalls()
    {
        return process.backend()->requestsTo(QStringLiteral("/api/v1/tasks/launch/follow"), "POST").size();
    }

    test::DevBackendFixture& backend() { return process.backend(); }
    devbackend::Store& store() { return process.backend()->store(); }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    test::SnackWindow snacks;
    test::DevBackendAccount bo;
    QString me;
    QString room;
    TaskFollowBinding* binding = nullptr;
};

TEST_F(TaskFollowBindingTest, AnOwnersLockShowsAsFollowedAndIgnoresTaps)
{
    TaskFollowButton* button = bind(launch(FollowLock::owner));
    EXPECT_TRUE(button->isFollowingShown());
    EXPECT_EQ(button->label(), QStringLiteral("Following: You own this, so you follow it"));
    button->toggle()->activate();
    test::drainEvents();
    EXPECT_FALSE(binding->isBusy());
    EXPECT_EQ(followCalls(), 0);
}

TEST_F(TaskFollowBindingTest, ATapShowsTheHopedForStateAtOnceASecondTapWaitsAndTheSeatShowsAfter)
{
    TaskFollowButton* button = bind(launch());
    ASSERT_FALSE(button->isFollowingShown());
    slowFollow(200, Json{{"room_id", room.toStdString()}});

    button->toggle()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return followCalls() == 1; }));
    EXPECT_TRUE(binding->isBusy());
    EXPECT_TRUE(button->isBusy());
    EXPECT_TRUE(button->isFollowingShown()) << "the state hoped for shows while the follow runs";

    // Told again while busy (the toggle itself takes no taps then): nothing more is sent.
    Q_EMIT button->toggleRequested(true);
    Q_EMIT button->toggleRequested(false);
    test::drainEvents();
    EXPECT_EQ(followCalls(), 1);

    process.clock().advanceMs(1000);
    ASSERT_TRUE(test::pumpUntil([&] { return !binding->isBusy(); }));
    EXPECT_FALSE(button->isBusy());
    EXPECT_TRUE(button->isFollowingShown()) << "the room is listed in the inbox now";
    EXPECT_FALSE(snacks.snacks->isShowing());
}

TEST_F(TaskFollowBindingTest, AFailedFollowSaysSoAndFallsBackToTheSeat)
{
    TaskFollowButton* button = bind(launch());
    slowFollow(500, Json{{"detail", "down"}});
    button->toggle()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return followCalls() == 1; }));
    process.clock().advanceMs(1000);
    ASSERT_TRUE(test::pumpUntil([&] { return !binding->isBusy(); }));
    EXPECT_FALSE(button->isFollowingShown());
    ASSERT_TRUE(test::pumpUntil([&] {
        process.clock().advanceMs(50);
        return snacks.snacks->isShowing();
    }));
    EXPECT_EQ(snacks.snacks->currentText(), QStringLiteral("Couldn't follow it"));
}

} // namespace
} // namespace tolvik
