#include "providers/presence/presence_providers.h"

#include "providers/presence/own_chosen_status_controller.h"
#include "providers/state/state_container.h"
#include "services/presence/presence_api.h"
#include "services/session/account_session.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

constexpr const char* kPresenceSessionSeedPath = "/api/notifications/derived-presence/batch";

// How many presence seeds the stand-in was asked for with this bearer token.
int presenceSessionSeedsWith(test::TestProcessContext& process, const std::optional<QString>& token)
{
    int count = 0;
    for (const auto& request : process.backend()->requestsTo(QString::fromLatin1(kPresenceSessionSeedPath))) {
        if (token && request.header("authorization") == QByteArray("Bearer ") + token->toUtf8())
            ++count;
    }
    return count;
}

// A window's presence follows its account: a watched person's presence is asked for over the
// signed-in account's session with its own token, nothing signed out, and the next account's
// watch never speaks with the first one's token.
TEST(PresenceSession, AWatchedPresenceIsAskedOverTheWindowsAccountOnly)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    const QString cy = process.account(QStringLiteral("cy@example.com")).userId;
    test::TestWindow window(process);

    // Signed out: one value, no presence, and nothing asked.
    EXPECT_EQ(window.state().read(userStatusProvider(cy)).state(), UserStatus::offline);
    EXPECT_TRUE(process.backend()->requestsTo(QString::fromLatin1(kPresenceSessionSeedPath)).isEmpty());

    const std::optional<QString> adaToken = ada.credentials().currentToken();
    window.signIn(ada);
    window.state().read(userStatusProvider(cy));
    ASSERT_TRUE(test::pumpUntil([&] { return presenceSessionSeedsWith(process, adaToken) > 0; }));

    window.signOut();
    process.backend()->clearRequestLog();
    const std::optional<QString> bobToken = bob.credentials().currentToken();
    window.signIn(bob);
    window.state().read(userStatusProvider(cy));
    ASSERT_TRUE(test::pumpUntil([&] { return presenceSessionSeedsWith(process, bobToken) > 0; }));
    EXPECT_EQ(presenceSessionSeedsWith(process, adaToken), 0);
}

// The chosen status is stored with the window's account's own token; signed out the change is
// refused before anything is sent and the shown status stays.
TEST(PresenceSession, TheChosenStatusIsStoredOverTheWindowsAccount)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestWindow window(process);
    const QString statusPath = QStringLiteral("/api/v1/presence/status");

    OwnChosenStatusController& signedOut = window.state().read(ownChosenStatusProvider);
    try {
        test::waitForTask(signedOut.setStatus(ChosenStatus::busy));
        ADD_FAILURE() << "a signed-out change was taken";
    } catch (const PresenceApiException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Not signed in."));
    }
    EXPECT_EQ(signedOut.state(), std::nullopt);
    EXPECT_TRUE(process.backend()->requestsTo(statusPath).isEmpty());

    window.signIn(ada);
    OwnChosenStatusController& chosen = window.state().read(ownChosenStatusProvider);
    test::waitForTask(chosen.setStatus(ChosenStatus::dnd));
    const auto requests = process.backend()->requestsTo(statusPath, "PUT");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().header("authorization"), QByteArray("Bearer ") + ada.credentials().currentToken()->toUtf8());
}

} // namespace
} // namespace tolvik
