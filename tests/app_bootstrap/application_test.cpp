#include "app_bootstrap/application.h"
#include "app_bootstrap/startup/process_wiring.h"
#include "services/session/session_host.h"

#include "app_bootstrap/startup/app_env.h"
#include "app_bootstrap/application_fixture.h"
#include "app_bootstrap/env_file_variable.h"
#include "app_bootstrap/window/main_window.h"
#include "app_bootstrap/startup/startup_timing.h"
#include "app_bootstrap/startup/supabase_ready.h"
#include "app_bootstrap/tolvik_app.h"
#include "floating_window/floating_window_plugin.h"
#include "platform/window_host_channels.h"
#include "providers/state/state_container.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/secure_local_storage.h"
#include "app_bootstrap/startup/process_wiring.h"
#include "services/session/process_context.h"
#include "support/fakes/fake_secure_store.h"
#include "support/wait_for_task.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_draft_store.h"
#include "database/sqlite_db.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "support/pump_until.h"
#include "widgets/routing/router_view.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/chat/transcript/message_text_part.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QShortcut>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace tolvik {
namespace {

using ApplicationTest = test::ApplicationFixture;

// Counts the frames a top-level window is asked to paint.
class ApplicationTestFrameCounter final : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            ++count;
        return QObject::eventFilter(watched, event);
    }

    int count = 0;
};

TEST_F(ApplicationTest, StartsWithTheMainWindowAndTheSettingsFromTheFile)
{
    test::EnvFileVariable variable(writeEnv("SUPABASE_URL=http://127.0.0.1:8787\nSUPABASE_ANON_KEY=dev-anon-key\n"
                                            "BACKEND_URL=http://127.0.0.1:8787\n"));
    const qint64 built = MessageTextPart::charactersBuilt();
    Application application(LaunchOptions{}, quietStart());
    ASSERT_TRUE(application.start());
    EXPECT_TRUE(application.failureText().isEmpty());
    ASSERT_NE(application.mainWindow(), nullptr);
    // The first frame is told once: while the start waits for it, or after when it waited in vain.
    int told = 0;
    application.mainWindow()->whenFirstFrameTold([&told] { ++told; });
    QSignalSpy painted(application.mainWindow(), &MainWindow::firstFramePainted);

    EXPECT_TRUE(AppEnv::hasCurrent());
    EXPECT_EQ(AppEnv::current().supabaseUrl, QStringLiteral("http://127.0.0.1:8787"));
    EXPECT_EQ(AppEnv::current().backendUrl, QStringLiteral("http://127.0.0.1:8787"));

    MainWindow* window = application.mainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tolvik"));
    EXPECT_EQ(window->minimumSize(), MainWindow::kMinimumSize);
    EXPECT_EQ(window->objectName(), QStringLiteral("mainWindow"));
    EXPECT_EQ(OverlayHost::forWidget(window), window->overlayHost());
    EXPECT_NE(window->findChild<SnackBarHost*>(QStringLiteral("snackBarHost")), nullptr);
    EXPECT_NE(window->findChild<QWidget*>(QStringLiteral("splashScreen")), nullptr);
    // The root view replaces the splash once the local data is hydrated.
    ASSERT_TRUE(test::tryUntil([&] { return bool(window->findChild<TolvikApp*>() != nullptr); }, 8000));

    ASSERT_TRUE(test::tryUntil([&] { return bool(window->hasPaintedFirstFrame()); }, 5000));
    ASSERT_TRUE(test::tryUntil([&] { return bool((told) == (1)); }, 5000));
    const int toldBefore = painted.count();
    EXPECT_LE(toldBefore, 1);
    // A later frame is painted, and tells nothing.
    ApplicationTestFrameCounter frames;
    window->installEventFilter(&frames);
    window->update();
    ASSERT_TRUE(test::pumpUntil([&frames] { return frames.count > 0; }));
    EXPECT_EQ(painted.count(), toldBefore);
    EXPECT_EQ(told, 1);
    // Once painted and idle, a message text is laid out ahead of the first room opened. On a
    // loaded machine the first idle moment can be late: the wait is a cap, not a target.
    EXPECT_TRUE(test::idleUntil([built] { return MessageTextPart::charactersBuilt() > built; }, 30000));
}

// Counts the paints a widget is given.
class ApplicationTestPaintCounter final : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return QObject::eventFilter(watched, event);
    }

    int count = 0;
};

// The first frame is told once the content has painted into an exposed window, after that paint:
// an update request handled before the window is exposed (on X11, before the server maps it)
// paints nothing and tells nothing. A window hidden before it was exposed tells nothing either.
TEST_F(ApplicationTest, TheFirstFrameIsToldAfterTheContentPaintedOnScreen)
{
    MainWindow window;
    ApplicationTestPaintCounter paints;
    window.content()->installEventFilter(&paints);
    int paintsWhenTold = -1;
    bool exposedWhenTold = false;
    QObject::connect(&window, &MainWindow::firstFramePainted, &window, [&] {
        paintsWhenTold = paints.count;
        exposedWhenTold = window.windowHandle() && window.windowHandle()->isExposed();
    });
    window.show();
    ASSERT_FALSE(window.windowHandle()->isExposed());
    QEvent early(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(&window, &early);
    EXPECT_FALSE(window.hasPaintedFirstFrame());
    ASSERT_TRUE(test::tryUntil([&] { return bool(paintsWhenTold >= 0); }, 5000));
    EXPECT_GE(paintsWhenTold, 1);
    EXPECT_TRUE(exposedWhenTold);
    EXPECT_TRUE(window.hasPaintedFirstFrame());

    MainWindow hidden;
    QSignalSpy told(&hidden, &MainWindow::firstFramePainted);
    hidden.show();
    hidden.hide();
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(told.count(), 0);
    EXPECT_FALSE(hidden.hasPaintedFirstFrame());
}

// The start shows the window and waits for its first frame, so what follows runs behind a splash on
// screen; a window that is never exposed ends the wait at its limit. Work asked for once the frame
// is told runs then, or on the next turn when it was told already.
TEST_F(ApplicationTest, ShowingWaitsForTheFirstFrameOrItsLimit)
{
    MainWindow window;
    QStringList order;
    window.whenFirstFrameTold([&order] { order << QStringLiteral("asked before"); });
    window.showAndAwaitFirstFrame(20000);
    EXPECT_TRUE(window.hasPaintedFirstFrame());
    ASSERT_TRUE(window.hasToldFirstFrame());
    EXPECT_EQ(order, QStringList{QStringLiteral("asked before")});
    window.whenFirstFrameTold([&order] { order << QStringLiteral("asked after"); });
    EXPECT_EQ(order.size(), 1);
    ASSERT_TRUE(test::tryUntil([&] { return bool((order.size()) == (2)); }, 5000));
    EXPECT_EQ(order.last(), QStringLiteral("asked after"));

    MainWindow unseen;
    unseen.setAttribute(Qt::WA_DontShowOnScreen);
    bool toldUnseen = false;
    unseen.whenFirstFrameTold([&toldUnseen] { toldUnseen = true; });
    unseen.showAndAwaitFirstFrame(50);
    EXPECT_TRUE(unseen.isVisible());
    EXPECT_FALSE(unseen.hasToldFirstFrame());
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    EXPECT_FALSE(toldUnseen);
}

// Stands in for a desktop that never shows the main window: its expose never arrives and nothing
// it is asked to paint reaches the screen.
class ApplicationTestNeverShown final : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Expose && event->type() != QEvent::UpdateRequest)
            return false;
        QObject* widget = watched;
        if (auto* window = qobject_cast<QWindow*>(watched)) {
            widget = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->windowHandle() == window)
                    widget = top;
        }
        return widget && widget->objectName() == u"mainWindow";
    }
};

// A window the desktop never shows still starts: the start waits a while for the splash, then goes
// on behind it; without a first frame the stored session is read after a while and the root view
// mounts.
TEST_F(ApplicationTest, AWindowNeverPaintedStillReadsTheStoredSessionAndMountsTheRoot)
{
    test::EnvFileVariable variable(writeEnv("SUPABASE_URL=http://127.0.0.1:9\nSUPABASE_ANON_KEY=k\n"
                                            "BACKEND_URL=http://127.0.0.1:9\n"));
    supabase_ready::resetForTesting();
    ApplicationTestNeverShown desktop;
    qApp->installEventFilter(&desktop);
    Application application(LaunchOptions{}, quietStart());
    ASSERT_TRUE(application.start());
    MainWindow* window = application.mainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->hasPaintedFirstFrame());
    EXPECT_FALSE(supabase_ready::isSupabaseReady());
    ASSERT_TRUE(test::tryUntil([&] { return bool(window->findChild<TolvikApp*>() != nullptr); }, 8000));
    EXPECT_TRUE(supabase_ready::isSupabaseReady());
    EXPECT_FALSE(window->hasPaintedFirstFrame());
    EXPECT_FALSE(window->hasToldFirstFrame());
    qApp->removeEventFilter(&desktop);
}

// The main window's own host channel endpoint is set up first, so the floating-window plug-in
// keeps it as the main one, and the window's state reaches it.
TEST_F(ApplicationTest, TheMainWindowGetsTheFirstHostChannelEndpoint)
{
    test::EnvFileVariable variable(writeEnv("SUPABASE_URL=http://127.0.0.1:8787\nSUPABASE_ANON_KEY=dev-anon-key\n"
                                            "BACKEND_URL=http://127.0.0.1:8787\n"));
    FloatingWindowPlugin::resetForTesting();
    Application application(LaunchOptions{}, quietStart());
    ASSERT_TRUE(application.start());
    MainWindow* window = application.mainWindow();
    ASSERT_NE(window, nullptr);
    WindowHostChannels* endpoint = WindowHostChannels::of(window);
    ASSERT_NE(endpoint, nullptr);
    EXPECT_EQ(FloatingWindowPlugin::mainEndpoint(), endpoint);
    EXPECT_TRUE(endpoint->hasHandler(FloatingWindowPlugin::kChannel));
    ASSERT_TRUE(test::tryUntil([&] { return bool(window->findChild<TolvikApp*>() != nullptr); }, 8000));
    EXPECT_EQ(window->findChild<TolvikApp*>()->state().windowHost(), endpoint);
    FloatingWindowPlugin::resetForTesting();
}

// Who was signed in comes back from the keychain before the window's state
// and the restore look for it, also with no backend to ask.
TEST_F(ApplicationTest, TheStoredSessionIsReadBackBeforeTheRootViewMounts)
{
    test::FakeSecureStore keychain;
    const qint64 inAnHour = Clock::instance().now().seconds() + 3600;
    keychain.put(QString::fromLatin1(SecureLocalStorage::kSessionKey),
                 QStringLiteral(R"({"access_token":"a.b.c","refresh_token":"r1","token_type":"bearer",)"
                                R"("expires_at":%1,"user":{"id":"u-stored","email":"s@example.com"}})")
                     .arg(inAnHour));
    // Nothing listens on this port: the start is offline.
    test::EnvFileVariable variable(writeEnv("SUPABASE_URL=http://127.0.0.1:9\nSUPABASE_ANON_KEY=k\n"
                                            "BACKEND_URL=http://127.0.0.1:9\n"));
    // As in a fresh process: the root view waits for this start's read, not an earlier test's.
    supabase_ready::resetForTesting();
    Application application(LaunchOptions{}, quietStart());
    ASSERT_TRUE(application.start());
    ASSERT_TRUE(test::tryUntil([&] { return bool(application.mainWindow()->findChild<TolvikApp*>() != nullptr); }, 8000));
    ASSERT_NE(application.processWiring(), nullptr);
    HostedAuthClient* hosted = application.processWiring()->sessions().signIn().hosted;
    ASSERT_NE(hosted, nullptr);
    ASSERT_TRUE(hosted->currentSession());
    ASSERT_TRUE(hosted->currentSession()->user);
    EXPECT_EQ(hosted->currentSession()->user->id, QStringLiteral("u-stored"));
    EXPECT_EQ(hosted->currentSession()->accessToken, QStringLiteral("a.b.c"));
}

// Dictation from the assistant bar may be the recorder's first use, before any room has opened:
// the start itself gives the process its recorder, and the window's holders record with it.
TEST_F(ApplicationTest, TheMicrophoneIsInstalledBeforeAnyRoomOpens)
{
    test::EnvFileVariable variable(writeEnv("SUPABASE_URL=u\nSUPABASE_ANON_KEY=k\n"));
    Application application(LaunchOptions{}, quietStart());
    ASSERT_TRUE(application.start());
    ASSERT_NE(application.processWiring(), nullptr);
    EXPECT_NE(application.processWiring()->context().recorder, nullptr);
}

TEST_F(ApplicationTest, MissingCredentialsEndStartWithoutAWindow)
{
    test::EnvFileVariable variable(writeEnv("SUPABASE_URL=http://127.0.0.1:8787\nSUPABASE_ANON_KEY=\n"));
    Application application(LaunchOptions{}, quietStart());
    EXPECT_FALSE(application.start());
    EXPECT_EQ(application.mainWindow(), nullptr);
    EXPECT_FALSE(AppEnv::hasCurrent());
    EXPECT_EQ(application.failureText(), AppEnv::missingCredentialsMessage());
    EXPECT_EQ(application.exec(), 1);
}

TEST_F(ApplicationTest, DarkStartsDark)
{
    test::EnvFileVariable variable(writeEnv("SUPABASE_URL=u\nSUPABASE_ANON_KEY=k\n"));
    LaunchOptions options;
    options.dark = true;
    Application application(options, quietStart());
    ASSERT_TRUE(application.start());
    EXPECT_EQ(ThemeController::instance().brightness(), Brightness::Dark);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), ThemeController::instance().tokens().colors.systemBackground);
    EXPECT_EQ(ThemeController::instance().tokens().colors.systemBackground, QColor::fromRgba(0xFF1C1C21u));
}

TEST(MainWindowKeys, CtrlQQuits)
{
    MainWindow window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* shortcut = window.findChild<QShortcut*>(QStringLiteral("quitShortcut"));
    ASSERT_TRUE(shortcut);
    QSignalSpy fired(shortcut, &QShortcut::activated);
    // Quitting ends only the application's own loop, so run it here.
    QTimer::singleShot(0, &window, [&window] { QTest::keyClick(window.windowHandle(), Qt::Key_Q, Qt::ControlModifier); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(7); }); // no quit came
    guard.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(fired.count(), 1);
}

// Makes its native window anew, as Qt does when the first web view joins a window.
class ApplicationTestRemadeWindow final : public MainWindow
{
public:
    void remakeNativeWindow()
    {
        destroy();
        create();
        show();
    }
};

// The window opens where the user left it, also after a restart; moved by the window manager,
// a native window Qt makes anew (the first web view does) opens where the old one stood.
TEST(MainWindowPlacement, ThePlaceAndSizeTheUserGaveItAreKept)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("preferences.json"));
    const QRect placed(QPoint(150, 160), QSize(900, 700));
    {
        Preferences prefs(file);
        ApplicationTestRemadeWindow window;
        window.keepPlacementIn(prefs);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(window.size(), MainWindow::kDefaultSize) << "nothing kept yet: the default size";
        window.resize(placed.size());
        // As the window manager moves it: through the native window, not the widget.
        window.windowHandle()->setPosition(placed.topLeft());
        ASSERT_TRUE(test::pumpUntil([&] { return window.geometry().topLeft() == placed.topLeft(); }))
            << window.geometry().x() << "," << window.geometry().y() << " frame " << window.pos().x() << "," << window.pos().y();;
        EXPECT_TRUE(window.testAttribute(Qt::WA_Moved)) << "a new native window would be placed afresh";

        window.remakeNativeWindow();
        EXPECT_EQ(window.geometry(), placed);
        ASSERT_TRUE(prefs.flush());
    }
    // The next start.
    Preferences prefs(file);
    MainWindow window;
    window.keepPlacementIn(prefs);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.geometry(), placed);
}

TEST(StartupTiming, ReadsTheProcessStartTime)
{
    const std::optional<double> sinceStart = startup_timing::millisSinceProcessStart();
    ASSERT_TRUE(sinceStart.has_value());
    EXPECT_GT(*sinceStart, 0.0);
    // This test program started moments ago, not hours.
    EXPECT_LT(*sinceStart, 60.0 * 60.0 * 1000.0);
}

// A screen that keeps its draft when it closes, as the room composer does.
class ApplicationTestDraftKeeper : public QWidget
{
public:
    ApplicationTestDraftKeeper(ChatDatabaseHelper& db, QWidget* parent) : QWidget(parent), _db(db) {}
    ~ApplicationTestDraftKeeper() override { spawn(_db.drafts().saveDraft(QStringLiteral("r1"), QStringLiteral("half a thought")), "test draft"); }

private:
    ChatDatabaseHelper& _db;
};

TEST(ApplicationQuitTest, TheWindowsLastDraftIsWrittenBeforeTheDatabasesClose)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("chat.db"));
    ChatDatabaseHelper db([file] { return file; });
    test::waitForTask(db.bindOwner(QStringLiteral("me")));
    const std::shared_ptr<SqliteDb> open = test::waitForTask(db.database());
    auto* window = new QWidget;
    new ApplicationTestDraftKeeper(db, window);

    endWindowThenDatabases(window, [open] { open->shutdown(QDeadlineTimer(5000)); });

    ChatDatabaseHelper reopened([file] { return file; });
    test::waitForTask(reopened.bindOwner(QStringLiteral("me")));
    const std::optional<ChatDraftStore::Draft> kept = test::waitForTask(reopened.drafts().getDraft(QStringLiteral("r1")));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->draftText, QStringLiteral("half a thought"));
}

} // namespace
} // namespace tolvik
