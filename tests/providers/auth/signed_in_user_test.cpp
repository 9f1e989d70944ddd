#include "providers/auth/signed_in_user.h"

#include "support/test_session.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// The window's signed-in user follows its session: none signed out, the bound account (with the
// sign-in's address) once signed in, the next account after a switch.
TEST(SignedInUser, FollowsTheWindowsSession)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    test::TestWindow window(process);
    EXPECT_FALSE(sessionSignedInUser(window.state()).has_value());

    window.signIn(ada);
    std::optional<User> me = sessionSignedInUser(window.state());
    ASSERT_TRUE(me.has_value());
    EXPECT_EQ(me->id, ada.account().userId);
    EXPECT_EQ(me->email, QStringLiteral("ada@example.com"));

    window.signIn(bob);
    me = sessionSignedInUser(window.state());
    ASSERT_TRUE(me.has_value());
    EXPECT_EQ(me->id, bob.account().userId);

    window.signOut();
    EXPECT_FALSE(sessionSignedInUser(window.state()).has_value());
}

} // namespace
} // namespace tolvik
