#include "providers/auth/post_login_steps.h"

#include "services/auth_http/send_withheld_exception.h"

#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QList>

namespace tolvik {
namespace {

// The first chat copy runs over the window's account and reports its steps up to the end; signed
// out there is no cache to fill and no token to seed with.
TEST(PostLoginSteps, TheFirstChatCopyIsTheSignedInAccountsAndReportsItsSteps)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestWindow window(process);
    QList<double> fractions;
    const auto progress = [&fractions](double fraction, const QString&) { fractions.append(fraction); };

    EXPECT_FALSE(windowAccessToken(window.state())().has_value());
    EXPECT_THROW(test::waitForTask(runInitialChatSync(window.state(), QStringLiteral("nobody"), progress)),
                 NotSignedInException);
    EXPECT_TRUE(fractions.isEmpty());

    window.signIn(ada);
    test::waitForTask(runInitialChatSync(window.state(), ada.account().userId, progress));
    ASSERT_FALSE(fractions.isEmpty());
    EXPECT_DOUBLE_EQ(fractions.last(), 1.0);
}

} // namespace
} // namespace tolvik
