#include "widgets/shell/search_wrapper.h"

#include "widgets/common/overlay_host.h"
#include "widgets/panels/panel_route.h"
#include "widgets/shell/splash_screen.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

namespace tolvik {
namespace {

struct SearchTestWindow
{
    SearchTestWindow()
    {
        window.resize(1000, 700);
        auto* content = new QWidget();
        auto* layout = new QVBoxLayout(content);
        field = new QLineEdit(content);
        layout->addWidget(field);
        wrapper = new SearchWrapper(content, &window);
        auto* box = new QVBoxLayout(&window);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(wrapper);
        overlays = new OverlayHost(&window);
        SearchWrapper::setPanelFactory([this] {
            auto* panel = new QWidget();
            panel->setObjectName(QStringLiteral("commandKOverlay"));
            panel->setMinimumSize(400, 300);
            ++panelsMade;
            return panel;
        });
        SearchWrapper::setSearchClosedHandler([this] { ++closed; });
        window.show();
        window.activateWindow();
        field->setFocus();
        QCoreApplication::processEvents();
    }
    ~SearchTestWindow()
    {
        SearchWrapper::setPanelFactory({});
        SearchWrapper::setSearchClosedHandler({});
    }

    QWidget window;
    QLineEdit* field = nullptr;
    SearchWrapper* wrapper = nullptr;
    OverlayHost* overlays = nullptr;
    int panelsMade = 0;
    int closed = 0;
};

TEST(ShellSearchWrapper, CtrlKOpensTheSearchAndCtrlShiftKDoesNot)
{
    SearchTestWindow w;
    QTest::keyClick(w.field, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.wrapper->openRoute(), nullptr);
    EXPECT_EQ(w.panelsMade, 0);

    QTest::keyClick(w.field, Qt::Key_K, Qt::ControlModifier);
    QCoreApplication::processEvents();
    ASSERT_NE(w.wrapper->openRoute(), nullptr);
    EXPECT_EQ(w.panelsMade, 1);
    EXPECT_EQ(w.wrapper->openRoute()->presentation(), PanelPresentation::dialog);
    // A second Ctrl+K while it shows adds nothing.
    w.wrapper->openSearch();
    EXPECT_EQ(w.panelsMade, 1);
}

TEST(ShellSearchWrapper, EveryWayOfClosingResetsTheSearch)
{
    SearchTestWindow w;
    w.wrapper->openSearch();
    ASSERT_NE(w.wrapper->openRoute(), nullptr);
    EXPECT_TRUE(w.wrapper->openRoute()->requestDismiss()); // Escape or a click on the barrier
    QTRY_COMPARE_WITH_TIMEOUT(w.closed, 1, 2000);
    QTRY_VERIFY_WITH_TIMEOUT(w.wrapper->openRoute() == nullptr, 2000);

    w.wrapper->openSearch();
    ASSERT_NE(w.wrapper->openRoute(), nullptr);
    w.wrapper->openRoute()->close(std::any()); // the panel closing itself
    QTRY_COMPARE_WITH_TIMEOUT(w.closed, 2, 2000);
    EXPECT_EQ(w.panelsMade, 2);
}

TEST(ShellSplash, PulsesWithFixedColoursWhateverTheTheme)
{
    QuorvanSplashScreen splash;
    splash.resize(600, 500);
    splash.show();
    EXPECT_TRUE(splash.isPulsing());
    double highest = 0;
    for (int i = 0; i < 20; ++i) {
        QTest::qWait(40);
        highest = std::max(highest, splash.pulseGlow());
        EXPECT_LE(splash.pulseGlow(), QuorvanSplashScreen::kMaxGlow + 1e-9);
    }
    EXPECT_GT(highest, 0.0);
    const QImage image = splash.grab().toImage();
    EXPECT_EQ(image.pixelColor(5, 5), QColor::fromRgba(0xFFFAFAFB));
}

TEST(ShellSplash, PulsesOnlyWhileOnShow)
{
    // The root view keeps the splash as a page of its stack after the app shows.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* stack = new QStackedWidget(&window);
    layout->addWidget(stack);
    auto* splash = new QuorvanSplashScreen;
    stack->addWidget(splash);
    stack->addWidget(new QWidget);
    EXPECT_FALSE(splash->isPulsing());

    window.show();
    EXPECT_TRUE(splash->isPulsing());
    stack->setCurrentIndex(1);
    EXPECT_FALSE(splash->isPulsing());
    stack->setCurrentIndex(0);
    EXPECT_TRUE(splash->isPulsing());
    window.hide();
    EXPECT_FALSE(splash->isPulsing());
    window.show();
    EXPECT_TRUE(splash->isPulsing());
}

} // namespace
} // namespace tolvik
