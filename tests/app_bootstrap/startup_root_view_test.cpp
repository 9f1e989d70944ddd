#include "app_bootstrap/tolvik_app.h"

#include "app_bootstrap/startup/incoming_links.h"
#include "app_bootstrap/startup/startup_hooks.h"
#include "providers/navigation/navigation_notifier.h"

#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "support/fakes/fake_editor_web_engine.h"
#include "support/test_session.h"
#include "utils/async/completer.h"
#include "support/pump_until.h"
#include "support/ui/application_look_guard.h"
#include "support/ui/style_change_count.h"
#include "widgets/routing/router_view.h"
#include "widgets/shell/splash_screen.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/web/web_editor_hosting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>

#include <memory>
#include <stdexcept>

namespace tolvik {
namespace {

struct RootStartScript
{
    bool failCritical = false;
    // While set, the critical start waits for it.
    std::optional<Completer<void>> hold;
    int criticalRuns = 0;
    int deferredRuns = 0;
};

TolvikApp::Options rootOptionsFor(RootStartScript& script)
{
    TolvikApp::Options options;
    options.updateGate = false;
    options.routerSources = [] {
        RouterSources sources;
        sources.auth = [] { return RedirectAuthSnapshot{false, true}; };
        sources.lastActiveFeature = [] { return std::optional<QString>(QStringLiteral("tasks")); };
        return sources;
    };
    options.criticalStart = [&script]() -> QCoro::Task<void> {
        ++script.criticalRuns;
        const bool fail = script.failCritical;
        if (script.hold) {
            auto wait = script.hold->task();
            co_await std::move(wait);
        }
        if (fail)
            throw std::runtime_error("boom");
    };
    options.deferredStart = [&script]() -> QCoro::Task<void> {
        ++script.deferredRuns;
        co_return;
    };
    return options;
}

void rootSettle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

QStringList rootVisibleTexts(QWidget* root)
{
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->isVisibleTo(root))
            texts.append(label->text());
    }
    return texts;
}

// The acceptance case: "boom" shows the start-error view; a successful Retry
// runs the deferred start exactly once.
TEST(StartupRootView, AFailedCriticalStartOffersRetryAndTheDeferredStartRunsOnce)
{
    StateContainer state;
    RootStartScript script;
    script.failCritical = true;
    script.hold.emplace();
    TolvikApp app(state, rootOptionsFor(script));
    app.resize(900, 600);
    app.show();
    EXPECT_NE(qobject_cast<QuorvanSplashScreen*>(app.currentView()), nullptr);
    EXPECT_EQ(app.phase(), TolvikApp::Phase::Starting);
    script.hold->complete();
    script.hold.reset();
    ASSERT_TRUE(test::tryUntil([&] { return bool((app.phase()) == (TolvikApp::Phase::Failed)); }, 2000));

    const QStringList texts = rootVisibleTexts(&app);
    EXPECT_TRUE(texts.contains(QStringLiteral("Initialization Error")));
    EXPECT_TRUE(texts.contains(QStringLiteral("boom")));
    auto* retry = app.findChild<AppButton*>(QStringLiteral("initializationErrorRetry"));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->label(), QStringLiteral("Retry"));
    EXPECT_EQ(script.deferredRuns, 0);

    script.failCritical = false;
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(test::tryUntil([&] { return bool((app.phase()) == (TolvikApp::Phase::Ready)); }, 2000));
    // The deferred start runs once the app is up; anything queued behind it, too.
    ASSERT_TRUE(test::pumpUntil([&script] { return script.deferredRuns > 0; }));
    rootSettle();
    EXPECT_EQ(script.criticalRuns, 2);
    EXPECT_EQ(script.deferredRuns, 1);
    EXPECT_EQ(app.deferredStartRuns(), 1);
    EXPECT_EQ(app.currentView()->findChild<RouterView*>(), app.router());
}

// A window closed while its critical start is still out: the start's end reaches nothing of it.
TEST(StartupRootView, AStartThatEndsAfterTheWindowClosedRunsNothingMore)
{
    StateContainer state;
    RootStartScript script;
    script.hold.emplace();
    auto app = std::make_unique<TolvikApp>(state, rootOptionsFor(script));
    ASSERT_EQ(script.criticalRuns, 1);
    app.reset();
    script.hold->complete();
    script.hold.reset();
    rootSettle();
    EXPECT_EQ(script.criticalRuns, 1);
    EXPECT_EQ(script.deferredRuns, 0);
}

TEST(StartupRootView, ASuccessfulStartShowsTheRouterAndRunsTheDeferredStartOnce)
{
    StateContainer state;
    RootStartScript script;
    TolvikApp app(state, rootOptionsFor(script));
    ASSERT_NE(app.router(), nullptr);
    EXPECT_EQ(TolvikApp::routerHandle(), app.router());
    ASSERT_TRUE(test::tryUntil([&] { return bool((app.phase()) == (TolvikApp::Phase::Ready)); }, 2000));
    ASSERT_TRUE(test::tryUntil([&] { return bool((script.deferredRuns) == (1)); }, 2000));
    app.router()->go(QStringLiteral("/"));
    EXPECT_EQ(app.router()->currentLocation(), QStringLiteral("/tasks"));
    rootSettle();
    EXPECT_EQ(script.deferredRuns, 1);
    EXPECT_EQ(script.criticalRuns, 1);
}

// Under the app's style sheet a built widget given a new parent is styled again
// with all it holds: the routed view is placed once, inside the wrappers already
// in the window, not wrapped and moved once per wrapper.
TEST(StartupRootView, TheRoutedViewIsPlacedOnceInsideItsWrappers)
{
    test::StyleChangeCount changes;
    const test::ApplicationLookGuard look;
    qApp->setStyleSheet(QStringLiteral("QToolTip { padding: 2px; }"));
    StateContainer state;
    RootStartScript script;
    script.hold.emplace();
    TolvikApp app(state, rootOptionsFor(script));
    app.resize(900, 600);
    app.show();
    app.router()->installEventFilter(&changes);
    script.hold->complete();
    ASSERT_TRUE(test::tryUntil([&] { return bool((app.phase()) == (TolvikApp::Phase::Ready)); }, 2000));
    const int restyled = changes.count;
    app.router()->removeEventFilter(&changes);

    EXPECT_LE(restyled, 1);
    QStringList outward;
    for (QWidget* w = app.router()->parentWidget(); w && w != &app; w = w->parentWidget())
        outward.append(w->objectName());
    ASSERT_GE(outward.size(), 2);
    EXPECT_EQ(outward.first(), QStringLiteral("alertBannerHost"));
    EXPECT_EQ(outward.at(1), QStringLiteral("searchWrapper"));
    EXPECT_EQ(app.currentView()->findChild<RouterView*>(), app.router());
    EXPECT_TRUE(app.router()->isVisible());
}

// Without a first location the ready window stayed blank: no sign-in, no feature.
TEST(StartupRootView, AReadyStartOpensTheFirstLocationUnlessALinkChoseOne)
{
    struct Case
    {
        bool signedIn;
        const char* link;
        const char* location;
    };
    const QList<Case> cases{
        {true, "", "/tasks"},
        {false, "", "/auth"},
        {true, "https://tolvik.app/meet/abc", "/meet/abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        StateContainer state;
        RootStartScript script;
        script.hold.emplace();
        TolvikApp::Options options = rootOptionsFor(script);
        const bool signedIn = c.signedIn;
        options.routerSources = [signedIn] {
            RouterSources sources;
            sources.auth = [signedIn] { return RedirectAuthSnapshot{false, signedIn}; };
            sources.lastActiveFeature = [] { return std::optional<QString>(QStringLiteral("tasks")); };
            return sources;
        };
        TolvikApp app(state, options);
        if (*c.link)
            app.openLink(QString::fromLatin1(c.link));
        script.hold->complete();
        ASSERT_TRUE(test::tryUntil([&] { return bool((app.phase()) == (TolvikApp::Phase::Ready)); }, 2000));
        rootSettle();
        EXPECT_EQ(app.router()->currentLocation(), QString::fromLatin1(c.location));
    }
}

TEST(StartupRootView, IncomingLinksOnTheAppsOwnHostsBecomeLocations)
{
    struct Case
    {
        const char* link;
        std::optional<QString> location;
        const char* dropped;
        const char* detail;
    };
    const QList<Case> cases{
        {"https://tolvik.app/meet/abc", QStringLiteral("/meet/abc"), "", ""},
        {"https://tolvik.app/meet", std::nullopt, "unknownType", "meet"},
        {"https://tolvik.app/app/chat/r1", QStringLiteral("/app/chat/r1"), "", ""},
        {"https://tolvik.app/app/chat/r1?msg=m%201", QStringLiteral("/app/chat/r1?msg=m%201"), "", ""},
        {"https://tolvik.app/app/tasks/t1", QStringLiteral("/app/tasks/t1"), "", ""},
        {"https://tolvik.app/", std::nullopt, "unknownType", "/"},
        // The app's own schemes: the host is the first path segment.
        {"tolvik://app/tasks/abc123", QStringLiteral("/app/tasks/abc123"), "", ""},
        {"brisko://app/chat/r1?msg=m1", QStringLiteral("/app/chat/r1?msg=m1"), "", ""},
        {"tolvik://meet/abc", QStringLiteral("/meet/abc"), "", ""},
        {"tolvik://app/meet/abc", QStringLiteral("/meet/abc"), "", ""},
        {"brisko://app/meet/a%20b", QStringLiteral("/meet/a%20b"), "", ""},
        {"https://tolvik.app/app/meet/abc", QStringLiteral("/meet/abc"), "", ""},
        {"http://127.0.0.1:8787/meet/abc", QStringLiteral("/meet/abc"), "", ""},
        // A call's invite link, with or without the stand-in's port, keeps its invite.
        {"http://127.0.0.1/call/s1?invite=i1", QStringLiteral("/call/s1?invite=i1"), "", ""},
        {"http://127.0.0.1:8787/call/s%201?invite=i1", QStringLiteral("/call/s%201?invite=i1"), "", ""},
        {"https://tolvik.app/call/s1", QStringLiteral("/call/s1"), "", ""},
        {"https://tolvik.app/call", std::nullopt, "unknownType", "call"},
        {"tolvik://app/meet", std::nullopt, "unknownType", "app"},
        {"tolvik://task/t1", std::nullopt, "unknownType", "task"},
        // The web app's other pages the link list names open; pages it does not name are dropped.
        {"tolvik://app/goals", QStringLiteral("/app/goals"), "", ""},
        {"https://tolvik.app/app/goals/g1", QStringLiteral("/app/goals/g1"), "", ""},
        {"tolvik://app/doc/d1", QStringLiteral("/app/doc/d1"), "", ""},
        {"tolvik://app/task/t9", QStringLiteral("/app/task/t9"), "", ""},
        {"tolvik://app/settings/workspace", QStringLiteral("/app/settings/workspace"), "", ""},
        {"tolvik://app/settings/agents", QStringLiteral("/app/settings/agents"), "", ""},
        {"tolvik://app/settings/connected-accounts", QStringLiteral("/app/settings/connected-accounts"), "", ""},
        {"tolvik://app/marketplace", QStringLiteral("/app/marketplace"), "", ""},
        {"https://tolvik.app/share/c1", QStringLiteral("/share/c1"), "", ""},
        {"tolvik://invite/c2", QStringLiteral("/invite/c2"), "", ""},
        {"tolvik://app/docs/d2", QStringLiteral("/app/docs/d2"), "", ""},
        {"tolvik://app/settings/workspace/server", QStringLiteral("/app/settings/workspace/server"), "", ""},
        {"tolvik://app/settings/workspace/danger", QStringLiteral("/app/settings/workspace/danger"), "", ""},
        {"tolvik://app/settings/connectors", QStringLiteral("/app/settings/connectors"), "", ""},
        {"tolvik://app/settings/embeds", QStringLiteral("/app/settings/embeds"), "", ""},
        {"tolvik://app/settings/server", QStringLiteral("/app/settings/server"), "", ""},
        {"tolvik://app/settings/computers?enroll=AB-12", QStringLiteral("/settings/computers?enroll=AB-12"), "", ""},
        {"tolvik://app/calendar", std::nullopt, "unknownType", "app"},
        {"tolvik://app/onboarding", std::nullopt, "unknownType", "app"},
        {"tolvik://app/settings/billing", std::nullopt, "unknownType", "app"},
        {"tolvik://app/goalsx", std::nullopt, "unknownType", "app"},
        {"https://example.com/app/chat/r1", std::nullopt, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const LinkEntryDecision decision = decideLinkEntry(QString::fromLatin1(c.link));
        EXPECT_EQ(decision.location, c.location);
        EXPECT_EQ(decision.dropped, QString::fromLatin1(c.dropped));
        EXPECT_EQ(decision.detail, QString::fromLatin1(c.detail));
    }
}

TEST(StartupRootView, AForwardedLinkOpensItsPageAndMakesItsSectionActive)
{
    struct Case
    {
        const char* link;
        const char* location;
        const char* section;
    };
    const Case cases[] = {
        {"tolvik://app/tasks/abc123", "/tasks/abc123", "tasks"},
        {"tolvik://app/chat/r1", "/chats/r1", "chats"},
        {"https://tolvik.app/meet/abc", "/meet/abc", "calendar"}, // no section: the last one stays
        {"tolvik://app/goals", "/goals", "goals"},
        {"tolvik://app/doc/d1", "/documents?id=d1", "documents"},
        {"tolvik://app/settings/agents", "/settings/agents", "settings"},
    };
    StateContainer state;
    RootStartScript script;
    TolvikApp app(state, rootOptionsFor(script));
    ASSERT_TRUE(test::tryUntil([&] { return bool((app.phase()) == (TolvikApp::Phase::Ready)); }, 2000));
    rootSettle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        state.read(navigationProvider).setActiveFeature(QStringLiteral("calendar"));
        IncomingLinks::instance().deliver(QString::fromLatin1(c.link));
        rootSettle();
        EXPECT_EQ(app.router()->currentLocation(), QString::fromLatin1(c.location));
        EXPECT_EQ(state.read(navigationProvider).state().activeFeature, QString::fromLatin1(c.section));
    }
    EXPECT_TRUE(IncomingLinks::instance().pending().isEmpty());
}

// The editor's engine warms only where a document is about to open: not on the tasks page the
// window lands on, but after a while on the documents screen or at once for a link to a document.
TEST(StartupRootView, TheEditorWarmsOnTheDocumentsScreenOrForADocumentLinkNotOnTasks)
{
    test::WebEditorAllowed allowed;
    test::TestProcessContext process;
    test::FakeEngine engine;
    WebEditorHosting hosting(process.clock(), &engine);
    process.context().webEditors = &hosting;
    StateContainer state(WindowOwners{&process.context(), nullptr});
    RootStartScript script;
    TolvikApp app(state, rootOptionsFor(script));
    ASSERT_TRUE(test::tryUntil([&] { return bool((app.phase()) == (TolvikApp::Phase::Ready)); }, 2000));
    rootSettle();
    WebEditorWarmup& warmup = hosting.warmup();
    warmup.forUser(QStringLiteral("u1"));

    state.read(navigationProvider).setActiveFeature(QStringLiteral("tasks"));
    rootSettle();
    process.clock().advanceMs(WebEditorWarmup::kStartDelayMs * 2);
    EXPECT_FALSE(warmup.isWaiting());
    EXPECT_EQ(engine.warmPages, 0) << "tasks warmed the editor";

    state.read(navigationProvider).setActiveFeature(QStringLiteral("documents"));
    rootSettle();
    EXPECT_TRUE(warmup.isWaiting());
    state.read(navigationProvider).setActiveFeature(QStringLiteral("chats"));
    rootSettle();
    EXPECT_FALSE(warmup.isWaiting()) << "leaving the documents screen ends the wait";

    app.router()->go(QStringLiteral("/documents?id=d1"));
    rootSettle();
    EXPECT_EQ(engine.warmPages, 1);
    EXPECT_TRUE(warmup.isRunning());
}

// Links of the app's own schemes that name no page of the app's hosts go to
// the deep-link handler: a call opens its page, an entity link with one
// segment does nothing.
TEST(StartupRootView, OwnSchemeLinksWithoutAPageGoToTheDeepLinkHandler)
{
    StateContainer state;
    RootStartScript script;
    TolvikApp app(state, rootOptionsFor(script));
    app.resize(1000, 700);
    app.show();
    ASSERT_TRUE(test::tryUntil([&] { return bool((app.phase()) == (TolvikApp::Phase::Ready)); }, 2000));
    rootSettle();
    app.router()->go(QStringLiteral("/tasks"));
    IncomingLinks::instance().deliver(QStringLiteral("tolvik://call/s%201?a=b"));
    rootSettle();
    EXPECT_EQ(app.router()->currentLocation(), QStringLiteral("/call/s%201?a=b"));
    app.router()->go(QStringLiteral("/tasks"));
    IncomingLinks::instance().deliver(QStringLiteral("brisko://open/e1"));
    rootSettle();
    EXPECT_EQ(app.router()->currentLocation(), QStringLiteral("/tasks"));
}

// After a successful signed-in bootstrap, signing out and in again rebinds:
// the call listener starts again for the user and the bootstrap does not run
// a second time. After a failed one, signing in again binds (and bootstraps).
TEST(StartupRootView, SigningInAgainAfterABootstrapRebindsWithoutASecondBootstrap)
{
    StartupHooks::resetForTesting();
    QStringList bootstraps;
    QStringList listeners;
    bool bootstrapSucceeds = false;
    StartupHooks::instance().authedBootstrap = [&](const QString& userId) -> QCoro::Task<bool> {
        bootstraps.append(userId);
        co_return bootstrapSucceeds;
    };
    StartupHooks::instance().startCallListener = [&](const QString& userId, std::function<void(const CallSignal&)>) {
        listeners.append(userId);
    };
    std::function<void(const std::optional<QString>&)> signIn;
    StateContainer state;
    RootStartScript script;
    TolvikApp::Options options = rootOptionsFor(script);
    options.followSignedInUser = [&signIn](QObject*, std::function<void(const std::optional<QString>&)> onUser) {
        signIn = std::move(onUser);
    };
    TolvikApp app(state, std::move(options));
    ASSERT_TRUE(test::tryUntil([&] { return bool((app.phase()) == (TolvikApp::Phase::Ready)); }, 2000));
    rootSettle();
    ASSERT_TRUE(signIn);

    signIn(QStringLiteral("u1"));
    rootSettle();
    EXPECT_EQ(bootstraps, QStringList{QStringLiteral("u1")});
    EXPECT_FALSE(app.authedBootstrapSucceeded());
    EXPECT_TRUE(listeners.isEmpty());

    signIn(std::nullopt);
    bootstrapSucceeds = true;
    signIn(QStringLiteral("u1"));
    rootSettle();
    EXPECT_EQ(bootstraps, (QStringList{QStringLiteral("u1"), QStringLiteral("u1")}));
    EXPECT_TRUE(app.authedBootstrapSucceeded());
    EXPECT_EQ(listeners, QStringList{QStringLiteral("u1")});

    signIn(std::nullopt);
    signIn(QStringLiteral("u1"));
    rootSettle();
    EXPECT_EQ(bootstraps.size(), 2);
    EXPECT_EQ(listeners, (QStringList{QStringLiteral("u1"), QStringLiteral("u1")}));
    StartupHooks::resetForTesting();
}

} // namespace
} // namespace tolvik
