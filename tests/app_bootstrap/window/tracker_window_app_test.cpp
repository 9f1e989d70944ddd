#include "app_bootstrap/window/tracker_window_app.h"

#include "app_bootstrap/window/sub_windows.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/time_tracking/tracker_window_host.h"
#include "screens/time_tracking/tracker_screen.h"
#include "support/fakes/fake_clock.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "widgets/display/clamped_text.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMoveEvent>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// What the hot key runs, waited for.
void openTrackerWindowForTest(TrackerWindowHost& host)
{
    test::waitForTask(host.open());
    QCoreApplication::processEvents();
}

class TrackerWindowAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        prefs = std::make_unique<Preferences>(folder.filePath(QStringLiteral("prefs.json")));
        TrackerWindowApp::registerWith(windows, *prefs, clock, clock);
        windows.setHandler(TrackerWindowHost::kChannel, [this](QString method, Json args) -> QCoro::Task<Json> {
            heard.append(method + (method == u"shown" ? QStringLiteral(" ") + QString::fromStdString(args.dump()) : QString()));
            co_return Json();
        });
    }
    TrackerWindowApp* open()
    {
        id = windows.makeWindow(TrackerWindowHost::kArguments, true);
        QCoreApplication::processEvents();
        QWidget* window = windows.windowOf(id);
        return window ? window->findChild<TrackerWindowApp*>(QStringLiteral("tracker-window-app")) : nullptr;
    }
    void view(const Json& json) { test::waitForTask(windows.invokeWindow(id, QStringLiteral("view"), Json(QString::fromUtf8(toJsonBytes(json))))); }

    QTemporaryDir folder;
    test::FakeClock clock;
    std::unique_ptr<Preferences> prefs;
    SubWindowManager windows;
    qint64 id = 0;
    QStringList heard;
};

TEST_F(TrackerWindowAppTest, StartsShownAndReadyCentredAtItsDefaultSizeUnlessFourNumbersAreStored)
{
    for (const char* stored : {"", "10.0,20.0,500.0", "10.0,x,500.0,600.0"}) {
        if (*stored)
            prefs->setString(TrackerWindowApp::kBoundsKey, QString::fromLatin1(stored));
        TrackerWindowApp* app = open();
        ASSERT_TRUE(app) << stored;
        QWidget* window = app->window();
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->size(), QSize(420, 680)) << stored;
        const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
        EXPECT_EQ(window->geometry().topLeft(), centre - QPoint(210, 340)) << stored;
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Tracker"));
        EXPECT_EQ(window->minimumSize(), QSize(360, 420));
        delete window;
    }
    EXPECT_EQ(heard.count(QStringLiteral("ready")), 3);
    EXPECT_TRUE(heard.contains(QStringLiteral("shown true")));

    prefs->setString(TrackerWindowApp::kBoundsKey, QStringLiteral("30.0,40.0,500.0,600.0"));
    TrackerWindowApp* placed = open();
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->window()->geometry(), QRect(30, 40, 500, 600));
}

TEST_F(TrackerWindowAppTest, MovesWriteTheBoundsOnce400MsAfterTheyStop)
{
    TrackerWindowApp* app = open();
    ASSERT_TRUE(app);
    QWidget* window = app->window();
    prefs->remove(TrackerWindowApp::kBoundsKey);
    for (int step = 0; step < 5; ++step) {
        window->setGeometry(100 + step * 10, 100, 430, 690);
        QMoveEvent moved(window->pos(), window->pos());
        QCoreApplication::sendEvent(window, &moved);
        clock.advanceMs(100);
        EXPECT_FALSE(prefs->getString(TrackerWindowApp::kBoundsKey)) << step;
    }
    clock.advanceMs(300);
    const std::optional<QString> written = prefs->getString(TrackerWindowApp::kBoundsKey);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, trackerBoundsText(QRectF(window->geometry())));
    EXPECT_EQ(trackerSavedBounds(*prefs), QRectF(window->geometry()));
    EXPECT_EQ(trackerBoundsText(QRectF(-12, 3.5, 420, 680)), QStringLiteral("-12.0,3.5,420.0,680.0"));
}

TEST_F(TrackerWindowAppTest, CloseHidesAndTellsTheMainWindowAndOpenBringsItBackPinned)
{
    TrackerWindowApp* app = open();
    ASSERT_TRUE(app);
    app->togglePin();
    ASSERT_TRUE(app->pinned());
    heard.clear();
    EXPECT_FALSE(app->window()->close()) << "a close request does not close it";
    QCoreApplication::processEvents();
    EXPECT_FALSE(app->window()->isVisible());
    EXPECT_EQ(heard, QStringList{QStringLiteral("shown false")});
    EXPECT_TRUE(windows.windowOf(id)) << "the window and its app stay";

    test::waitForTask(windows.invokeWindow(id, QStringLiteral("open"), Json()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(app->window()->isVisible());
    EXPECT_TRUE(app->pinned());
    EXPECT_EQ(heard.last(), QStringLiteral("shown true"));

    heard.clear();
    app->window()->setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    app->window()->setWindowState(Qt::WindowNoState);
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, (QStringList{QStringLiteral("shown false"), QStringLiteral("shown true")}));
}

TEST_F(TrackerWindowAppTest, AnUnreadableViewFailsTheCallAndKeepsTheLastOne)
{
    TrackerWindowApp* app = open();
    ASSERT_TRUE(app);
    EXPECT_FALSE(app->view());
    TrackerView first;
    first.supported = true;
    first.running = true;
    first.now.phase = TrackerPhase::tracking;
    first.now.title = QStringLiteral("<b>Roadmap</b>");
    first.theme.brightness = QStringLiteral("dark");
    view(first.toJson());
    ASSERT_TRUE(app->view());
    EXPECT_EQ(app->theme().brightness, QStringLiteral("dark"));
    // Drawn as plain text: the markup shows as it came.
    auto* title = app->screen()->findChild<ClampedText*>(QStringLiteral("tracker-now-title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("<b>Roadmap</b>"));

    Json broken = first.toJson();
    broken["today"] = Json::array({Json{{"title", "no entry"}}});
    EXPECT_THROW(view(broken), HostChannelError);
    EXPECT_THROW(test::waitForTask(windows.invokeWindow(id, QStringLiteral("view"), Json("{not json"))), HostChannelError);
    EXPECT_EQ(app->view()->now.title, QStringLiteral("<b>Roadmap</b>"));
    // A text that is JSON but no object, or no text at all, is ignored.
    test::waitForTask(windows.invokeWindow(id, QStringLiteral("view"), Json("[1]")));
    test::waitForTask(windows.invokeWindow(id, QStringLiteral("view"), Json(5)));
    EXPECT_EQ(app->view()->now.title, QStringLiteral("<b>Roadmap</b>"));
}

TEST(TrackerWindowEndToEnd, TheHostOpensTheWindowFeedsItAndTheHotKeyBringsItBackPinned)
{
    QTemporaryDir folder;
    test::FakeClock clock;
    Preferences prefs(folder.filePath(QStringLiteral("prefs.json")));
    SubWindowManager windows;
    TrackerWindowApp::registerWith(windows, prefs, clock, clock);
    TrackerWindowHost host(windows, clock, clock);
    qint64 minutes = 7;
    host.bind(nullptr, {}, [&minutes]() -> std::optional<TrackerView> {
        TrackerView view;
        view.todayMinutes = minutes;
        return view;
    });
    test::waitForTask(host.open());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_TRUE(host.window());
    QWidget* window = windows.windowOf(*host.window());
    auto* app = window->findChild<TrackerWindowApp*>(QStringLiteral("tracker-window-app"));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->view()) << "the first view comes on ready";
    EXPECT_EQ(app->view()->todayMinutes, 7);
    EXPECT_TRUE(host.shown());

    app->togglePin();
    window->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(host.shown());
    minutes = 8;
    clock.advanceMs(2000);
    test::waitForTask(host.refresh());
    EXPECT_EQ(app->view()->todayMinutes, 7) << "nothing is sent while hidden";

    openTrackerWindowForTest(host);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(app->pinned());
    EXPECT_EQ(app->view()->todayMinutes, 8);
    EXPECT_EQ(windows.windowOf(*host.window()), window) << "the same window and app";
}

TEST(TrackerThemedAppLook, RebuildsOnlyForADifferentTheme)
{
    TrackerThemedApp themed(new QWidget(), QStringLiteral("Tracker"));
    const int start = themed.looksBuilt();
    EXPECT_EQ(themed.focusMode(), FocusMode::Work);
    themed.setTheme(TrackerTheme{QStringLiteral("community"), QStringLiteral("dark"), std::nullopt});
    EXPECT_EQ(themed.focusMode(), FocusMode::Community);
    EXPECT_EQ(themed.brightness(), Brightness::Dark);
    themed.setTheme(TrackerTheme{QStringLiteral("community"), QStringLiteral("dark"), std::nullopt});
    EXPECT_EQ(themed.looksBuilt(), start + 1);
    themed.setTheme(TrackerTheme{QStringLiteral("holiday"), std::nullopt, QStringLiteral("no-such-pack")});
    EXPECT_EQ(themed.focusMode(), FocusMode::Work);
    EXPECT_EQ(themed.looksBuilt(), start + 2);
}

// The tracker window runs apart from the main one: the main window's text size reaches its
// texts through the theme it sends.
TEST(TrackerThemedAppLook, TakesTheMainWindowsTextSize)
{
    struct Restore
    {
        ~Restore() { ThemeController::instance().setFontScale(1.0); }
    } restore;
    auto* label = new QLabel(QStringLiteral("Today"));
    const QFont before = AppleTypography::bodyStyle().toFont();
    TrackerThemedApp themed(label, QStringLiteral("Tracker"));
    TrackerTheme theme;
    theme.textScale = 1.3;
    themed.setTheme(theme);
    EXPECT_DOUBLE_EQ(userFontScale(), 1.3);
    EXPECT_GT(AppleTypography::bodyStyle().toFont().pixelSize(), before.pixelSize());
    theme.textScale = 1.0;
    themed.setTheme(theme);
    EXPECT_DOUBLE_EQ(userFontScale(), 1.0);
}

} // namespace
} // namespace tolvik
