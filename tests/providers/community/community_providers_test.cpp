#include "providers/community/community_feed.h"

#include "dev_backend.h"
#include "event_hub.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "services/community/community_service.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/session/account_session.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QPointer>

namespace tolvik {
namespace {

// The window's public feed over the stand-in: it catches up when the gateway opens, a post Bo
// makes reaches it through its topic after the debounce, it follows the shared filter, it stays
// while nothing watches it, and signing out disposes it.
TEST(CommunityProvidersTest, TheWindowsPublicFeedFollowsItsTopicAndTheFilterUntilSignOut)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada")));
    test::TestSession bo(process, process.account(QStringLiteral("bo@example.com"), QStringLiteral("Bo")));
    test::TestWindow window(process);
    AccountSession& session = window.signIn(ada);

    AllCommunityNotifier& feed = window.state().read(allCommunityProvider);
    EXPECT_EQ(&feed, &window.state().read(communityFeedProvider(std::nullopt)));
    session.inboxRouter().startForCurrentUser();
    ASSERT_TRUE(test::pumpUntil([&] { return session.gateway().isConnected() && !feed.state().isLoading; }))
        << "the opening catches up";

    CommunityService boClient(BackendJsonClient(bo.session().credentials().currentToken));
    CommunityPostDraft draft;
    draft.title = QStringLiteral("From Bo");
    const CommunityPost made = test::waitForTask(boClient.createPost(draft));
    // The topic's subscription may land after the post: tell "created" until the feed refreshes.
    ASSERT_TRUE(test::pumpUntil([&] {
        process.backend()->events().publishTopic(QStringLiteral("community:vandry"), QStringLiteral("community.post"),
                                                 QStringLiteral("community"), Json{{"action", "created"}});
        process.clock().advanceMs(1000);
        return feed.state().holdsPost(made.id);
    }));

    window.state().read(communityFilterProvider).setState(CommunityFilter{PulseKind::market});
    EXPECT_EQ(feed.filter(), CommunityFilter{PulseKind::market});
    EXPECT_TRUE(feed.state().entries.isEmpty()) << "posts are company entries";
    window.state().read(communityFilterProvider).setState(CommunityFilter{});
    EXPECT_TRUE(feed.state().holdsPost(made.id)) << "the last unfiltered page shows at once";

    // A workspace feed goes once nothing watches it; the public one stays.
    const QString acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId);
    QPointer<AllCommunityNotifier> workspace(&window.state().read(communityFeedProvider(acme)));
    QPointer<AllCommunityNotifier> vandry(&feed);
    {
        QObject watcher;
        listen(*workspace, &watcher, [](const CommunityFeedState&) {});
        listen(feed, &watcher, [](const CommunityFeedState&) {});
    }
    ASSERT_TRUE(test::pumpUntil([&] { return !workspace || workspace->isDisposed(); }));
    ASSERT_TRUE(vandry && !vandry->isDisposed());
    EXPECT_EQ(&window.state().read(allCommunityProvider), &feed);

    QPointer<AllCommunityNotifier> before(&feed);
    window.signOut();
    EXPECT_TRUE(!before || before->isDisposed());
    AllCommunityNotifier& next = window.state().read(allCommunityProvider);
    EXPECT_FALSE(test::waitForTask(next.refreshFeed())) << "signed out, nothing is read";
    EXPECT_TRUE(next.state().entries.isEmpty());
}

} // namespace
} // namespace tolvik
