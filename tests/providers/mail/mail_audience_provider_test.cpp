#include "providers/mail/mail_audience_provider.h"

#include "models/mail/room_audience.h"
#include "providers/state/state_container.h"
#include "services/backend/api_errors.h"
#include "services/mail/mail_audience_service.h"
#include "services/mail/room_audience_cache.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// The window's client of rooms' e-mail side speaks as the window's account: Ada (the room's
// owner) administers it, Bob (a member) does not, and while no one is signed in nothing is sent.
// A client taken while Ada was signed in still speaks as Ada after the window moved on.
TEST(MailAudienceProvider, SpeaksAsTheWindowsAccountAndGoesWithIt)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    const QString deals = process.backend()->createRoom(QStringLiteral("group"), QStringLiteral("Deals"), QString(),
                                                        ada.account().userId,
                                                        {ada.account().userId, bob.account().userId});
    test::TestWindow window(process);

    window.signIn(ada);
    const std::shared_ptr<MailAudienceService> asAda = mailAudienceOf(&window.state());
    EXPECT_TRUE(test::waitForTask(asAda->roomAudience(deals)).canAdminister);

    window.signOut();
    const std::shared_ptr<MailAudienceService> signedOut = mailAudienceOf(&window.state());
    EXPECT_NE(signedOut, asAda);
    EXPECT_THROW(test::waitForTask(signedOut->roomAudience(deals)), ApiError);

    window.signIn(bob);
    const std::shared_ptr<MailAudienceService> asBob = mailAudienceOf(&window.state());
    EXPECT_NE(asBob, signedOut);
    EXPECT_FALSE(test::waitForTask(asBob->roomAudience(deals)).canAdminister);
    EXPECT_TRUE(test::waitForTask(asAda->roomAudience(deals)).canAdminister);
}

// The audiences a window's account loaded go with its session: after a sign-out the next account
// starts from an empty cache.
TEST(MailAudienceProvider, TheAudienceCacheGoesWithTheAccount)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    test::TestWindow window(process);
    RoomAudience audience;
    audience.canAdminister = true;

    window.signIn(ada);
    const std::shared_ptr<RoomAudienceCache> adas = window.state().read(roomAudienceCacheProvider).state();
    adas->store(ada.account().userId, QStringLiteral("deals"), audience);
    ASSERT_TRUE(window.state().read(roomAudienceCacheProvider).state()->find(ada.account().userId,
                                                                             QStringLiteral("deals")));

    window.signOut();
    window.signIn(bob);
    const std::shared_ptr<RoomAudienceCache> bobs = window.state().read(roomAudienceCacheProvider).state();
    EXPECT_NE(bobs, adas);
    EXPECT_FALSE(bobs->find(ada.account().userId, QStringLiteral("deals")));
}

} // namespace
} // namespace tolvik
