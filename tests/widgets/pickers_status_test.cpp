#include "widgets/pickers/status_picker.h"

#include "core/config/app_constants.h"
#include "providers/presence/own_chosen_status_controller.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "services/presence/presence_api.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/process_tokens.h"
#include "support/fakes/tracking_transport.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QTest>
#include <QWindow>

namespace tolvik {
namespace {

class StatusPickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({AppConstants::backendUrl()});
        account = backend.createAccount(QStringLiteral("status@tolvik.local"));
        test::showProcessTokens([token = account.accessToken] { return std::optional<QString>(token); });

        window = std::make_unique<QWidget>();
        window->resize(900, 600);
        menu = new AnchoredMenu(
            [](AnchoredMenuController& controller) -> QWidget* {
                auto* trigger = new MenuRow(QStringLiteral("Me"));
                QObject::connect(trigger, &AppInteraction::tapped, [&controller] { controller.toggle(); });
                return trigger;
            },
            [this](AnchoredMenuController& controller) {
                return statusMenuRows(window.get(), statusHolder, [&controller] { controller.close(); },
                                      StatusMenuFacts{.inCall = inCall});
            },
            {}, window.get());
        menu->setGeometry(20, 20, 160, 32);
        overlays = new OverlayHost(window.get());
        snacks = new SnackBarHost(overlays);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        test::hideProcessTokens();
        HttpTransport::setTrustedHosts({});
    }

    MenuRow* row(const QString& label)
    {
        for (QWidget* w : menu->rows()) {
            if (auto* r = qobject_cast<MenuRow*>(w); r && r->label() == label)
                return r;
        }
        return nullptr;
    }

    void clickRow(const QString& label)
    {
        MenuRow* target = row(label);
        ASSERT_NE(target, nullptr) << label.toStdString();
        const QPoint centre = target->mapTo(window.get(), target->rect().center());
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, centre);
    }

    int statusWrites() { return int(backend->requestsTo(QStringLiteral("/api/v1/presence/status"), "PUT").size()); }

    test::DevBackendFixture backend;
    test::DevBackendAccount account;
    test::TrackingTransport transport;
    PresenceApi api{[this] { return std::optional<QString>(account.accessToken); }, HttpTransport::instance()};
    OwnChosenStatusController statusHolder{&api};
    bool inCall = false;
    std::unique_ptr<QWidget> window;
    AnchoredMenu* menu = nullptr;
    OverlayHost* overlays = nullptr;
    SnackBarHost* snacks = nullptr;
};

TEST_F(StatusPickerTest, ChoosingDoNotDisturbClosesTheMenuAndSendsDND)
{
    menu->open();
    clickRow(QStringLiteral("Do Not Disturb"));
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(statusHolder.state(), ChosenStatus::dnd);
    ASSERT_TRUE(test::tryUntil([&] { return bool((statusWrites()) == (1)); }, 5000));
    const auto request = backend->requestsTo(QStringLiteral("/api/v1/presence/status"), "PUT").first();
    EXPECT_EQ(Json::parse(request.body.toStdString()), (Json{{"status", "DND"}}));
    // The write's answer is handled; the choice stands and nothing is reported.
    ASSERT_TRUE(transport.waitUntilIdle());
    EXPECT_EQ(statusHolder.state(), ChosenStatus::dnd);
    EXPECT_FALSE(snacks->isShowing());
}

TEST_F(StatusPickerTest, ARefusedChangeRestoresThePreviousStatusAndShowsTheSnack)
{
    statusHolder.followRecord(true, ChosenStatus::busy);
    backend->overrideRoute("PUT", QStringLiteral("/api/v1/presence/status"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    menu->open();
    clickRow(QStringLiteral("Do Not Disturb"));
    // Shown at once, put back once the refusal arrives.
    EXPECT_EQ(statusHolder.state(), ChosenStatus::dnd);
    ASSERT_TRUE(test::tryUntil([&] { return bool(snacks->isShowing()); }, 5000));
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Couldn't set your status"));
    EXPECT_EQ(statusHolder.state(), ChosenStatus::busy);
}

TEST_F(StatusPickerTest, RowsShowTheHeadingTheShowingLineAndTheChosenStatus)
{
    statusHolder.followRecord(true, ChosenStatus::inMeeting);
    menu->open();
    const QList<QWidget*> rows = menu->rows();
    ASSERT_EQ(rows.size(), 9);
    EXPECT_EQ(qobject_cast<MenuLabel*>(rows[0])->text(), QStringLiteral("Your status"));
    EXPECT_EQ(rows[1]->accessibleName(), QStringLiteral("Showing as in a meeting"));
    QStringList labels;
    for (int i = 2; i < 7; ++i)
        labels.append(qobject_cast<MenuRow*>(rows[i])->label());
    EXPECT_EQ(labels, (QStringList{"Online", "Busy", "Do Not Disturb", "In a Meeting", "Away"}));
    EXPECT_TRUE(row(QStringLiteral("In a Meeting"))->isSelected());
    EXPECT_FALSE(row(QStringLiteral("Online"))->isSelected());
    EXPECT_NE(qobject_cast<MenuSeparator*>(rows[7]), nullptr);
    EXPECT_EQ(qobject_cast<MenuRow*>(rows[8])->label(), QStringLiteral("Notification settings"));
}

TEST(StatusWording, ShowingAsAddsTheCallOnlyWhenNotShownAsInACall)
{
    EXPECT_EQ(statusShowingAsText(UserStatus::busy, true), QStringLiteral("Showing as busy · in a call"));
    EXPECT_EQ(statusShowingAsText(UserStatus::inCall, true), QStringLiteral("Showing as in a call"));
    EXPECT_EQ(statusShowingAsText(UserStatus::online, false), QStringLiteral("Showing as online"));
    EXPECT_EQ(userStatusColor(UserStatus::dnd), QColor(0xFF, 0x45, 0x3A));
}

TEST_F(StatusPickerTest, ThePanelClosesFirstAndChoosingOnlineSendsNoStatus)
{
    statusHolder.followRecord(true, ChosenStatus::away);
    auto* panel = new StatusPickerPanel(statusHolder, true, window.get());
    panel->setGeometry(200, 100, 360, 300);
    panel->show();
    int closed = 0;
    QObject::connect(panel, &StatusPickerPanel::closeRequested, [&closed] { ++closed; });
    ASSERT_NE(panel->findChild<QWidget*>(QStringLiteral("statusPanel.inCallNote")), nullptr);
    panel->choose(0);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(statusHolder.state(), std::nullopt);
    ASSERT_TRUE(test::tryUntil([&] { return bool((statusWrites()) == (1)); }, 5000));
    const auto request = backend->requestsTo(QStringLiteral("/api/v1/presence/status"), "PUT").first();
    EXPECT_EQ(Json::parse(request.body.toStdString()), (Json{{"status", nullptr}}));
}

TEST_F(StatusPickerTest, TheStatusPanelOpensOverTheWindowAndClosesOnAChoice)
{
    auto showing = showStatusPicker(window.get(), statusHolder);
    auto* panel = window->findChild<StatusPickerPanel*>();
    ASSERT_NE(panel, nullptr);
    panel->choose(4);
    test::waitForTask(std::move(showing));
    EXPECT_EQ(statusHolder.state(), ChosenStatus::away);
    ASSERT_TRUE(test::tryUntil([&] { return bool((statusWrites()) == (1)); }, 5000));
}

} // namespace
} // namespace tolvik
