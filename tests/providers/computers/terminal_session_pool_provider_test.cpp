#include "providers/computers/terminal_session_pool_provider.h"

#include "providers/state/state_container.h"
#include "services/account/account_cleanup.h"
#include "services/computers/live_gateway.h"
#include "services/computers/terminal_screen_cache.h"
#include "services/computers/terminal_session.h"
#include "services/computers/terminal_session_pool.h"

#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Each account has its own pool and screens; signing out closes the sessions and deletes the
// screens, and the last save of a closing session writes nothing for the user who left.
TEST(TerminalSessionPoolProvider, SignOutClosesTheSessionsAndForgetsTheScreens)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestWindow window(process);
    EXPECT_EQ(terminalSessionPoolOf(window.state()), nullptr);

    AccountSession& session = window.signIn(ada);
    TerminalSessionPool* pool = terminalSessionPoolOf(window.state());
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->userId(), ada.account().userId);
    TerminalScreenCache& screens = accountTerminalsOf(session).screens();
    ASSERT_TRUE(test::pumpUntil([&] { return screens.owner() == ada.account().userId; }));

    QPointer<TerminalSession> open = &pool->acquire(QStringLiteral("e1"));
    test::waitForTask(screens.save(ada.account().userId, QStringLiteral("e0"),
                                   SavedScreen{QStringLiteral("x"), QStringLiteral("1-0"), 80, 24}));
    const QString folder = TerminalScreenCache::defaultRoot() + QStringLiteral("/terminal_screens");
    ASSERT_TRUE(QFileInfo::exists(folder));
    // Output that would be saved when the session closes.
    open->paint(LiveFrame{QStringLiteral("5-0"), QStringLiteral("stdout"), QStringLiteral("aGk="), false});

    // The sign-in state's order: the screens are cleared before the sessions close.
    AccountSlotContext leaving;
    leaving.oldUserId = ada.account().userId;
    test::waitForTask(session.teardown().run(AccountSlot::TerminalScreenCacheClear, leaving));
    test::waitForTask(session.teardown().run(AccountSlot::TerminalSessionPoolInvalidate, leaving));
    EXPECT_TRUE(open.isNull()) << "the session is closed and gone";
    // Give a write of the closing session's last save time to land, were one started.
    test::pumpUntil([] { return false; }, 200);
    EXPECT_FALSE(QFileInfo::exists(folder)) << "nothing of the user who left stays on disk";
    window.signOut();
    EXPECT_EQ(terminalSessionPoolOf(window.state()), nullptr);
}

} // namespace
} // namespace tolvik
