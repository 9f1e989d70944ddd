#include "core/theme/apple_colors.h"
#include "core/theme/brightness.h"
#include "core/theme/theme_controller.h"
#include "providers/state/window_owners.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/features/workspace_source.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/time_tracking/running_entries_notifier.h"
#include "providers/state/state_container.h"
#include "support/fakes/fake_clock.h"
#include "widgets/common/overlay_host.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/rail/collapsed_primary_sidebar.h"
#include "widgets/rail/rail_nav_item.h"
#include "widgets/rail/running_clock_dot.h"
#include "widgets/rail/running_clock_label.h"
#include "widgets/rail/workspace_switcher.h"
#include "widgets/rail/workspace_switcher_source.h"
#include "widgets/ui/controls/app_badge.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <memory>

namespace tolvik {
namespace {

class RailTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = std::make_unique<StateContainer>();
        state = std::make_unique<StateContainer>(
            *root, std::vector<ProviderOverride>{navigationProvider.overrideWith(
                       [](StateContainer&) { return std::make_unique<NavigationNotifier>(ActiveFeatureStore{}); })});
        env.state = state.get();
        env.clock = &windowClock(*state);
        env.scheduler = &windowScheduler(*state);
        env.switcher = &source;
        env.navigate = [this](const QString& route) { routes << route; };
        env.currentPath = [this] { return path; };
        env.tasksReturnLocation = [] { return QStringLiteral("/tasks/board/b1"); };
        env.openFeedback = [this](const QString& page) { feedback << page; };
        window.resize(1200, 800);
        new OverlayHost(&window);
        rail = new CollapsedPrimarySidebar(env, &window);
        rail->setGeometry(0, 0, 48, 800);
        window.show();
        QApplication::processEvents();
    }

    test::FakeClock clock;
    std::unique_ptr<StateContainer> root;
    std::unique_ptr<StateContainer> state;
    FixtureWorkspaceSwitcherSource source;
    PrimaryRailEnv env;
    QStringList routes;
    QStringList feedback;
    QString path = "/chats";
    QWidget window;
    CollapsedPrimarySidebar* rail = nullptr;
};

TEST_F(RailTest, WidensOnlyAfterThePointerRests300ms)
{
    rail->pointerEntered();
    clock.advanceMs(250);
    EXPECT_EQ(rail->railWidth(), 48);
    EXPECT_FALSE(rail->expanding());
    clock.advanceMs(100); // 350 ms
    EXPECT_TRUE(rail->expanding());
    clock.advanceMs(CollapsedPrimarySidebar::kExpandMs);
    EXPECT_EQ(rail->railWidth(), 200);
    EXPECT_TRUE(rail->item("rail_chats")->labelShown());
    EXPECT_EQ(rail->item("rail_chats")->toolTip(), ""); // labels show, tooltips drop

    rail->pointerLeft();
    clock.advanceMs(CollapsedPrimarySidebar::kExpandMs);
    EXPECT_EQ(rail->railWidth(), 48);

    // A quick pass never widens it.
    rail->pointerEntered();
    clock.advanceMs(200);
    rail->pointerLeft();
    clock.advanceMs(500);
    EXPECT_EQ(rail->railWidth(), 48);
}

// At every step of the widening the tag's pill stays inside the rail, clear of its edge and
// hairline: the whole word only once it fits, the letter before.
TEST_F(RailTest, TheTagStaysInsideTheRailAsItWidens)
{
    QWidget* tag = rail->findChild<QWidget*>(QStringLiteral("rail_tag_STAGING"));
    ASSERT_NE(tag, nullptr);
    rail->pointerEntered();
    clock.advanceMs(300);
    bool whole = false;
    for (int step = 0; step < CollapsedPrimarySidebar::kExpandMs / 10 + 2; ++step) {
        clock.advanceMs(10);
        const double progress = rail->progress();
        const RailTagLook look = railTagLook(QStringLiteral("STAGING"), progress, rail->width());
        SCOPED_TRACE(testing::Message() << "width " << rail->width() << " showing " << look.shown.toStdString());
        EXPECT_GE(look.pill.left(), 6);
        EXPECT_LE(look.pill.right(), rail->width() - 6);
        EXPECT_EQ(tag->width(), rail->width());
        if (look.shown.size() > 1)
            whole = true;
        else
            EXPECT_EQ(look.shown, QStringLiteral("S"));
    }
    EXPECT_EQ(rail->railWidth(), 200);
    EXPECT_TRUE(whole) << "the open rail shows the whole word";
    EXPECT_EQ(railTagLook(QStringLiteral("STAGING"), 0, 48).shown, QStringLiteral("S"));
}

TEST_F(RailTest, StaysWideWhileTheWorkspaceMenuIsOpen)
{
    rail->pointerEntered();
    rail->switcher()->openMenu();
    rail->pointerLeft();
    clock.advanceMs(400);
    EXPECT_EQ(rail->railWidth(), 200);
    rail->switcher()->menu()->close();
    clock.advanceMs(400);
    EXPECT_EQ(rail->railWidth(), 48);
}

TEST_F(RailTest, GatedRowsJoinOnlyOnceTheGatesSettle)
{
    auto rows = [this] {
        QStringList keys;
        for (auto* row : rail->findChildren<RailNavItem*>())
            if (row->key() != QLatin1String("rail_feedback") && row->key() != QLatin1String("rail_settings")
                && row->key() != QLatin1String("rail_account"))
                keys << row->key();
        return keys;
    };
    auto& source = state->read(workspaceSourceProvider);
    const QString tag = rail->tagText();
    // Signed in, the teams list and synced preferences still on their way.
    WorkspaceSnapshot snapshot;
    snapshot.userId = QStringLiteral("u1");
    snapshot.activeWorkspaceId = QStringLiteral("w1");
    source.setSnapshot(snapshot);
    const QStringList ungated{"rail_tasks", "rail_chats", "rail_documents"};
    EXPECT_EQ(rows(), ungated);

    // The workspace's modules arrive before the gates settle: nothing flips yet.
    snapshot.teams = {WorkspaceTeam{QStringLiteral("w1"), false, QStringLiteral("production"),
                                    {QStringLiteral("dashboard"), QStringLiteral("goals"), QStringLiteral("calendar"),
                                     QStringLiteral("gamification")}}};
    source.setSnapshot(snapshot);
    EXPECT_EQ(rows(), ungated);
    EXPECT_EQ(rail->tagText(), tag);

    // Settled: the workspace's sections join, in rail order, and stay.
    snapshot.teamsLoadedForUser = QStringLiteral("u1");
    snapshot.syncedPrefsUser = QStringLiteral("u1");
    snapshot.syncedPrefsSynced = true;
    source.setSnapshot(snapshot);
    const QStringList all{"rail_dashboard", "rail_goals",     "rail_tasks", "rail_calendar",
                          "rail_chats",     "rail_documents", "rail_wallet"};
    EXPECT_EQ(rows(), all);
    EXPECT_EQ(rail->tagText(), tag);
    // An input going stale again for the same user flips nothing back.
    snapshot.syncedPrefsSynced = false;
    source.setSnapshot(snapshot);
    ASSERT_FALSE(state->read(featureGateSettledProvider).state());
    EXPECT_EQ(rows(), all);
    clock.advanceMs(5000); // nor does the deadline passing
    EXPECT_EQ(rows(), all);
    // Another account starts over.
    snapshot.userId = QStringLiteral("u2");
    snapshot.teamsLoadedForUser.reset();
    source.setSnapshot(snapshot);
    EXPECT_EQ(rows(), ungated);
}

TEST_F(RailTest, TheTasksRowShowsARunningClockWhileNoBadgeTakesTheCorner)
{
    TimeEntry entry;
    entry.id = QStringLiteral("e1");
    auto& running = state->read(runningInWorkspaceProvider);
    auto dot = [this] { return rail->item(QStringLiteral("rail_tasks"))->runningClockDot(); };
    running.setRunning({entry});
    EXPECT_FALSE(dot()->shown()) << "no gamification outside a workspace that has it";

    // A personal space always has gamification.
    WorkspaceSnapshot snapshot;
    snapshot.userId = QStringLiteral("u1");
    snapshot.activeWorkspaceId = QStringLiteral("me");
    snapshot.teams = {WorkspaceTeam{QStringLiteral("me"), true, QStringLiteral("production"), {}}};
    snapshot.teamsLoadedForUser = QStringLiteral("u1");
    snapshot.syncedPrefsUser = QStringLiteral("u1");
    snapshot.syncedPrefsSynced = true;
    state->read(workspaceSourceProvider).setSnapshot(snapshot);
    ASSERT_TRUE(dot()->shown());
    EXPECT_EQ(dot()->accessibleName(), QStringLiteral("A clock is running"));
    // Over the icon's top-right corner, past its edges.
    const QRect at = dot()->geometry();
    EXPECT_LT(at.top(), 10);
    EXPECT_GT(at.right(), 34);

    TimeEntry second = entry;
    second.id = QStringLiteral("e2");
    running.setRunning({entry, second});
    EXPECT_EQ(dot()->accessibleName(), QStringLiteral("2 clocks are running"));
    rail->setBadgeCounts({{QStringLiteral("tasks"), 1}});
    EXPECT_FALSE(dot()->shown());
    rail->setBadgeCounts({});
    EXPECT_TRUE(dot()->shown());
    running.setRunning({});
    EXPECT_FALSE(dot()->shown());
    // Only the tasks row carries it.
    EXPECT_FALSE(rail->item(QStringLiteral("rail_chats"))->runningClockDot()->shown());
}

TEST_F(RailTest, TheTasksRowTicksTheOneLiveClockAndStopsWhenItGoes)
{
    WorkspaceSnapshot snapshot;
    snapshot.userId = QStringLiteral("u1");
    snapshot.activeWorkspaceId = QStringLiteral("me");
    snapshot.teams = {WorkspaceTeam{QStringLiteral("me"), true, QStringLiteral("production"), {}}};
    snapshot.teamsLoadedForUser = QStringLiteral("u1");
    snapshot.syncedPrefsUser = QStringLiteral("u1");
    snapshot.syncedPrefsSynced = true;
    state->read(workspaceSourceProvider).setSnapshot(snapshot);
    QApplication::processEvents();
    const int idleTimers = clock.pendingTimers();

    // Resumed after a pause: the run had worked 10 minutes before this piece began 30 s ago.
    TimeEntry resumed;
    resumed.id = QStringLiteral("e2");
    resumed.running = true;
    resumed.startedAt = clock.now().plusMillis(-30'000);
    resumed.runWorkedSeconds = 600;
    auto& running = state->read(runningInWorkspaceProvider);
    RunningClockLabel* label = rail->item(QStringLiteral("rail_tasks"))->runningClockLabel();
    EXPECT_EQ(rail->item(QStringLiteral("rail_chats"))->runningClockLabel(), nullptr);
    running.setRunning({resumed});
    EXPECT_EQ(label->text(), QStringLiteral("10:30"));
    EXPECT_EQ(label->toolTip(), QStringLiteral("Tracking time — 10:30"));
    EXPECT_TRUE(label->ticking());
    EXPECT_EQ(clock.pendingTimers(), idleTimers + 1);
    clock.advanceMs(3000);
    EXPECT_EQ(label->text(), QStringLiteral("10:33"));

    TimeEntry other = resumed;
    other.id = QStringLiteral("e3");
    running.setRunning({resumed, other});
    EXPECT_FALSE(label->ticking()) << "two live clocks show none";
    EXPECT_EQ(label->text(), QString());
    EXPECT_EQ(label->sizeHint(), QSize(0, 0));

    resumed.runWorkedSeconds = 3600;
    running.setRunning({resumed});
    EXPECT_EQ(label->text(), QStringLiteral("1:00:33"));
    EXPECT_EQ(label->toolTip(), QStringLiteral("Tracking time — 1:00:33"));

    // Another workspace with no live clock: the ticking stops at once.
    const int withTick = clock.pendingTimers();
    running.setRunning({});
    EXPECT_FALSE(label->ticking());
    EXPECT_EQ(clock.pendingTimers(), withTick - 1);
    clock.advanceMs(5000);
    EXPECT_EQ(label->text(), QString());
}

TEST(RailRunningClock, NoGamificationOrAnotherItemKeepsNoTimer)
{
    test::FakeClock clock;
    TimeEntry entry;
    entry.running = true;
    entry.startedAt = clock.now();
    RunningClockLabel tasks(QStringLiteral("tasks"), clock, clock);
    tasks.setClocks(false, {entry});
    RunningClockLabel chats(QStringLiteral("chats"), clock, clock);
    chats.setClocks(true, {entry});
    EXPECT_EQ(clock.pendingTimers(), 0);
    EXPECT_TRUE(tasks.text().isEmpty());
    {
        RunningClockLabel shown(QStringLiteral("tasks"), clock, clock);
        shown.setClocks(true, {entry});
        EXPECT_EQ(shown.text(), QStringLiteral("0:00"));
        EXPECT_EQ(clock.pendingTimers(), 1);
    }
    EXPECT_EQ(clock.pendingTimers(), 0) << "a label that goes away leaves no timer";
    clock.advanceMs(2000);
}

TEST(RunningClockLabel, OnlyTasksWithoutBadgeWithGamificationAndAClock)
{
    struct Case
    {
        RunningClockFacts facts;
        std::optional<QString> label;
    };
    const Case cases[] = {
        {{QStringLiteral("tasks"), 0, true, 1}, QStringLiteral("A clock is running")},
        {{QStringLiteral("tasks"), 0, true, 3}, QStringLiteral("3 clocks are running")},
        {{QStringLiteral("tasks"), 1, true, 3}, std::nullopt},
        {{QStringLiteral("tasks"), 0, false, 3}, std::nullopt},
        {{QStringLiteral("tasks"), 0, true, 0}, std::nullopt},
        {{QStringLiteral("chats"), 0, true, 2}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runningClockLabel(c.facts), c.label) << c.facts.feature.toStdString() << c.facts.running;
}

TEST_F(RailTest, BadgesSelectionAndTaps)
{
    rail->setBadgeCounts({{"chats", 100}, {"tasks", 0}});
    ASSERT_NE(rail->item("rail_chats"), nullptr);
    EXPECT_EQ(rail->item("rail_chats")->badge()->text(), "99+");
    EXPECT_TRUE(rail->item("rail_chats")->badge()->isVisible());
    EXPECT_TRUE(rail->item("rail_tasks")->badge()->isHidden());
    EXPECT_EQ(rail->item("rail_community"), nullptr); // alpha only
    EXPECT_EQ(rail->item("rail_calendar"), nullptr);  // no workspace with the calendar module

    EXPECT_FALSE(rail->item("rail_chats")->selected());
    rail->item("rail_tasks")->activate();
    EXPECT_EQ(routes.last(), "/tasks/board/b1"); // remembered location from outside the tasks area
    EXPECT_EQ(state->read(navigationProvider).state(), (NavigationState{"tasks", QString("explore"), true}));
    EXPECT_TRUE(rail->item("rail_tasks")->selected());
    path = "/tasks/t-1";
    rail->item("rail_tasks")->activate();
    EXPECT_EQ(routes.last(), "/tasks");

    rail->item("rail_feedback")->activate();
    EXPECT_EQ(feedback, QStringList{"tasks/explore"});
    rail->item("rail_settings")->activate();
    EXPECT_EQ(routes.last(), "/settings");
}

// Settings drawn with an accent outline is its selected look; focus that code
// or window activation gives a row draws nothing, the keyboard's draws the ring.
TEST_F(RailTest, RowsShowTheFocusRingOnlyForKeyboardFocus)
{
    QApplication::setActiveWindow(&window);
    RailNavItem* settings = rail->item("rail_settings");
    RailNavItem* tasks = rail->item("rail_tasks");
    clock.advanceMs(1000); // any hover widening has settled
    const QImage idle = settings->grab().toImage();

    settings->setFocus();
    clock.advanceMs(500);
    ASSERT_TRUE(settings->hasFocus());
    EXPECT_FALSE(settings->state().focused);
    EXPECT_EQ(settings->grab().toImage(), idle);

    tasks->setFocus(Qt::MouseFocusReason);
    settings->setFocus(Qt::TabFocusReason);
    clock.advanceMs(500);
    EXPECT_TRUE(settings->state().focused);
    EXPECT_NE(settings->grab().toImage(), idle);

    // Selected without focus: the accent look, and it goes with the section.
    tasks->setFocus(Qt::MouseFocusReason);
    state->read(navigationProvider).setActiveFeature("settings");
    clock.advanceMs(500);
    EXPECT_TRUE(settings->selected());
    EXPECT_NE(settings->grab().toImage(), idle);
    state->read(navigationProvider).setActiveFeature("tasks");
    clock.advanceMs(500);
    EXPECT_FALSE(settings->selected());
    EXPECT_EQ(settings->grab().toImage(), idle);
}

// The keyboard's ring on an idle (dimmed) row reads 3:1 against the rail's own ground, in light and
// in dark: it was painted with the row's 60 % dim and fell to 2.4:1 on the dark rail.
TEST_F(RailTest, AFocusedIdleRowsRingStandsOutFromTheRailInLightAndDark)
{
    QApplication::setActiveWindow(&window);
    for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        ThemeController::instance().setBrightness(brightness);
        QApplication::processEvents();
        // A new brightness builds the rows again.
        RailNavItem* tasks = rail->item("rail_tasks");
        RailNavItem* settings = rail->item("rail_settings");
        ASSERT_FALSE(tasks->selected());
        settings->setFocus(Qt::MouseFocusReason);
        clock.advanceMs(500);
        const QRect box(tasks->mapTo(rail, QPoint(0, 0)), tasks->size());
        const QImage idle = rail->grab(box).toImage().convertToFormat(QImage::Format_RGB32);
        tasks->setFocus(Qt::TabFocusReason);
        clock.advanceMs(500);
        ASSERT_TRUE(tasks->state().focused);
        const QImage focused = rail->grab(box).toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(idle.size(), focused.size());
        int ring = 0;
        for (int y = 0; y < idle.height(); ++y)
            for (int x = 0; x < idle.width(); ++x)
                if (AppleColors::contrastRatio(idle.pixelColor(x, y), focused.pixelColor(x, y)) >= 3.0)
                    ++ring;
        // A 3-wide band round the 40 x 36 row, less what the row's box cuts off.
        EXPECT_GE(ring, 250) << (brightness == Brightness::Dark ? "dark" : "light");
    }
    ThemeController::instance().setBrightness(Brightness::Light);
}

// The switcher by the keyboard alone: its trigger is a stop with the ring, Return and Space
// open the menu, the arrows walk its rows, Escape closes it and the focus is on the trigger again.
TEST_F(RailTest, TheWorkspaceSwitcherWorksByTheKeyboard)
{
    QApplication::setActiveWindow(&window);
    auto* trigger = rail->findChild<AppInteraction*>(QStringLiteral("workspaceSwitcherTrigger"));
    ASSERT_NE(trigger, nullptr);
    EXPECT_TRUE(trigger->focusPolicy() & Qt::TabFocus);
    clock.advanceMs(1000);
    const QImage idle = trigger->grab().toImage();
    for (const Qt::Key opener : {Qt::Key_Return, Qt::Key_Space}) {
        SCOPED_TRACE(opener == Qt::Key_Return ? "Return" : "Space");
        rail->item("rail_settings")->setFocus(Qt::MouseFocusReason);
        clock.advanceMs(500);
        trigger->setFocus(Qt::TabFocusReason);
        clock.advanceMs(500);
        ASSERT_TRUE(trigger->hasFocus());
        EXPECT_NE(trigger->grab().toImage(), idle) << "the keyboard's focus shows a ring";
        QTest::keyClick(trigger, opener);
        QApplication::processEvents();
        ASSERT_TRUE(rail->switcher()->isMenuOpen());
        QWidget* first = QApplication::focusWidget();
        if (first == trigger) {
            QTest::keyClick(trigger, Qt::Key_Down);
            first = QApplication::focusWidget();
        }
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->objectName().startsWith(QStringLiteral("switcher_"))) << first->objectName().toStdString();
        QTest::keyClick(first, Qt::Key_Down);
        QWidget* second = QApplication::focusWidget();
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second, first);
        EXPECT_TRUE(second->objectName().startsWith(QStringLiteral("switcher_"))) << second->objectName().toStdString();
        QTest::keyClick(second, Qt::Key_Up);
        EXPECT_EQ(QApplication::focusWidget(), first);
        QTest::keyClick(first, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_FALSE(rail->switcher()->isMenuOpen());
        EXPECT_EQ(QApplication::focusWidget(), trigger);
        clock.advanceMs(500);
        EXPECT_NE(trigger->grab().toImage(), idle) << "back from the menu by Escape, the ring is on the trigger";
    }
}

TEST_F(RailTest, AccountRowLoadsOnlyWebAvatarAddresses)
{
    struct Case { QString url; QString shown; };
    const Case cases[] = {
        {"https://cdn.example.com/a.png", "https://cdn.example.com/a.png"},
        {"http://cdn.example.com/a.png", "http://cdn.example.com/a.png"},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"/relative/a.png", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        rail->setAccount({"u1", "", c.url});
        EXPECT_EQ(rail->accountAvatarUrl(), c.shown) << c.url.toStdString();
    }
    EXPECT_EQ(rail->item("rail_account")->label(), "User");
    EXPECT_EQ(rail->tagText(), "STAGING");
}

TEST(RailSwitcherEntries, NoTeamsShowsMySpaceDividerCreate)
{
    const std::vector<SwitcherEntry> entries = switcherEntries(SwitcherSnapshot{});
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].kind, SwitcherEntryKind::personal);
    EXPECT_EQ(entries[0].name, "My Space");
    EXPECT_TRUE(entries[0].active);
    EXPECT_EQ(entries[1].kind, SwitcherEntryKind::divider);
    EXPECT_EQ(entries[2].kind, SwitcherEntryKind::create);
    EXPECT_EQ(entries[2].name, "Create workspace");
    EXPECT_EQ(entries[2].value, "__create_workspace");
}

TEST(RailSwitcherEntries, WorkspacesPillsDotsAndNames)
{
    SwitcherSnapshot s;
    s.activeId = "t1";
    s.personalTeamId = QString("p1");
    s.teams = {{"p1", "Home base", {}, {}, {}, {}},
               {"t1", "North", {}, "https://n", "suspended", "Wendo"},
               {"t2", "", {}, "", "online", "Ignored"}};
    s.unread = {{"personal", 150}, {"t1", 4}, {"t2", 7}};
    const std::vector<SwitcherEntry> e = switcherEntries(s);
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[0].name, "Home base");
    EXPECT_EQ(e[0].unreadText, "99+");
    EXPECT_EQ(e[2].value, "t1");
    EXPECT_TRUE(e[2].active);
    EXPECT_EQ(e[2].unreadText, ""); // never on the active one
    EXPECT_EQ(e[2].serverStatus, QString("suspended"));
    EXPECT_EQ(e[2].subtitle, "Wendo");
    EXPECT_EQ(e[3].serverStatus, std::nullopt); // no server: no dot, no assistant name
    EXPECT_EQ(e[3].subtitle, "");
    EXPECT_EQ(e[3].unreadText, "7");
    EXPECT_EQ(switcherActiveName(s), "North");
    EXPECT_EQ(workspaceInitial(""), "T");
    EXPECT_EQ(workspaceInitial("lab"), "L");
    EXPECT_EQ(serverStatusColor("suspended", Brightness::Dark), serverStatusColor("configured", Brightness::Dark));
    EXPECT_NE(serverStatusColor("online", Brightness::Light), serverStatusColor("error", Brightness::Light));
}

TEST_F(RailTest, ChoosingSwitchesAndSwallowsChangeErrors)
{
    source.throwOnWorkspaceChanged = true;
    rail->switcher()->choose("t9");
    EXPECT_EQ(source.switches, QStringList{"t9"});
    EXPECT_EQ(source.workspaceChangedCalls, 1);
    rail->switcher()->choose("t9"); // the active one again still reports a change
    EXPECT_EQ(source.workspaceChangedCalls, 2);

    rail->switcher()->choose("__create_workspace"); // closed without an id
    EXPECT_EQ(source.switches.size(), 2);
    source.createdId = QString("new-team");
    rail->switcher()->choose("__create_workspace");
    EXPECT_EQ(source.switches.last(), "new-team");
}

TEST_F(RailTest, MenuRowsFollowTheEntries)
{
    rail->switcher()->openMenu();
    QApplication::processEvents();
    QStringList names;
    for (QWidget* row : rail->switcher()->menu()->rows())
        names << row->objectName();
    EXPECT_EQ(names, (QStringList{"switcher_personal", "switcher_divider", "switcher___create_workspace"}));
}

} // namespace
} // namespace tolvik
