#include "screens/chat/composer/composer_audience_controls.h"

#include "providers/mail/room_audience_calls.h"
#include "providers/state/state_container.h"

#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// The audience bar's "from" addresses are resolved as the window's account at each resolution,
// not with whatever token the process signed in with.
TEST(ComposerAudienceAddresses, AreResolvedAsTheWindowsAccountOfEachResolution)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    test::TestWindow window(process);
    const QString room = process.backend()->createRoom(QStringLiteral("group"), QStringLiteral("Deals"), QString(),
                                                       ada.account().userId,
                                                       {ada.account().userId, bob.account().userId});
    const QString path = QStringLiteral("/api/v1/chat/rooms/") + room + QStringLiteral("/send-addresses");
    const ComposerAudienceBar::AddressLoader load = composerAddressLoader(RoomAudienceCalls(&window.state()));

    window.signIn(ada);
    test::waitForTask(load(room, std::nullopt));
    window.signOut();
    window.signIn(bob);
    test::waitForTask(load(room, std::nullopt));

    const auto heard = process.backend()->requestsTo(path);
    ASSERT_EQ(heard.size(), 2);
    EXPECT_EQ(heard[0].bearerToken(), ada.credentials().currentToken()->toUtf8());
    EXPECT_EQ(heard[1].bearerToken(), bob.credentials().currentToken()->toUtf8());
}

} // namespace
} // namespace tolvik
