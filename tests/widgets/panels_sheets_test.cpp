#include "widgets/panels/copy_controls.h"
#include "widgets/panels/one_time_secret.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/resizable_sheet.h"
#include "widgets/panels/responsive_sheet.h"
#include "widgets/panels/swipe_down_to_dismiss.h"

#include "support/fakes/fake_clock.h"
#include "support/wait_for_task.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/clipboard_text.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

namespace tolvik {
namespace {

class SheetWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        overlays = new OverlayHost(window.get());
        snacks = new SnackBarHost(overlays);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void TearDown() override
    {
        setClipboardWriter({});
        window.reset();
    }

    PanelRoute* topRoute() const
    {
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(window.get());
        return routes.isEmpty() ? nullptr : routes.last();
    }

    test::FakeClock clock;
    std::unique_ptr<QWidget> window;
    OverlayHost* overlays = nullptr;
    SnackBarHost* snacks = nullptr;
};

QWidget* sheetBody(PanelRoute&)
{
    auto* label = new QLabel(QStringLiteral("Sheet content"));
    label->setMinimumHeight(50);
    return label;
}

TEST_F(SheetWindowTest, ResponsiveSheetSlidesInFromTheRightOnWideWindows)
{
    auto task = showResponsiveSheet<int>(window.get(), sheetBody, QStringLiteral("Details"));
    PanelRoute* route = topRoute();
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->presentation(), PanelPresentation::sideSheet);
    EXPECT_EQ(route->content()->accessibleName(), QStringLiteral("Details"));
    // Starts a full width off-screen, ends at the right edge.
    EXPECT_EQ(route->content()->geometry().left(), 1000);
    clock.advanceMs(300);
    EXPECT_EQ(route->content()->geometry(), QRect(1000 - 390, 0, 390, 700));

    // A tap on the scrim does not close it; the close button does.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(route->isFinished());
    auto* close = route->findChild<AppIconButton*>(QStringLiteral("responsive-sheet-close"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->mapTo(route->content(), QPoint(close->width(), 0)), QPoint(390 - 12, 12));
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(test::waitForTask(std::move(task)), std::nullopt);
}

TEST_F(SheetWindowTest, ResponsiveSheetIsABottomSheetWithinItsHeightsOnNarrowWindows)
{
    window->resize(700, 1000);
    auto task = showResponsiveSheet<QString>(window.get(), sheetBody, QStringLiteral("Details"));
    PanelRoute* route = topRoute();
    ASSERT_EQ(route->presentation(), PanelPresentation::bottomSheet);
    const QRect placed = route->content()->geometry();
    EXPECT_EQ(placed.width(), 700);
    EXPECT_EQ(placed.height(), 600); // short content: 0.6 of the height
    EXPECT_EQ(placed.bottom(), 999);
    route->close(QStringLiteral("picked"));
    EXPECT_EQ(test::waitForTask(std::move(task)), std::optional<QString>(QStringLiteral("picked")));
}

TEST(ResizableSheetTest, DragsWithinItsBoundsAndDismissesBelow120)
{
    int dismissed = 0;
    ResizableSheet sheet(new QLabel(QStringLiteral("child")), [&] { ++dismissed; }, 500, 800.0);
    EXPECT_EQ(sheet.sheetHeight(), std::optional<double>(500)); // clamped to the maximum
    EXPECT_EQ(sheet.strip()->objectName(), QStringLiteral("sheet-resize-handle"));
    EXPECT_EQ(sheet.strip()->accessibleName(), QStringLiteral("Resize sheet"));

    sheet.dragBy(-100); // up grows, but not past the maximum
    EXPECT_EQ(sheet.sheetHeight(), std::optional<double>(500));
    sheet.dragBy(380);
    EXPECT_EQ(sheet.sheetHeight(), std::optional<double>(120));
    sheet.endDrag();
    EXPECT_EQ(dismissed, 0);
    sheet.dragBy(1);
    sheet.endDrag();
    EXPECT_EQ(dismissed, 1);

    sheet.dragBy(1000);
    EXPECT_EQ(sheet.sheetHeight(), std::optional<double>(0));
    // Never drawn shorter than its strip.
    EXPECT_EQ(sheet.height(), ResizableSheet::kStripHeight);
}

TEST(ResizableSheetTest, WithoutAnInitialHeightTheFirstDragStartsFromTheDrawnHeight)
{
    ResizableSheet sheet(new QLabel(QStringLiteral("child")), [] {}, 400);
    EXPECT_EQ(sheet.sheetHeight(), std::nullopt);
    sheet.resize(300, 250);
    sheet.show();
    sheet.dragBy(-50);
    EXPECT_EQ(sheet.sheetHeight(), std::optional<double>(300));
}

TEST(SwipeDownToDismissTest, DistanceAndFlingDecide)
{
    test::FakeClock clock;
    struct Case
    {
        double drag;
        double velocity;
        bool dismisses;
    };
    const Case cases[] = {
        {120, 100, false}, // exactly 120 with a slow release springs back
        {121, 0, true},
        {10, 701, true},   // a fast flick down after any distance
        {-121, 0, true},   // an upward drag of more than 120
        {-50, -900, false}, // a fast flick up is not a dismissal
    };
    for (const Case& c : cases) {
        int dismissed = 0;
        SwipeDownToDismiss swipe(new QLabel(QStringLiteral("image")), true, [&] { ++dismissed; });
        swipe.resize(400, 600);
        swipe.dragBy(c.drag);
        EXPECT_DOUBLE_EQ(swipe.offset(), c.drag);
        swipe.endDrag(c.velocity);
        EXPECT_EQ(dismissed, c.dismisses ? 1 : 0) << c.drag << " " << c.velocity;
        clock.advanceMs(SwipeDownToDismiss::kSpringBackMs + 20); // the last frame tick
        EXPECT_DOUBLE_EQ(swipe.offset(), c.dismisses ? c.drag : 0.0) << c.drag;
    }
}

TEST(SwipeDownToDismissTest, BackdropDarkensWithTheOffsetAndDisabledIgnoresDrags)
{
    SwipeDownToDismiss swipe(new QLabel(QStringLiteral("image")), true, [] {});
    EXPECT_DOUBLE_EQ(swipe.backdropOpacity(), 1.0);
    swipe.dragBy(120);
    EXPECT_DOUBLE_EQ(swipe.backdropOpacity(), 0.7);
    swipe.dragBy(500);
    EXPECT_DOUBLE_EQ(swipe.backdropOpacity(), 0.4);

    int dismissed = 0;
    SwipeDownToDismiss off(new QLabel(QStringLiteral("image")), false, [&] { ++dismissed; });
    off.dragBy(300);
    off.endDrag(2000);
    EXPECT_DOUBLE_EQ(off.offset(), 0);
    EXPECT_EQ(dismissed, 0);
}

TEST_F(SheetWindowTest, OneTimeSecretClosesOnlyWithDone)
{
    auto task = showOneTimeSecret(window.get(),
                                  {{QStringLiteral("Key"), QStringLiteral("sk-123"), true},
                                   {QStringLiteral("URL"), QStringLiteral("https://hooks.example/1"), false}},
                                  QStringLiteral("Copy it now; it is not shown again."), QStringLiteral("Agent key"));
    PanelRoute* route = topRoute();
    ASSERT_NE(route, nullptr);
    QTest::keyClick(route, Qt::Key_Escape);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(route->isFinished());

    const QList<CopyField*> fields = route->findChildren<CopyField*>();
    ASSERT_EQ(fields.size(), 2);
    EXPECT_TRUE(fields[0]->valueWidget()->property(CopyField::kAnalyticsMaskProperty).toBool());
    EXPECT_FALSE(fields[1]->valueWidget()->property(CopyField::kAnalyticsMaskProperty).toBool());
    EXPECT_EQ(fields[1]->copyButton()->toolTip(), QStringLiteral("Copy url"));

    QTest::mouseClick(route->findChild<AppButton*>(QStringLiteral("oneTimeSecretDone")), Qt::LeftButton);
    test::waitForTask(std::move(task));
    EXPECT_TRUE(PanelRoute::openRoutes(window.get()).isEmpty());
}

TEST_F(SheetWindowTest, CopyFieldKeepsTheCheckUntil1500msAfterTheLastCopy)
{
    QStringList copied;
    setClipboardWriter([&](const QString& text) {
        copied << text;
        return true;
    });
    auto* field = new CopyField(QStringLiteral("Token"), QStringLiteral("tok-9"), false, window.get());
    field->show();
    field->copy();
    EXPECT_TRUE(field->isCopied());
    clock.advanceMs(1000);
    field->copy();
    clock.advanceMs(1499);
    EXPECT_TRUE(field->isCopied());
    clock.advanceMs(1);
    EXPECT_FALSE(field->isCopied());
    EXPECT_EQ(copied, (QStringList{QStringLiteral("tok-9"), QStringLiteral("tok-9")}));

    setClipboardWriter([](const QString&) { return false; });
    field->copy();
    EXPECT_FALSE(field->isCopied());
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Could not copy to the clipboard"));
}

TEST_F(SheetWindowTest, CopyButtonTellsTheResult)
{
    setClipboardWriter([](const QString&) { return true; });
    auto* button = new CopyButton(QStringLiteral("npm i tolvik"), window.get());
    button->show();
    QTest::mouseClick(button->button(), Qt::LeftButton);
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Copied"));
    snacks->clear();
    setClipboardWriter([](const QString&) { return false; });
    button->copy();
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Could not copy. Select the text and copy it."));
}

} // namespace
} // namespace tolvik
