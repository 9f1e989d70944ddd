#include "providers/preferences/data_sharing_notifier.h"

#include "providers/state/state_container.h"

#include "support/pump_until.h"
#include "support/test_session.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

// The privacy page's summary is fetched as whoever is signed in on the window when it is made:
// Ada, then Bob after a switch; signed out or once the window is gone, nothing goes out.
TEST(DataSharingSummaries, AreFetchedAsTheWindowsAccountOfEachFetch)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    auto window = std::make_unique<test::TestWindow>(process);
    const DataSharingSummaries summaries = dataSharingSummariesOf(window->state());
    const QString path = QStringLiteral("/api/v1/users/me/analytics-sharing");
    const auto heardCount = [&] { return process.backend()->requestsTo(path).size(); };

    process.backend()->clearRequestLog();
    const std::unique_ptr<DataSharingNotifier> nobodys = summaries(QStringLiteral("someone"));
    test::pumpUntil([&] { return heardCount() > 0; }, 200);
    EXPECT_EQ(heardCount(), 0);

    window->signIn(ada);
    const std::unique_ptr<DataSharingNotifier> adas = summaries(ada.account().userId);
    ASSERT_TRUE(test::pumpUntil([&] { return heardCount() == 1; }));
    window->signOut();
    window->signIn(bob);
    const std::unique_ptr<DataSharingNotifier> bobs = summaries(bob.account().userId);
    ASSERT_TRUE(test::pumpUntil([&] { return heardCount() == 2; }));
    const auto heard = process.backend()->requestsTo(path);
    EXPECT_EQ(heard[0].bearerToken(), ada.credentials().currentToken()->toUtf8());
    EXPECT_EQ(heard[1].bearerToken(), bob.credentials().currentToken()->toUtf8());

    window.reset();
    const std::unique_ptr<DataSharingNotifier> orphaned = summaries(bob.account().userId);
    test::pumpUntil([&] { return heardCount() > 2; }, 200);
    EXPECT_EQ(heardCount(), 2);
}

} // namespace
} // namespace tolvik
