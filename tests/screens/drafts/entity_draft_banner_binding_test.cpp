#include "screens/drafts/entity_draft_banner_binding.h"

#include "dev_backend.h"
#include "tasks/entity_draft_routes.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/features/build_channel_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/linked_work/entity_drafts_provider.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/state_container.h"
#include "screens/shell/window_router.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/prefs/preferences.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/drafts/entity_draft_banner.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_chip.h"

#include <gtest/gtest.h>

#include <QPushButton>

namespace tolvik {
namespace {

// Ada's task "t1" with an open draft from the room "Launch", in a window with a notice host.
class EntityDraftBannerBindingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.signIn(ada);
        // Drafts are an alpha feature: the channel last known for the device.
        Preferences::instance().setString(BuildChannelNotifier::prefsKey(), QStringLiteral("alpha"));
        window.state().refresh(buildChannelProvider);
        Preferences::instance().remove(BuildChannelNotifier::prefsKey());
        ASSERT_TRUE(window.state().read(featurePolicyDecisionProvider(AppFeature::entityDrafts)).state().available);
        devbackend::standInPutTask(store(), Json{{"id", "t1"},
                                                 {"title", "Plan"},
                                                 {"visibility", "private"},
                                                 {"created_by", ada.account().userId.toStdString()}});
        devbackend::standInPutEntityDraft(store(), Json{{"id", "d1"},
                                                        {"entity_id", "TASK_t1"},
                                                        {"room_id", "r1"},
                                                        {"summary", "Renames the plan"},
                                                        {"changes", {{"title", "Better plan"}}},
                                                        {"snapshot", {{"title", "Better plan"}}}});
        ChatRoom room;
        room.id = QStringLiteral("r1");
        room.name = QStringLiteral(" Launch ");
        window.state().read(roomsNotifierProvider).setRooms({room});
        host.setAttribute(Qt::WA_DontShowOnScreen);
        host.resize(900, 600);
        new SnackBarHost(new OverlayHost(&host));
    }

    devbackend::Store& store() { return process.backend()->store(); }
    std::string storedState(const char* draftId)
    {
        return devbackend::standInEntityDraft(store(), QString::fromLatin1(draftId)).value("state", std::string());
    }
    EntityDraftBanner* banner(bool canEdit = true)
    {
        EntityDraftBannerBinding::Options options;
        options.entityId = QStringLiteral("TASK_t1");
        options.canEdit = canEdit;
        options.onPublished = [this] { ++published; };
        auto* made = makeEntityDraftBanner(window.state(), std::move(options), &host);
        host.show();
        EXPECT_TRUE(test::pumpUntil([made] { return made->inputs().hasDraft; }));
        return made;
    }
    EntityDraftsNotifier& drafts() { return window.state().read(entityDraftsProvider(QStringLiteral("TASK_t1"))); }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    QWidget host;
    int published = 0;
};

TEST_F(EntityDraftBannerBindingTest, TheBannerNamesTheRoomAndFilingAppliesTheDraftThenLeaves)
{
    EntityDraftBanner* shown = banner();
    EXPECT_EQ(shown->headlineText(),
              QStringLiteral("Draft for \u201CLaunch\u201D. Not yet visible to everyone who can open this task."));
    EXPECT_EQ(shown->summaryText(), QStringLiteral("Renames the plan"));

    Q_EMIT shown->toggle()->draftChosen(false);
    ASSERT_TRUE(test::pumpUntil([&] { return published == 1; }));
    EXPECT_EQ(devbackend::standInTaskRow(store(), QStringLiteral("t1"))->value("title", std::string()), "Better plan");
    EXPECT_EQ(storedState("d1"), "filed");
    EXPECT_TRUE(test::pumpUntil([&] { return shown->isHidden(); })) << "no draft is left";
}

TEST_F(EntityDraftBannerBindingTest, TheBannerFollowsTheHolderMadeAgainWhenTheFeatureTurnsOff)
{
    EntityDraftBanner* shown = banner();
    Preferences::instance().setString(BuildChannelNotifier::prefsKey(), QStringLiteral("production"));
    window.state().refresh(buildChannelProvider);
    Preferences::instance().remove(BuildChannelNotifier::prefsKey());
    EXPECT_TRUE(test::pumpUntil([&] { return !shown->inputs().hasDraft && shown->isHidden(); }));
}

TEST_F(EntityDraftBannerBindingTest, DiscardOffersUndoWhichBringsTheDraftBack)
{
    EntityDraftBanner* shown = banner();
    Q_EMIT shown->discardButton()->tapped();
    SnackBarHost* notices = SnackBarHost::forWidget(&host);
    ASSERT_NE(notices, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return notices->isShowing(); }));
    EXPECT_EQ(notices->currentText(), QStringLiteral("Draft discarded"));
    EXPECT_EQ(storedState("d1"), "discarded");
    EXPECT_TRUE(shown->isHidden());

    SnackBar* bar = host.findChild<SnackBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->actionButton(), nullptr);
    EXPECT_EQ(bar->actionButton()->text(), QStringLiteral("Undo"));
    bar->actionButton()->click();
    ASSERT_TRUE(test::pumpUntil([&] { return storedState("d1") == "draft" && shown->inputs().hasDraft; }));
    EXPECT_EQ(drafts().state().selectedDraftId, QStringLiteral("d1"));
}

TEST_F(EntityDraftBannerBindingTest, AnEditTheStandInRefusesIsResentBeforeFilingAndStopsIt)
{
    EntityDraftBanner* shown = banner();
    process.backend()->clearRequestLog();
    EXPECT_FALSE(test::waitForTask(drafts().edit(QStringLiteral("d1"), Json{{"points", 3}})));
    EXPECT_TRUE(drafts().state().isUnsent(QStringLiteral("d1")));

    Q_EMIT shown->toggle()->draftChosen(false);
    ASSERT_TRUE(test::pumpUntil([&] { return !drafts().state().pending; }));
    EXPECT_EQ(shown->errorText(), QStringLiteral("points can't be drafted"));
    EXPECT_EQ(process.backend()->requestsTo(QStringLiteral("/api/entities/drafts/d1"), "PATCH").size(), 2)
        << "the refused edit went again first";
    EXPECT_TRUE(process.backend()->requestsTo(QStringLiteral("/api/entities/drafts/d1/publish")).isEmpty());
    EXPECT_EQ(storedState("d1"), "draft");
    EXPECT_EQ(published, 0);
    EXPECT_FALSE(shown->isHidden());
}

TEST_F(EntityDraftBannerBindingTest, OpeningADraftSelectsItAndGoesToItsTaskOrDocument)
{
    RouterSources sources;
    sources.auth = [] { return RedirectAuthSnapshot{false, true}; };
    RouterView* router = makeWindowRouter(std::move(sources), &window.state(), &host);
    router->resize(host.size());
    host.show();
    auto& chat = window.state().read(chatProvider);
    test::waitForTask(chat.opening().selectChat(QStringLiteral("r1")));
    ASSERT_TRUE(chat.opening().currentSelectedChat().has_value());

    openEntityDraft(window.state(), router, QStringLiteral("d9"), QStringLiteral("TASK_9"));
    EXPECT_EQ(window.state().read(navigationProvider).state().activeFeature, QStringLiteral("tasks"));
    EXPECT_TRUE(router->currentLocation().startsWith(QStringLiteral("/tasks/9"))) << router->currentLocation().toStdString();
    EXPECT_TRUE(chat.opening().currentSelectedChat().has_value()) << "a task leaves the selected chat alone";
    EXPECT_EQ(window.state().read(entityDraftFocusProvider).state().value(QStringLiteral("TASK_9")), QStringLiteral("d9"));

    openEntityDraft(window.state(), router, QStringLiteral("d7"), QStringLiteral("DOC_9"));
    EXPECT_EQ(window.state().read(navigationProvider).state().activeFeature, QStringLiteral("documents"));
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/documents?id=9"));
    EXPECT_FALSE(chat.opening().currentSelectedChat().has_value());

    // A holder made later starts on the focused draft.
    EXPECT_EQ(window.state().read(entityDraftsProvider(QStringLiteral("DOC_9"))).state().selectedDraftId,
              QStringLiteral("d7"));
}

} // namespace
} // namespace tolvik
