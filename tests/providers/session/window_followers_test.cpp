#include "providers/state/state_container.h"
#include "providers/sync/connection_notice.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/session/account_session.h"
#include "support/pump_until.h"
#include "support/test_session.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// The connection notice is built once per window (the shell's banner holds it) before anyone
// signs in; the link it shows is that of the account signed in now, and a sign-out leaves no
// former account's link on show.
TEST(WindowFollowers, TheConnectionNoticeFollowsTheGatewayOfTheAccountSignedInNow)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestWindow window(process);
    ConnectionNoticeNotifier& notice = window.state().read(connectionNoticeProvider);
    EXPECT_EQ(notice.state().link, GatewayStatus::closed);

    AccountSession& session = window.signIn(ada);
    session.inboxRouter().startForCurrentUser(); // the first listener opens the gateway
    ASSERT_TRUE(test::pumpUntil([&] { return session.gateway().isConnected(); }));
    EXPECT_EQ(&window.state().read(connectionNoticeProvider), &notice) << "the banner's holder stays";
    EXPECT_EQ(notice.state().link, GatewayStatus::open);

    window.signOut();
    EXPECT_EQ(notice.state().link, GatewayStatus::closed);
}

} // namespace
} // namespace tolvik
