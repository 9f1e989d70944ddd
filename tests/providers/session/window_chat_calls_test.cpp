#include "providers/ask_wendo/ask_wendo.h"
#include "providers/assistant/assistant_wake.h"
#include "providers/assistant/own_assistant.h"
#include "providers/room_info/group_receipts.h"
#include "providers/state/state_container.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_sync_state_store.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/session/account_session.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

const QString kWindowChatActor = QStringLiteral("actor-1");

// Who the stand-in heard the last rename of the actor from (its bearer token); empty when none came.
QByteArray windowChatLastRenameToken(test::TestProcessContext& process)
{
    const auto renames =
        process.backend()->requestsTo(QStringLiteral("/api/v1/chat/actors/") + kWindowChatActor, "PATCH");
    return renames.isEmpty() ? QByteArray() : renames.last().bearerToken();
}

// A rename the stand-in may refuse (the actor is not one of its own): what matters here is as
// whom it went.
void windowChatRename(StateContainer& state)
{
    try {
        test::waitForTask(state.read(assistantRenameCallProvider).state().send(kWindowChatActor, QStringLiteral("Pixel")));
    } catch (const std::exception&) {
        // refused by the stand-in; the request was made
    }
}

// The window's chat calls outside the chat screens speak as the window's account: none go out
// while it is signed out, Ada's go with Ada's token, and after the switch Bob's with his.
TEST(WindowChatCalls, SpeakAsTheWindowsAccountAndNotAtAllSignedOut)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    test::TestWindow window(process);
    StateContainer& state = window.state();

    EXPECT_THROW(test::waitForTask(state.read(assistantRenameCallProvider).state().send(kWindowChatActor,
                                                                                         QStringLiteral("Pixel"))),
                 NotSignedInException);
    EXPECT_THROW(test::waitForTask(state.read(assistantWakeCallProvider).state().send(kWindowChatActor, AgentWake{})),
                 NotSignedInException);
    const AskWendoCalls signedOut = state.read(askWendoCallsProvider).state();
    EXPECT_EQ(signedOut.outbox, nullptr);
    EXPECT_THROW(test::waitForTask(signedOut.materializeTaskRoom(QStringLiteral("task-1"))), NotSignedInException);
    EXPECT_TRUE(windowChatLastRenameToken(process).isEmpty());

    AccountSession& adas = window.signIn(ada);
    windowChatRename(state);
    EXPECT_EQ(windowChatLastRenameToken(process), ada.credentials().currentToken()->toUtf8());
    EXPECT_EQ(state.read(askWendoCallsProvider).state().outbox, &adas.outbox());

    window.signOut();
    AccountSession& bobs = window.signIn(bob);
    windowChatRename(state);
    EXPECT_EQ(windowChatLastRenameToken(process), bob.credentials().currentToken()->toUtf8());
    EXPECT_EQ(state.read(askWendoCallsProvider).state().outbox, &bobs.outbox());
}

// A group's receipts are read only for a signed-in window: signed out the holder asks the backend
// nothing; signed in it reads the account's chat cache and asks as the account.
TEST(WindowChatCalls, GroupReceiptsAreTheWindowsAccounts)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    const QString group = process.backend()->createRoom(QStringLiteral("group"), QStringLiteral("Crew"), QString(),
                                                        ada.account().userId, {ada.account().userId});
    test::TestWindow window(process);
    // The receipt reads the stand-in heard, and the token of the last.
    QByteArray lastToken;
    auto asked = [&] {
        int count = 0;
        for (const auto& request : process.backend()->requestLog()) {
            if (request.path.contains(QStringLiteral("receipts"))) {
                ++count;
                lastToken = request.bearerToken();
            }
        }
        return count;
    };
    test::waitForTask(window.state().read(groupReadReceiptsProvider(group)).fetchFor({QStringLiteral("m1")}));
    EXPECT_EQ(asked(), 0);
    window.state().read(groupReadReceiptsProvider(group)).merge({{QStringLiteral("m1"), {QStringLiteral("bob")}}});

    AccountSession& session = window.signIn(ada);
    test::waitForTask(session.chatDatabase().syncState().upsertGroupReceipts(group, QStringLiteral("m1"),
                                                                             QStringLiteral("read"),
                                                                             {QStringLiteral("carol")}));
    GroupReadReceiptsNotifier& reads = window.state().read(groupReadReceiptsProvider(group));
    test::waitForTask(reads.fetchFor({QStringLiteral("m1")}));
    EXPECT_EQ(reads.state().value(QStringLiteral("m1")), QSet<QString>{QStringLiteral("carol")})
        << "Ada's cache, and nothing of the signed-out holder";
    EXPECT_GT(asked(), 0);
    EXPECT_EQ(lastToken, ada.credentials().currentToken()->toUtf8());
}

} // namespace
} // namespace tolvik
