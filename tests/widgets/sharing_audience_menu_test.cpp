#include "models/sharing/share_summary.h"
#include "providers/sharing/audience_actions.h"
#include "providers/sharing/share_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_session.h"
#include "services/gateway/chat_gateway.h"
#include "store.h"
#include "support/fakes/hand_gateway_connection.h"
#include "support/pump_until.h"
#include "support/fixtures/share_stand_in_fixture.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/panels/panel_route.h"
#include "screens/sharing/audience_menu.h"
#include "screens/sharing/share_chip.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace tolvik {

// Ana shares task t1 from its header chip in a window with snack bars.
class AudienceMenuTest : public test::ShareStandInTest
{
protected:
    void SetUp() override
    {
        ShareStandInTest::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        overlays = new OverlayHost(window.get());
        snacks = new SnackBarHost(overlays);
        backend->clearRequestLog();
    }
    void TearDown() override
    {
        window.reset();
        ShareStandInTest::TearDown();
    }

    // The chip in the window, offering Design; its summary loaded.
    ShareChip& showChip(StateContainer& container)
    {
        AccessCandidate group;
        group.id = design;
        group.name = QStringLiteral("Design");
        group.detail = QStringLiteral("1 person");
        group.isGroup = true;
        chip = new ShareChip(container, target, [this] { ++accessOpened; },
                             [group] { return QList<AccessCandidate>{group}; }, window.get());
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return *chip;
    }
    ShareChip& loadedChip()
    {
        ShareChip& shown = showChip(*state);
        EXPECT_TRUE(test::pumpUntil([&] { return summary().state().data.has_value() && shown.menu(); }));
        return shown;
    }
    ShareSummaryNotifier& summary() { return state->read(shareSummaryProvider(target.key())); }
    MenuRow* openRow(const QString& key)
    {
        AnchoredMenu* menu = chip->menu();
        if (!menu)
            return nullptr;
        if (!menu->isOpen())
            menu->open();
        for (QWidget* row : menu->rows()) {
            if (row->objectName() == key)
                return qobject_cast<MenuRow*>(row);
        }
        return nullptr;
    }
    SnackBar* snackBar()
    {
        test::pumpUntil([&] { return snacks->isShowing(); });
        return qobject_cast<SnackBar*>(snacks->currentBar());
    }
    std::unique_ptr<QWidget> window;
    OverlayHost* overlays = nullptr;
    SnackBarHost* snacks = nullptr;
    AccessTarget target{ResourceType::Task, QStringLiteral("t1"), QStringLiteral("Launch"), std::nullopt, {}, false};
    ShareChip* chip = nullptr;
    int accessOpened = 0;
};

TEST_F(AudienceMenuTest, TappingAGroupSharesItAtOnceWithItsLevelAndOffersUndo)
{
    ShareChip& shown = loadedChip();
    // A viewer who can only comment gives comment access.
    summary().apply([](ShareSummary s) {
        s.held = SharePermission::Comment;
        return s;
    });
    MenuRow* row = openRow(QStringLiteral("audience-") + design);
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->isSelected());
    row->activate();

    // Shown at once, the menu still open with the group busy.
    const auto pending = findAudience(*summary().state().data, design, TeamScope::Members);
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->shareId, QStringLiteral("pending:") + design);
    EXPECT_EQ(shown.pill()->label(), shareChipLabel(*summary().state().data));
    ASSERT_TRUE(shown.menu() && shown.menu()->isOpen());
    row = openRow(QStringLiteral("audience-") + design);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isSelected());
    EXPECT_FALSE(row->isRowEnabled());

    SnackBar* bar = snackBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text(), QStringLiteral("Shared with Design"));
    ASSERT_TRUE(bar->actionButton());
    EXPECT_EQ(bar->actionButton()->text(), QStringLiteral("Undo"));
    const auto posts = backend->requestsTo(QStringLiteral("/api/v1/shares"), "POST");
    ASSERT_EQ(posts.size(), 1);
    const Json body = *parseJson(QByteArrayView(posts.first().body));
    EXPECT_EQ(body["target_type"], "team");
    EXPECT_EQ(body["target_scope"], "members");
    EXPECT_EQ(body["permission"], "comment");

    // Once the change has ended and the summary is fetched again the group
    // reads with its level word.
    ASSERT_TRUE(test::pumpUntil([&] {
        const auto shared = findAudience(*summary().state().data, design, TeamScope::Members);
        return shared && !shared->shareId.startsWith(QLatin1String("pending:")) && !shown.audienceMenu()->actions()->busyId();
    }));
    row = openRow(QStringLiteral("audience-") + design);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isRowEnabled());
    EXPECT_EQ(row->accessibleDescription(), QStringLiteral("Can comment"));
}

TEST_F(AudienceMenuTest, AShareThatCannotReachTheGoalAboveOffersItOnce)
{
    backend->store().putShareResource({QStringLiteral("task"), QStringLiteral("g1"), ana.userId, acme,
                                       QStringLiteral("Q3 goals"), {}, {}, {}, {}, false});
    backend->store().putShareResource({QStringLiteral("task"), QStringLiteral("t1"), ana.userId, acme,
                                       QStringLiteral("Launch"), {}, QStringLiteral("task"), QStringLiteral("g1"),
                                       QStringLiteral("goal"), false});
    loadedChip();
    MenuRow* row = openRow(QStringLiteral("audience-") + design);
    ASSERT_TRUE(row);
    row->activate();
    AccessAboveOfferNotifier& offers = state->read(accessAboveOfferProvider);
    ASSERT_TRUE(test::pumpUntil([&] { return offers.state().has_value(); }));
    const AccessAboveOffer offer = *offers.state();
    EXPECT_EQ(offer.name, QStringLiteral("Design"));
    EXPECT_EQ(offer.target, target);
    EXPECT_EQ(offer.share.targetId, std::optional<QString>(design));
    ASSERT_EQ(offer.items.size(), 1);
    EXPECT_EQ(offer.items.first().resourceId, QStringLiteral("g1"));
    EXPECT_EQ(offer.items.first().role, QStringLiteral("goal"));
    // The chip's one callback opens the access view, which takes the offer.
    EXPECT_EQ(accessOpened, 1);
    const auto asked = backend->requestsTo(QStringLiteral("/api/v1/shares/above"), "GET");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().queryValue(QStringLiteral("team_ids")), design);

    // The offer goes when someone else signs in.
    state->read(teamsUserProvider).setUserId(bo.userId);
    EXPECT_FALSE(offers.state().has_value());
}

TEST_F(AudienceMenuTest, AFailedShareFetchesTheSummaryAgainAndOffersRetry)
{
    loadedChip();
    devbackend::ScriptedAnswer down = devbackend::ScriptedAnswer::json(500, Json{{"detail", "Server error"}});
    down.times = 0; // the client's own repeats fail too
    backend->overrideRoute("POST", QStringLiteral("/api/v1/shares"), down);
    backend->clearRequestLog();
    MenuRow* row = openRow(QStringLiteral("audience-") + design);
    ASSERT_TRUE(row);
    row->activate();

    // The client's repeats wait on the process's clock, this test's.
    ASSERT_TRUE(test::pumpUntil([&] {
        process.clock().advanceMs(1000);
        return snacks->isShowing();
    }));
    SnackBar* bar = snackBar();
    ASSERT_TRUE(bar);
    ASSERT_TRUE(bar->actionButton());
    EXPECT_EQ(bar->actionButton()->text(), QStringLiteral("Retry"));
    EXPECT_TRUE(test::pumpUntil([&] { return requests("GET", QStringLiteral("/api/v1/shares/summary")) >= 1; }));
    EXPECT_TRUE(test::pumpUntil([&] { return !findAudience(*summary().state().data, design, TeamScope::Members); }));

    // "Retry" shares again.
    backend->clearOverrides();
    QTest::mouseClick(bar->actionButton(), Qt::LeftButton);
    EXPECT_TRUE(test::pumpUntil([&] {
        process.clock().advanceMs(100);
        return snacks->currentText() == QStringLiteral("Shared with Design");
    }));
}

TEST_F(AudienceMenuTest, OnlyMeAsksFirstAndItsUndoDoesNothingForAnotherAccount)
{
    loadedChip();
    // Already only Ana's: nothing is asked or sent.
    ASSERT_EQ(summary().state().data->state, ShareReach::OnlyOwner);
    MenuRow* onlyMe = openRow(QStringLiteral("audience-only-me"));
    ASSERT_TRUE(onlyMe);
    EXPECT_TRUE(onlyMe->isSelected());
    onlyMe->activate();
    test::drainEvents();
    EXPECT_TRUE(PanelRoute::openRoutes(window.get()).isEmpty());
    EXPECT_EQ(requests("POST", QStringLiteral("/api/v1/shares/clear")), 0);

    ShareNotifier& grants = state->read(shareProvider(target.key()));
    test::waitForTask(grants.createShare(SharePermission::View, design, TeamScope::Members, TargetType::Team));
    test::waitForTask(grants.createShare(SharePermission::Edit, bo.userId, std::nullopt, TargetType::User));
    ASSERT_TRUE(test::pumpUntil([&] { return summary().state().data->state != ShareReach::OnlyOwner; }));
    const QString before = shareChipLabel(*summary().state().data);

    onlyMe = openRow(QStringLiteral("audience-only-me"));
    ASSERT_TRUE(onlyMe);
    onlyMe->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return !PanelRoute::openRoutes(window.get()).isEmpty(); }));
    PanelRoute* asking = PanelRoute::openRoutes(window.get()).first();
    QStringList texts;
    for (QLabel* label : asking->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Make this only yours?")));
    EXPECT_TRUE(texts.contains(before + QStringLiteral(" can open it now. They lose access; anyone assigned keeps theirs.")));
    auto* accept = asking->findChild<AppButton*>(QStringLiteral("confirmAccept"));
    ASSERT_TRUE(accept);
    QTest::mouseClick(accept, Qt::LeftButton);

    SnackBar* bar = snackBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text(), QStringLiteral("Only you can open this now"));
    EXPECT_EQ(requests("POST", QStringLiteral("/api/v1/shares/clear")), 1);
    EXPECT_TRUE(test::pumpUntil([&] { return summary().state().data->state == ShareReach::OnlyOwner; }));

    // Bo signs in on this window before Ana's undo runs: it gives nothing back.
    switchToBo();
    backend->clearRequestLog();
    QTest::mouseClick(bar->actionButton(), Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(requests("POST", QStringLiteral("/api/v1/shares")), 0);
}

TEST_F(AudienceMenuTest, ARefusedSummaryLeavesTheChipEmptyAndAReconnectAsksNothing)
{
    test::HandGatewayConnection* connection = nullptr;
    ChatGateway gateway([&](const QString&, const std::optional<QString>&) {
        auto made = std::make_unique<test::HandGatewayConnection>();
        connection = made.get();
        return made;
    });
    const auto keepListening = gateway.listen(QStringLiteral("user:x:inbox"), [](const GatewayMessage&) {});
    ASSERT_TRUE(connection);
    connection->setStatus(GatewayStatus::open);

    backend->overrideRoute("GET", QStringLiteral("/api/v1/shares/summary"),
                           devbackend::ScriptedAnswer::json(403, Json{{"detail", "Forbidden"}}));
    StateContainer scope(*state, {shareSummaryProvider.overrideWith([&](StateContainer& c, const ShareResourceKey& key) {
                             return std::make_unique<ShareSummaryNotifier>(c, key, [&](std::function<void()> hook) {
                                 return gateway.onReconnect(std::move(hook));
                             });
                         })});
    ShareChip& shown = showChip(scope);
    ASSERT_TRUE(test::pumpUntil([&] { return scope.read(shareSummaryProvider(target.key())).state().failed; }));
    EXPECT_FALSE(shown.pill());
    EXPECT_FALSE(shown.menu());
    EXPECT_EQ(requests("GET", QStringLiteral("/api/v1/shares/summary")), 1);

    connection->setStatus(GatewayStatus::reconnecting);
    connection->setStatus(GatewayStatus::open);
    EXPECT_EQ(gateway.openCount(), 2);
    test::drainEvents();
    EXPECT_EQ(requests("GET", QStringLiteral("/api/v1/shares/summary")), 1);
    EXPECT_FALSE(shown.pill());
    delete chip;
    chip = nullptr;
}

} // namespace tolvik
