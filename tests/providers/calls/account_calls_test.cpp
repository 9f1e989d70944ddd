#include "providers/calls/account_calls.h"

#include "providers/state/state_container.h"
#include "services/account/account_cleanup.h"
#include "services/calls/call_queue_service.h"
#include "services/calls/call_state_sync.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/session/process_context.h"
#include "utils/prefs/preferences.h"
#include "services/calls/supabase_call_service.h"
#include "services/session/session_host.h"

#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// A window's call intents and waiting invitations are its account's: none signed out, and
// neither a creation one account fired nor its waiting invitations reach the next account.
TEST(AccountCalls, WhatOneAccountFiredOrQueuedIsNotTheNextAccounts)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    test::TestWindow window(process);
    EXPECT_EQ(callIntentsOf(window.state()), nullptr);
    EXPECT_EQ(callQueueOf(window.state()), nullptr);

    AccountSession& adaSession = window.signIn(ada);
    SupabaseCallService* adas = callIntentsOf(window.state());
    ASSERT_NE(adas, nullptr);
    EXPECT_EQ(adas, &accountCallsOf(adaSession).intents());
    adas->fireSessionCreation(QStringLiteral("call-1"), CallType::voice, QStringLiteral("r1"),
                              {bob.account().userId});
    EXPECT_TRUE(adas->hasPendingSession());
    ASSERT_NE(callQueueOf(window.state()), nullptr);
    callQueueOf(window.state())->enqueue(QStringLiteral("invite-1"));
    window.signOut();
    EXPECT_EQ(callIntentsOf(window.state()), nullptr);
    EXPECT_EQ(callQueueOf(window.state()), nullptr);

    window.signIn(bob);
    SupabaseCallService* bobs = callIntentsOf(window.state());
    ASSERT_NE(bobs, nullptr);
    EXPECT_FALSE(bobs->hasPendingSession());
    EXPECT_EQ(test::waitForTask(bobs->consumePendingSession()), std::nullopt);
    ASSERT_NE(callQueueOf(window.state()), nullptr);
    EXPECT_TRUE(callQueueOf(window.state())->waiting().isEmpty());
}

// The account's call events reach its own typed deltas, and its last seen call seq goes with it.
TEST(AccountCalls, CallEventsFollowTheAccountAndItsSeqIsClearedAtSignOut)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestWindow window(process);
    AccountSession& session = window.signIn(ada);
    const QString userId = session.userId();
    QList<CallStateDelta> heard;
    QObject::connect(&accountCallsOf(session).callState(), &CallStateSyncService::deltas,
                     [&](const CallStateDelta& delta) { heard.append(delta); });
    const Json ended = {{"session_id", "s1"}, {"seq", 2}};
    session.inboxRouter().route(QStringLiteral("calls.ended"), QStringLiteral("calls"), ended, userId);
    session.inboxRouter().route(QStringLiteral("calls.ended"), QStringLiteral("calls"), ended, userId);
    ASSERT_EQ(heard.size(), 1);
    EXPECT_EQ(heard[0].sessionId, QStringLiteral("s1"));

    Preferences& preferences = process.context().preferences;
    SharedPrefsSeqStore(preferences, userId).write(9);
    SharedPrefsSeqStore(preferences, QStringLiteral("someone-else")).write(4);
    // The sign-out of the sign-in state runs this slot over the session's teardown.
    AccountSlotContext leaving;
    leaving.oldUserId = userId;
    test::waitForTask(session.teardown().run(AccountSlot::CallSequenceClear, leaving));
    window.signOut();
    EXPECT_FALSE(preferences.contains(SharedPrefsSeqStore::keyFor(userId)));
    EXPECT_TRUE(preferences.contains(SharedPrefsSeqStore::keyFor(QStringLiteral("someone-else"))));
}

} // namespace
} // namespace tolvik
