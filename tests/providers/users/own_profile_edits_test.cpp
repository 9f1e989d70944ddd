#include "providers/users/own_profile_edits.h"

#include "providers/state/state_container.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/session/account_session.h"
#include "services/users/user_service.h"

#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

// Edits made while one account was signed in write as whoever is signed in when they run.
TEST(OwnProfileEdits, WriteAsTheWindowsAccountOfTheTimeOfEachCall)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    test::TestWindow window(process);

    window.signIn(ada);
    const OwnProfileEdits edits = OwnProfileEdits::forWindow(window.state());
    ASSERT_TRUE(test::waitForTask(edits.updateSkills({QStringLiteral("design")})));
    window.signOut();

    AccountSession& bobs = window.signIn(bob);
    ASSERT_TRUE(test::waitForTask(edits.updateSkills({QStringLiteral("rust")})));
    EXPECT_EQ(test::waitForTask(bobs.users().getMySkills()), QStringList{QStringLiteral("rust")});
    EXPECT_EQ(test::waitForTask(edits.mySkills()), QStringList{QStringLiteral("rust")});
    const std::optional<User> renamed =
        test::waitForTask(edits.updateUser(Json{{"display_name", "Bobby"}}));
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->id, bob.account().userId);
    EXPECT_EQ(renamed->displayName, QStringLiteral("Bobby"));
    window.signOut();

    AccountSession& adas = window.signIn(ada);
    EXPECT_EQ(test::waitForTask(adas.users().getMySkills()), QStringList{QStringLiteral("design")});
}

TEST(OwnProfileEdits, SignedOutSendNoTokenAndAfterTheWindowRefuse)
{
    test::TestProcessContext process;
    auto window = std::make_unique<test::TestWindow>(process);
    const OwnProfileEdits edits = OwnProfileEdits::forWindow(window->state());

    process.backend()->clearRequestLog();
    EXPECT_ANY_THROW(test::waitForTask(edits.mySkills()));
    for (const devbackend::HttpRequest& request : process.backend()->requestLog())
        EXPECT_TRUE(request.header("Authorization").isEmpty()) << request.path.toStdString();

    window.reset();
    process.backend()->clearRequestLog();
    EXPECT_THROW(test::waitForTask(edits.updateSkills({QStringLiteral("x")})), NotSignedInException);
    EXPECT_THROW(test::waitForTask(edits.uploadAvatar(QStringLiteral("/tmp/none.jpg"))), NotSignedInException);
    EXPECT_TRUE(process.backend()->requestLog().isEmpty());
}

} // namespace
} // namespace tolvik
