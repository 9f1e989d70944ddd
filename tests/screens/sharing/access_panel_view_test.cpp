#include "core/config/app_constants.h"
#include "providers/sharing/share_providers.h"
#include "providers/state/state_container.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/fixtures/share_stand_in_fixture.h"
#include "support/wait_for_task.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "screens/sharing/access_panel.h"
#include "screens/sharing/access_panel_state.h"
#include "screens/sharing/access_sheet.h"
#include "widgets/common/overlay_host.h"
#include "widgets/display/clamped_text.h"
#include "widgets/panels/panel_route.h"
#include "widgets/access/access_row_tile.h"
#include "widgets/access/add_access_step.h"
#include "widgets/display/retry_line.h"
#include "widgets/ui/controls/small_button.h"
#include "models/embeds/embed.h"
#include "widgets/access/access_level_controls.h"
#include "screens/sharing/audience_menu.h"
#include "widgets/ui/controls/app_tabs.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QUuid>

namespace tolvik {

namespace {

// Ana's access panel on her task t1 in Acme, over the stand-in.
class AccessPanelViewTest : public test::ShareStandInTest
{
protected:
    void SetUp() override
    {
        ShareStandInTest::SetUp();
        if (!AppConstants::isEnvironmentLoaded()) {
            AppConstants::loadEnvironment({{QStringLiteral("WEB_BASE_URL"), QStringLiteral("https://w.example")}});
            loadedEnv = true;
        }
        backend->clearRequestLog();
    }
    void TearDown() override
    {
        if (loadedEnv)
            AppConstants::unloadEnvironmentForTesting();
        ShareStandInTest::TearDown();
    }
    AccessTarget target() const
    {
        return AccessTarget{ResourceType::Task, QStringLiteral("t1"), QStringLiteral("Launch"), acme, {}, false};
    }
    bool loadedEnv = false;
};

TEST_F(AccessPanelViewTest, ShareInChatPostsAFreshIdAndItsUndoDeletesMessageThenGrant)
{
    const QString room = backend->createRoom(QStringLiteral("group"), QStringLiteral("Design"), acme, ana.userId,
                                             {ana.userId, bo.userId});
    AccessPanelState panel(*state, target(), {});
    QList<QPair<QString, UndoStep>> undos;
    panel.setUndoNotice([&](const QString& text, UndoStep undo) { undos.append({text, undo}); });
    test::waitForTask(panel.shareInChat(AccessChat{std::nullopt, room, QStringLiteral("Design")}));

    const auto posts = backend->requestsTo(QStringLiteral("/api/v1/shares/room"), "POST");
    ASSERT_EQ(posts.size(), 1);
    const Json body = *parseJson(QByteArrayView(posts.first().body));
    const QString messageId = QString::fromStdString(body.value("message_id", ""));
    const QUuid uuid(messageId);
    EXPECT_FALSE(uuid.isNull());
    EXPECT_EQ(uuid.version(), QUuid::Random);
    EXPECT_EQ(body.value("room_id", ""), room.toStdString());
    ASSERT_EQ(undos.size(), 1);
    EXPECT_EQ(undos.first().first, QStringLiteral("Shared in Design"));

    backend->clearRequestLog();
    EXPECT_EQ(test::waitForTask(undos.first().second()), std::nullopt);
    QStringList deletes;
    for (const auto& request : backend->requestLog()) {
        if (request.method == "DELETE")
            deletes.append(request.path);
    }
    ASSERT_EQ(deletes.size(), 2);
    EXPECT_EQ(deletes[0], QStringLiteral("/api/v1/chat/messages/") + messageId);
    EXPECT_TRUE(deletes[1].startsWith(QStringLiteral("/api/v1/shares/")));
}

TEST_F(AccessPanelViewTest, AnUndoAfterAnAccountSwitchSendsNothing)
{
    const QString room = backend->createRoom(QStringLiteral("group"), QStringLiteral("Design"), acme, ana.userId,
                                             {ana.userId, bo.userId});
    AccessPanelState panel(*state, target(), {});
    UndoStep undo;
    panel.setUndoNotice([&](const QString&, UndoStep step) { undo = step; });
    test::waitForTask(panel.shareInChat(AccessChat{std::nullopt, room, QStringLiteral("Design")}));
    ASSERT_TRUE(undo);
    switchToBo();
    backend->clearRequestLog();
    EXPECT_EQ(test::waitForTask(undo()), std::nullopt);
    for (const auto& request : backend->requestLog())
        EXPECT_NE(request.method, "DELETE") << request.path.toStdString();
}

TEST_F(AccessPanelViewTest, TheFooterGetsTheLinkOrTheItemsOwnAddressEncoded)
{
    const QString web = AppConstants::webBaseUrl();
    AccessPanelDerived derived;
    EXPECT_FALSE(accessPanelLinkUrl(target(), derived)); // neither loaded nor failed
    derived.loaded = true;
    EXPECT_EQ(accessPanelLinkUrl(target(), derived), web + QStringLiteral("/app/tasks/t1"));
    derived.link.enabled = true;
    derived.link.linkToken = QStringLiteral("tok");
    EXPECT_EQ(accessPanelLinkUrl(target(), derived), web + QStringLiteral("/share/tok"));
    // A token or id never adds path segments.
    derived.link.linkToken = QStringLiteral("a/../b");
    EXPECT_EQ(accessPanelLinkUrl(target(), derived), web + QStringLiteral("/share/a%2F..%2Fb"));
    AccessTarget document{ResourceType::Document, QStringLiteral("d/1"), {}, {}, {}, false};
    AccessPanelDerived failed;
    failed.loadError = QStringLiteral("offline");
    EXPECT_EQ(accessPanelLinkUrl(document, failed), web + QStringLiteral("/app/docs/d%2F1"));
}

TEST_F(AccessPanelViewTest, ALinkThatAllowsCommentsReadsCanEdit)
{
    ShareState grants;
    grants.isLoading = false;
    grants.loaded = true;
    grants.linkState = LinkShareState{true, QStringLiteral("tok"), SharePermission::Comment, true};
    state->read(shareProvider(target().key())).showForPreview(grants);
    AccessPanel panel(*state, target(), true);
    auto* level = panel.findChild<AccessLevelMenu*>(QStringLiteral("access-link-level"));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->pill()->text(), QStringLiteral("Can edit"));
}

TEST_F(AccessPanelViewTest, TheSheetOnAWideWindowHoldsThePanelAtSeventyPercent)
{
    for (const auto& [height, expected] : {std::pair{1000, 700}, std::pair{2000, 1280}}) {
        QWidget window;
        window.resize(1200, height);
        new OverlayHost(&window);
        window.show();
        spawn(showAccessSheet(&window, *state, target()), "test.accessSheet");
        QWidget* body = nullptr;
        test::pumpUntil([&] { return (body = window.findChild<QWidget*>(QStringLiteral("access-sheet-body"))); });
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->height(), expected) << height;
        EXPECT_NE(body->findChild<AccessPanel*>(), nullptr);
        auto* title = window.findChild<ClampedText*>(QStringLiteral("access-sheet-title"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), QStringLiteral("Access · Launch"));
        for (PanelRoute* route : PanelRoute::openRoutes(&window))
            route->dismiss();
    }
}

TEST_F(AccessPanelViewTest, AViewerSeesTheWholeWorkspaceFirstAndNoWayToAdd)
{
    const Json summary{{"resource_type", "task"},
                       {"resource_id", "t1"},
                       {"state", "workspace"},
                       {"owner", {{"id", ana.userId.toStdString()}, {"name", "Ana"}}},
                       {"workspace", {{"id", acme.toStdString()}, {"name", "Acme"}}},
                       {"audiences", Json::array()},
                       {"held", "view"},
                       {"can_share", false},
                       {"can_manage", false}};
    devbackend::ScriptedAnswer answer = devbackend::ScriptedAnswer::json(200, summary);
    answer.times = 0;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/shares/summary"), answer);
    AccessPanel panel(*state, target(), true);
    test::pumpUntil([&] {
        return panel.state().summary().has_value() && panel.state().derive().loaded
               && panel.findChild<QWidget*>(QStringLiteral("share-row-workspace")) != nullptr;
    });
    auto* workspace = panel.findChild<AccessRowTile*>(QStringLiteral("share-row-workspace"));
    ASSERT_NE(workspace, nullptr);
    EXPECT_FALSE(workspace->profileRoute());
    EXPECT_FALSE(panel.state().derive().mayShare);
    for (QWidget* add : panel.findChildren<QWidget*>(QStringLiteral("access-add-people")))
        EXPECT_FALSE(add->isVisibleTo(&panel));
    // The box still opens the audience menu; its "more" entry then stays here.
    EXPECT_NE(panel.findChild<AudienceMenu*>(), nullptr);
}

TEST_F(AccessPanelViewTest, AFailedReadOfTheWorkspaceEmbedsIsToldWithRetryNotNobodyMatches)
{
    backend->store().putShareResource({QStringLiteral("document"), QStringLiteral("d1"), ana.userId, acme,
                                       QStringLiteral("Plan"), {}, {}, {}, {}, false});
    devbackend::ScriptedAnswer down = devbackend::ScriptedAnswer::json(500, Json{{"detail", "Down"}});
    down.times = 0;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/embeds"), down);
    AccessPanel panel(*state, AccessTarget{ResourceType::Document, QStringLiteral("d1"), QStringLiteral("Plan"), acme, {}, false},
                      true);
    ASSERT_TRUE(test::pumpUntil([&] { return panel.state().summary().has_value() && panel.state().derive().loaded; }));
    panel.state().setStep(AccessPanelStep::Add);
    ASSERT_TRUE(test::pumpUntil([&] { return panel.addStep() && panel.addStep()->embedsFailure().has_value(); }));
    AddAccessStep* step = panel.addStep();
    step->setQuery(QStringLiteral("Help"));
    process.clock().advanceMs(AddAccessStep::kDebounceMs);
    ASSERT_TRUE(step->isSearching());
    ASSERT_TRUE(test::pumpUntil([&] { return !step->isSearching(); }));
    EXPECT_TRUE(step->listed().isEmpty());
    auto* failure = step->findChild<RetryLine*>(QStringLiteral("access-add-embeds-failure"));
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(failure->message().startsWith(QStringLiteral("Couldn't load your embeds."))) << failure->message().toStdString();
    EXPECT_EQ(step->findChild<QWidget*>(QStringLiteral("access-add-empty")), nullptr)
        << "embeds that could not be read are not \"Nobody matches\"";

    Embed help;
    help.id = QStringLiteral("e1");
    help.name = QStringLiteral("Help desk");
    help.teamId = acme;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/embeds"),
                           devbackend::ScriptedAnswer::json(200, Json{{"items", Json::array({help.toJson()})}}));
    const int reads = requests("GET", QStringLiteral("/api/v1/embeds"));
    failure->retryButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return !step->embedsFailure(); }));
    EXPECT_EQ(requests("GET", QStringLiteral("/api/v1/embeds")), reads + 1);
    EXPECT_EQ(step->findChild<RetryLine*>(QStringLiteral("access-add-embeds-failure")), nullptr);
    step->setQuery(QStringLiteral("Help "));
    process.clock().advanceMs(AddAccessStep::kDebounceMs);
    ASSERT_TRUE(test::pumpUntil([&] { return !step->isSearching() && !step->listed().isEmpty(); }));
    EXPECT_EQ(step->listed().value(0).id, QStringLiteral("embed:e1"));
}

TEST(AccessSheetTest, TitleAndHeightRules)
{
    EXPECT_EQ(accessSheetTitle(AccessTarget{ResourceType::Task, QStringLiteral("t1"), {}, {}, {}, false}),
              QStringLiteral("Access"));
    EXPECT_EQ(accessSheetTitle(AccessTarget{ResourceType::Task, QStringLiteral("t1"), QStringLiteral("Plan"), {}, {},
                                            false}),
              QStringLiteral("Access · Plan"));
    EXPECT_EQ(accessSheetPanelHeight(1000), 700);
    EXPECT_EQ(accessSheetPanelHeight(2000), 1280);
}

TEST(AccessPaneTabsTest, OnlyTheLinkedWorkTabDoesAnything)
{
    int calls = 0;
    AccessPaneTabs tabs([&] { ++calls; });
    EXPECT_EQ(tabs.tabs()->value().toString(), QStringLiteral("access"));
    ASSERT_EQ(tabs.tabs()->triggers().size(), 2);
    tabs.tabs()->triggers()[1]->activate();
    EXPECT_EQ(calls, 0);
    tabs.tabs()->triggers()[0]->activate();
    EXPECT_EQ(calls, 1);
}

} // namespace

} // namespace tolvik
