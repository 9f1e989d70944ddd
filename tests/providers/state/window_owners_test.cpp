#include "providers/state/window_owners.h"
#include "support/open_files.h"

#include "database/chat/chat_database_helper.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/drafts/drafts_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "services/gateway/chat_gateway.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "services/session/session_host.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include "chat/chat_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <memory>

namespace tolvik {
namespace {

// A holder built over the account: the signed-in user's id, empty while signed out.
const Provider<ValueNotifier<QString>> windowOwnersUserView{"windowOwnersUserView", [](StateContainer& c) {
    AccountSession* session = sessionOf(c);
    return std::make_unique<ValueNotifier<QString>>(session ? session->userId() : QString());
}};

// A window follows its account: every holder built over one session is disposed when the
// account changes, before anything of the next is read, and rebuilt over the next on its read.
TEST(WindowOwners, HoldersBuiltOverTheSessionGoWhenTheAccountChangesAndRebuildOverTheNext)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    SessionHost host(process.context());
    // What a holder's owner sees of the session while the holder goes; made before the scopes,
    // whose end disposes the last holder.
    std::vector<AccountSession*> seenWhileDisposing;
    QPointer<ValueNotifier<QString>> held;
    StateContainer window(WindowOwners{&process.context(), &host});
    StateContainer pane(window, {});
    EXPECT_EQ(pane.process(), &process.context());
    EXPECT_EQ(pane.sessionHost(), &host);

    const auto holdView = [&] {
        held = &pane.read(windowOwnersUserView);
        QObject::connect(held, &StateNotifierBase::disposing, [&] { seenWhileDisposing.push_back(window.session()); });
        return held->state();
    };

    EXPECT_EQ(holdView(), QString());
    EXPECT_THROW(requireSession(pane), NotSignedInException);

    AccountSession* adaSession = test::waitForTask(host.begin(ada.credentials()));
    EXPECT_TRUE(held.isNull());
    EXPECT_EQ(holdView(), ada.account().userId);
    EXPECT_EQ(&requireSession(pane), adaSession);
    EXPECT_EQ(pane.session(), adaSession);

    // The same user again keeps the session and its holders.
    EXPECT_EQ(test::waitForTask(host.begin(ada.credentials())), adaSession);
    EXPECT_FALSE(held.isNull());

    // A switch: Ada's holders go while no session is current, then Bob's are built.
    seenWhileDisposing.clear();
    test::waitForTask(host.begin(bob.credentials()));
    EXPECT_TRUE(held.isNull());
    EXPECT_EQ(seenWhileDisposing, std::vector<AccountSession*>{nullptr});
    EXPECT_EQ(holdView(), bob.account().userId);

    seenWhileDisposing.clear();
    test::waitForTask(host.end());
    EXPECT_TRUE(held.isNull());
    EXPECT_EQ(seenWhileDisposing, std::vector<AccountSession*>{nullptr});
    EXPECT_EQ(holdView(), QString());
    EXPECT_EQ(window.session(), nullptr);
}

// A scope with its own session holder (a pane built in scope) follows the account too.
TEST(WindowOwners, AScopesOwnSessionHolderFollowsTheAccountToo)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    SessionHost host(process.context());
    StateContainer window(WindowOwners{&process.context(), &host});
    StateContainer pane(window, {accountSessionProvider.inScope(), windowOwnersUserView.inScope()});
    StateContainer inner(pane, {});
    EXPECT_EQ(inner.read(windowOwnersUserView).state(), QString());

    test::waitForTask(host.begin(ada.credentials()));
    EXPECT_EQ(inner.read(windowOwnersUserView).state(), ada.account().userId);
    test::waitForTask(host.end());
    EXPECT_EQ(inner.read(windowOwnersUserView).state(), QString());
}

// A container made without owners answers none, and so does the provider.
TEST(WindowOwners, AContainerWithoutOwnersHasNoSession)
{
    StateContainer plain;
    EXPECT_EQ(plain.process(), nullptr);
    EXPECT_EQ(plain.sessionHost(), nullptr);
    EXPECT_EQ(sessionOf(plain), nullptr);
    // Its views keep their fixed times: no clock, no scheduler, no reading.
    EXPECT_EQ(windowProcessClock(plain), nullptr);
    EXPECT_EQ(windowProcessScheduler(plain), nullptr);
    EXPECT_EQ(windowNow(plain), Instant());
    EXPECT_EQ(windowThemes(plain), nullptr);
    EXPECT_EQ(windowWebEditors(plain), nullptr);
}

// A window and its scopes read the process's clock and scheduler, signed in or not.
TEST(WindowOwners, AWindowReadsItsProcesssClockAndScheduler)
{
    test::TestProcessContext process;
    SessionHost host(process.context());
    StateContainer window(WindowOwners{&process.context(), &host});
    StateContainer pane(window, {});
    EXPECT_EQ(windowProcessClock(pane), &process.context().clock);
    EXPECT_EQ(windowProcessScheduler(pane), &process.context().scheduler);
    process.clock().setWallClock(Instant::fromSeconds(1800000000));
    EXPECT_EQ(windowNow(pane), Instant::fromSeconds(1800000000));
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

// A window signed in as one account, then out, then in as another: the holders show the second
// account only, and the first account's chat database file is no longer open by the process.
TEST(WindowOwners, SigningOutThenInAsAnotherLeavesNothingOfTheFirstOpenOrHeld)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    test::TestWindow window(process);

    AccountSession& adaSession = window.signIn(ada);
    const QString adaFile = adaSession.process().folders.chatDatabaseFile(ada.account().userId);
    test::waitForTask(adaSession.chatDatabase().database()); // the file is open now
    ASSERT_FALSE(test::openFilesUnder(adaFile).isEmpty());
    EXPECT_EQ(window.state().read(windowOwnersUserView).state(), ada.account().userId);

    window.signOut();
    EXPECT_EQ(window.state().read(windowOwnersUserView).state(), QString());
    EXPECT_EQ(test::openFilesUnder(adaFile), QStringList{});

    window.signIn(bob);
    EXPECT_EQ(window.state().read(windowOwnersUserView).state(), bob.account().userId);
    EXPECT_EQ(test::openFilesUnder(adaFile), QStringList{});
}

// The window's chat holder speaks through the window's account only: over nobody's members while
// signed out (never an account's, never the process's), rebuilt over each account that signs in,
// and the one built over the first account is gone before the next account's is read.
TEST(WindowOwners, TheChatHolderFollowsTheWindowsAccountAndStandsOverNobodySignedOut)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    test::TestWindow window(process);
    StateContainer& state = window.state();

    QPointer<ChatNotifier> signedOut = &state.read(chatProvider);
    AccountSession* nobody = sessionOrNoAccount(state);
    ASSERT_NE(nobody, nullptr);
    EXPECT_TRUE(nobody->userId().isEmpty());
    EXPECT_EQ(&signedOut->outboxRegistry(), &nobody->outbox());

    AccountSession& adaSession = window.signIn(ada);
    EXPECT_TRUE(signedOut.isNull()) << "the signed-out holder outlived the sign-in";
    QPointer<ChatNotifier> ofAda = &state.read(chatProvider);
    EXPECT_EQ(&ofAda->outboxRegistry(), &adaSession.outbox());

    window.signOut();
    EXPECT_TRUE(ofAda.isNull()) << "a holder over the first account outlived its session";
    EXPECT_EQ(&state.read(chatProvider).outboxRegistry(), &nobody->outbox());

    AccountSession& bobSession = window.signIn(bob);
    ChatNotifier& ofBob = state.read(chatProvider);
    EXPECT_EQ(&ofBob.outboxRegistry(), &bobSession.outbox());
}

// Signed out, the holders over nobody listen on nobody's gateway, which never opens: no tries
// and no retries wake the process while the sign-in page waits.
TEST(WindowOwners, NobodysGatewayNeverOpensWhileSignedOut)
{
    test::TestProcessContext process;
    test::TestWindow window(process);
    StateContainer& state = window.state();
    static_cast<void>(state.read(chatProvider));
    AccountSession* nobody = sessionOrNoAccount(state);
    ASSERT_NE(nobody, nullptr);
    const auto remove = nobody->gateway().listenInbox(QString(), [](const QString&, const QString&, const Json&) {});
    test::pumpUntil([] { return false; }, 100);
    EXPECT_EQ(nobody->gateway().status(), GatewayStatus::idle);
    remove();
}


// Signed in as one account with a room open, then out, then in as another: no holder of the
// window shows the first account's rooms, its open room or its messages, its drafts or its
// outbox, and the first account's chat database file is no longer open by the process.
TEST(WindowOwners, AfterASwitchNoHolderOfTheWindowShowsTheFirstAccountsChat)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    const QString adaId = ada.account().userId;
    const QString room = process.backend()->createRoom(QStringLiteral("group"), QStringLiteral("Ada's plans"),
                                                       QString(), adaId, {adaId});
    process.backend()->chat().send(adaId,
                                   Json{{"id", "m-ada-1"}, {"room_id", room.toStdString()},
                                        {"content", "only for Ada"}, {"message_type", "text"}},
                                   QStringLiteral("m-ada-1"));
    test::TestWindow window(process);
    StateContainer& state = window.state();

    AccountSession& adaSession = window.signIn(ada);
    const QString adaFile = adaSession.process().folders.chatDatabaseFile(adaId);
    OutboxRegistry* adaOutbox = &adaSession.outbox();
    test::waitForTask(state.read(chatProvider).roomList().loadChatRooms());
    test::waitForTask(state.read(chatProvider).opening().selectChat(room));
    ASSERT_TRUE(test::pumpUntil([&] { return !state.read(chatMessagesProvider).state().items.isEmpty(); }));
    state.read(draftsNotifierProvider).setText(room, QStringLiteral("Ada's unsent words"));
    ASSERT_EQ(state.read(roomsNotifierProvider).state().chatRooms.size(), 1);
    ASSERT_TRUE(state.read(selectedChatProvider).state().has_value());
    ASSERT_FALSE(test::openFilesUnder(adaFile).isEmpty());

    window.signOut();
    AccountSession& bobSession = window.signIn(bob);
    test::waitForTask(state.read(chatProvider).roomList().loadChatRooms());

    EXPECT_EQ(state.read(roomsNotifierProvider).state().chatRooms.size(), 0) << "Ada's rooms in Bob's list";
    EXPECT_EQ(state.read(chatRoomsProvider).state().size(), 0) << "Ada's rooms in Bob's list";
    EXPECT_FALSE(state.read(selectedChatProvider).state().has_value()) << "Ada's room still open";
    EXPECT_TRUE(state.read(chatMessagesProvider).state().items.isEmpty()) << "Ada's messages in Bob's transcript";
    EXPECT_TRUE(state.read(draftsNotifierProvider).state().draftsByChatId.isEmpty()) << "Ada's drafts for Bob";
    EXPECT_NE(&state.read(chatProvider).outboxRegistry(), adaOutbox);
    EXPECT_EQ(&state.read(chatProvider).outboxRegistry(), &bobSession.outbox());
    EXPECT_EQ(test::openFilesUnder(adaFile), QStringList{});
}

// A page hears each begin and end of a session through the window while it lives.
TEST(WindowOwners, APageHearsTheWindowsSessionChangesWhileItLives)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    test::TestWindow window(process);
    auto page = std::make_unique<QObject>();
    int heard = 0;
    EXPECT_TRUE(onWindowSessionChanged(window.state(), page.get(), [&heard] { ++heard; }));
    window.signIn(ada);
    const int afterAda = heard;
    EXPECT_GE(afterAda, 1);
    window.signIn(bob);
    EXPECT_GT(heard, afterAda);
    page.reset();
    const int beforeSignOut = heard;
    window.signOut();
    EXPECT_EQ(heard, beforeSignOut);

    StateContainer bare;
    QObject other;
    EXPECT_FALSE(onWindowSessionChanged(bare, &other, [&heard] { ++heard; })) << "no session host, no connection";
}

} // namespace
} // namespace tolvik
