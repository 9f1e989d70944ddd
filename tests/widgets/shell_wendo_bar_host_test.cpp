#include "screens/shell/wendo_bar_host.h"

#include "providers/chat/composer/composer_state_providers.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/navigation/pane_width_notifier.h"
#include "providers/routing/nested_popup_open_notifier.h"
#include "providers/state/state_container.h"
#include "providers/dashboard/dashboard_bar_aside.h"
#include "providers/tasks/links/task_assistant_context.h"
#include "core/chat/composer_routing.h"
#include "support/fakes/fake_clock.h"
#include "utils/async/completer.h"
#include "screens/shell/assistant_bar_actions.h"
#include "widgets/wendo_bar/wendo_control_panel.h"
#include "widgets/layout/window_column.h"
#include "widgets/layout/window_corner.h"
#include "widgets/routing/navigator.h"
#include "widgets/routing/router_view.h"
#include "widgets/shell/four_panel_layout.h"
#include "widgets/ui/text/atom_text_edit.h"

#include "providers/calendar/calendar_providers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>

#include <memory>

namespace tolvik {
namespace {

TEST(WendoBarRules, WhereTheBarShows)
{
    struct Case
    {
        const char* name;
        WendoBarFacts facts;
        bool shown;
    };
    const auto facts = [](QString feature, QString location, bool narrow = false, bool assistant = false) {
        WendoBarFacts f;
        f.activeFeature = std::move(feature);
        f.location = std::move(location);
        f.offered = true;
        f.contentNarrow = narrow;
        f.assistantOnScreen = assistant;
        return f;
    };
    WendoBarFacts notOffered = facts(QStringLiteral("tasks"), QStringLiteral("/tasks"));
    notOffered.offered = false;
    WendoBarFacts phone = facts(QStringLiteral("tasks"), QStringLiteral("/tasks"));
    phone.phoneForm = true;
    const QList<Case> cases{
        {"tasks", facts(QStringLiteral("tasks"), QStringLiteral("/tasks")), true},
        {"chats", facts(QStringLiteral("chats"), QStringLiteral("/chats")), false},
        {"task terminal", facts(QStringLiteral("tasks"), QStringLiteral("/tasks/t1?terminal=s1")), false},
        {"empty terminal", facts(QStringLiteral("tasks"), QStringLiteral("/tasks/t1?terminal=")), true},
        {"terminal outside a task", facts(QStringLiteral("tasks"), QStringLiteral("/tasks?terminal=s1")), true},
        {"assistant in the rail", facts(QStringLiteral("documents"), QStringLiteral("/documents"), false, true), false},
        {"assistant in the rail, narrow", facts(QStringLiteral("documents"), QStringLiteral("/documents"), true, true),
         true},
        {"not offered", notOffered, false},
        {"phone form", phone, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wendoBarShown(c.facts), c.shown) << c.name;
}

TEST(WendoBarRules, WhatTheHeadersAssistantButtonDoes)
{
    struct Case
    {
        const char* name;
        bool narrow;
        bool onScreen;
        AssistantButtonAction action;
    };
    const QList<Case> cases{
        {"wide, not in the rail", false, false, AssistantButtonAction::openInRail},
        {"wide, in the rail", false, true, AssistantButtonAction::close},
        {"narrow", true, false, AssistantButtonAction::openAsPage},
        {"narrow, in the rail", true, true, AssistantButtonAction::openAsPage},
    };
    for (const Case& c : cases) {
        WendoBarFacts facts;
        facts.contentNarrow = c.narrow;
        facts.assistantOnScreen = c.onScreen;
        EXPECT_EQ(assistantButtonAction(facts), c.action) << c.name;
    }
}

// A page that tells the window's state it went as it is destroyed (the task workspace clears its
// wishes for the bar), and notes whether the layout's bar could still hear it.
class WendoLeavingPage : public QLabel
{
public:
    WendoLeavingPage(StateContainer& state, bool& barHeard) : QLabel(QStringLiteral("page")), _state(state), _barHeard(barHeard) {}
    ~WendoLeavingPage() override
    {
        _barHeard = !bar.isNull();
        _state.read(taskAssistantContextProvider).set({true, std::nullopt});
    }
    QPointer<QObject> bar;

private:
    StateContainer& _state;
    bool& _barHeard;
};

// The main window layout with its navigation and pane widths in memory.
class WendoBarHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WindowCornerWidth::instance().resetForTesting();
        root = std::make_unique<StateContainer>();
        state = std::make_unique<StateContainer>(
            *root, std::vector<ProviderOverride>{
                       navigationProvider.overrideWith(
                           [](StateContainer&) { return std::make_unique<NavigationNotifier>(ActiveFeatureStore{}); }),
                       paneWidthProvider.overrideWith(
                           [](StateContainer&) { return std::make_unique<PaneWidthNotifier>(nullptr); }),
                       smartComposerEnabledProvider.overrideWithValue(true)});
        env.state = state.get();
        FourPanelLayoutConfig config;
        config.title = QStringLiteral("Tasks");
        config.content = new QLabel(QStringLiteral("content"));
        config.showAssistantBar = true;
        config.bindAssistantBar = &WendoBarHost::bind;
        layout = std::make_unique<FourPanelLayout>(config, env);
        layout->resize(1200, 800);
        layout->show();
        state->read(navigationProvider).setActiveFeature(QStringLiteral("tasks"));
        layout->setLocation(QStringLiteral("/tasks"));
        host()->setKeySource([this] { return key; });
        QApplication::processEvents();
    }
    void TearDown() override
    {
        layout.reset();
        WindowCornerWidth::instance().resetForTesting();
    }
    WendoBarHost* host() const { return WendoBarHost::of(*layout); }
    WendoControlPanel* bar() const { return host()->bar(); }

    test::FakeClock clock;
    std::unique_ptr<StateContainer> root;
    std::unique_ptr<StateContainer> state;
    PrimaryRailEnv env;
    std::unique_ptr<FourPanelLayout> layout;
    std::optional<WendoBarDraftKey> key = WendoBarDraftKey{QStringLiteral("team-a"), QStringLiteral("u1")};
};

TEST_F(WendoBarHostTest, TheBarFloatsCentred24PointsAboveTheBottom)
{
    ASSERT_NE(bar(), nullptr);
    EXPECT_TRUE(bar()->isVisible());
    EXPECT_EQ(bar()->inputs().draftKey, key);
    const QRectF pill = bar()->pillRect().translated(bar()->pos());
    EXPECT_NEAR(pill.center().x(), layout->width() / 2.0, 1.0);
    EXPECT_NEAR(pill.bottom(), layout->height() - WendoControlPanel::kBottomGap, 1.0);
    EXPECT_FALSE(bar()->inputs().onRecordScreen) << "no screen recording on this platform";
}

// The content column ends above the collapsed bar, its page whole over it; the band stays while a
// pop-up hides the bar and while the bar is open for typing, and goes where the bar does not show.
TEST_F(WendoBarHostTest, TheContentEndsAboveTheCollapsedBar)
{
    ASSERT_NE(bar(), nullptr);
    QWidget* content = layout->contentColumn();
    const QRect pill = bar()->pillRect().translated(bar()->pos()).toAlignedRect();
    const int band = content->layout()->contentsMargins().bottom();
    EXPECT_EQ(band, layout->assistantBarBand(content));
    const QWidget* page = content->layout()->itemAt(content->layout()->count() - 1)->widget();
    ASSERT_NE(page, nullptr);
    const QRect pageBox(page->mapTo(layout.get(), QPoint(0, 0)), page->size());
    EXPECT_LE(pageBox.bottom() + FourPanelLayout::kAssistantBarBandGap, pill.top()) << "the page ends above the bar";
    EXPECT_NEAR(band, WendoControlPanel::kBottomGap + pill.height() + FourPanelLayout::kAssistantBarBandGap, 2);

    state->read(nestedPopupOpenProvider).set(true);
    EXPECT_EQ(content->layout()->contentsMargins().bottom(), band) << "the page does not move under a pop-up";
    state->read(nestedPopupOpenProvider).set(false);

    QApplication::setActiveWindow(layout.get());
    bar()->field()->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(bar()->isFocused());
    host()->refresh();
    EXPECT_EQ(content->layout()->contentsMargins().bottom(), band) << "the page does not move while typing";

    layout->setLocation(QStringLiteral("/tasks/t1?terminal=s1"));
    EXPECT_EQ(content->layout()->contentsMargins().bottom(), 0);
    layout->setLocation(QStringLiteral("/tasks/t1"));
    EXPECT_EQ(content->layout()->contentsMargins().bottom(), band);
}

// The pages are built, shown and raised after the bar: whatever comes later, the bar lies on top of
// the layout under its pill, with its shadow just under it (before, a sibling raised or added after
// the bar's last refresh covered the pill and drew its texts on it).
TEST_F(WendoBarHostTest, TheBarStaysAboveWhatIsAddedOrRaisedAfterIt)
{
    ASSERT_NE(bar(), nullptr);
    ASSERT_TRUE(bar()->isVisible());
    const auto onTop = [this](const char* step) {
        QApplication::processEvents();
        const QPoint centre = bar()->pillRect().translated(bar()->pos()).center().toPoint();
        QWidget* under = layout->childAt(centre);
        EXPECT_TRUE(under == bar() || bar()->isAncestorOf(under))
            << step << ": " << (under ? under->metaObject()->className() : "nothing") << " lies over the pill";
        auto* halo = layout->findChild<QWidget*>(QStringLiteral("wendo-control-panel-shadow"), Qt::FindDirectChildrenOnly);
        ASSERT_NE(halo, nullptr) << step;
        const QObjectList& children = layout->children();
        EXPECT_EQ(children.indexOf(halo) + 1, children.indexOf(bar())) << step << ": the shadow lies just under the bar";
    };
    onTop("at first");

    // A column raised over its siblings, a page laid over the whole layout and raised again.
    layout->contentColumn()->raise();
    onTop("the content column raised");
    auto* page = new QLabel(QStringLiteral("Documents  + Add document"), layout.get());
    page->setAutoFillBackground(true);
    page->setGeometry(layout->rect());
    page->show();
    onTop("a page added");
    page->raise();
    onTop("the page raised");

    // Raised while a pop-up hides the bar: it is back on top as it shows again.
    state->read(nestedPopupOpenProvider).set(true);
    ASSERT_FALSE(bar()->isVisible());
    layout->contentColumn()->raise();
    page->raise();
    state->read(nestedPopupOpenProvider).set(false);
    ASSERT_TRUE(bar()->isVisible());
    onTop("shown again");
}

// A column the bar does not lie over keeps its whole height.
TEST_F(WendoBarHostTest, OnlyTheColumnsUnderTheBarKeepABand)
{
    QWidget* content = layout->contentColumn();
    const QRect box = content->geometry();
    layout->setAssistantBarRest(QRect(box.right() + 10, box.bottom() - 60, 100, 40));
    EXPECT_EQ(layout->assistantBarBand(content), 0);
    EXPECT_EQ(content->layout()->contentsMargins().bottom(), 0);
    layout->setAssistantBarRest(QRect(box.left() + 10, box.bottom() - 60, 100, 40));
    EXPECT_EQ(layout->assistantBarBand(content), 61 + FourPanelLayout::kAssistantBarBandGap);
    layout->setAssistantBarRest(std::nullopt);
    EXPECT_EQ(content->layout()->contentsMargins().bottom(), 0);
}

// Another workspace gives a fresh bar with that workspace's draft; back again shows the first draft.
TEST_F(WendoBarHostTest, AnotherDraftKeyGivesAFreshBar)
{
    QPointer<WendoControlPanel> first = bar();
    state->read(wendoBarDraftProvider(*key)).setText(QStringLiteral("x"));
    QApplication::processEvents();
    EXPECT_EQ(first->field()->rawText(), QStringLiteral("x"));

    key = WendoBarDraftKey{QStringLiteral("team-b"), QStringLiteral("u1")};
    host()->refresh();
    QApplication::processEvents();
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(bar(), nullptr);
    EXPECT_EQ(bar()->field()->rawText(), QString());

    key = WendoBarDraftKey{QStringLiteral("team-a"), QStringLiteral("u1")};
    host()->refresh();
    QApplication::processEvents();
    EXPECT_EQ(bar()->field()->rawText(), QStringLiteral("x"));
}

TEST_F(WendoBarHostTest, ANestedPopupHidesTheBarAndKeepsIt)
{
    QPointer<WendoControlPanel> shown = bar();
    state->read(nestedPopupOpenProvider).set(true);
    EXPECT_FALSE(shown->isVisible());
    state->read(nestedPopupOpenProvider).set(false);
    EXPECT_EQ(bar(), shown.data());
    EXPECT_TRUE(shown->isVisible());
}

TEST_F(WendoBarHostTest, NotInChatsNorOverATaskTerminal)
{
    layout->setLocation(QStringLiteral("/tasks/t1?terminal=s1"));
    EXPECT_FALSE(bar()->isVisible());
    layout->setLocation(QStringLiteral("/tasks/t1"));
    EXPECT_TRUE(bar()->isVisible());
    state->read(navigationProvider).setActiveFeature(QStringLiteral("chats"));
    EXPECT_FALSE(bar()->isVisible());
}

// The task workspace's wishes: no bar while tasks are selected, the open task as the composer's page.
TEST_F(WendoBarHostTest, TheTaskWorkspaceHidesTheBarWhileSelectingAndOffersTheOpenTask)
{
    TaskAssistantContextNotifier& tasks = state->read(taskAssistantContextProvider);
    const QString token = pageMentionToken(QStringLiteral("t1"), true, QStringLiteral("Ship it"));
    tasks.set({false, token});
    ASSERT_TRUE(bar()->isVisible());
    EXPECT_EQ(bar()->inputs().pageMention, token);

    tasks.set({true, token});
    EXPECT_FALSE(bar()->isVisible());
    tasks.set({false, std::nullopt});
    EXPECT_TRUE(bar()->isVisible());
    EXPECT_FALSE(bar()->inputs().pageMention);

    // Elsewhere the workspace's wishes do not count.
    tasks.set({true, token});
    state->read(navigationProvider).setActiveFeature(QStringLiteral("documents"));
    EXPECT_TRUE(bar()->isVisible());
    EXPECT_NE(bar()->inputs().pageMention, token);
}

// The home screen with a card open: the bar would cover the card's commands, so it stands aside.
TEST_F(WendoBarHostTest, TheHomeScreenHidesTheBarWhileACardIsOpen)
{
    state->read(navigationProvider).setActiveFeature(QStringLiteral("dashboard"));
    layout->setLocation(QStringLiteral("/home"));
    ASSERT_TRUE(bar()->isVisible());
    int screen = 0;
    state->read(dashboardBarAsideProvider).setState(&screen);
    EXPECT_FALSE(bar()->isVisible());
    state->read(dashboardBarAsideProvider).setState(nullptr);
    EXPECT_TRUE(bar()->isVisible());

    // A card left marked open elsewhere does not hide the bar over another feature.
    state->read(dashboardBarAsideProvider).setState(&screen);
    state->read(navigationProvider).setActiveFeature(QStringLiteral("documents"));
    EXPECT_TRUE(bar()->isVisible());
}

// The calendar's new-entry pane brings its own Wendo bar: the app's stands aside meanwhile.
TEST_F(WendoBarHostTest, TheCalendarsDraftPaneHasTheOnlyWendoBar)
{
    state->read(navigationProvider).setActiveFeature(QStringLiteral("calendar"));
    layout->setLocation(QStringLiteral("/calendar"));
    ASSERT_TRUE(bar()->isVisible());
    state->read(calendarDraftProvider).setState(EntryDraft{});
    EXPECT_FALSE(bar()->isVisible());
    state->read(calendarDraftProvider).setState(std::nullopt);
    EXPECT_TRUE(bar()->isVisible());
}

// The bar shows "Sending…" while a routed send of the layout's is on its way.
TEST_F(WendoBarHostTest, TheBarIsSendingWhileARoutedSendIsInFlight)
{
    Completer<void> answered;
    QStringList sent;
    AssistantBarActions::Env actionsEnv;
    actionsEnv.signedInUserId = [] { return std::optional<QString>(QStringLiteral("u1")); };
    actionsEnv.routedSend = [&sent, answered](QString text, QStringList) -> QCoro::Task<ComposerSent> {
        sent.append(text);
        auto waiting = answered.task();
        co_await std::move(waiting);
        ComposerSent done;
        done.roomId = QStringLiteral("wendo-room");
        co_return done;
    };
    actionsEnv.openInRail = [](const QString&) {};
    auto* actions = new AssistantBarActions(*state, std::move(actionsEnv), layout.get());
    auto* own = new WendoBarHost(*layout, *state, actions);
    own->setKeySource([this] { return key; });
    ASSERT_NE(own->bar(), nullptr);
    EXPECT_TRUE(own->bar()->inputs().smartComposer);
    EXPECT_FALSE(own->bar()->inputs().sending);

    EXPECT_TRUE(own->bar()->inputs().onSubmit(QStringLiteral("hello")));
    QApplication::processEvents();
    EXPECT_EQ(sent, QStringList{QStringLiteral("hello")});
    EXPECT_TRUE(own->bar()->inputs().sending);
    EXPECT_NE(own->bar()->findChild<QWidget*>(QStringLiteral("wendo-send-progress")), nullptr);

    answered.complete();
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
    EXPECT_FALSE(own->bar()->inputs().sending);
}

// From 768 points the desktop layout shows the bar, yet a side panel can still leave the content
// narrow: a routed send there opens its room as a page on the window's router, as the window's own
// actions wire it (before, no page opener was wired and the send showed nothing).
TEST_F(WendoBarHostTest, ARoutedSendOnANarrowContentAt780OpensTheRoomAsAPage)
{
    layout.reset();
    auto window = std::make_unique<QWidget>();
    window->resize(780, 800);
    auto* router = new RouterView(RouterSources{}, window.get());
    router->setGeometry(window->rect());
    router->go(QStringLiteral("/tasks"));
    FourPanelLayoutConfig config;
    config.title = QStringLiteral("Tasks");
    config.content = new QLabel(QStringLiteral("content"));
    config.showAssistantBar = true;
    auto* narrowLayout = new FourPanelLayout(config, env, window.get());
    narrowLayout->setGeometry(window->rect());
    window->show();
    narrowLayout->setLocation(QStringLiteral("/tasks"));
    QApplication::processEvents();
    ASSERT_FALSE(narrowLayout->isPhoneLayout());
    ASSERT_TRUE(narrowLayout->contentNarrow()) << "780 - 48 - the side panel leaves under 360 points";

    QStringList inRail;
    AssistantBarActions::Env actionsEnv = AssistantBarActions::windowEnv(*state, narrowLayout);
    actionsEnv.signedInUserId = [] { return std::optional<QString>(QStringLiteral("u1")); };
    actionsEnv.routedSend = [](QString, QStringList) -> QCoro::Task<ComposerSent> {
        ComposerSent done;
        done.roomId = QStringLiteral("r-launch");
        co_return done;
    };
    actionsEnv.openInRail = [&inRail](const QString& roomId) { inRail.append(roomId); };
    auto* actions = new AssistantBarActions(*state, std::move(actionsEnv), narrowLayout);
    auto* own = new WendoBarHost(*narrowLayout, *state, actions);
    own->setKeySource([this] { return key; });
    ASSERT_NE(own->bar(), nullptr);
    ASSERT_TRUE(own->bar()->inputs().smartComposer);

    EXPECT_TRUE(own->bar()->inputs().onSubmit(QStringLiteral("@Launch hello")));
    QStringList routes;
    for (const NavigatorRoute& route : router->rootNavigator()->routes())
        routes.append(route.name);
    EXPECT_TRUE(routes.contains(QStringLiteral("ChatDetailPage:r-launch"))) << routes.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(inRail.isEmpty()) << "a narrow content has no chat rail to open it in";
    // The page is taken down before it mounts: its room screen needs a signed-in chat state.
    window.reset();
}

// The layout's pages go after the layout's own members: its bar goes first, so a page's goodbye to
// the window's state reaches no bar that would read the half-destroyed layout.
TEST_F(WendoBarHostTest, APageLeavingAfterItsLayoutReachesNoBar)
{
    layout.reset();
    bool barHeard = true;
    FourPanelLayoutConfig config;
    config.title = QStringLiteral("Tasks");
    auto* page = new WendoLeavingPage(*state, barHeard);
    config.content = page;
    config.showAssistantBar = true;
    config.bindAssistantBar = &WendoBarHost::bind;
    layout = std::make_unique<FourPanelLayout>(config, env);
    layout->show();
    layout->setLocation(QStringLiteral("/tasks"));
    page->bar = layout->assistantBar();
    ASSERT_FALSE(page->bar.isNull());
    QApplication::processEvents();

    layout.reset();
    EXPECT_FALSE(barHeard) << "the bar outlived the layout it reads";
}

} // namespace
} // namespace tolvik
