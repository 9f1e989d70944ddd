#include "screens/calendar/calendar_sidebar.h"

#include "core/links/desktop_links.h"
#include "providers/calendar/calendar_providers.h"
#include "providers/calendar/scheduling_providers.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "screens/calendar/calendar_event_panel.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"
#include "widgets/calendar/calendar_event_card.h"
#include "widgets/calendar/calendar_upcoming_list.h"
#include "widgets/common/keyed_list.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_switch.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTest>
#include <QTimeZone>
#include <QUrl>

namespace tolvik {
namespace {

const Provider<ValueNotifier<CalendarUpcoming>> sidebarTestUpcoming{
    "sidebarTestUpcoming", [](StateContainer&) { return std::make_unique<ValueNotifier<CalendarUpcoming>>(); }};

// Ada's window over the stand-in, in Berlin; the fake clock starts at 2024-05-01 12:00 local.
class CalendarSidebarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLocalTimeZoneForTesting(QTimeZone("Europe/Berlin"));
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        window.signIn(ada);
    }
    void TearDown() override
    {
        delete sidebar;
        scope.reset();
        setWebLinkOpener({});
        setLocalTimeZoneForTesting(QTimeZone());
        QLocale::setDefault(QLocale::c());
    }

    static Instant local(const char* text) { return parseIsoStrict(QString::fromLatin1(text), ZonelessAs::Local).value(); }
    static CalendarMeetingItem meeting(const char* id, Instant start, int minutes)
    {
        CalendarMeetingItem item;
        item.id = QString::fromLatin1(id);
        item.title = QString::fromLatin1(id);
        item.startAt = start;
        item.endAt = start.plusMicros(qint64(minutes) * 60'000'000);
        return item;
    }

    void open(bool calendarGate = true)
    {
        scope = std::make_unique<StateContainer>(
            window.state(),
            std::vector<ProviderOverride>{
                upcomingCalendarProvider.overrideWith([](Watch& w) { return w.watch(sidebarTestUpcoming); }),
                featurePolicyDecisionProvider.overrideWith([calendarGate](StateContainer& c, const AppFeature& feature) {
                    return ComputedNotifier<FeaturePolicyDecision>::create(c, [calendarGate, feature](Watch&) {
                        return feature == AppFeature::calendar && !calendarGate ? FeaturePolicyDecision::closedByRelease()
                                                                                 : FeaturePolicyDecision::open();
                    });
                })});
        sidebar = new CalendarSidebar(*scope, [this](const QString& to) { went << to; }, &snacks.window);
        sidebar->resize(280, 700);
        sidebar->show();
        settle();
    }
    void setEntries(QList<CalendarItem> items, bool loading = false)
    {
        window.state().read(sidebarTestUpcoming).setState(CalendarUpcoming{std::move(items), loading});
        settle();
    }
    void settle()
    {
        process.clock().advanceMs(0);
        test::drainEvents();
    }
    CalendarUpcomingList& list() const { return *sidebar->list(); }
    QStringList dayLabels() const
    {
        QStringList out;
        for (const QString& key : list().rowKeys())
            if (const CalendarUpcomingRowData* row = list().rowData(key); row && row->day)
                out << row->label;
        return out;
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    test::SnackWindow snacks{1000, 800};
    std::unique_ptr<StateContainer> scope;
    CalendarSidebar* sidebar = nullptr;
    QStringList went;
};

TEST_F(CalendarSidebarTest, GroupsByLocalDayAndCrossesMidnightOnItsOwn)
{
    // 2024-05-01T10:00Z is noon in Berlin.
    CalendarMeetingItem overnight = meeting("overnight", local("2024-04-30T23:00:00"), 120);
    CalendarMeetingItem offsite = meeting("offsite", parseIsoStrict(u"2024-05-03T00:00:00Z").value(), 3 * 24 * 60);
    offsite.allDay = true;
    // Written by the backend at 14:00Z: 4:00 PM in Berlin.
    CalendarMeetingItem written = meeting("written", parseIsoStrict(u"2024-05-02T14:00:00Z").value(), 60);
    open();
    EXPECT_EQ(list().shownPart(), QStringLiteral("loading")) << "nothing read yet";
    setEntries({}, false);
    EXPECT_EQ(list().shownPart(), QStringLiteral("empty")) << "nothing loading, nothing upcoming";
    setEntries({overnight, written, offsite});
    EXPECT_EQ(list().shownPart(), QStringLiteral("list"));
    EXPECT_EQ(dayLabels(), (QStringList{QStringLiteral("Today"), QStringLiteral("Tomorrow"), QStringLiteral("Fri, May 3")}));
    EXPECT_EQ(list().rowKeys(), (QStringList{QStringLiteral("day:2024-05-01"), QStringLiteral("entry:meeting:overnight"),
                                             QStringLiteral("day:2024-05-02"), QStringLiteral("entry:meeting:written"),
                                             QStringLiteral("day:2024-05-03"), QStringLiteral("entry:meeting:offsite")}))
        << "the overnight meeting under today, the three-day one once";
    auto* row = qobject_cast<CalendarUpcomingRow*>(list().list()->rowForKey(QStringLiteral("entry:meeting:written")));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->texts().mid(0, 2), (QStringList{QStringLiteral("4:00 PM"), QStringLiteral("5:00 PM")}));

    // Midnight in Berlin is 22:00Z: the day labels move on with nobody touching anything.
    process.clock().advanceMs(12LL * 3'600'000 + 1000);
    settle();
    EXPECT_EQ(dayLabels(), (QStringList{QStringLiteral("Today"), QStringLiteral("Tomorrow")}));
    EXPECT_EQ(list().rowKeys().mid(0, 4), (QStringList{QStringLiteral("day:2024-05-02"), QStringLiteral("entry:meeting:overnight"),
                                                       QStringLiteral("entry:meeting:written"), QStringLiteral("day:2024-05-03")}));
    // And again the next midnight.
    process.clock().advanceMs(24LL * 3'600'000);
    settle();
    EXPECT_EQ(dayLabels(), QStringList{QStringLiteral("Today")});

    // Gone with the sidebar: no timer is left behind.
    delete sidebar;
    sidebar = nullptr;
    const int pending = process.clock().pendingTimers();
    process.clock().advanceMs(24LL * 3'600'000);
    EXPECT_LE(process.clock().pendingTimers(), pending);
}

TEST_F(CalendarSidebarTest, AFailedReadWithNothingToListIsNotAnEmptyCalendar)
{
    open();
    struct Case
    {
        const char* name;
        bool failed;
        bool noAnswer;
        const char* part;
    };
    const QList<Case> cases{
        {"read", false, false, "empty"},
        {"refused", true, false, "failed"},
        {"no answer", true, true, "offline"},
    };
    for (const Case& c : cases) {
        CalendarUpcoming upcoming{{}, false};
        upcoming.failed = c.failed;
        upcoming.noAnswer = c.noAnswer;
        window.state().read(sidebarTestUpcoming).setState(upcoming);
        settle();
        EXPECT_EQ(list().shownPart(), QString::fromLatin1(c.part)) << c.name;
    }
    // What was last read still lists through a failure.
    CalendarUpcoming kept{{meeting("kept", local("2024-05-01T15:00:00"), 30)}, false};
    kept.failed = true;
    kept.noAnswer = true;
    window.state().read(sidebarTestUpcoming).setState(kept);
    settle();
    EXPECT_EQ(list().shownPart(), QStringLiteral("list"));
}

TEST_F(CalendarSidebarTest, OneChangedEntryRebindsItsRowAlone)
{
    open();
    QList<CalendarItem> items{meeting("a", local("2024-05-01T14:00:00"), 30), meeting("b", local("2024-05-01T15:00:00"), 30),
                              meeting("c", local("2024-05-02T09:00:00"), 30)};
    setEntries(items);
    const int created = list().list()->createdRowCount();
    CalendarMeetingItem renamed = std::get<CalendarMeetingItem>(items[1]);
    renamed.title = QStringLiteral("b, renamed");
    items[1] = renamed;
    setEntries(items);
    EXPECT_EQ(list().lastChangedKeys(), QStringList{QStringLiteral("entry:meeting:b")});
    EXPECT_EQ(list().list()->createdRowCount(), created) << "no row is made anew";
    auto* row = qobject_cast<CalendarUpcomingRow*>(list().list()->rowForKey(QStringLiteral("entry:meeting:b")));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->texts().contains(QStringLiteral("b, renamed")));
}

TEST_F(CalendarSidebarTest, TheAddMenuOffersPlanningOnlyWithTheCalendar)
{
    for (const bool gate : {true, false}) {
        SCOPED_TRACE(gate);
        delete sidebar;
        sidebar = nullptr;
        scope.reset();
        went.clear();
        open(gate);
        list().addMenu()->open();
        test::drainEvents();
        QStringList labels;
        for (QWidget* each : list().addMenu()->rows())
            if (auto* row = qobject_cast<MenuRow*>(each))
                labels << row->label();
        EXPECT_EQ(labels, gate ? (QStringList{QStringLiteral("Plan time"), QStringLiteral("Schedule Meeting")})
                               : QStringList{QStringLiteral("Schedule Meeting")});
        if (gate) {
            qobject_cast<MenuRow*>(list().addMenu()->rows().first())->activate();
            EXPECT_EQ(went, QStringList{QStringLiteral("/calendar?new=1")});
        }
        list().addMenu()->close();
    }
}

TEST_F(CalendarSidebarTest, JoinFromTheRowOpensTheLinkWithoutThePanel)
{
    QList<QUrl> opened;
    bool opens = true;
    setWebLinkOpener([&](const QUrl& url) {
        opened << url;
        return opens;
    });
    CalendarMeetingItem outside = meeting("outside", local("2024-05-01T14:00:00"), 30);
    outside.externalLink = QStringLiteral("https://zoom.us/j/42");
    CalendarMeetingItem ours = meeting("ours", local("2024-05-01T15:00:00"), 30);
    ours.meetingCode = QStringLiteral("abc-def");
    open();
    setEntries({outside, ours});
    for (const char* key : {"entry:meeting:outside", "entry:meeting:ours"}) {
        auto* row = qobject_cast<CalendarUpcomingRow*>(list().list()->rowForKey(QString::fromLatin1(key)));
        ASSERT_NE(row, nullptr);
        ASSERT_FALSE(row->joinChipRect().isEmpty());
        QTest::mouseClick(row, Qt::LeftButton, {}, row->joinChipRect().center().toPoint());
    }
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://zoom.us/j/42"))});
    EXPECT_EQ(went, QStringList{QStringLiteral("/meet/abc-def")});
    test::drainEvents();
    EXPECT_TRUE(PanelRoute::openRoutes(&snacks.window).isEmpty());

    opens = false;
    auto* row = qobject_cast<CalendarUpcomingRow*>(list().list()->rowForKey(QStringLiteral("entry:meeting:outside")));
    QTest::mouseClick(row, Qt::LeftButton, {}, row->joinChipRect().center().toPoint());
    process.clock().advanceMs(400);
    test::drainEvents();
    EXPECT_EQ(snacks.snacks->currentText(), QStringLiteral("Could not open the meeting link"));

    // The rest of the row opens the panel.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 10, 8));
    process.clock().advanceMs(400);
    test::drainEvents();
    ASSERT_EQ(PanelRoute::openRoutes(&snacks.window).size(), 1);
    EXPECT_NE(PanelRoute::openRoutes(&snacks.window).first()->findChild<CalendarEventPanel*>(), nullptr);
}

// The keyboard reaches entries, not days: Tab moves to the next entry and Enter opens its panel.
TEST_F(CalendarSidebarTest, EntriesTakeTheFocusAndEnterOpensThePanel)
{
    open();
    setEntries({meeting("first", local("2024-05-01T14:00:00"), 30), meeting("second", local("2024-05-01T15:00:00"), 30)});
    auto* day = list().list()->rowForKey(QStringLiteral("day:2024-05-01"));
    auto* first = qobject_cast<CalendarUpcomingRow*>(list().list()->rowForKey(QStringLiteral("entry:meeting:first")));
    auto* second = qobject_cast<CalendarUpcomingRow*>(list().list()->rowForKey(QStringLiteral("entry:meeting:second")));
    ASSERT_TRUE(first && second);
    if (day)
        EXPECT_EQ(day->focusPolicy(), Qt::NoFocus);
    snacks.window.activateWindow();
    first->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(first->hasFocus());
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_TRUE(second->hasFocus()) << "Tab goes on to the next entry";
    QTest::keyClick(second, Qt::Key_Return);
    process.clock().advanceMs(400);
    test::drainEvents();
    ASSERT_EQ(PanelRoute::openRoutes(&snacks.window).size(), 1);
    EXPECT_NE(PanelRoute::openRoutes(&snacks.window).first()->findChild<CalendarEventPanel*>(), nullptr);
}

// The event panel over Ada's window.
class CalendarEventPanelTest : public CalendarSidebarTest
{
protected:
    CalendarEventPanel* show(const CalendarItem& entry)
    {
        spawn(showCalendarEventPanel(&snacks.window, window.state(), entry, [this](const QString& to) { went << to; }),
              "event panel under test");
        process.clock().advanceMs(400);
        test::drainEvents();
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(&snacks.window);
        return routes.isEmpty() ? nullptr : routes.last()->findChild<CalendarEventPanel*>();
    }
    QString snack()
    {
        process.clock().advanceMs(400);
        test::drainEvents();
        return snacks.snacks->currentText();
    }
};

TEST_F(CalendarEventPanelTest, ARefusedBusyChangePutsTheSwitchBackAndSaysWhy)
{
    CalendarMeetingItem item = meeting("m-busy", local("2024-05-01T14:00:00"), 60);
    CalendarEventPanel* panel = show(item);
    ASSERT_NE(panel, nullptr);
    AppSwitch* toggle = panel->card()->busySwitch();
    ASSERT_TRUE(toggle->isVisibleTo(panel));
    EXPECT_TRUE(toggle->value());
    const QString path = QStringLiteral("/api/v1/calendar/busy/hidden");

    process.backend()->overrideRoute("PUT", path, devbackend::ScriptedAnswer::json(422, Json{{"detail", "Busy time is locked by your admin"}}));
    toggle->activate();
    EXPECT_FALSE(toggle->value()) << "shown at once";
    ASSERT_TRUE(test::pumpUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), QStringLiteral("Busy time is locked by your admin"));
    EXPECT_TRUE(toggle->value()) << "put back";
    EXPECT_FALSE(window.state().read(busyHiddenProvider).state().hidden.contains(*panel->busyRef()));

    snacks.snacks->clear();
    process.backend()->overrideRoute("PUT", path, devbackend::ScriptedAnswer::json(500, Json{{"detail", "boom"}}));
    toggle->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), QStringLiteral("Couldn't change whether this event shows as busy"));
    EXPECT_TRUE(toggle->value());

    // Accepted: the event stays out of the busy time.
    toggle->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return window.state().read(busyHiddenProvider).state().saving.isEmpty(); }));
    EXPECT_FALSE(toggle->value());
    EXPECT_TRUE(window.state().read(busyHiddenProvider).state().hidden.contains(HiddenBusyBlock{QStringLiteral("m-busy"), QStringLiteral("meeting")}));
}

TEST_F(CalendarEventPanelTest, TitleWhenAndJoin)
{
    CalendarMeetingItem untitled = meeting("m-code", local("2024-05-02T09:00:00"), 30);
    untitled.title.clear();
    untitled.meetingCode = QStringLiteral("team-sync");
    untitled.status = CalendarMeetingStatus::completed;
    CalendarEventPanel* panel = show(untitled);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(CalendarEventPanel::titleOf(untitled), QStringLiteral("Untitled event"));
    EXPECT_FALSE(panel->card()->joinButton()->isVisibleTo(panel)) << "a completed meeting's code does not join";
    EXPECT_FALSE(panel->card()->busySwitch()->isVisibleTo(panel));
    PanelRoute::openRoutes(&snacks.window).last()->dismiss();
    test::drainEvents();

    untitled.status = CalendarMeetingStatus::scheduled;
    panel = show(untitled);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->card()->whenText().startsWith(QStringLiteral("Thu 2 May, 9:00"))) << panel->card()->whenText().toStdString();
    ASSERT_TRUE(panel->card()->joinButton()->isVisibleTo(panel));
    panel->card()->joinButton()->activate();
    process.clock().advanceMs(400);
    test::drainEvents();
    EXPECT_EQ(went, QStringList{QStringLiteral("/meet/team-sync")});
    EXPECT_TRUE(PanelRoute::openRoutes(&snacks.window).isEmpty()) << "an in-app join closes the panel first";

    CalendarDueItem allDay;
    allDay.id = QStringLiteral("t1");
    allDay.title = QStringLiteral("File taxes");
    allDay.dueDate = QStringLiteral("2024-05-06");
    panel = show(allDay);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->card()->whenText(), QStringLiteral("Mon 6 May, all day"));
    EXPECT_FALSE(panel->card()->busySwitch()->isVisibleTo(panel)) << "a due task without a start";
    AppButton* done = PanelRoute::openRoutes(&snacks.window).last()->findChild<AppButton*>(QStringLiteral("calendarEventDone"));
    ASSERT_NE(done, nullptr);
    done->activate();
    process.clock().advanceMs(400);
    test::drainEvents();
    EXPECT_TRUE(PanelRoute::openRoutes(&snacks.window).isEmpty());
}

} // namespace
} // namespace tolvik
