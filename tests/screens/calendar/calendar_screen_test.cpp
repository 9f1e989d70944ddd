#include "screens/calendar/calendar_screen.h"
#include "screens/calendar/calendar_navigation.h"
#include "widgets/feature_layout/section_nav_sidebar.h"

#include "core/calendar/calendar_days.h"
#include "providers/calendar/calendar_providers.h"
#include "providers/state/state_container.h"
#include "providers/features/feature_gate_providers.h"
#include "models/calendar/calendar_screen_rules.h"
#include "models/calendar/working_hours.h"
#include "providers/connectors/google_connection_provider.h"
#include "providers/meetings/meeting_capture_live.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "utils/async/spawn.h"
#include "widgets/pickers/app_picker_field.h"
#include "widgets/work/linked_pane.h"
#include "screens/calendar/calendar_linked_work.h"
#include "screens/calendar/calendar_pane.h"
#include "screens/calendar/calendar_wendo_bar.h"
#include "widgets/wendo_bar/wendo_control_panel.h"
#include "screens/calendar/calendar_rsvp_bar.h"
#include "screens/meetings/meeting_details_panel.h"
#include "screens/meetings/start_meeting_button.h"
#include "widgets/feature_layout/section_page_header.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_interaction.h"
#include "screens/calendar/calendar_settings_view.h"
#include "screens/work/linked_column_page.h"
#include "screens/work/linked_column_scope.h"
#include "providers/linked_work/linked_column_controller.h"
#include "widgets/calendar/calendar_entry_paint.h"
#include "widgets/calendar/calendar_month_grid.h"
#include "widgets/calendar/calendar_task_drag_row.h"
#include "widgets/calendar/calendar_time_grid.h"
#include "widgets/calendar/calendar_new_entry_form.h"
#include "widgets/common/overlay_host.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/app_menu_item.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/text/app_input.h"

#include "dev_backend.h"
#include "support/calendar_local_test.h"
#include "support/fakes/fake_meeting_capture_port.h"
#include "support/pump_until.h"
#include "providers/calendar/calendar_notifier.h"
#include "services/calendar/calendar_service.h"
#include "services/http/http_transport.h"
#include "utils/time/clock.h"
#include "support/ui/mouse_drag.h"
#include "support/test_session.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

class CalendarScreenTest : public test::CalendarLocalTest
{
protected:
    void SetUp() override
    {
        test::CalendarLocalTest::SetUp();
        window = std::make_unique<test::TestWindow>(process);
    }
    void TearDown() override
    {
        host.reset();
        window.reset();
        test::CalendarLocalTest::TearDown();
    }

    StateContainer& state() { return window->state(); }

    // The screen inside a window with an overlay host, as the app's main window has, so the
    // pane's sheet can open. `beside`: the width the window's rail and sidebar take left of it.
    CalendarScreen& open(int width, std::optional<CalendarViewMode> view = std::nullopt, bool openNew = false,
                         int beside = 0, int height = 800)
    {
        host = std::make_unique<QWidget>();
        new OverlayHost(host.get());
        auto* layout = new QHBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        if (beside > 0) {
            auto* sidebar = new QWidget(host.get());
            sidebar->setFixedWidth(beside);
            layout->addWidget(sidebar);
        }
        auto* made = new CalendarScreen(state(), view, openNew, host.get());
        layout->addWidget(made);
        screen = made;
        screen->setNoticeSink([this](const QString& text, int) { notices.append(text); });
        host->resize(width, height);
        host->show();
        QCoreApplication::processEvents();
        return *screen;
    }

    void press(int key)
    {
        QWidget* target = QApplication::focusWidget();
        if (!target || !screen->isAncestorOf(target))
            target = screen.data();
        QTest::keyClick(target, Qt::Key(key));
        QCoreApplication::processEvents();
    }

    test::TestProcessContext process;
    std::unique_ptr<test::TestWindow> window;
    std::unique_ptr<QWidget> host;
    QPointer<CalendarScreen> screen; // owned by `host`
    QStringList notices;
};

TEST_F(CalendarScreenTest, RouteViewIsStoredForTheWideLayout)
{
    CalendarScreen& calendar = open(1200, CalendarViewMode::month);
    ASSERT_TRUE(test::pumpUntil([&] { return state().read(calendarViewProvider(false)).state() == CalendarViewMode::month; }));
    EXPECT_EQ(state().read(calendarViewProvider(true)).state(), CalendarViewMode::agenda) << "the phone view keeps its own";
    ASSERT_TRUE(test::pumpUntil([&] { return calendar.body() == calendar.monthGrid(); }));
}

TEST_F(CalendarScreenTest, NewOpensAMeetingDraftAtTheNextHalfHour)
{
    const struct
    {
        const char* now;
        const char* start;
        const char* end;
    } cases[] = {{"2026-03-03T10:29:00", "2026-03-03T10:30:00", "2026-03-03T11:00:00"},
                 {"2026-03-03T10:30:00", "2026-03-03T11:00:00", "2026-03-03T11:30:00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now);
        state().read(calendarDraftProvider).setState(std::nullopt);
        process.clock().setWallClock(at(c.now));
        CalendarScreen& calendar = open(1200, std::nullopt, true);
        ASSERT_TRUE(test::pumpUntil([&] { return state().read(calendarDraftProvider).state().has_value(); }));
        const EntryDraft draft = *state().read(calendarDraftProvider).state();
        EXPECT_EQ(draft.start, at(c.start));
        EXPECT_EQ(draft.end, at(c.end));
        EXPECT_EQ(draft.kind, NewEntryKind::meeting);
        ASSERT_TRUE(test::pumpUntil([&] { return calendar.pane()->shownKey() == QLatin1String("draft"); }));
    }
}

// Dragging down an empty stretch of the week opens a meeting draft of that span.
TEST_F(CalendarScreenTest, DraggingOnTheWeekDraftsAMeetingOfThatSpan)
{
    process.clock().setWallClock(at("2026-03-03T08:00:00"));
    CalendarScreen& calendar = open(1200, CalendarViewMode::week);
    ASSERT_TRUE(test::pumpUntil([&] { return calendar.body() == calendar.timeGrid() && calendar.timeGrid()->isVisible(); }));
    CalendarTimeGrid* grid = calendar.timeGrid();
    QWidget* area = grid->dayArea();
    const QList<Instant> days = grid->inputs().days;
    const int column = int(days.indexOf(startOfDay(at("2026-03-04T12:00:00"))));
    ASSERT_GE(column, 0);
    const int x = int(48 + grid->columnWidth() * (column + 0.5));
    test::mouseDrag(area, QPoint(x, 14 * 48 + 5), {QPoint(x, 15 * 48), QPoint(x, 15 * 48 + 30)});

    ASSERT_TRUE(test::pumpUntil([&] { return state().read(calendarDraftProvider).state().has_value(); }));
    const EntryDraft draft = *state().read(calendarDraftProvider).state();
    EXPECT_EQ(draft.start, at("2026-03-04T14:00:00"));
    EXPECT_EQ(draft.end, at("2026-03-04T16:00:00"));
    EXPECT_EQ(draft.kind, NewEntryKind::meeting);
    ASSERT_TRUE(test::pumpUntil([&] { return calendar.pane() && calendar.pane()->shownKey() == QLatin1String("draft"); }));
}

TEST_F(CalendarScreenTest, KeysStepByTheViewAndLeaveTypedTitlesAlone)
{
    process.clock().setWallClock(at("2026-03-17T09:00:00"));
    state().read(calendarAnchorProvider).setState(at("2026-03-17T00:00:00"));
    CalendarScreen& calendar = open(1200);
    calendar.setFocus();
    press(Qt::Key_M);
    ASSERT_TRUE(test::pumpUntil([&] { return calendar.mode() == CalendarViewMode::month; }));
    press(Qt::Key_K);
    EXPECT_EQ(state().read(calendarAnchorProvider).state(), at("2026-04-01T00:00:00"));
    press(Qt::Key_J);
    EXPECT_EQ(state().read(calendarAnchorProvider).state(), at("2026-03-01T00:00:00"));
    press(Qt::Key_A);
    ASSERT_TRUE(test::pumpUntil([&] { return calendar.mode() == CalendarViewMode::agenda; }));
    press(Qt::Key_K);
    EXPECT_EQ(state().read(calendarAnchorProvider).state(), at("2026-03-15T00:00:00"));

    // C drafts a meeting; letters typed into its title stay there.
    press(Qt::Key_C);
    ASSERT_TRUE(test::pumpUntil([&] { return calendar.pane() && calendar.pane()->form(); }));
    const Instant anchor = state().read(calendarAnchorProvider).state();
    const EntryDraft before = *state().read(calendarDraftProvider).state();
    QWidget* title = calendar.pane()->form()->titleField()->editor();
    title->setFocus();
    QTest::keyClicks(title, QStringLiteral("kc"));
    QCoreApplication::processEvents();
    EXPECT_EQ(state().read(calendarAnchorProvider).state(), anchor);
    const EntryDraft after = *state().read(calendarDraftProvider).state();
    EXPECT_EQ(after.title, QStringLiteral("kc"));
    EXPECT_EQ(after.start, before.start) << "C did not replace the draft being typed";
    // Escape still closes from the field.
    QTest::keyClick(title, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(state().read(calendarDraftProvider).state());
}

// Signed in, opening reads the shown range once, and each step of the view its new range once
// and nothing else; a range already in memory shows at once and is only read again.
TEST_F(CalendarScreenTest, EachStepReadsOnlyTheRangeItShows)
{
    process.clock().setWallClock(at("2026-03-17T09:00:00"));
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    window->signIn(ada);
    state().read(calendarAnchorProvider).setState(at("2026-03-17T00:00:00"));
    const auto reads = [this] {
        QStringList ranges;
        for (const devbackend::HttpRequest& request : process.backend()->requestsTo(QStringLiteral("/api/v1/calendar/entries"), "GET"))
            ranges.append(request.query);
        return ranges;
    };
    const auto settled = [this] {
        const CalendarState& now = state().read(calendarProvider).state();
        const auto range = now.activeKey ? now.ranges.constFind(*now.activeKey) : now.ranges.constEnd();
        return range != now.ranges.constEnd() && !range->loading;
    };
    // Built as the router builds it: without a window first, then placed in a wide one.
    host = std::make_unique<QWidget>();
    new OverlayHost(host.get());
    auto* layout = new QHBoxLayout(host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* made = new CalendarScreen(state());
    screen = made;
    test::drainEvents(5);
    layout->addWidget(made);
    host->resize(1200, 800);
    host->show();
    CalendarScreen& calendar = *made;
    calendar.setFocus();
    ASSERT_TRUE(test::pumpUntil(settled));
    test::drainEvents(20);
    // Opened: only the week it shows, never a range of the narrow view it had before its window.
    const QString week = CalendarRangeQuery::forView(CalendarViewMode::week, at("2026-03-17T00:00:00")).key();
    const QStringList opened = reads();
    ASSERT_EQ(opened.size(), 1) << opened.join(QLatin1String(" | ")).toStdString();
    EXPECT_EQ(state().read(calendarProvider).state().activeKey, week);
    EXPECT_EQ(state().read(calendarProvider).state().ranges.size(), 1);

    press(Qt::Key_K);
    ASSERT_TRUE(test::pumpUntil([&] { return reads().size() > 1 && settled(); }));
    test::drainEvents(20);
    QStringList stepped = reads();
    ASSERT_EQ(stepped.size(), 2) << stepped.join(QLatin1String(" | ")).toStdString();
    EXPECT_NE(stepped.at(1), stepped.at(0)) << "the next week is read";

    // Back to the first week: it is in memory, so only the network is asked, once.
    press(Qt::Key_J);
    ASSERT_TRUE(test::pumpUntil([&] { return reads().size() > 2 && settled(); }));
    test::drainEvents(20);
    stepped = reads();
    ASSERT_EQ(stepped.size(), 3) << stepped.join(QLatin1String(" | ")).toStdString();
    EXPECT_EQ(state().read(calendarProvider).state().activeKey, week);
    EXPECT_EQ(stepped.at(2), stepped.at(0));
}

TEST_F(CalendarScreenTest, NoShortcutBelowTheWideWidth)
{
    CalendarScreen& calendar = open(700);
    calendar.setFocus();
    const Instant anchor = state().read(calendarAnchorProvider).state();
    const CalendarViewMode mode = calendar.mode();
    for (int key : {Qt::Key_K, Qt::Key_M, Qt::Key_C})
        QTest::keyClick(&calendar, Qt::Key(key));
    QCoreApplication::processEvents();
    EXPECT_EQ(state().read(calendarAnchorProvider).state(), anchor);
    EXPECT_EQ(calendar.mode(), mode);
    EXPECT_FALSE(state().read(calendarDraftProvider).state());
}

TEST_F(CalendarScreenTest, PaneShowsDraftBeforeSettingsBeforeSelection)
{
    CalendarScreen& calendar = open(1200);
    CalendarDueItem due;
    due.id = QStringLiteral("t1");
    due.title = QStringLiteral("Ship it");
    due.dueDate = dayKey(state().read(calendarAnchorProvider).state());
    CalendarPane& pane = *calendar.pane();
    CalendarPaneInputs inputs;
    inputs.selected = CalendarItem(due);
    inputs.draft = EntryDraft::at(at("2026-03-03T10:30:00"));
    pane.setInputs(inputs);
    EXPECT_EQ(pane.shownKey(), QStringLiteral("draft"));
    inputs.draft.reset();
    inputs.settingsOpen = true;
    pane.setInputs(inputs);
    EXPECT_EQ(pane.shownKey(), QStringLiteral("settings"));
    inputs.settingsOpen = false;
    pane.setInputs(inputs);
    EXPECT_EQ(pane.shownKey(), QStringLiteral("due:t1"));

    // Opening the settings clears the selection and the draft.
    state().read(calendarSelectedKeyProvider).setState(QStringLiteral("due:t1"));
    state().read(calendarDraftProvider).setState(EntryDraft::at(at("2026-03-03T10:30:00")));
    openCalendarSettings(state());
    EXPECT_FALSE(state().read(calendarSelectedKeyProvider).state());
    EXPECT_FALSE(state().read(calendarDraftProvider).state());
    ASSERT_TRUE(test::pumpUntil([&] { return calendar.pane() && calendar.pane()->shownKey() == QLatin1String("settings"); }));
}

TEST_F(CalendarScreenTest, WideWindowsOpenThePaneInTheLinkedColumnOverTheWeek)
{
    const struct
    {
        int width;
        bool startsOpen; // roomy: the column stands beside the views at once
    } cases[] = {{1440, true}, {800, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        state().read(calendarDraftProvider).setState(std::nullopt);
        CalendarScreen& calendar = open(c.width);
        QCoreApplication::processEvents();
        ASSERT_NE(calendar.columnPage(), nullptr);
        EXPECT_EQ(calendar.columnController()->subjectKey(), std::optional<QString>(QStringLiteral("calendar")));
        // The header builds its actions again as its width changes: the toggle is looked up each time.
        auto toggle = [&] { return calendar.header()->findChild<LinkedPaneToggle*>(QStringLiteral("linked-work-toggle")); };
        ASSERT_TRUE(test::pumpUntil([&] { return toggle() && toggle()->isVisible(); }));
        EXPECT_EQ(toggle()->isOpen(), c.startsOpen);
        EXPECT_EQ(calendar.paneColumn() != nullptr, c.startsOpen);

        // A draft opens the column with the form laid over the resting week.
        calendar.newAt(NewEntryKind::meeting);
        ASSERT_TRUE(test::pumpUntil([&] {
            return calendar.paneColumn() && calendar.openedPane() && calendar.openedPane()->shownKey() == QLatin1String("draft");
        }));
        EXPECT_EQ(calendar.paneColumn()->accessibleName(), QStringLiteral("This week"));
        EXPECT_TRUE(calendar.paneColumn()->isAncestorOf(calendar.openedPane()));
        EXPECT_TRUE(calendar.openedPane()->isVisible());
        EXPECT_EQ(calendar.pane(), calendar.openedPane());
        ASSERT_NE(calendar.restingPane(), nullptr);
        EXPECT_EQ(calendar.restingPane()->shownKey(), QStringLiteral("week")) << "the resting pane ignores the draft";
        EXPECT_TRUE(test::pumpUntil([&] { return toggle() && toggle()->isOpen(); }));

        // Its close clears the draft; the week shows in the column again.
        auto* close = calendar.openedPane()->findChild<AppInteraction*>(QStringLiteral("calendar-pane-close"));
        ASSERT_NE(close, nullptr);
        close->activate();
        ASSERT_TRUE(test::pumpUntil([&] { return calendar.openedPane() == nullptr; }));
        EXPECT_FALSE(state().read(calendarDraftProvider).state());
        EXPECT_EQ(calendar.pane(), calendar.restingPane());
        ASSERT_TRUE(test::pumpUntil([&] { return calendar.restingPane()->isVisible(); }));

        // The header's toggle hides the column; opening the settings brings it back with them.
        toggle()->button()->activate();
        ASSERT_TRUE(test::pumpUntil([&] { return calendar.paneColumn() == nullptr; }));
        EXPECT_TRUE(test::pumpUntil([&] { return toggle() && !toggle()->isOpen(); }));
        openCalendarSettings(state());
        ASSERT_TRUE(test::pumpUntil([&] {
            return calendar.paneColumn() && calendar.openedPane() && calendar.openedPane()->shownKey() == QLatin1String("settings");
        }));
        EXPECT_TRUE(test::pumpUntil([&] { return toggle() && toggle()->isOpen(); }));

        // Work opened from the pane goes to the column around it, over the pane.
        EXPECT_TRUE(LinkedColumnScope::openIn(calendar.openedPane(), LinkedColumnItem::task(QStringLiteral("t1"))));
        ASSERT_TRUE(calendar.columnController()->item().has_value());
        EXPECT_EQ(calendar.columnController()->item()->id, QStringLiteral("t1"));
        calendar.closePane();
    }
}

TEST_F(CalendarScreenTest, HeaderFoldsItsLesserActionsToKeepTheTitleReadable)
{
    const struct
    {
        int width;
        bool paneOpen; // an opened pane covers the column and the header stops at it
        bool crowded;
        int beside = 0; // the rail and the calendar's sidebar, as the window lays them
        const char* anchor = "2026-03-03T00:00:00";
    } cases[] = {{1440, false, false}, {1440, true, false}, {800, true, true}, {420, false, true},
                 {800, true, true, 328}, {800, false, true, 328},
                 // A week across the year's end has the longest title.
                 {800, true, true, 328, "2026-12-28T00:00:00"}, {1100, true, false, 328, "2026-12-28T00:00:00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << (c.paneOpen ? " with the pane" : "") << " beside " << c.beside
                                        << " from " << c.anchor);
        state().read(calendarSettingsOpenProvider).setState(false);
        process.clock().setWallClock(at("2026-03-17T09:00:00"));
        state().read(calendarAnchorProvider).setState(at(c.anchor));
        CalendarScreen& calendar = open(c.width, std::nullopt, false, c.beside);
        if (c.paneOpen)
            openCalendarSettings(state());
        ASSERT_TRUE(test::pumpUntil([&] { return calendar.headerCrowded() == c.crowded && (!c.paneOpen || calendar.openedPane()); }));
        QCoreApplication::processEvents();
        SectionPageHeader* header = calendar.header();
        auto* title = header->findChild<QLabel*>(QStringLiteral("section-page-title"));
        ASSERT_NE(title, nullptr);
        EXPECT_GE(title->width(), kCalendarTitleRoom);
        // The whole range reads, never cut short.
        EXPECT_EQ(title->text(), header->plainTitle());
        EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text()));
        // Every action lies inside the header, none cut at its edge nor under the column.
        QWidget* column = calendar.paneColumn();
        for (QWidget* action : header->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!action->isVisible() || action == title)
                continue;
            EXPECT_LE(action->geometry().right(), header->width()) << action->objectName().toStdString();
            if (column && column->isVisible()) {
                const QRect onPage(action->mapTo(calendar.columnPage(), QPoint(0, 0)), action->size());
                EXPECT_FALSE(onPage.intersects(column->geometry())) << action->objectName().toStdString();
            }
        }
        auto* more = header->findChild<AnchoredMenu*>(QStringLiteral("calendar-more-menu"));
        ASSERT_EQ(more != nullptr, c.crowded);
        EXPECT_EQ(header->findChild<QWidget*>(QStringLiteral("calendar-today")) == nullptr, c.crowded);
        if (!more)
            continue;
        // Folded in order: Today, the views, then the settings (wide) or the week (narrow).
        const QStringList order{QStringLiteral("Today"), QStringLiteral("Views and layers"),
                                c.width >= kCalendarWideWidth ? QStringLiteral("Calendar settings") : QStringLiteral("This week")};
        more->open();
        QStringList labels;
        AppMenuItem* today = nullptr;
        for (QWidget* row : more->rows())
            if (auto* item = dynamic_cast<AppMenuItem*>(row)) {
                labels.append(item->accessibleName());
                if (item->accessibleName() == QLatin1String("Today"))
                    today = item;
            }
        EXPECT_EQ(labels, order.mid(0, calendar.headerFold()));
        ASSERT_NE(today, nullptr);
        Q_EMIT today->tapped();
        EXPECT_EQ(state().read(calendarAnchorProvider).state(), at("2026-03-17T00:00:00"));
    }
}

TEST_F(CalendarScreenTest, TheTitleStaysWholeBesideTheNewEntryPaneAtEveryWideWidth)
{
    // The week across the year's end has the longest title; the header either keeps room for it
    // beside the pane or runs across the page, at every width the column is offered.
    process.clock().setWallClock(at("2026-12-29T09:00:00"));
    state().read(calendarAnchorProvider).setState(at("2026-12-28T00:00:00"));
    for (int height : {800, 560}) {
        for (int width = kCalendarWideWidth; width <= 1440; width += 16) {
            SCOPED_TRACE(testing::Message() << width << "x" << height << " beside 328");
            CalendarScreen& calendar = open(width, std::nullopt, false, 328, height);
            calendar.newAt(NewEntryKind::meeting);
            ASSERT_TRUE(test::pumpUntil(
                [&] { return calendar.openedPane() && calendar.openedPane()->shownKey() == QLatin1String("draft"); }));
            QCoreApplication::processEvents();
            SectionPageHeader* header = calendar.header();
            auto* title = header->findChild<QLabel*>(QStringLiteral("section-page-title"));
            ASSERT_NE(title, nullptr);
            EXPECT_EQ(title->text(), header->plainTitle());
            EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text()));
            calendar.closePane();
        }
    }
}

TEST_F(CalendarScreenTest, NewEntryPaneKeepsItsWendoBarWholeOnASmallWindow)
{
    // 800 wide with the rail and the calendar's sidebar beside it: the pane is half the window;
    // a short window leaves the form less height than it asks for.
    for (int height : {800, 560, 440}) {
        SCOPED_TRACE(testing::Message() << "800x" << height);
        CalendarScreen& calendar = open(800, std::nullopt, false, 328, height);
        calendar.newAt(NewEntryKind::meeting);
        ASSERT_TRUE(test::pumpUntil(
            [&] { return calendar.openedPane() && calendar.openedPane()->shownKey() == QLatin1String("draft"); }));
        auto* bar = calendar.openedPane()->findChild<CalendarWendoBar*>();
        ASSERT_NE(bar, nullptr);
        auto* pill = bar->findChild<WendoControlPanel*>();
        ASSERT_NE(pill, nullptr);
        ASSERT_TRUE(test::pumpUntil([&] { return bar->isVisible() && pill->isVisible() && pill->width() > 0; }));
        QCoreApplication::processEvents();
        // The pill lies inside its footer, and the footer inside the pane.
        EXPECT_TRUE(bar->rect().contains(pill->geometry())) << pill->geometry().x() << "," << pill->geometry().y() << " "
                                                            << pill->width() << "x" << pill->height() << " in "
                                                            << bar->width() << "x" << bar->height();
        const QRect inPane(bar->mapTo(calendar.openedPane(), QPoint(0, 0)), bar->size());
        EXPECT_TRUE(calendar.openedPane()->rect().contains(inPane));
        // And the pane inside the window, so the bar is not cut at its bottom.
        const QRect inWindow(calendar.openedPane()->mapTo(host.get(), QPoint(0, 0)), calendar.openedPane()->size());
        EXPECT_TRUE(host->rect().contains(inWindow)) << inWindow.bottom() << " below " << host->height();
        calendar.closePane();
    }
}

TEST_F(CalendarScreenTest, NarrowWindowsHaveNoColumnAndGoBackToItWhenWidened)
{
    CalendarScreen& calendar = open(600);
    calendar.newAt(NewEntryKind::meeting);
    ASSERT_TRUE(test::pumpUntil([&] { return calendar.sheet() != nullptr; }));
    EXPECT_FALSE(calendar.columnPage()->columnLayout().available);
    EXPECT_EQ(calendar.paneColumn(), nullptr);
    EXPECT_EQ(calendar.openedPane(), nullptr) << "the sheet holds the draft, not a column";
    calendar.sheet()->dismiss();
    ASSERT_TRUE(test::pumpUntil([&] { return calendar.sheet() == nullptr; }));

    host->resize(1440, 800);
    ASSERT_TRUE(test::pumpUntil([&] { return calendar.paneColumn() && calendar.restingPane(); }));
    EXPECT_EQ(calendar.restingPane()->shownKey(), QStringLiteral("week"));
    host->resize(600, 800);
    ASSERT_TRUE(test::pumpUntil([&] { return calendar.paneColumn() == nullptr; }));
    EXPECT_FALSE(calendar.columnPage()->columnLayout().available);
}

TEST_F(CalendarScreenTest, ClosingTheNarrowSheetClearsLikeEscape)
{
    CalendarScreen& calendar = open(600);
    calendar.newAt(NewEntryKind::meeting);
    ASSERT_TRUE(test::pumpUntil([&] { return calendar.sheet() != nullptr; }));
    ASSERT_TRUE(test::pumpUntil([&] { return calendar.pane() && calendar.pane()->shownKey() == QLatin1String("draft"); }));
    calendar.sheet()->dismiss();
    ASSERT_TRUE(test::pumpUntil([&] { return calendar.sheet() == nullptr; }));
    EXPECT_FALSE(state().read(calendarDraftProvider).state());
    EXPECT_FALSE(state().read(calendarSelectedKeyProvider).state());
    EXPECT_FALSE(state().read(calendarSettingsOpenProvider).state());
}

TEST_F(CalendarScreenTest, NarrowNewOffersTheThreeKinds)
{
    CalendarScreen& calendar = open(600);
    auto* menu = calendar.findChild<AnchoredMenu*>(QStringLiteral("calendar-new-menu"));
    ASSERT_NE(menu, nullptr);
    menu->open();
    QStringList labels;
    AppMenuItem* task = nullptr;
    for (QWidget* row : menu->rows())
        if (auto* item = dynamic_cast<AppMenuItem*>(row)) {
            labels.append(item->accessibleName());
            if (item->accessibleName() == QLatin1String("Task"))
                task = item;
        }
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Meeting"), QStringLiteral("Focus time"), QStringLiteral("Task")}));
    ASSERT_NE(task, nullptr);
    Q_EMIT task->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return state().read(calendarDraftProvider).state().has_value(); }));
    EXPECT_EQ(state().read(calendarDraftProvider).state()->kind, NewEntryKind::task);
}

TEST_F(CalendarScreenTest, HeaderStartsAMeetingAtEveryWidth)
{
    for (const int width : {1200, 500}) {
        SCOPED_TRACE(width);
        CalendarScreen& made = open(width);
        EXPECT_EQ(made.header()->findChildren<StartMeetingButton*>().size(), 1);
    }
}

TEST_F(CalendarScreenTest, NarrowToggleOpensTheWeekInTheSheet)
{
    CalendarScreen& made = open(500);
    auto* toggle = made.header()->findChild<LinkedPaneToggle*>(QStringLiteral("linked-work-toggle"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->isOpen());
    toggle->button()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return made.sheet() != nullptr && made.pane() != nullptr; }));
    EXPECT_EQ(made.pane()->shownKey(), QStringLiteral("week"));
}

TEST_F(CalendarScreenTest, AFailedMeetingSaveSaysItStaysToDiscard)
{
    // Signed out, the calendar adds nothing: the save fails.
    CalendarScreen& calendar = open(1200);
    state().read(calendarDraftProvider).setState(EntryDraft::at(at("2026-03-03T10:30:00")));
    QCoro::Task<void> saving = calendar.saveDraft();
    ASSERT_TRUE(test::pumpUntil([&] { return !notices.isEmpty(); }));
    EXPECT_EQ(notices, QStringList{QStringLiteral("Couldn't add it to your calendar. It stays on the calendar to Discard.")});
    EXPECT_FALSE(state().read(calendarDraftProvider).state());
    EXPECT_FALSE(state().read(calendarSavingProvider).state());
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

// The settings view's groups by their titles, as a reader meets them.
QStringList calendarSettingsGroups(QWidget& view)
{
    QCoreApplication::processEvents();
    QStringList titles;
    for (QWidget* group : view.findChildren<QWidget*>(QStringLiteral("calendar-settings-group")))
        titles.append(group->accessibleName());
    return titles;
}

TEST(CalendarSettingsViewTest, WorkingHoursAndBookingOnlyInAlpha)
{
    test::TestProcessContext process;
    test::TestWindow window(process);
    for (const BuildChannel channel : {BuildChannel::production, BuildChannel::alpha}) {
        SCOPED_TRACE(int(channel));
        FeaturePolicyContext context;
        context.channel = channel;
        StateContainer scope(window.state(), {featurePolicyContextProvider.overrideWithValue(context),
                                              featurePolicyDecisionProvider.inScope()});
        CalendarSettingsView view(scope);
        const QStringList groups = calendarSettingsGroups(view);
        EXPECT_TRUE(groups.contains(QStringLiteral("Google Calendar")));
        EXPECT_EQ(groups.contains(QStringLiteral("Working hours")), channel == BuildChannel::alpha);
        EXPECT_EQ(groups.contains(QStringLiteral("Booking page")), channel == BuildChannel::alpha);
    }
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

QStringList calendarPaneTexts(QWidget& pane)
{
    QStringList texts;
    for (QLabel* label : pane.findChildren<QLabel*>())
        texts.append(label->text());
    return texts;
}

TEST(CalendarPaneTest, MeetingPaneShowsTheAnswerBarOnlyForInvitesAndWhatAHeldMeetingLeft)
{
    test::TestProcessContext process;
    test::TestWindow window(process);
    CalendarPane pane(window.state(), {});
    CalendarMeetingItem meeting;
    meeting.id = QStringLiteral("m1");
    meeting.title = QStringLiteral("Vendor demo");
    meeting.startAt = Instant::fromSeconds(1'700'000'000);
    meeting.endAt = meeting.startAt.plusMicros(3'600'000'000LL);
    meeting.source = CalendarSource::google;
    meeting.peopleCount = 3;
    meeting.declined = true;
    meeting.held = CalendarHeld{3900, true, false, 0, 2};
    CalendarPaneInputs inputs;
    inputs.selected = CalendarItem(meeting);
    inputs.now = meeting.endAt.plusMicros(1);
    pane.setInputs(inputs);
    EXPECT_EQ(pane.shownKey(), QStringLiteral("meeting:m1"));
    ASSERT_EQ(pane.findChildren<CalendarRsvpBar*>().size(), 1);
    const QStringList texts = calendarPaneTexts(pane);
    EXPECT_TRUE(texts.contains(QStringLiteral("Held · 1h 05m · recorded")));
    EXPECT_TRUE(texts.contains(QStringLiteral("2 tasks made in this meeting")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Declined. It stays on your calendar, faded, and stops counting as busy.")));

    // Alone in it: nothing to answer.
    meeting.peopleCount = 1;
    inputs.selected = CalendarItem(meeting);
    pane.setInputs(inputs);
    EXPECT_TRUE(pane.findChildren<CalendarRsvpBar*>().isEmpty());
}

CalendarMeetingItem calendarPaneMeeting()
{
    CalendarMeetingItem meeting;
    meeting.id = QStringLiteral("m2");
    meeting.title = QStringLiteral("Planning");
    meeting.startAt = Instant::fromSeconds(1'700'000'000);
    meeting.endAt = meeting.startAt.plusMicros(3'600'000'000LL);
    meeting.source = CalendarSource::google;
    meeting.peopleCount = 1;
    meeting.task = CalendarTaskRef{QStringLiteral("t1"), QStringLiteral("Write the plan")};
    return meeting;
}

TEST(CalendarPaneTest, AKnownMeetingShowsItsDetailsWithTheCalendarsAdditionsAtTheEnd)
{
    test::TestProcessContext process;
    test::TestWindow window(process);
    StateContainer scope(window.state(), {isMeetingCaptureAvailableProvider.overrideWithValue(true)});
    CalendarPane pane(scope, {});
    const CalendarMeetingItem meeting = calendarPaneMeeting();
    CalendarPaneInputs inputs;
    inputs.selected = CalendarItem(meeting);
    inputs.now = meeting.startAt;
    pane.setInputs(inputs);
    // Not readable (no account here): the calendar's own pane, without a spinner, with the extras.
    EXPECT_TRUE(pane.findChildren<MeetingDetailsPanel*>().isEmpty());
    EXPECT_EQ(pane.findChildren<QWidget*>(QStringLiteral("calendar-meeting-loading")).size(), 0);
    ASSERT_EQ(pane.findChildren<QWidget*>(QStringLiteral("calendar-meeting-extras")).size(), 1);

    // The details arrive: the meetings area's panel holds the extras and the task's linked work.
    ScheduledCall details;
    details.id = meeting.id;
    details.title = meeting.title;
    details.scheduledStart = meeting.startAt;
    details.scheduledEndAt = meeting.endAt;
    details.taskId = QStringLiteral("t1");
    scope.read(calendarMeetingDetailsProvider(meeting.id)).setState(CalendarMeetingDetails{details, std::nullopt, false});
    QCoreApplication::processEvents();
    const auto panels = pane.findChildren<MeetingDetailsPanel*>();
    ASSERT_EQ(panels.size(), 1);
    EXPECT_EQ(panels.front()->titleText(), QStringLiteral("Planning"));
    const auto extras = panels.front()->findChildren<QWidget*>(QStringLiteral("calendar-meeting-extras"));
    ASSERT_EQ(extras.size(), 1);
    const auto work = extras.front()->findChildren<CalendarLinkedWork*>();
    ASSERT_EQ(work.size(), 1);
    EXPECT_EQ(work.front()->subject(), CalendarLinkedWork::Subject::task);
    EXPECT_EQ(work.front()->subjectId(), QStringLiteral("t1"));
    auto* record = extras.front()->findChild<AppButton*>(QStringLiteral("calendar-record-in-person"));
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->isEnabled()); // nothing records here
    // Pressed, it records this meeting, under its title, with no question where it goes.
    test::FakeMeetingCapturePort capture;
    const test::InstalledMeetingCapture installed(&capture);
    pane.resize(420, 900);
    pane.show();
    ASSERT_TRUE(test::pumpUntil([record] { return record->isVisible(); }));
    QTest::mouseClick(record, Qt::LeftButton, {}, record->rect().center());
    EXPECT_EQ(capture.calls, QStringList{QStringLiteral("in person ") + meeting.id + QStringLiteral(" \"Planning\"")});
}

TEST(CalendarPaneTest, RecordInPersonOnlyForUpcomingMeetingsNotFromTheDevice)
{
    test::TestProcessContext process;
    test::TestWindow window(process);
    StateContainer scope(window.state(), {isMeetingCaptureAvailableProvider.overrideWithValue(true)});
    const QString wontRecord = QStringLiteral("Wendo won't record this one on this computer.");
    const struct
    {
        const char* name;
        std::function<void(CalendarMeetingItem&, Instant&)> change;
        bool button;
        bool wontRecordLine;
        bool recordRow;
    } cases[] = {
        {"upcoming", [](CalendarMeetingItem&, Instant&) {}, true, false, false},
        {"from the device", [](CalendarMeetingItem& m, Instant&) { m.source = CalendarSource::device; }, false, false, false},
        {"past", [](CalendarMeetingItem& m, Instant& now) { now = m.endAt.plusMicros(1); }, false, false, false},
        {"cancelled", [](CalendarMeetingItem& m, Instant&) { m.status = CalendarMeetingStatus::cancelled; }, false, false, false},
        {"off without a link", [](CalendarMeetingItem& m, Instant&) { m.recordCapture = false; }, true, true, false},
        {"off with a link",
         [](CalendarMeetingItem& m, Instant&) {
             m.recordCapture = false;
             m.externalLink = QStringLiteral("https://meet.example.com/abc");
         },
         true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CalendarPane pane(scope, {});
        CalendarMeetingItem meeting = calendarPaneMeeting();
        meeting.task.reset();
        meeting.roomId = QStringLiteral("r1");
        Instant now = meeting.startAt;
        c.change(meeting, now);
        CalendarPaneInputs inputs;
        inputs.selected = CalendarItem(meeting);
        inputs.now = now;
        pane.setInputs(inputs);
        EXPECT_EQ(pane.findChild<AppButton*>(QStringLiteral("calendar-record-in-person")) != nullptr, c.button);
        EXPECT_EQ(pane.findChild<QWidget*>(QStringLiteral("calendar-record-capture")) != nullptr, c.recordRow);
        // The row in its off state says it too; the line under the button only without a link.
        const qsizetype lines = calendarPaneTexts(pane).count(wontRecord);
        EXPECT_EQ(lines, (c.wontRecordLine && !c.recordRow ? 1 : 0) + (c.recordRow ? 1 : 0));
        // A room's linked work, never the task's, still shows when past or cancelled.
        const auto work = pane.findChildren<CalendarLinkedWork*>();
        ASSERT_EQ(work.size(), 1);
        EXPECT_EQ(work.front()->subject(), CalendarLinkedWork::Subject::room);
    }
}



// Held recordings as the capture service would count them.
class CalendarTestHeldCount : public MeetingCaptureHeldCount
{
public:
    CalendarTestHeldCount() : MeetingCaptureHeldCount(nullptr) {}
    using MeetingCaptureHeldCount::setState;
};

TEST(CalendarPaneTest, WeekIndexDueRowsDragOnlyOverAGridAndHeldRecordingsOfferThePick)
{
    test::TestProcessContext process;
    test::TestWindow window(process);
    CalendarTestHeldCount* held = nullptr;
    StateContainer scope(window.state(), {meetingCaptureHeldCountProvider.overrideWith([&held](StateContainer&) {
                             auto made = std::make_unique<CalendarTestHeldCount>();
                             held = made.get();
                             return made;
                         })});
    CalendarPane pane(scope, {});
    CalendarDueItem due;
    due.id = QStringLiteral("t7");
    due.title = QStringLiteral("Send the quote");
    due.dueDate = QStringLiteral("2023-11-16");
    CalendarPaneInputs inputs;
    inputs.weekItems = {CalendarItem(due)};
    inputs.now = Instant::fromSeconds(1'700'000'000);
    inputs.hasGrid = true;
    pane.setInputs(inputs);
    ASSERT_EQ(pane.shownKey(), QStringLiteral("week"));
    const auto rows = pane.findChildren<CalendarTaskDragRow*>();
    ASSERT_EQ(rows.size(), 1);
    // What the row carries is what the time grid takes for a draft.
    std::unique_ptr<QMimeData> mime(rows.front()->makeMimeData());
    const std::optional<CalendarTaskRef> dropped = calendarTaskFromMime(mime.get());
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->id, QStringLiteral("t7"));
    EXPECT_EQ(dropped->title, QStringLiteral("Send the quote"));
    EXPECT_TRUE(calendarPaneTexts(pane).contains(QStringLiteral("Drag a task onto the grid to plan time for it.")));
    EXPECT_TRUE(calendarPaneTexts(pane).contains(QStringLiteral("Nothing waiting on you.")));
    EXPECT_EQ(pane.findChild<AppButton*>(QStringLiteral("calendar-held-pick")), nullptr);

    // Two recordings held: the row and its shortcut replace "Nothing waiting on you." in the same turn.
    ASSERT_NE(held, nullptr);
    held->setState(2);
    test::pumpUntil([&] { return pane.findChild<AppButton*>(QStringLiteral("calendar-held-pick")) != nullptr; });
    ASSERT_NE(pane.findChild<AppButton*>(QStringLiteral("calendar-held-pick")), nullptr);
    EXPECT_TRUE(calendarPaneTexts(pane).contains(QStringLiteral("2 recordings are held on this device")));
    EXPECT_TRUE(calendarPaneTexts(pane).contains(QStringLiteral("Pick a workspace in Library › Meetings")));
    EXPECT_FALSE(calendarPaneTexts(pane).contains(QStringLiteral("Nothing waiting on you.")));

    // Month or agenda: nothing to drag onto, no hint.
    inputs.hasGrid = false;
    pane.setInputs(inputs);
    EXPECT_TRUE(pane.findChildren<CalendarTaskDragRow*>().isEmpty());
    EXPECT_FALSE(calendarPaneTexts(pane).contains(QStringLiteral("Drag a task onto the grid to plan time for it.")));
}


TEST(CalendarSettingsViewTest, WorkingHoursOpenInAPanelWhoseMenusFollowTheStore)
{
    test::TestProcessContext process;
    test::TestWindow window(process);
    FeaturePolicyContext context;
    context.channel = BuildChannel::alpha;
    StateContainer scope(window.state(), {featurePolicyContextProvider.overrideWithValue(context),
                                          featurePolicyDecisionProvider.inScope()});
    QWidget host;
    new OverlayHost(&host);
    auto* layout = new QVBoxLayout(&host);
    auto* view = new CalendarSettingsView(scope);
    layout->addWidget(view);
    host.resize(1200, 800);
    host.show();
    QCoreApplication::processEvents();
    auto* open = view->findChild<AppButton*>(QStringLiteral("calendar-working-hours"));
    ASSERT_NE(open, nullptr);
    open->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return view->workingHoursPanel() != nullptr; }));
    auto panelBody = [&]() { return host.findChild<CalendarWorkingHoursPanel*>(); };
    ASSERT_TRUE(test::pumpUntil([&] { return panelBody() != nullptr; }));
    auto labels = [](AppMenuField* field) {
        QStringList out;
        for (int i = 0; i < field->comboBox()->count(); ++i)
            out.append(field->comboBox()->itemText(i));
        return out;
    };
    // 09:00 to 18:00: starts end at 17:30, ends run 09:30 to 23:59.
    const QStringList starts = labels(panelBody()->startField());
    const QStringList ends = labels(panelBody()->endField());
    EXPECT_EQ(starts.last(), minutesClockLabel(17 * 60 + 30));
    EXPECT_EQ(ends.first(), minutesClockLabel(9 * 60 + 30));
    EXPECT_EQ(ends.last(), minutesClockLabel(23 * 60 + 59));
    EXPECT_EQ(panelBody()->endField()->value().toInt(), 18 * 60);

    // A pick is written at once and the panel shows what the store then holds.
    QComboBox* endMenu = panelBody()->endField()->comboBox();
    const int at = endMenu->findData(QVariant(20 * 60));
    ASSERT_GE(at, 0);
    endMenu->setCurrentIndex(at);
    Q_EMIT endMenu->activated(at);
    ASSERT_TRUE(test::pumpUntil([&] { return panelBody() && labels(panelBody()->startField()).last() == minutesClockLabel(19 * 60 + 30); }));
    EXPECT_EQ(workingEndMinutes(scope.read(syncedPreferencesProvider).read(workingHoursPreference())), 20 * 60);

    // "Done" closes it.
    auto* done = host.findChild<AppButton*>(QStringLiteral("calendar-working-hours-done"));
    ASSERT_NE(done, nullptr);
    done->activate();
    EXPECT_TRUE(test::pumpUntil([&] { return view->workingHoursPanel() == nullptr || view->workingHoursPanel()->isFinished(); }));
}

// Connecting records what it was asked.
class CalendarAskedGoogle final : public GoogleConnections
{
public:
    std::optional<QString> teamId;
    QStringList apps;
    QCoro::Task<GoogleConnectionState> read() override { co_return GoogleConnectionState{}; }
    QCoro::Task<bool> connect(QStringList asked, std::optional<QString> team, std::optional<QString>) override
    {
        apps = asked;
        teamId = team;
        co_return false;
    }
    QCoro::Task<void> disconnect(QString) override { co_return; }
    QCoro::Task<GoogleAppsChange> setApps(QString, std::optional<bool>, std::optional<bool>, std::optional<bool>) override
    {
        co_return GoogleAppsChange{};
    }
};

TEST(CalendarSettingsViewTest, ConnectingGoogleAsksForTheActiveWorkspacesTeam)
{
    test::TestProcessContext process;
    test::TestWindow window(process);
    auto google = std::make_shared<CalendarAskedGoogle>();
    StateContainer scope(window.state(),
                         {googleConnectionProvider.overrideWith([google](StateContainer&) {
                              return std::make_unique<GoogleConnectionNotifier>(google);
                          }),
                          activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("team-9")))});
    QWidget context;
    bool connected = true;
    bool finished = false;
    spawn([](QWidget* where, StateContainer& state, bool& connected, bool& finished) -> QCoro::Task<void> {
        connected = co_await connectGoogleCalendar(where, state);
        finished = true;
    }(&context, scope, connected, finished), "connect in a test");
    ASSERT_TRUE(test::pumpUntil([&] { return finished; }));
    EXPECT_FALSE(connected); // cancelled
    EXPECT_EQ(google->apps, (QStringList{QStringLiteral("gmail"), QStringLiteral("calendar")}));
    EXPECT_EQ(google->teamId, QStringLiteral("team-9"));
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

// The navigation's buttons keep to the sidebar's width: a long second line is cut with an
// ellipsis under the label instead of pushing the button past the column's end.
TEST(CalendarNavigationTest, ShareYourTimeKeepsItsSummaryOnASecondLineInsideTheColumn)
{
    test::TestProcessContext process;
    test::TestWindow window(process);
    FeaturePolicyContext context;
    context.channel = BuildChannel::alpha;
    StateContainer scope(window.state(), {featurePolicyContextProvider.overrideWithValue(context),
                                          featurePolicyDecisionProvider.inScope()});
    int navigated = 0;
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeCalendarNavigation(scope, [&navigated] { ++navigated; }, false, false));
    layout->addStretch(1);
    column.resize(200, 900);
    column.show();
    QCoreApplication::processEvents();

    auto* share = column.findChild<QWidget*>(QStringLiteral("calendar-share-your-time"));
    ASSERT_NE(share, nullptr);
    const QString summary = workingHoursSummary(scope.read(syncedPreferencesProvider).read(workingHoursPreference()));
    ASSERT_FALSE(summary.isEmpty());
    SidebarButton* working = nullptr;
    for (SidebarButton* button : share->findChildren<SidebarButton*>())
        if (button->config().label == QStringLiteral("Working hours"))
            working = button;
    ASSERT_NE(working, nullptr);
    EXPECT_EQ(working->config().subtitle.value_or(QString()), summary);
    EXPECT_EQ(working->accessibleName(), QStringLiteral("Working hours"));

    const QList<SidebarButton*> buttons = column.findChildren<SidebarButton*>();
    ASSERT_GE(buttons.size(), 3); // "Connect Google Calendar", "Booking page", "Working hours"
    for (SidebarButton* button : buttons) {
        SCOPED_TRACE(button->config().label.toStdString());
        const QRect inColumn(button->mapTo(&column, QPoint(0, 0)), button->size());
        EXPECT_LE(inColumn.right(), column.rect().right());
        EXPECT_GE(inColumn.left(), 0);
    }

    working->activate();
    EXPECT_EQ(navigated, 1);
    EXPECT_TRUE(scope.read(calendarSettingsOpenProvider).state());
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

// Every range read answered with the same body.
class CalendarScreenFixedAnswer final : public HttpTransport
{
public:
    explicit CalendarScreenFixedAnswer(QByteArray body) : _body(std::move(body)) {}
    QCoro::Task<HttpResponse> send(HttpRequest) override
    {
        HttpResponse response;
        response.status = 200;
        response.body = _body;
        co_return response;
    }

private:
    QByteArray _body;
};

class CalendarScreenFixedClock final : public Clock
{
public:
    Instant now() const override { return Instant::fromSeconds(1'772'442'000); } // 2 March 2026
    qint64 monotonicMicros() const override { return 0; }
};

// A range whose answer held more than the cap reads what it shows and says how many it left out,
// with nothing to retry; a range within the cap has no banner.
class CalendarScreenLeftOut : public test::CalendarLocalTest // its counts read in en_US
{
};

TEST_F(CalendarScreenLeftOut, ARangeCutAtTheCapSaysHowManyEntriesAreNotShown)
{
    struct Case
    {
        int entries;
        QString banner;
    };
    const int cap = int(kCalendarRangeEntryCap);
    for (const Case& c : {Case{3, QString()}, Case{cap + 1, QStringLiteral("1 more entry in these days is not shown.")},
                          Case{cap + 2500, QStringLiteral("2,500 more entries in these days are not shown.")}}) {
        Json items = Json::array();
        for (int n = 0; n < c.entries; ++n)
            items.push_back(Json{{"kind", "meeting"}, {"id", "m" + std::to_string(n)}, {"title", "Sync"},
                                 {"start_at", "2026-03-04T09:00:00Z"}, {"end_at", "2026-03-04T10:00:00Z"}});
        CalendarScreenFixedAnswer transport(QByteArray::fromStdString(Json{{"items", std::move(items)}}.dump()));
        CalendarScreenFixedClock clock;
        CalendarService service(BackendJsonClient([] { return std::optional<QString>(QStringLiteral("t")); }).over(transport),
                                nullptr, clock);
        StateContainer root;
        StateContainer scope(root, {calendarProvider.overrideWith([&service](StateContainer&) {
                                        CalendarDeps deps;
                                        deps.userId = QStringLiteral("me");
                                        deps.service = &service;
                                        return std::make_unique<CalendarNotifier>(std::move(deps));
                                    }),
                                    calendarClockOverrideProvider().overrideWith([&clock](StateContainer&) {
                                        return std::make_unique<ValueNotifier<const Clock*>>(&clock);
                                    })});
        scope.read(calendarAnchorProvider).setState(startOfDay(clock.now()));
        CalendarScreen screen(scope);
        screen.setView(CalendarViewMode::month);
        screen.resize(1400, 900);
        screen.show();
        const CalendarNotifier& calendar = scope.read(calendarProvider);
        ASSERT_TRUE(test::pumpUntil([&] {
            const CalendarState& now = calendar.state();
            const auto range = now.activeKey ? now.ranges.constFind(*now.activeKey) : now.ranges.constEnd();
            return range != now.ranges.constEnd() && !range->loading;
        }));
        QWidget* banner = screen.failedBanner();
        ASSERT_TRUE(test::pumpUntil([&] { return banner->isVisibleTo(&screen) == !c.banner.isEmpty(); })) << c.entries;
        if (c.banner.isEmpty())
            continue;
        EXPECT_EQ(banner->accessibleName(), c.banner);
        auto* retry = banner->findChild<AppButton*>();
        ASSERT_NE(retry, nullptr);
        EXPECT_FALSE(retry->isVisibleTo(banner));
    }
}

} // namespace
} // namespace tolvik
