#include "providers/linked_work/entity_drafts_provider.h"

#include "dev_backend.h"
#include "tasks/entity_draft_routes.h"
#include "providers/features/build_channel_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "services/backend/backend_json_client.h"
#include "services/entities/entity_draft_service.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/session/account_session.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Ada's window and Bo's session over the stand-in, both in Acme, with Ada's draft of the team task t1.
class EntityDraftsProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        session = &window.signIn(ada);
        const QString acme =
            process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId);
        process.backend()->addTeamMember(acme, bo.account().userId, QStringLiteral("member"));
        devbackend::standInPutTask(process.backend()->store(), Json{{"id", "t1"},
                                                                     {"title", "Plan"},
                                                                     {"team_id", acme.toStdString()},
                                                                     {"visibility", "team"},
                                                                     {"created_by", ada.account().userId.toStdString()}});
        devbackend::standInPutEntityDraft(process.backend()->store(),
                                          Json{{"id", "d1"},
                                               {"entity_id", "TASK_t1"},
                                               {"room_id", "r1"},
                                               {"created_by", ada.account().userId.toStdString()},
                                               {"snapshot", {{"title", "Better plan"}}}});
    }
    void useAlphaChannel()
    {
        Preferences::instance().setString(BuildChannelNotifier::prefsKey(), QStringLiteral("alpha"));
        window.state().refresh(buildChannelProvider);
        Preferences::instance().remove(BuildChannelNotifier::prefsKey());
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestSession bo{process, process.account(QStringLiteral("bo@example.com"), QStringLiteral("Bo"))};
    test::TestWindow window{process};
    AccountSession* session = nullptr;
};

TEST_F(EntityDraftsProviderTest, WithTheFeatureOffNothingIsReadButAnEditStillReachesTheDraft)
{
    ASSERT_FALSE(window.state().read(featurePolicyDecisionProvider(AppFeature::entityDrafts)).state().available);
    process.backend()->clearRequestLog();
    EntityDraftsNotifier& drafts = window.state().read(entityDraftsProvider(QStringLiteral("TASK_t1")));
    test::waitForTask(drafts.load());
    EXPECT_FALSE(drafts.state().loaded);
    EXPECT_TRUE(process.backend()->requestsTo(QStringLiteral("/api/entities/drafts"), "GET").isEmpty());
    EXPECT_TRUE(test::waitForTask(drafts.edit(QStringLiteral("d1"), Json{{"status", "done"}})));
    EXPECT_EQ(devbackend::standInEntityDraft(process.backend()->store(), QStringLiteral("d1"))["changes"]["status"],
              "done");

    // Turning the feature on makes the holder again, and the new one reads the drafts.
    QPointer<EntityDraftsNotifier> before(&drafts);
    QObject watcher;
    listen(drafts, &watcher, [](const EntityDraftsState&) {});
    useAlphaChannel();
    ASSERT_TRUE(test::pumpUntil([&] { return !before || before->isDisposed(); }));
    EntityDraftsNotifier& next = window.state().read(entityDraftsProvider(QStringLiteral("TASK_t1")));
    ASSERT_TRUE(test::pumpUntil([&] { return next.state().loaded && next.state().current(); }));
    EXPECT_EQ(next.state().current()->id, QStringLiteral("d1"));
}

TEST_F(EntityDraftsProviderTest, AnotherMembersEditReachesTheHolderThroughTheInboxAndTheLocalCopyKeepsIt)
{
    useAlphaChannel();
    session->inboxRouter().startForCurrentUser();
    ASSERT_TRUE(test::pumpUntil([&] { return session->gateway().isConnected(); }));
    EntityDraftsNotifier& drafts = window.state().read(entityDraftsProvider(QStringLiteral("TASK_t1")));
    QObject watcher;
    listen(drafts, &watcher, [](const EntityDraftsState&) {});
    ASSERT_TRUE(test::pumpUntil([&] { return drafts.state().loaded && drafts.state().current(); }));
    EXPECT_EQ(drafts.state().current()->text(QStringLiteral("title")), QStringLiteral("Better plan"));

    EntityDraftService boDrafts(BackendJsonClient(bo.session().credentials().currentToken, QStringLiteral("/api")),
                                nullptr);
    static_cast<void>(test::waitForTask(boDrafts.update(QStringLiteral("d1"), Json{{"title", "Bo's plan"}})));
    ASSERT_TRUE(test::pumpUntil([&] {
        return drafts.state().current() && drafts.state().current()->text(QStringLiteral("title")) == QStringLiteral("Bo's plan");
    }));

    ASSERT_TRUE(test::pumpUntil([&] {
        const std::optional<QList<EntityDraft>> stored = test::waitForTask(
            EntityDraftService::of(*session).readCache(ada.account().userId, QStringLiteral("TASK_t1")));
        return stored && stored->size() == 1 && stored->first().text(QStringLiteral("title")) == QStringLiteral("Bo's plan");
    }));
}

} // namespace
} // namespace tolvik
