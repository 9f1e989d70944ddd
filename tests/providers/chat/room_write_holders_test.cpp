#include "providers/agents/agent_task_summary.h"
#include "providers/chat/rooms/chat_row_calls.h"
#include "providers/chat/threads/thread_room_calls.h"

#include "services/auth_http/send_withheld_exception.h"
#include "services/session/account_session.h"
#include "utils/logging/logging.h"

#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

// The bearer token of the last request the stand-in heard on the path after the call (its answer,
// a refusal included, does not matter here).
template <typename Call>
QByteArray roomWriteHeardToken(test::TestProcessContext& process, const QString& path, Call call)
{
    try {
        call();
    } catch (...) {
        logCaughtFailure(logCategory("test"), "a call whose answer is not checked", QtDebugMsg);
    }
    const auto heard = process.backend()->requestsTo(path);
    return heard.isEmpty() ? QByteArray() : heard.last().bearerToken();
}

// Signed out a thread header's writes refuse (its failure path runs) and send nothing; signed in
// they speak as the account they were made over.
TEST(ThreadRoomCallsHolder, RefusesSignedOutAndSpeaksAsItsAccount)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    test::TestWindow window(process);
    const QString deletePath = QStringLiteral("/api/v1/chats/t1");
    const QString openPath = QStringLiteral("/api/v1/chat/threads/t1/open-to-parent");

    const std::shared_ptr<const ThreadRoomCalls> signedOut = ThreadRoomCalls::over(nullptr);
    ASSERT_NE(signedOut, nullptr);
    EXPECT_THROW(test::waitForTask(signedOut->deleteRoom(QStringLiteral("t1"))), std::invalid_argument);
    EXPECT_THROW(test::waitForTask(signedOut->openToParent(QStringLiteral("t1"))), std::invalid_argument);
    EXPECT_THROW(test::waitForTask(signedOut->rename(QStringLiteral("t1"), QStringLiteral("n"))),
                 std::invalid_argument);
    EXPECT_THROW(test::waitForTask(signedOut->markDeleted(QStringLiteral("t1"), QStringLiteral("2026-01-01T00:00:00Z"))),
                 std::invalid_argument);
    EXPECT_TRUE(process.backend()->requestsTo(deletePath).isEmpty());
    EXPECT_TRUE(process.backend()->requestsTo(openPath).isEmpty());

    const auto adas = ThreadRoomCalls::over(&window.signIn(ada));
    EXPECT_EQ(roomWriteHeardToken(process, deletePath, [&] { test::waitForTask(adas->deleteRoom(QStringLiteral("t1"))); }),
              ada.credentials().currentToken()->toUtf8());
    window.signOut();
    const auto bobs = ThreadRoomCalls::over(&window.signIn(bob));
    EXPECT_EQ(roomWriteHeardToken(process, openPath, [&] { test::waitForTask(bobs->openToParent(QStringLiteral("t1"))); }),
              bob.credentials().currentToken()->toUtf8());
}

// A row menu's writes exist only for a signed-in account, and go out as it.
TEST(ChatRowCallsHolder, NoneSignedOutAndSpeaksAsItsAccount)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestWindow window(process);
    EXPECT_EQ(ChatRowCalls::over(nullptr), nullptr);

    const auto calls = ChatRowCalls::over(&window.signIn(ada));
    ASSERT_NE(calls, nullptr);
    const QString mutePath = QStringLiteral("/api/v1/chats/r1/settings");
    EXPECT_EQ(roomWriteHeardToken(process, mutePath, [&] { test::waitForTask(calls->setMuted(QStringLiteral("r1"), true)); }),
              ada.credentials().currentToken()->toUtf8());
    const ChatRemovalPorts ports = calls->removalPorts(nullptr);
    EXPECT_NE(ports.chat, nullptr);
    EXPECT_NE(ports.db, nullptr);
    EXPECT_NE(ports.sync, nullptr);
}

// A review card's summary is refused while nobody is signed in on the window (the task client
// exists signed out too) and asked once someone is.
TEST(AgentTaskSummaryHolder, RefusedSignedOutAskedSignedIn)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestWindow window(process);
    const auto ask = [&] { test::waitForTask(agentTaskSummaryFor(&window.state(), QStringLiteral("run1"))); };

    EXPECT_THROW(ask(), NotSignedInException);
    EXPECT_THROW(test::waitForTask(agentTaskSummaryFor(nullptr, QStringLiteral("run1"))), NotSignedInException);

    window.signIn(ada);
    bool refusedAsSignedOut = false;
    try {
        ask();
    } catch (const NotSignedInException&) {
        refusedAsSignedOut = true;
    } catch (...) {
        // The stand-in has no such task; the answer does not matter here.
        logCaughtFailure(logCategory("test"), "a summary whose answer is not checked", QtDebugMsg);
    }
    EXPECT_FALSE(refusedAsSignedOut);
}

} // namespace
} // namespace tolvik
