#include "widgets/panels/docks_on_widen.h"
#include "widgets/panels/sheet_messenger.h"

#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

namespace tolvik {
namespace {

class DocksOnWidenTest : public ::testing::Test
{
protected:
    DocksOnWiden* openPage(int windowWidth)
    {
        window = std::make_unique<QWidget>();
        window->resize(windowWidth, 600);
        page = new QWidget(window.get());
        auto* docking = new DocksOnWiden(page, [this] { ++removed; });
        docking->onDock = [this] { ++docked; };
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return docking;
    }

    void resizeTo(int width)
    {
        window->resize(width, 600);
        QApplication::processEvents();
        QApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
    QWidget* page = nullptr;
    int removed = 0;
    int docked = 0;
};

TEST_F(DocksOnWidenTest, PageOpenedNarrowRemovesItselfOnceAt768)
{
    openPage(500);
    resizeTo(767);
    EXPECT_EQ(removed, 0);
    resizeTo(768);
    EXPECT_EQ(docked, 1);
    EXPECT_EQ(removed, 1);
    resizeTo(500);
    resizeTo(1000);
    EXPECT_EQ(removed, 1);
}

TEST_F(DocksOnWidenTest, PageOpenedWideStays)
{
    openPage(1000);
    resizeTo(1200);
    resizeTo(900);
    EXPECT_EQ(removed, 0);
}

TEST_F(DocksOnWidenTest, CanDockMayRefuse)
{
    DocksOnWiden* docking = openPage(500);
    docking->canDock = [] { return false; };
    resizeTo(900);
    EXPECT_EQ(removed, 0);
    EXPECT_FALSE(docking->dockingStarted());
}

TEST(SheetMessengerTest, SnackBarsRaisedInsideAppearInsideTheSheet)
{
    QWidget window;
    window.resize(800, 600);
    auto* windowOverlays = new OverlayHost(&window);
    auto* windowSnacks = new SnackBarHost(windowOverlays);
    auto* inner = new QLabel(QStringLiteral("comments"));
    auto* messenger = new SheetMessenger(inner, &window);
    auto* outside = new QLabel(QStringLiteral("outside"), &window);
    EXPECT_EQ(SnackBarHost::forWidget(inner), messenger->snackBars());
    EXPECT_EQ(SnackBarHost::forWidget(outside), windowSnacks);
}

} // namespace
} // namespace tolvik
