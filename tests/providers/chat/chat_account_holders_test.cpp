#include "providers/chat/media/chat_media_account.h"
#include "providers/chat/rooms/chat_account_calls.h"
#include "providers/sharing/share_send_queue.h"

#include "providers/state/state_container.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/cache/chat_media_download_service.h"
#include "services/chat/share/share_staging.h"
#include "services/calls/call_rings.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/media/chat_audio_session.h"
#include "services/presence/active_presence_service.h"
#include "services/session/account_session.h"

#include "utils/logging/logging.h"

#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <utility>
#include <vector>

namespace tolvik {
namespace {

// The bearer token of the last request the stand-in heard on the path, after running the call
// (whose answer, a refusal included, does not matter here).
template <typename Call>
QByteArray heardTokenAfter(test::TestProcessContext& process, const QString& path, Call call)
{
    try {
        call();
    } catch (...) {
        // The stand-in may refuse the request; the test reads what it heard.
        logCaughtFailure(logCategory("test"), "a call whose answer is not checked", QtDebugMsg);
    }
    const auto heard = process.backend()->requestsTo(path);
    return heard.isEmpty() ? QByteArray() : heard.last().bearerToken();
}

// The media holder read at each call speaks as the account signed in then: nothing while signed
// out, Ada's token for Ada, Bob's after the switch, and each account's own saves to the device.
TEST(ChatMediaAccountHolder, EachCallSpeaksAsTheAccountSignedInWhenItIsMade)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    test::TestWindow window(process);
    const QString path = QStringLiteral("/api/v1/chat/messages/m1/transcribe");
    const auto retry = [&] {
        test::waitForTask(window.state().read(chatMediaAccountProvider).retryTranscription(QStringLiteral("m1")));
    };

    {
        ChatMediaAccountNotifier& signedOut = window.state().read(chatMediaAccountProvider);
        EXPECT_FALSE(signedOut.state());
        EXPECT_EQ(signedOut.services().downloads, nullptr);
        EXPECT_EQ(signedOut.services().media, nullptr);
        EXPECT_THROW(retry(), NotSignedInException);
        EXPECT_THROW(test::waitForTask(signedOut.resetUpload(QStringLiteral("m1"))), NotSignedInException);
        signedOut.wakeOutbox(); // nothing to wake, and no throw
        EXPECT_TRUE(process.backend()->requestsTo(path).isEmpty());
    }

    AccountSession& adas = window.signIn(ada);
    ChatMediaAccountNotifier& adaHolder = window.state().read(chatMediaAccountProvider);
    EXPECT_TRUE(adaHolder.state());
    EXPECT_EQ(adaHolder.services().downloads, &ChatMediaDownloadService::of(adas));
    EXPECT_EQ(heardTokenAfter(process, path, retry), ada.credentials().currentToken()->toUtf8());

    window.signOut();
    AccountSession& bobs = window.signIn(bob);
    EXPECT_EQ(window.state().read(chatMediaAccountProvider).services().downloads, &ChatMediaDownloadService::of(bobs));
    EXPECT_EQ(heardTokenAfter(process, path, retry), bob.credentials().currentToken()->toUtf8());
}

struct KeptCounter
{
    int value = 0;
};

// What a screen keeps through the holder lives as long as the account: the same object for every
// holder of the session, its own for each account, cleared at the account's sign-out, none signed out.
TEST(ChatMediaAccountHolder, KeptObjectsAreTheAccountsAndClearedAtItsSignOut)
{
    test::TestProcessContext process;
    test::TestSession ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSession bob(process, process.account(QStringLiteral("bob@example.com")));
    ChatAudioSession focus;
    ChatMediaAccountNotifier adaWindow(ada.session(), focus);
    ChatMediaAccountNotifier adaOtherWindow(ada.session(), focus);
    ChatMediaAccountNotifier bobWindow(bob.session(), focus);
    ChatMediaAccountNotifier signedOut;
    const auto keep = [](ChatMediaAccountNotifier& holder) {
        return holder.kept<KeptCounter>([] { return std::make_unique<KeptCounter>(); },
                                        [](KeptCounter& counter) { counter.value = 0; });
    };

    KeptCounter* adas = keep(adaWindow);
    ASSERT_NE(adas, nullptr);
    EXPECT_EQ(keep(adaOtherWindow), adas);
    KeptCounter* bobs = keep(bobWindow);
    ASSERT_NE(bobs, nullptr);
    EXPECT_NE(bobs, adas);
    EXPECT_EQ(keep(signedOut), nullptr);

    adas->value = 3;
    bobs->value = 4;
    ada.signOut();
    EXPECT_EQ(adas->value, 0);
    EXPECT_EQ(bobs->value, 4);
}

// Which room the user views reaches the signed-in account's presence and gateway listener, and
// nobody's while signed out; the reads of a signed-out window answer nothing and send nothing.
TEST(ChatAccountCallsHolder, ReportsAndReadsAreTheSignedInAccounts)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    test::TestWindow window(process);
    const QString room = QStringLiteral("room-1");
    const QString lastRead = QStringLiteral("/api/v1/chat/rooms/room-1/last-read");
    const auto calls = [&]() -> ChatAccountCalls& { return window.state().read(chatAccountCallsProvider); };

    calls().reportViewedRoom(room); // signed out: no one to tell, and no throw
    EXPECT_EQ(test::waitForTask(calls().lastReadMessageId(room)), std::nullopt);
    EXPECT_EQ(test::waitForTask(calls().messageById(QStringLiteral("m1"))), std::nullopt);
    EXPECT_TRUE(test::waitForTask(calls().searchWorkspaceRoster(QStringLiteral("ada"), std::nullopt)).isEmpty());
    EXPECT_THROW(test::waitForTask(calls().participants(room)), NotSignedInException);
    EXPECT_THROW(test::waitForTask(calls().replyParent(QStringLiteral("m1"))), NotSignedInException);
    EXPECT_EQ(calls().gatewayOpenCount(), 0);
    EXPECT_TRUE(calls().outboxStashFolder().isEmpty());
    EXPECT_EQ(test::waitForTask(calls().mentionRosters({room})), std::nullopt);
    EXPECT_EQ(test::waitForTask(calls().profileImage(QStringLiteral("https://cdn.example/a.png"))), std::nullopt);
    // Every read that cannot answer for nobody refuses as not signed in, before anything is sent.
    const std::vector<std::pair<const char*, std::function<void()>>> refusing = {
        {"pins", [&] { test::waitForTask(calls().pinnedMessages(room)); }},
        {"receipts", [&] { test::waitForTask(calls().messageReceiptInfo(room, QStringLiteral("m1"))); }},
        {"thread move", [&] { test::waitForTask(calls().previewThreadMove(QStringLiteral("t1"), room)); }},
        {"message move",
         [&] { test::waitForTask(calls().previewMessageMove({QStringLiteral("m1")}, MoveToRoom{room})); }},
        {"stop run", [&] { test::waitForTask(calls().stopAgentRun(QStringLiteral("run-1"))); }},
        {"retry turn", [&] { test::waitForTask(calls().retryAgentTurn(QStringLiteral("run-1"))); }},
    };
    for (const auto& [name, call] : refusing)
        EXPECT_THROW(call(), NotSignedInException) << name;
    EXPECT_TRUE(process.backend()->requestsTo(lastRead).isEmpty());

    AccountSession& adas = window.signIn(ada);
    EXPECT_FALSE(calls().outboxStashFolder().isEmpty());
    calls().reportViewedRoom(room);
    EXPECT_EQ(adas.activePresence().activeChatId(), room);
    EXPECT_EQ(SupabaseListenerService::of(adas).currentViewingRoomId(), room);
    EXPECT_EQ(heardTokenAfter(process, lastRead, [&] { test::waitForTask(calls().lastReadMessageId(room)); }),
              ada.credentials().currentToken()->toUtf8());
    calls().reportViewedRoom(std::nullopt);
    EXPECT_EQ(adas.activePresence().activeChatId(), std::nullopt);
    EXPECT_EQ(SupabaseListenerService::of(adas).currentViewingRoomId(), std::nullopt);

    window.signOut();
    AccountSession& bobs = window.signIn(bob);
    calls().reportViewedRoom(room);
    EXPECT_EQ(SupabaseListenerService::of(bobs).currentViewingRoomId(), room);
    EXPECT_EQ(heardTokenAfter(process, lastRead, [&] { test::waitForTask(calls().lastReadMessageId(room)); }),
              bob.credentials().currentToken()->toUtf8());
}

// What is shared into the app is staged for the account signed in when it is sent: never while
// signed out, and one account's staged item is not the next account's.
TEST(ShareSendQueueHolder, StagesForTheAccountSignedInAtTheSend)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    test::TestWindow window(process);
    const QString room = QStringLiteral("room-1");
    const Json item = Json{{"type", "text"}, {"content", "hello"}};
    const auto queue = [&]() -> ShareSendQueue& { return window.state().read(shareSendQueueProvider); };

    EXPECT_THROW(queue().stage(room, item), NotSignedInException);
    EXPECT_THROW(test::waitForTask(queue().sentMessageIds(QStringLiteral("batch-1"))), NotSignedInException);

    window.signIn(ada);
    queue().stage(room, item);
    window.signOut();
    AccountSession& bobs = window.signIn(bob);
    EXPECT_EQ(ChatShareStagingStore::of(bobs).consumeFor(room), std::nullopt);
    queue().stage(room, Json{{"type", "text"}, {"content", "bob's"}});
    const std::optional<Json> staged = ChatShareStagingStore::of(bobs).consumeFor(room);
    ASSERT_TRUE(staged.has_value());
    EXPECT_EQ((*staged)["content"], "bob's");
}

// A review card follows only its own run's events of the signed-in account's inbox, until it stops.
TEST(ChatAccountCallsHolder, AnAgentRunIsFollowedOnTheAccountsInboxUntilStopped)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestWindow window(process);
    QStringList heard;
    const auto sink = [&heard](InboxEvent event) { heard.append(event.data.value("run_id", std::string()).c_str()); };
    const auto calls = [&]() -> ChatAccountCalls& { return window.state().read(chatAccountCallsProvider); };
    calls().watchAgentRun(QStringLiteral("r1"), sink)(); // signed out: a stop that stops nothing

    AccountSession& adas = window.signIn(ada);
    const std::function<void()> stop = calls().watchAgentRun(QStringLiteral("r1"), sink);
    const auto run = [&](const char* id) {
        adas.inboxRouter().route(QStringLiteral("agent.run"), QStringLiteral("agent_tasks"), Json{{"run_id", id}},
                                 ada.account().userId);
    };
    run("r1");
    run("r2");
    EXPECT_EQ(heard, QStringList{QStringLiteral("r1")});
    stop();
    run("r1");
    EXPECT_EQ(heard, QStringList{QStringLiteral("r1")});
}

} // namespace
} // namespace tolvik
