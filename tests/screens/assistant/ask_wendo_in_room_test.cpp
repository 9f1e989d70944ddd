#include "providers/assistant/assistant_wake.h"
#include "providers/assistant/gateway_connect.h"
#include "providers/assistant/own_assistant.h"
#include "providers/chat/holder/chat_window_hooks.h"
#include "providers/chat/threads/thread_starter.h"
#include "providers/drafts/drafts_notifier.h"
#include "providers/presence/presence_providers.h"
#include "screens/assistant/ask_wendo_in_room.h"
#include "support/fixtures/ask_wendo_fixture.h"
#include "support/fixtures/own_assistant_known.h"
#include "support/ui/snack_window.h"

#include <gtest/gtest.h>

namespace tolvik {

// Ada asks her assistant about a goal from a shown window with a snack host;
// the assistant is a stand-in account so threads can seat it.
class AskWendoInRoomTest : public AskWendoFixture
{
protected:
    // The window's thread opener records what it is asked to show.
    void SetUp() override
    {
        AskWendoFixture::SetUp();
        ChatWindowHooksHolder& holder = ask->read(chatWindowHooksProvider);
        ChatWindowHooks hooks = holder.hooks();
        hooks.openThread = [this](QPointer<QWidget> context, StateContainer&, ChatRoom thread) {
            if (context == &window.window)
                opened.append(thread.id);
        };
        holder.install(std::move(hooks));
    }

    std::optional<ChatRoom> listedNamed(const QString& name)
    {
        for (const ChatRoom& room : rooms().state().chatRooms) {
            if (room.name == name)
                return room;
        }
        return std::nullopt;
    }

    test::SnackWindow window{600, 500};
    QStringList opened;
};

TEST_F(AskWendoInRoomTest, AskingOpensANamedPrivateThreadThenSendsThePrompt)
{
    const bool asked = test::waitForTask(askWendoInRoomOf(&window.window, *ask,
                                                          WendoSubject{QStringLiteral("goal-7"), QStringLiteral("New goal")},
                                                          QStringLiteral("  draft the key results ")));
    quiesce();
    EXPECT_TRUE(asked);
    const std::optional<ChatRoom> thread = listedNamed(QStringLiteral("New goal"));
    ASSERT_TRUE(thread);
    EXPECT_EQ(opened, QStringList{thread->id});
    ASSERT_EQ(sendRequests(), 1);
    const Json body = Json::parse(backend->requestsTo(QStringLiteral("/api/v1/chat/send"), "POST").first().body.toStdString());
    EXPECT_EQ(QString::fromStdString(body["room_id"].get<std::string>()), thread->id);
    EXPECT_EQ(QString::fromStdString(body["content"].get<std::string>()),
              QStringLiteral("@[agent:") + wendo.userId + QStringLiteral(":Ada's Wendo] draft the key results"));
    EXPECT_FALSE(window.snacks->isShowing());
}

TEST_F(AskWendoInRoomTest, StagingLeavesThePromptWaitingAndSendsNothing)
{
    const bool staged = test::waitForTask(askWendoInRoomOf(&window.window, *ask,
                                                           WendoSubject{QStringLiteral("task-3"), std::nullopt},
                                                           QStringLiteral("unblock this"), true));
    quiesce();
    EXPECT_TRUE(staged);
    EXPECT_EQ(sendRequests(), 0);
    const PendingThreadSeats seats = scope->read(pendingThreadSeatsProvider).state();
    ASSERT_EQ(seats.size(), 1);
    const QString threadId = seats.constBegin().key();
    EXPECT_EQ(seats.value(threadId), QStringList{wendo.userId});
    EXPECT_EQ(opened, QStringList{threadId});
    EXPECT_EQ(scope->read(draftsNotifierProvider).state().draftsByChatId.value(threadId), QStringLiteral("unblock this "));
}

TEST_F(AskWendoInRoomTest, ASignOutBeforeTheSendSendsNothingAndTellsTheNextAccountNothing)
{
    // The last step of opening the thread (loading its parent) ends after the sign-out.
    const auto hydrate = calls.hydrateRoom;
    calls.hydrateRoom = [this, hydrate](QString roomId) -> QCoro::Task<std::optional<ChatRoom>> {
        const std::optional<ChatRoom> room = co_await hydrate(roomId);
        co_await scope->read(authProvider).signOut();
        co_return room;
    };
    const bool asked = test::waitForTask(askWendoInRoomOf(&window.window, *ask,
                                                          WendoSubject{QStringLiteral("goal-8"), QStringLiteral("New goal")},
                                                          QStringLiteral("anything")));
    quiesce();
    EXPECT_TRUE(asked);
    EXPECT_EQ(sendRequests(), 0);
    EXPECT_FALSE(window.snacks->isShowing());
    EXPECT_EQ(window.snacks->queuedCount(), 0);
}

TEST_F(AskWendoInRoomTest, AFailureIsToldWhileTheAccountStays)
{
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/task-room"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    const bool staged = test::waitForTask(askWendoInRoomOf(&window.window, *ask,
                                                           WendoSubject{QStringLiteral("task-4"), std::nullopt},
                                                           QStringLiteral("x"), true));
    EXPECT_FALSE(staged);
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_TRUE(window.snacks->isShowing());
    EXPECT_EQ(window.snacks->currentText(), QStringLiteral("Couldn't open a conversation with Wendo. Please retry."));

    // A known thread opens by id; an unknown one does not.
    const ChatRoom listed = chatHolderRoom(roomId);
    EXPECT_TRUE(test::waitForTask(openWendoThreadById(&window.window, *ask, listed.id)));
    EXPECT_FALSE(test::waitForTask(openWendoThreadById(&window.window, *ask, QStringLiteral("no-such-room"))));
    EXPECT_EQ(opened, QStringList{listed.id});
}

} // namespace tolvik
