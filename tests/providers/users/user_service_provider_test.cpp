#include "providers/users/user_service_provider.h"

#include "providers/state/state_container.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/session/account_session.h"
#include "services/users/user_service.h"

#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Signed out the pages' users client is nobody's: it knows no user and its calls carry no token.
// Signed in it is the session's, and it follows the next account.
TEST(UserServiceProvider, NobodysSignedOutThenEachSessionsOwn)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    test::TestWindow window(process);

    UserService* nobody = window.state().read(userServiceProvider).state();
    ASSERT_NE(nobody, nullptr);
    EXPECT_FALSE(nobody->signedInUser().has_value());
    EXPECT_THROW(requireUserService(window.state()), NotSignedInException); // a tap acts as nobody
    process.backend()->clearRequestLog();
    EXPECT_ANY_THROW(test::waitForTask(nobody->getMySkills()));
    for (const devbackend::HttpRequest& request : process.backend()->requestLog())
        EXPECT_TRUE(request.header("Authorization").isEmpty()) << request.path.toStdString();

    AccountSession& adas = window.signIn(ada);
    UserService* adaUsers = window.state().read(userServiceProvider).state();
    EXPECT_EQ(adaUsers, &adas.users());
    EXPECT_EQ(&requireUserService(window.state()), &adas.users());
    ASSERT_TRUE(adaUsers->signedInUser());
    EXPECT_EQ(adaUsers->signedInUser()->id, ada.account().userId);

    window.signOut();
    AccountSession& bobs = window.signIn(bob);
    EXPECT_EQ(window.state().read(userServiceProvider).state(), &bobs.users());
}

} // namespace
} // namespace tolvik
