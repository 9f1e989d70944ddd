#include "widgets/call_log/call_list_row.h"

#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

CallHistory callListRowEntry(Json extra = Json::object())
{
    Json row = {{"id", "pk-1"}, {"session_id", "s-1"}, {"caller_id", "bob"}, {"caller_name", "Bob"},
                {"created_at", "2026-12-30T09:15:00Z"}};
    for (const auto& [key, value] : extra.items())
        row[key] = value;
    return *CallHistory::fromSessionRow(row);
}

CallListRowContext callListRowContext()
{
    CallListRowContext context;
    context.viewerId = QStringLiteral("ada");
    context.roomListed = true;
    context.menuAvailable = true;
    context.now = *parseIsoStrict(u"2026-12-31T12:00:00Z");
    return context;
}

// Pins the local zone for one test.
struct PinnedZone
{
    explicit PinnedZone(const QByteArray& id) { setLocalTimeZoneForTesting(QTimeZone(id)); }
    ~PinnedZone() { setLocalTimeZoneForTesting(QTimeZone()); }
};

TEST(CallListRow, TheWindowsOwnOngoingCallShowsNoButtonAndReturnOnceMinimised)
{
    const CallHistory live = callListRowEntry({{"is_active", true}});
    CallListRowContext context = callListRowContext();
    EXPECT_EQ(callListRowView(live, context).trailing, CallListRowTrailing::join);
    context.joining = true;
    EXPECT_EQ(callListRowView(live, context).trailing, CallListRowTrailing::joining);
    context.joining = false;

    context.windowInCall = true;
    context.windowCallIds = {"s-1"};
    EXPECT_EQ(callListRowView(live, context).trailing, CallListRowTrailing::none);

    context.anotherMinimised = true;
    context.minimisedCallIds = {"pk-1"};
    EXPECT_EQ(callListRowView(live, context).trailing, CallListRowTrailing::returnToCall);

    context.minimisedCallIds = {"other"};
    EXPECT_EQ(callListRowView(live, context).trailing, CallListRowTrailing::none) << "another call is minimised";
    const CallListRowView view = callListRowView(live, context);
    EXPECT_EQ(view.tile.tone, CallListTone::live);
    EXPECT_TRUE(view.tile.menuItems.isEmpty());
}

TEST(CallListRow, ACallLateYesterdayReadsYesterdayWhereUtcMidnightFallsElsewhere)
{
    const PinnedZone zone("America/Los_Angeles");
    // 23:50 on Dec 30 in Los Angeles is 07:50 on Dec 31 in UTC, the same UTC day as now.
    const Instant at = *parseIsoStrict(u"2026-12-31T07:50:00Z");
    const Instant now = *parseIsoStrict(u"2026-12-31T20:00:00Z");
    EXPECT_TRUE(callListWhen(at, now).startsWith(QStringLiteral("Yesterday · "))) << callListWhen(at, now).toStdString();
    EXPECT_TRUE(callListWhen(now, now).startsWith(QStringLiteral("Today · ")));
    EXPECT_EQ(callHistoryDayLabel(QDate(2026, 3, 5), QDate(2026, 3, 7)), QLocale().toString(QDate(2026, 3, 5), "MMMM d"));
}

TEST(CallListRow, PastCallsShowDurationsNotesAndCallBack)
{
    struct Case
    {
        Json extra;
        QStringList texts; // the meta texts after the time
        bool chip;
    };
    const Case cases[] = {
        {Json{{"duration_seconds", 0}}, {}, false},
        {Json{{"duration_seconds", 59}}, {"59s"}, false},
        {Json{{"duration_seconds", 61}}, {"1m 1s"}, false},
        {Json{{"analysis_status", "no_audio"}, {"analysis_started", true}}, {"Nothing was heard"}, false},
        {Json{{"analysis_started", true}}, {"Notes"}, true},
        {Json{{"analysis_started", true}, {"analysis_doc_id", "d1"}}, {"Analysis"}, true},
    };
    for (const Case& c : cases) {
        const CallListRowView view = callListRowView(callListRowEntry(c.extra), callListRowContext());
        QStringList texts;
        for (qsizetype i = 1; i < view.tile.meta.size(); ++i)
            texts.append(view.tile.meta[i].text);
        EXPECT_EQ(texts, c.texts) << c.extra.dump();
        EXPECT_EQ(view.showsNotesChip, c.chip) << c.extra.dump();
        EXPECT_EQ(view.trailing, CallListRowTrailing::callBack);
    }

    CallListRowContext unlisted = callListRowContext();
    unlisted.roomListed = false;
    EXPECT_FALSE(callListRowView(callListRowEntry(), unlisted).callBackEnabled);
    EXPECT_TRUE(callListRowView(callListRowEntry(), callListRowContext()).callBackEnabled);
    const CallListRowView missed = callListRowView(callListRowEntry({{"status", "missed"}}), callListRowContext());
    EXPECT_EQ(missed.tile.tone, CallListTone::missed);
}

TEST(CallListRow, OnlyHeldMeetingsAndCallsCarryTheMenuAndItsError)
{
    CallListRowContext context = callListRowContext();
    context.meetingError = QStringLiteral("Couldn't remove it: Boom");
    const CallHistory unheld = callListRowEntry(
        {{"kind", "meeting"}, {"scheduled_call_id", "sc"}, {"title", "Retro"}, {"meeting_status", "missed"}});
    Json unheldRow = {{"id", "m-1"}, {"kind", "meeting"}, {"scheduled_call_id", "sc"}, {"created_at", "2026-12-30T09:00:00Z"}};
    const CallListRowView never = callListRowView(*CallHistory::fromSessionRow(unheldRow), context);
    EXPECT_TRUE(never.tile.menuItems.isEmpty());
    EXPECT_TRUE(never.tile.error.isEmpty()) << "only a row with a menu shows the error";

    const CallListRowView held = callListRowView(unheld, context);
    EXPECT_EQ(held.form, CallListRowForm::meeting);
    ASSERT_EQ(held.tile.menuItems.size(), 1) << "no delete without the right";
    EXPECT_EQ(held.tile.menuItems[0].label, "Remove from my list");
    EXPECT_EQ(held.tile.error, context.meetingError);
    EXPECT_EQ(held.tile.meta.last().text, "Not started");

    const CallListRowView deletable = callListRowView(callListRowEntry({{"can_delete_for_everyone", true}}), context);
    ASSERT_EQ(deletable.tile.menuItems.size(), 2);
    EXPECT_TRUE(deletable.tile.menuItems[1].destructive);

    context.menuAvailable = false;
    EXPECT_TRUE(callListRowView(unheld, context).tile.menuItems.isEmpty()) << "no menu without meeting capture";
}

TEST(CallListRow, TheWidgetAsksForWhatItsTrailingControlOffers)
{
    CallListRow row;
    int joins = 0, returns = 0;
    QObject::connect(&row, &CallListRow::joinRequested, [&] { ++joins; });
    QObject::connect(&row, &CallListRow::returnRequested, [&] { ++returns; });
    CallListRowContext context = callListRowContext();
    row.setView(callListRowView(callListRowEntry({{"is_active", true}}), context));
    auto* join = qobject_cast<CallJoinButton*>(row.trailing());
    ASSERT_TRUE(join);
    EXPECT_EQ(join->label(), "Join");
    join->activate();
    context.anotherMinimised = true;
    context.minimisedCallIds = {"s-1"};
    row.setView(callListRowView(callListRowEntry({{"is_active", true}}), context));
    join = qobject_cast<CallJoinButton*>(row.trailing());
    ASSERT_TRUE(join);
    EXPECT_EQ(join->label(), "Return");
    join->activate();
    EXPECT_EQ(joins, 1);
    EXPECT_EQ(returns, 1);
}

} // namespace
} // namespace tolvik
