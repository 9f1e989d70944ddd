#include "services/backend/backend_api_exception.h"
#include "utils/async/completer.h"
#include "widgets/chat/agents/question_fields.h"
#include "screens/settings/connectors/connected_elsewhere.h"
#include "providers/connectors/connectors_notifier.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"

#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace tolvik {
namespace {

class ConnectedElsewhereTest : public ::testing::Test
{
protected:
    ConnectedElsewhere& row(MoveKind kind, std::optional<QString> importsNote = std::nullopt, bool disabled = false)
    {
        ConnectedElsewhere::Inputs inputs;
        inputs.name = QStringLiteral("Notion");
        inputs.there = QStringLiteral("Personal");
        inputs.here = QStringLiteral("Acme");
        inputs.kind = kind;
        inputs.importsNote = std::move(importsNote);
        inputs.disabled = disabled;
        inputs.move = [this](bool moveImports) -> QCoro::Task<void> {
            asked.push_back(moveImports);
            Completer<void> done = pending;
            co_await done.task();
        };
        shown = new ConnectedElsewhere(std::move(inputs), &window.window);
        shown->resize(600, 80);
        shown->show();
        return *shown;
    }

    ConnectionMovePanel* panel() const
    {
        for (PanelRoute* route : PanelRoute::openRoutes(&window.window)) {
            if (auto* open = dynamic_cast<ConnectionMovePanel*>(route->content()))
                return open;
        }
        return nullptr;
    }

    QString description() const
    {
        auto* text = panel()->findChild<QWidget*>(QStringLiteral("move-panel-description"));
        auto* label = text ? (qobject_cast<QLabel*>(text) ? qobject_cast<QLabel*>(text) : text->findChild<QLabel*>()) : nullptr;
        return label ? label->text() : QString();
    }

    // Opens the panel, confirms it and lets the move end with `failure` (none: success).
    void moveThrough(ConnectedElsewhere& shownRow, std::exception_ptr failure)
    {
        QCoro::Task<void> asking = shownRow.ask();
        ASSERT_TRUE(test::pumpUntil([&] { return panel() != nullptr; }));
        Q_EMIT panel()->confirmButton()->tapped();
        ASSERT_TRUE(test::pumpUntil([&] { return shownRow.isMoving(); }));
        if (failure)
            pending.fail(failure);
        else
            pending.complete();
        test::waitForTask(std::move(asking));
        pending = Completer<void>();
    }

    test::SnackWindow window;
    ConnectedElsewhere* shown = nullptr;
    std::vector<bool> asked;
    Completer<void> pending;
};

TEST_F(ConnectedElsewhereTest, DescriptionsNameBothWorkspacesByKind)
{
    EXPECT_EQ(moveKindDescription(MoveKind::plain, QStringLiteral("Acme"), QStringLiteral("Personal")),
              QStringLiteral("It belongs to Acme from now on."));
    EXPECT_EQ(moveKindDescription(MoveKind::imports, QStringLiteral("Acme"), QStringLiteral("Personal")),
              QStringLiteral("What it brings in from now on lands in Acme."));
    EXPECT_EQ(moveKindDescription(MoveKind::google, QStringLiteral("Acme"), QStringLiteral("Personal")),
              QStringLiteral("Mail, Calendar and Drive sync into Acme from now on, and its Drive copies move along. "
                             "Mail conversations and calendar events already synced stay in Personal."));
}

TEST_F(ConnectedElsewhereTest, PlainMoveOffersNoChoiceAndAsksWithoutImports)
{
    ConnectedElsewhere& shownRow = row(MoveKind::plain);
    EXPECT_EQ(shownRow.panelTitle(), QStringLiteral("Move Notion to Acme?"));
    QCoro::Task<void> asking = shownRow.ask();
    ASSERT_TRUE(test::pumpUntil([&] { return panel() != nullptr; }));
    EXPECT_EQ(description(), QStringLiteral("It belongs to Acme from now on."));
    EXPECT_EQ(panel()->onlyConnectionChoice(), nullptr);
    EXPECT_EQ(panel()->confirmButton()->label(), QStringLiteral("Move here"));
    Q_EMIT panel()->confirmButton()->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return shownRow.isMoving(); }));
    // While the move runs the panel is busy and stays, and the row's button loads.
    EXPECT_TRUE(panel()->isBusy());
    EXPECT_FALSE(PanelRoute::of(panel())->requestDismiss());
    EXPECT_TRUE(shownRow.moveButton()->isLoading());
    pending.complete();
    test::waitForTask(std::move(asking));
    EXPECT_EQ(panel(), nullptr);
    EXPECT_EQ(asked, std::vector<bool>{false});
    EXPECT_FALSE(shownRow.isMoving());
    EXPECT_FALSE(shownRow.error());
}

TEST_F(ConnectedElsewhereTest, ImportsChoiceStartsOnTheConnectionAloneAndCanCarryTheImports)
{
    ConnectedElsewhere& shownRow = row(MoveKind::imports, QStringLiteral("Imported pages move to Acme"));
    QCoro::Task<void> first = shownRow.ask();
    ASSERT_TRUE(test::pumpUntil([&] { return panel() != nullptr; }));
    ASSERT_NE(panel()->onlyConnectionChoice(), nullptr);
    EXPECT_EQ(panel()->onlyConnectionChoice()->inputs().label, QStringLiteral("Only the connection"));
    EXPECT_EQ(panel()->onlyConnectionChoice()->inputs().detail, QStringLiteral("What it imported stays in Personal"));
    EXPECT_EQ(panel()->withImportsChoice()->inputs().label, QStringLiteral("The connection and its imports"));
    EXPECT_EQ(panel()->withImportsChoice()->inputs().detail, QStringLiteral("Imported pages move to Acme"));
    EXPECT_TRUE(panel()->onlyConnectionChoice()->inputs().selected);
    EXPECT_FALSE(panel()->withImportsChoice()->inputs().selected);
    Q_EMIT panel()->confirmButton()->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return shownRow.isMoving(); }));
    pending.complete();
    test::waitForTask(std::move(first));
    pending = Completer<void>();

    QCoro::Task<void> second = shownRow.ask();
    ASSERT_TRUE(test::pumpUntil([&] { return panel() != nullptr; }));
    Q_EMIT panel()->withImportsChoice()->tapped();
    EXPECT_TRUE(panel()->withImportsChoice()->inputs().selected);
    EXPECT_FALSE(panel()->onlyConnectionChoice()->inputs().selected);
    Q_EMIT panel()->confirmButton()->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return shownRow.isMoving(); }));
    // Busy: the choices no longer take taps.
    EXPECT_FALSE(panel()->onlyConnectionChoice()->isInteractive());
    pending.complete();
    test::waitForTask(std::move(second));
    EXPECT_EQ(asked, (std::vector<bool>{false, true}));
}

TEST_F(ConnectedElsewhereTest, FailuresStayUnderTheRowUntilAskedAgain)
{
    ConnectedElsewhere& shownRow = row(MoveKind::plain);
    moveThrough(shownRow, std::make_exception_ptr(BackendApiException(403, QStringLiteral("forbidden"), QStringLiteral("No"))));
    EXPECT_EQ(panel(), nullptr) << "the panel closes after a failed move too";
    EXPECT_EQ(shownRow.error(), QStringLiteral("That workspace isn't available for this account."));
    EXPECT_FALSE(shownRow.findChild<QWidget*>(QStringLiteral("connected-elsewhere-error"))->isHidden());

    // Opening the panel again clears the old line at once.
    QCoro::Task<void> again = shownRow.ask();
    ASSERT_TRUE(test::pumpUntil([&] { return panel() != nullptr; }));
    EXPECT_FALSE(shownRow.error());
    EXPECT_TRUE(shownRow.findChild<QWidget*>(QStringLiteral("connected-elsewhere-error"))->isHidden());
    Q_EMIT panel()->confirmButton()->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return shownRow.isMoving(); }));
    pending.fail(std::make_exception_ptr(BackendApiException(std::nullopt, QStringLiteral("network_error"),
                                                             QStringLiteral("Couldn't reach the server."))));
    test::waitForTask(std::move(again));
    EXPECT_EQ(shownRow.error(), QStringLiteral("Couldn't move the account. Check your connection and try again."));

    EXPECT_EQ(ConnectorsNotifier::moveFailureText(std::make_exception_ptr(BackendApiException(500, QStringLiteral("x"), QStringLiteral("x")))),
              QStringLiteral("Couldn't move the account. Check your connection and try again."));
    EXPECT_EQ(ConnectorsNotifier::moveFailureText(std::make_exception_ptr(std::runtime_error("socket"))),
              QStringLiteral("Couldn't move the account. Check your connection and try again."));
}

TEST_F(ConnectedElsewhereTest, OfflineRowCannotOpenThePanel)
{
    ConnectedElsewhere& shownRow = row(MoveKind::plain, std::nullopt, true);
    EXPECT_FALSE(shownRow.moveButton()->isInteractive());
    test::waitForTask(shownRow.ask());
    EXPECT_EQ(panel(), nullptr);
    EXPECT_TRUE(asked.empty());
}

} // namespace
} // namespace tolvik
