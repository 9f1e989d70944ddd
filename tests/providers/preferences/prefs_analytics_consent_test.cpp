#include "prefs_unhooked_store.h"

#include "providers/preferences/analytics_consent.h"
#include "providers/state/state_container.h"
#include "services/analytics/posthog_service.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/recording_analytics.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace tolvik {
namespace {

// With an analytics key set, events leave only while the signed-in user's
// synced "analytics.share" allows it.
TEST(AnalyticsConsent, EventsAreSentOnlyWhileTheSignedInUserAllowsIt)
{
    test::FakeClock clock;
    QTemporaryDir dir;
    Preferences mirror(dir.filePath(QStringLiteral("prefs.json")));
    test::ScriptedPreferencesService backend;
    SyncedPreferencesNotifier* store = nullptr;
    StateContainer root;
    StateContainer state(root, {syncedPreferencesProvider.overrideWith([&](StateContainer&) {
                             auto made = test::unhookedSyncedPreferences(backend, mirror);
                             store = made.get();
                             return made;
                         }),
                         analyticsSharingAllowedProvider.inScope()});
    test::RecordingAnalytics* sent = nullptr;
    PostHogService analytics([&sent](const QString&, const QString&) -> std::unique_ptr<Analytics> {
        auto client = std::make_unique<test::RecordingAnalytics>();
        sent = client.get();
        return client;
    });
    ASSERT_TRUE(analytics.initialize(QStringLiteral("phc_key"), QString()));
    followAnalyticsConsent(state, analytics);
    ASSERT_TRUE(store);

    analytics.capture(QStringLiteral("signed_out"));
    store->load(QStringLiteral("u1")); // the server has not answered yet
    analytics.capture(QStringLiteral("before_sync"));
    ASSERT_FALSE(backend.calls.empty());
    backend.calls.front().reply.complete(Json{{"analytics.share", false}});
    ASSERT_TRUE(store->state().synced);
    analytics.capture(QStringLiteral("declined"));
    store->applyRemote(Json{{"analytics.share", true}});
    analytics.capture(QStringLiteral("allowed_elsewhere"));
    store->set(QStringLiteral("analytics.share"), false);
    analytics.capture(QStringLiteral("declined_here"));
    store->set(QStringLiteral("analytics.share"), Json());
    analytics.capture(QStringLiteral("default_after_sync"));
    store->set(QStringLiteral("analytics.share"), true);
    store->reset(); // signed out
    analytics.capture(QStringLiteral("after_sign_out"));

    // Signed in again: the value held on this device counts before the server answers.
    store->load(QStringLiteral("u1"));
    EXPECT_FALSE(store->state().synced);
    analytics.capture(QStringLiteral("held_locally"));

    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->events(), (QStringList{QStringLiteral("allowed_elsewhere"), QStringLiteral("default_after_sync"),
                                           QStringLiteral("held_locally")}));
}

} // namespace
} // namespace tolvik
