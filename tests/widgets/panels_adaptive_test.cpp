#include "widgets/panels/adaptive_layout.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/sheet_grab_handle.h"
#include "widgets/panels/show_adaptive_panel.h"

#include "services/backend/backend_api_exception.h"
#include "support/fakes/fake_clock.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "widgets/common/layer_controller.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/display/clamped_text.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <QTest>

#include <cmath>
#include <limits>

namespace tolvik {
namespace {

class AdaptivePanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        field = new QLineEdit(window.get());
        field->setObjectName(QStringLiteral("trigger"));
        field->setGeometry(10, 10, 200, 30);
        overlays = new OverlayHost(window.get());
        snacks = new SnackBarHost(overlays);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void TearDown() override { window.reset(); }

    static QWidget* textPanel(PanelRoute&, QList<QWidget*> actions = {})
    {
        return new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Title")),
                                 AdaptivePanel::messageText(QStringLiteral("Body text")), std::move(actions), 360, 0,
                                 false, true);
    }

    // A button of the topmost open panel.
    AppButton* button(const QString& name) const
    {
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(window.get());
        return routes.isEmpty() ? nullptr : routes.last()->findChild<AppButton*>(name);
    }

    test::FakeClock clock;
    std::unique_ptr<QWidget> window;
    QLineEdit* field = nullptr;
    OverlayHost* overlays = nullptr;
    SnackBarHost* snacks = nullptr;
};

TEST(AdaptiveLayoutTest, SheetBelow768AndDialogFrom768)
{
    EXPECT_TRUE(usesSheetAt(767.5));
    EXPECT_TRUE(usesSheetAt(0));
    EXPECT_FALSE(usesSheetAt(768));
    EXPECT_FALSE(usesSheetAt(2000));
    EXPECT_FALSE(usesSheetAt(std::numeric_limits<double>::quiet_NaN()));
}

TEST(AdaptiveLayoutTest, NarrowPaneDecidesItsOwnFormButNotThePresentation)
{
    QWidget window;
    window.resize(1200, 800);
    auto* pane = new QWidget(&window);
    auto* inner = new QWidget(pane);
    declareViewportWidth(pane, 500);
    EXPECT_TRUE(usesSheet(inner));
    EXPECT_FALSE(rootUsesSheet(inner));
    EXPECT_FALSE(usesSheet(&window));
    declareViewportWidth(pane, std::nullopt);
    EXPECT_FALSE(usesSheet(inner));
}

TEST(AdaptiveLayoutTest, SheetHeightBounds)
{
    struct Case
    {
        double keyboard;
        bool fullHeight;
        double fraction;
        double min;
        double max;
    };
    // Window 1000 high, top safe area 20.
    const Case cases[] = {
        {0, false, 0, 0, 700},      // 0.7 of the window
        {0, false, 0.5, 500, 700},  // a minimum fraction
        {0, false, 0.9, 700, 700},  // clamped to the maximum
        {0, true, 0, 980, 980},     // full height: min = max = H - T
        {300, false, 0.5, 500, 668}, // keyboard: H - K - T - 12
        {300, true, 0, 668, 668},
    };
    for (const Case& c : cases) {
        const SheetHeightBounds bounds = sheetHeightBounds(1000, c.keyboard, 20, c.fullHeight, c.fraction);
        EXPECT_DOUBLE_EQ(bounds.min, c.min) << c.keyboard << " " << c.fullHeight << " " << c.fraction;
        EXPECT_DOUBLE_EQ(bounds.max, c.max) << c.keyboard << " " << c.fullHeight << " " << c.fraction;
    }
    const SheetCorners corners = sheetTopRadius();
    EXPECT_GT(corners.topLeft, 0);
    EXPECT_EQ(corners.topLeft, corners.topRight);
    EXPECT_EQ(corners.bottomLeft, 0);
    EXPECT_EQ(corners.bottomRight, 0);
}

TEST_F(AdaptivePanelTest, PanelIsASheetAt767Point5AndADialogAt768)
{
    struct Case
    {
        double width;
        bool sheet;
    };
    for (const Case c : {Case{767.5, true}, Case{768, false}}) {
        declareViewportWidth(window.get(), c.width);
        PanelRoute* route = openAdaptivePanel(window.get(), [](PanelRoute& r) { return textPanel(r); });
        auto* panel = qobject_cast<AdaptivePanel*>(route->content());
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->isSheetForm(), c.sheet) << c.width;
        EXPECT_EQ(route->presentation(), c.sheet ? PanelPresentation::bottomSheet : PanelPresentation::dialog);
        const QRect placed = panel->geometry();
        if (c.sheet) {
            EXPECT_EQ(placed.width(), window->width());
            EXPECT_EQ(placed.bottom(), window->height() - 1);
            EXPECT_TRUE(panel->handle()->isVisible());
            EXPECT_TRUE(overlays->overlays(OverlayLayer::Sheets).contains(route));
        } else {
            EXPECT_EQ(placed.width(), 360 + 48);
            EXPECT_EQ(placed.center().x(), window->rect().center().x());
            EXPECT_FALSE(panel->handle()->isVisible());
            EXPECT_TRUE(overlays->overlays(OverlayLayer::Panels).contains(route));
        }
        route->dismiss();
    }
}

TEST_F(AdaptivePanelTest, OpenPanelChangesFormWhenTheWindowNarrows)
{
    PanelRoute* route = openAdaptivePanel(window.get(), [](PanelRoute& r) { return textPanel(r); });
    auto* panel = qobject_cast<AdaptivePanel*>(route->content());
    ASSERT_FALSE(panel->isSheetForm());
    window->resize(600, 700);
    QApplication::processEvents();
    EXPECT_TRUE(panel->isSheetForm());
    EXPECT_EQ(panel->geometry().width(), 600);
    EXPECT_EQ(panel->geometry().bottom(), 699);
    route->dismiss();
}

TEST_F(AdaptivePanelTest, AFollowingRouteTakesTheNewSizeOfABodyThatGrowsOrShrinks)
{
    for (const int width : {1000, 600}) {
        window->resize(width, 700);
        QApplication::processEvents();
        QPointer<QVBoxLayout> rows;
        PanelRoute* route = openAdaptivePanel(
            window.get(),
            [&rows](PanelRoute&) {
                auto* body = new QWidget;
                rows = new QVBoxLayout(body);
                rows->addWidget(new QLabel(QStringLiteral("Loading")));
                return new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Title")), body, {}, 360, 0, false,
                                         true);
            },
            AdaptivePanelOptions{.followContentSize = true});
        auto* panel = qobject_cast<AdaptivePanel*>(route->content());
        QApplication::processEvents();
        const int before = panel->height();

        // Rows arrive after the panel is placed, as loaded content does.
        for (int i = 0; i < 6; ++i) {
            auto* row = new QLabel(QStringLiteral("Row %1").arg(i));
            row->setFixedHeight(30);
            rows->addWidget(row);
        }
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_GE(panel->height(), before + 6 * 30) << width;
        EXPECT_EQ(panel->height(), panel->preferredHeight(panel->width())) << width;

        while (rows->count() > 1) {
            // The item taken is the caller's as much as its widget.
            QLayoutItem* item = rows->takeAt(1);
            delete item->widget();
            delete item;
        }
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_EQ(panel->height(), before) << width;
        route->dismiss();
        QApplication::processEvents();
    }
}

TEST_F(AdaptivePanelTest, AClampedTitleKeepsTheSlotsSpacingInBothForms)
{
    for (const double width : {1000.0, 600.0}) {
        declareViewportWidth(window.get(), width);
        PanelRoute* route = openAdaptivePanel(window.get(), [](PanelRoute&) {
            auto* title = new ClampedText(
                QStringLiteral("Access · Launch"), [] { return QFont(); }, [] { return QColor(Qt::black); }, 1);
            title->setObjectName(QStringLiteral("clamped-title"));
            auto* body = new QWidget;
            body->setFixedSize(360, 40);
            return new AdaptivePanel(title, body, {}, 360, 0, false, true);
        });
        auto* panel = qobject_cast<AdaptivePanel*>(route->content());
        ASSERT_NE(panel, nullptr);
        QApplication::processEvents();
        auto* title = panel->findChild<ClampedText*>(QStringLiteral("clamped-title"));
        ASSERT_NE(title, nullptr);
        const QMargins slot = title->contentsMargins();
        EXPECT_GT(slot.bottom(), 0) << width;
        // The text gets its line plus the slot's margins, so the body starts
        // a gap below it rather than against it.
        const int needed = QFontMetrics(QFont()).lineSpacing() + slot.top() + slot.bottom();
        EXPECT_EQ(title->sizeHint().height(), needed) << width;
        // The dialog asks for its padding, the title with its gap, and the body.
        if (!panel->isSheetForm()) {
            // The body is fixed at 40 high (its size hint is unset: a plain widget has none).
            EXPECT_EQ(panel->preferredHeight(360 + 48), 24 + 24 + needed + 40);
        }
        // A sheet insets its title; the text is drawn inside that inset.
        QImage drawn(title->size(), QImage::Format_ARGB32);
        drawn.fill(Qt::white);
        title->render(&drawn);
        const QColor ground = drawn.pixelColor(0, 0);
        for (int x = 0; x < slot.left(); ++x) {
            for (int y = 0; y < drawn.height(); ++y)
                ASSERT_EQ(drawn.pixelColor(x, y), ground) << width << " at " << x << "," << y;
        }
        route->dismiss();
        QApplication::processEvents();
    }
}

TEST_F(AdaptivePanelTest, SheetActionsKeepTheirWidthAndTheLastFillsTheRest)
{
    window->resize(600, 700);
    auto* first = new AppButton(QStringLiteral("Later"));
    auto* last = new AppButton(QStringLiteral("Save"));
    PanelRoute* route = openAdaptivePanel(window.get(), [&](PanelRoute& r) { return textPanel(r, {first, last}); });
    QApplication::processEvents();
    EXPECT_EQ(first->width(), first->sizeHint().width());
    EXPECT_EQ(last->geometry().left(), first->geometry().right() + 1 + 8);
    EXPECT_EQ(last->mapTo(window.get(), QPoint(last->width(), 0)).x(), 600 - 16);
    route->dismiss();

    auto* only = new AppButton(QStringLiteral("Done"));
    route = openAdaptivePanel(window.get(), [&](PanelRoute& r) { return textPanel(r, {only}); });
    QApplication::processEvents();
    EXPECT_EQ(only->width(), 600 - 32);
    route->dismiss();
}

TEST_F(AdaptivePanelTest, ReturnsTheClosingValueOrNoneWhenDismissed)
{
    QPointer<PanelRoute> route;
    auto task = showAdaptivePanel<int>(window.get(), [&](PanelRoute& r) {
        route = &r;
        return textPanel(r);
    });
    ASSERT_TRUE(route);
    route->close(42);
    EXPECT_EQ(test::waitForTask(std::move(task)), std::optional<int>(42));
    QApplication::processEvents();
    EXPECT_TRUE(overlays->overlays(OverlayLayer::Panels).isEmpty());

    // A click on the barrier dismisses.
    auto dismissed = showAdaptivePanel<int>(window.get(), [&](PanelRoute& r) { return textPanel(r); });
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(test::waitForTask(std::move(dismissed)), std::nullopt);
}

TEST_F(AdaptivePanelTest, BarrierThatDoesNotDismissKeepsThePanel)
{
    QPointer<PanelRoute> route;
    AdaptivePanelOptions options;
    options.barrierDismissible = false;
    auto task = showAdaptivePanel<QString>(
        window.get(),
        [&](PanelRoute& r) {
            route = &r;
            return textPanel(r);
        },
        options);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(route);
    EXPECT_FALSE(route->isFinished());
    // The content underneath got nothing either.
    EXPECT_FALSE(field->hasFocus());
    route->close(QStringLiteral("done"));
    EXPECT_EQ(test::waitForTask(std::move(task)), std::optional<QString>(QStringLiteral("done")));
}

TEST_F(AdaptivePanelTest, EscapeClosesTheTopLayerFirstAndGivesFocusBack)
{
    field->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(field->hasFocus());
    PanelRoute* lower = openAdaptivePanel(window.get(), [](PanelRoute& r) { return textPanel(r); });
    PanelRoute* upper = openAdaptivePanel(window.get(), [](PanelRoute& r) { return textPanel(r); });
    QPointer<PanelRoute> lowerGuard(lower);
    QPointer<PanelRoute> upperGuard(upper);
    EXPECT_EQ(overlays->layers()->layerCount(), 2);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(upper->isFinished());
    EXPECT_FALSE(lower->isFinished());
    EXPECT_EQ(overlays->layers()->layerCount(), 1);

    lower->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(lower->isFinished());
    EXPECT_FALSE(overlays->layers()->hasLayers());
    EXPECT_TRUE(field->hasFocus());
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(lowerGuard);
    EXPECT_FALSE(upperGuard);
}

class ConfirmAdaptiveTest : public AdaptivePanelTest
{
};

TEST_F(ConfirmAdaptiveTest, ConfirmAnswersTrueCancelAndDismissAnswerFalse)
{
    auto confirmed = confirmAdaptive(window.get(), QStringLiteral("Delete?"), QStringLiteral("It goes."),
                                     QStringLiteral("Delete"), {true, {}});
    QTest::mouseClick(button(QStringLiteral("confirmAccept")), Qt::LeftButton);
    EXPECT_TRUE(test::waitForTask(std::move(confirmed)));

    auto cancelled = confirmAdaptive(window.get(), QStringLiteral("Delete?"), QStringLiteral("It goes."),
                                     QStringLiteral("Delete"));
    QTest::mouseClick(button(QStringLiteral("confirmCancel")), Qt::LeftButton);
    EXPECT_FALSE(test::waitForTask(std::move(cancelled)));

    auto escaped = confirmAdaptive(window.get(), QStringLiteral("Delete?"), QStringLiteral("It goes."),
                                   QStringLiteral("Delete"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(test::waitForTask(std::move(escaped)));
}

TEST_F(ConfirmAdaptiveTest, BusyWhileTheActionRunsThenTrue)
{
    Completer<void> work;
    int runs = 0;
    ConfirmAdaptiveOptions options;
    options.run = [&]() -> QCoro::Task<void> {
        ++runs;
        return work.task();
    };
    auto confirmed = confirmAdaptive(window.get(), QStringLiteral("Archive?"), QStringLiteral("Archive it."),
                                     QStringLiteral("Archive"), options);
    AppButton* accept = button(QStringLiteral("confirmAccept"));
    AppButton* cancel = button(QStringLiteral("confirmCancel"));
    QTest::mouseClick(accept, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(accept->isLoading());
    EXPECT_FALSE(accept->isInteractive());
    EXPECT_FALSE(cancel->isInteractive());

    // Escape and the barrier are refused while busy.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(PanelRoute::openRoutes(window.get()).size(), 1);

    work.complete();
    EXPECT_TRUE(test::waitForTask(std::move(confirmed)));
    EXPECT_TRUE(PanelRoute::openRoutes(window.get()).isEmpty());
}

TEST_F(ConfirmAdaptiveTest, ActionThatThrowsShowsTheErrorAndAnswersFalse)
{
    ConfirmAdaptiveOptions options;
    options.run = []() -> QCoro::Task<void> {
        throw BackendApiException(409, QStringLiteral("conflict"), QStringLiteral("That room is locked."));
        co_return;
    };
    auto refused = confirmAdaptive(window.get(), QStringLiteral("Leave?"), QStringLiteral("Leave the room."),
                                   QStringLiteral("Leave"), options);
    QTest::mouseClick(button(QStringLiteral("confirmAccept")), Qt::LeftButton);
    EXPECT_FALSE(test::waitForTask(std::move(refused)));
    EXPECT_TRUE(PanelRoute::openRoutes(window.get()).isEmpty());
    EXPECT_EQ(snacks->currentText(), QStringLiteral("That room is locked."));

    options.run = []() -> QCoro::Task<void> {
        throw std::runtime_error("disk full");
        co_return;
    };
    auto failed = confirmAdaptive(window.get(), QStringLiteral("Leave?"), QStringLiteral("Leave the room."),
                                  QStringLiteral("Leave"), options);
    QTest::mouseClick(button(QStringLiteral("confirmAccept")), Qt::LeftButton);
    EXPECT_FALSE(test::waitForTask(std::move(failed)));
}

} // namespace
} // namespace tolvik
