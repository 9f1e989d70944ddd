#include "providers/calendar/calendar_notifier.h"
#include "providers/calendar/calendar_draft_save.h"
#include "providers/calendar/calendar_providers.h"

#include "api_context.h"
#include "dev_backend.h"
#include "database/cache/user_key_value_cache.h"
#include "models/calendar/calendar_entry_rules.h"
#include "providers/state/failed_read_retry.h"
#include "providers/state/state_container.h"
#include "models/calendar/calendar_screen_rules.h"
#include "database/calendar/calendar_range_cache.h"
#include "services/calendar/calendar_service.h"
#include "services/account/account_cleanup.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/meetings/scheduled_call_service.h"
#include "services/session/account_session.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/prefs/preferences.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// The calendar's holder in a window signed in over the stand-in, on the fake clock, in a zone
// pinned so that "today" and midnight mean the same on every machine.
class CalendarHolder : public ::testing::Test
{
protected:
    void SetUp() override { session = &window.signIn(ada); }
    void TearDown() override { setLocalTimeZoneForTesting(QTimeZone()); }

    static Instant local(const char* text) { return parseIsoStrict(QString::fromLatin1(text), ZonelessAs::Local).value(); }
    static std::string wire(const char* localText) { return formatWireTime(local(localText)).toStdString(); }

    CalendarNotifier& calendar() { return window.state().read(calendarProvider); }
    qsizetype reads()
    {
        return process.backend()->requestsTo(QStringLiteral("/api/v1/calendar/entries"), "GET").size();
    }
    void put(const Json& entry) { devbackend::standInPutCalendarEntry(process.backend()->store(), ada.account().userId, entry); }
    bool settled(const CalendarRangeQuery& range)
    {
        const auto it = calendar().state().ranges.constFind(range.key());
        return it != calendar().state().ranges.constEnd() && !it->loading;
    }
    QStringList keysOf(const CalendarRangeQuery& range)
    {
        QStringList keys;
        for (const CalendarItem& item : calendar().state().ranges.value(range.key()).items)
            keys.append(calendarItemKey(item));
        return keys;
    }
    // A meeting Ada is invited to by Bo, in the stand-in's store.
    QString meetingFromBo(const char* start, const char* end)
    {
        test::TestSession bo(process, process.account(QStringLiteral("bo@example.com")));
        AccountSession& boSession = bo.session();
        CalendarMeetingRequest request;
        request.title = QStringLiteral("Review");
        request.start = local(start);
        request.end = local(end);
        request.participantIds = {ada.account().userId};
        const ScheduledCall booked = test::waitForTask(ScheduledCallService::of(boSession).scheduleMeeting(request));
        return booked.id;
    }

    static bool pinnedTo(test::FakeClock& clock, const char* localNow)
    {
        setLocalTimeZoneForTesting(QTimeZone("Europe/Berlin"));
        clock.setWallClock(local(localNow));
        return true;
    }

    test::TestProcessContext process;
    // Before any sign-in: the stand-in's tokens are dated by this clock.
    const bool pinned = pinnedTo(process.clock(), "2026-03-02T08:00:00");
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"))};
    test::TestWindow window{process};
    AccountSession* session = nullptr;
    const CalendarRangeQuery week{local("2026-03-02T00:00:00"), local("2026-03-09T00:00:00")};
};

TEST_F(CalendarHolder, InboxEventsWithinASecondCauseOneRefresh)
{
    calendar().keep(week);
    calendar().keep(week);
    ASSERT_TRUE(test::pumpUntil([&] { return settled(week); }));
    ASSERT_EQ(reads(), 1) << "a range kept twice is read once";
    // The first event refreshes at once; it becomes the spacing's start.
    session->inboxRouter().route(QStringLiteral("calendar.changed"), QString(), Json::object(), std::nullopt);
    ASSERT_TRUE(test::pumpUntil([&] { return reads() == 2; }));
    test::pumpUntil([] { return false; }, 50);
    for (int i = 0; i < 10; ++i) {
        const QString kind = i % 2 ? QStringLiteral("meetings.invites") : QStringLiteral("calls.ended");
        session->inboxRouter().route(kind, QString(), Json{{"scheduled_call_id", "x"}}, std::nullopt);
        process.clock().advanceMs(100);
    }
    test::pumpUntil([] { return false; }, 100);
    EXPECT_EQ(reads(), 2) << "no refresh starts within 2 s of the last";
    process.clock().advanceMs(1500);
    EXPECT_TRUE(test::pumpUntil([&] { return reads() == 3; }));
    process.clock().advanceMs(5000);
    test::pumpUntil([] { return false; }, 100);
    EXPECT_EQ(reads(), 3) << "ten events made one refresh";
}

TEST_F(CalendarHolder, AFailedReadKeepsTheEntriesItHad)
{
    put(Json{{"kind", "tracked"}, {"id", "k1"}, {"start_at", (wire("2026-03-02T09:00:00"))},
             {"end_at", (wire("2026-03-02T10:00:00"))}});
    calendar().show(week);
    ASSERT_TRUE(test::pumpUntil([&] { return settled(week); }));
    ASSERT_EQ(keysOf(week), QStringList{"tracked:k1"});

    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/calendar/entries"),
                                     devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    test::waitForTask(calendar().refreshRanges());
    const CalendarRangeState range = calendar().state().ranges.value(week.key());
    EXPECT_TRUE(range.failed);
    EXPECT_FALSE(range.loading);
    EXPECT_EQ(keysOf(week), QStringList{"tracked:k1"});

    // A first read that fails leaves an empty, failed range that is no longer loading.
    const CalendarRangeQuery later{local("2026-04-06T00:00:00"), local("2026-04-13T00:00:00")};
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/calendar/entries"),
                                     devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    calendar().keep(later);
    ASSERT_TRUE(test::pumpUntil([&] { return settled(later); }));
    EXPECT_TRUE(calendar().state().ranges.value(later.key()).failed);
    EXPECT_TRUE(calendar().state().ranges.value(later.key()).items.isEmpty());
}

TEST_F(CalendarHolder, ARangeWhoseReadFailedIsReadAgainByItselfWhileShown)
{
    put(Json{{"kind", "tracked"}, {"id", "k1"}, {"start_at", (wire("2026-03-02T09:00:00"))},
             {"end_at", (wire("2026-03-02T10:00:00"))}});
    devbackend::ScriptedAnswer failing = devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}});
    failing.times = 1;
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/calendar/entries"), failing);
    QObject view;
    QObject::connect(&calendar(), &StateNotifierBase::changed, &view, [] {});
    calendar().show(week);
    ASSERT_TRUE(test::pumpUntil([&] { return settled(week); }));
    const CalendarRangeState failed = calendar().state().ranges.value(week.key());
    EXPECT_TRUE(failed.failed);
    EXPECT_FALSE(failed.noAnswer) << "the backend answered";
    EXPECT_TRUE(failed.items.isEmpty());
    const qsizetype before = reads();

    process.clock().advanceMs(FailedReadRetry::kFirstWaitMs - 1);
    test::pumpUntil([] { return false; }, 50);
    EXPECT_EQ(reads(), before) << "not before the wait is over";
    process.clock().advanceMs(1);
    ASSERT_TRUE(test::pumpUntil([&] { return !calendar().state().ranges.value(week.key()).failed; }))
        << "read again without Retry";
    EXPECT_EQ(keysOf(week), QStringList{"tracked:k1"});
    EXPECT_EQ(reads(), before + 1);

    // A refusal waits for Retry.
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/calendar/entries"),
                                     devbackend::ScriptedAnswer::json(403, Json{{"detail", "no"}}));
    test::waitForTask(calendar().refreshRanges());
    ASSERT_TRUE(calendar().state().ranges.value(week.key()).failed);
    const qsizetype refused = reads();
    process.clock().advanceMs(FailedReadRetry::kLongestWaitMs);
    test::pumpUntil([] { return false; }, 50);
    EXPECT_EQ(reads(), refused);
}

TEST_F(CalendarHolder, AFirstReadWithoutAnAnswerIsOfflineNotEmpty)
{
    devbackend::ScriptedAnswer dropped;
    dropped.dropConnection = true;
    dropped.times = 0;
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/calendar/entries"), dropped);
    calendar().show(week);
    // The client's own tries run on the fake clock.
    for (int spent = 0; !settled(week) && spent < 60000; spent += 250) {
        process.clock().advanceMs(250);
        test::pumpUntil([&] { return settled(week); }, 200);
    }
    ASSERT_TRUE(settled(week));
    const CalendarRangeState range = calendar().state().ranges.value(week.key());
    EXPECT_TRUE(range.failed);
    EXPECT_TRUE(range.noAnswer);
    EXPECT_EQ(calendarFailedBannerText(false, range.noAnswer),
              "You're offline. Your calendar loads by itself once this computer is back online.");
}

TEST_F(CalendarHolder, TheNetworkAnswerWinsOverTheCache)
{
    test::waitForTask(CalendarRangeCache::write(
        UserKeyValueCache::of(*session), week.key(),
        Json{{"items", Json::array({Json{{"kind", "due"}, {"id", "old"}, {"due_date", "2026-03-03"}}})}}));
    put(Json{{"kind", "due"}, {"id", "new"}, {"due_date", "2026-03-04"}});
    process.backend()->holdAnswers("GET", QStringLiteral("/api/v1/calendar/entries"));
    calendar().show(week);
    ASSERT_TRUE(test::pumpUntil([&] { return process.backend()->heldCount() == 1; }));
    EXPECT_TRUE(test::pumpUntil([&] { return keysOf(week) == QStringList{"due:old"}; }))
        << "the cache shows while the network is still out";
    EXPECT_FALSE(calendar().state().ranges.value(week.key()).loading);
    process.backend()->releaseHeld();
    process.backend()->stopHolding();
    ASSERT_TRUE(test::pumpUntil([&] { return keysOf(week) == QStringList{"due:new"}; }));

    // Shown again: only the network is read, and the cache now holds the network's answer.
    test::waitForTask(CalendarRangeCache::write(
        UserKeyValueCache::of(*session), week.key(),
        Json{{"items", Json::array({Json{{"kind", "due"}, {"id", "stale"}, {"due_date", "2026-03-03"}}})}}));
    calendar().show(week);
    test::pumpUntil([&] { return reads() == 2; });
    test::pumpUntil([] { return false; }, 50);
    EXPECT_EQ(keysOf(week), QStringList{"due:new"});
}

// The answers are cached behind the window, on the pool, in the order they came; a later answer of
// a range replaces one still waiting, and the leaving account's clear is the last word.
TEST_F(CalendarHolder, AnswersAreCachedBehindTheWindowInTheOrderTheyCame)
{
    put(Json{{"kind", "due"}, {"id", "d1"}, {"due_date", "2026-03-03"}});
    const CalendarRangeQuery later{local("2026-03-09T00:00:00"), local("2026-03-16T00:00:00")};
    calendar().show(week);
    ASSERT_TRUE(test::pumpUntil([&] { return settled(week); }));
    calendar().keep(later);
    ASSERT_TRUE(test::pumpUntil([&] { return settled(later); }));
    CalendarService& service = CalendarService::of(*session);
    test::waitForTask(service.cacheWritten());
    UserKeyValueCache& cache = UserKeyValueCache::of(*session);
    const QString user = ada.account().userId;
    const auto storedKeys = [&] {
        QStringList keys;
        for (const UserKeyValueEntry& entry :
             test::waitForTask(cache.entriesWithPrefix(CalendarRangeCache::entryPrefix())))
            keys.append(entry.key.mid(CalendarRangeCache::entryPrefix().size()));
        keys.sort();
        return keys;
    };
    const auto cachedKey = [&](const CalendarRangeQuery& range) {
        const std::optional<CalendarEntries> read =
            test::waitForTask(CalendarRangeCache::read(cache, range.key(), process.clock().now()));
        return read && !read->items.isEmpty() ? calendarItemKey(read->items.first()) : QString();
    };
    QStringList both{week.key(), later.key()};
    both.sort();
    ASSERT_EQ(storedKeys(), both);
    EXPECT_EQ(cachedKey(week), QStringLiteral("due:d1"));
    EXPECT_FALSE(process.context().preferences.contains(CalendarRangeCache::retiredPreferenceKey(user)))
        << "no answer is kept in the preferences";

    // Written in one turn: week, later, week again; the same cache as three writes in a row.
    const auto body = [](const char* id) {
        return Json{{"items", Json::array({Json{{"kind", "due"}, {"id", id}, {"due_date", "2026-03-03"}}})}};
    };
    service.writeCache(week.key(), body("w1"));
    service.writeCache(later.key(), body("l1"));
    service.writeCache(week.key(), body("w2"));
    test::waitForTask(service.cacheWritten());
    EXPECT_EQ(storedKeys(), both);
    EXPECT_EQ(cachedKey(week), QStringLiteral("due:w2"));
    EXPECT_EQ(cachedKey(later), QStringLiteral("due:l1"));

    // Sign-out's clear: a write still waiting never lands after it.
    service.writeCache(week.key(), body("w3"));
    test::waitForTask(session->teardown().run(AccountSlot::GatewayCursorClear, {user, std::nullopt}));
    service.writeCache(later.key(), body("l2"));
    test::waitForTask(service.cacheWritten());
    UserKeyValueCache leftBehind(CacheBinding(user), process.clock());
    EXPECT_TRUE(test::waitForTask(leftBehind.entriesWithPrefix(CalendarRangeCache::entryPrefix())).isEmpty());
}

TEST_F(CalendarHolder, MovingTheUpcomingRangeCarriesWhatStillRuns)
{
    const CalendarRangeQuery monday = CalendarRangeQuery::upcoming(local("2026-03-02T08:00:00"));
    const CalendarRangeQuery tuesday = CalendarRangeQuery::upcoming(local("2026-03-03T00:00:00"));
    put(Json{{"kind", "meeting"}, {"id", "late"}, {"start_at", (wire("2026-03-02T23:00:00"))},
             {"end_at", (wire("2026-03-03T01:00:00"))}});
    put(Json{{"kind", "meeting"}, {"id", "done"}, {"start_at", (wire("2026-03-02T09:00:00"))},
             {"end_at", (wire("2026-03-02T10:00:00"))}});
    put(Json{{"kind", "meeting"}, {"id", "allday"}, {"all_day", true}, {"start_at", "2026-03-02T00:00:00Z"},
             {"end_at", "2026-03-04T00:00:00Z"}});
    put(Json{{"kind", "tracked"}, {"id", "running"}, {"start_at", (wire("2026-03-02T07:00:00"))}});
    put(Json{{"kind", "call"}, {"session_id", "c1"}, {"start_at", (wire("2026-03-02T07:00:00"))},
             {"end_at", (wire("2026-03-02T07:30:00"))}});
    put(Json{{"kind", "due"}, {"id", "untimed"}, {"due_date", "2026-03-04"}});

    const CalendarUpcoming& first = window.state().read(upcomingCalendarProvider).state();
    EXPECT_TRUE(first.loading);
    ASSERT_TRUE(test::pumpUntil([&] { return !window.state().read(upcomingCalendarProvider).state().loading; }));
    QStringList listed;
    for (const CalendarItem& item : window.state().read(upcomingCalendarProvider).state().items)
        listed.append(calendarItemKey(item));
    EXPECT_EQ(listed, (QStringList{"meeting:allday", "meeting:done", "meeting:late"}))
        << "meetings by start; never calls, tracked blocks or untimed tasks";

    calendar().keepUpcoming(tuesday);
    EXPECT_FALSE(calendar().state().ranges.contains(monday.key()));
    EXPECT_EQ(keysOf(tuesday), (QStringList{"meeting:late", "meeting:allday", "due:untimed"}))
        << "what ends after the new day's start and the whole days still to come";
    EXPECT_EQ(reads(), 1) << "the move reads nothing";
}

TEST_F(CalendarHolder, AnswersStayPendingUntilAReadShowsThem)
{
    const QString meetingId = meetingFromBo("2026-03-04T10:00:00", "2026-03-04T11:00:00");
    calendar().keep(week);
    ASSERT_TRUE(test::pumpUntil([&] { return settled(week); }));
    const QString path = QStringLiteral("/api/v1/meetings/") + meetingId + QStringLiteral("/respond");

    // Taken but not yet seen: the read still shows no answer.
    process.backend()->overrideRoute("POST", path, devbackend::ScriptedAnswer::json(200, Json{{"success", true}}));
    test::waitForTask(calendar().respond(meetingId, CalendarResponse::no));
    test::waitForTask(calendar().refreshRanges());
    EXPECT_EQ(calendar().state().pendingResponses.value(meetingId), CalendarResponse::no);
    const QList<CalendarItem> shown = itemsWithPending(calendar().state().ranges.value(week.key()).items,
                                                       calendar().state().pendingResponses, {});
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(std::get<CalendarMeetingItem>(shown[0]).declined);

    test::waitForTask(calendar().respond(meetingId, CalendarResponse::maybe));
    test::waitForTask(calendar().refreshRanges());
    EXPECT_FALSE(calendar().state().pendingResponses.contains(meetingId)) << "the read showed the answer";

    // A refusal with no earlier pending answer leaves none, and says so.
    process.backend()->overrideRoute("POST", path, devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    test::waitForTask(calendar().respond(meetingId, CalendarResponse::yes));
    EXPECT_FALSE(calendar().state().pendingResponses.contains(meetingId));
    const QString error = calendar().state().entryErrors.value(meetingId);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Your answer wasn't sent: ")) && error.size() > 25) << error.toStdString();
}

TEST_F(CalendarHolder, AFailedCreationStaysUntilDiscarded)
{
    calendar().keep(week);
    ASSERT_TRUE(test::pumpUntil([&] { return settled(week); }));
    CalendarDraftInput input;
    input.title = QStringLiteral("   ");
    input.start = local("2026-03-04T10:00:00");
    input.end = local("2026-03-04T11:00:00");
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/meetings"),
                                     devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    EXPECT_FALSE(test::waitForTask(calendar().create(input)));
    ASSERT_EQ(calendar().state().pendingEntries.size(), 1);
    const CalendarMeetingItem pending = calendar().state().pendingEntries[0];
    EXPECT_TRUE(isPendingEntryId(pending.id));
    EXPECT_EQ(pending.title, QStringLiteral("New entry"));
    EXPECT_TRUE(calendar().state().entryErrors.contains(pending.id));
    test::waitForTask(calendar().refreshRanges());
    EXPECT_EQ(calendar().state().pendingEntries.size(), 1) << "a read keeps a failed entry";

    calendar().discardPending(pending.id);
    EXPECT_TRUE(calendar().state().pendingEntries.isEmpty());
    EXPECT_FALSE(calendar().state().entryErrors.contains(pending.id));
    test::waitForTask(calendar().refreshRanges());
    EXPECT_TRUE(calendar().state().pendingEntries.isEmpty());

    // A creation that works settles at the first read that has the meeting.
    input.title = QStringLiteral("Plan");
    input.inviteEmails = {QStringLiteral("guest@example.com")};
    const std::optional<QString> id = test::waitForTask(calendar().create(input));
    ASSERT_TRUE(id);
    EXPECT_TRUE(calendar().state().pendingEntries.isEmpty());
    EXPECT_TRUE(keysOf(week).contains(QStringLiteral("meeting:") + *id));
    const auto sent = process.backend()->requestsTo(QStringLiteral("/api/v1/meetings"), "POST");
    const Json body = Json::parse(sent.last().body.toStdString());
    QStringList order;
    for (auto it = body.begin(); it != body.end(); ++it)
        order.append(QString::fromStdString(it.key()));
    EXPECT_EQ(order, (QStringList{"title", "start_at", "end_at", "invite_emails", "invite_room_members"}));
}

TEST_F(CalendarHolder, SignOutLeavesAnEmptyHolderThatReadsNothing)
{
    calendar().keep(week);
    ASSERT_TRUE(test::pumpUntil([&] { return settled(week); }));
    window.signOut();
    test::pumpUntil([] { return false; }, 50);
    EXPECT_TRUE(calendar().state().ranges.isEmpty());
    EXPECT_FALSE(calendar().userId());
    calendar().keep(week);
    test::waitForTask(calendar().refreshRanges());
    EXPECT_EQ(reads(), 1);
    EXPECT_TRUE(calendar().state().ranges.isEmpty());
}

TEST_F(CalendarHolder, TasksAreCreatedWithTheirWholeMinutesAsHours)
{
    calendar().keep(week);
    ASSERT_TRUE(test::pumpUntil([&] { return settled(week); }));
    struct Case
    {
        const char* title;
        const char* end;
        Json hours;
    };
    const Case cases[] = {{"Write", "2026-03-04T11:30:00", 1.5}, {"Call back", "2026-03-04T10:00:00", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        CalendarDraftInput input;
        input.title = QString::fromLatin1(c.title);
        input.start = local("2026-03-04T10:00:00");
        input.end = local(c.end);
        const qsizetype before = process.backend()->requestLog().size();
        EXPECT_FALSE(test::waitForTask(calendar().createTask(input)));
        EXPECT_TRUE(calendar().state().pendingTasks.isEmpty());
        std::optional<Json> sent;
        const auto log = process.backend()->requestLog();
        for (qsizetype i = before; i < log.size(); ++i) {
            const Json body = Json::parse(log[i].body.toStdString(), nullptr, false);
            if (log[i].method == "POST" && body.is_object() && body.contains("estimated_hours"))
                sent = body;
        }
        ASSERT_TRUE(sent && sent->is_object());
        EXPECT_EQ((*sent)["estimated_hours"], c.hours);
        EXPECT_EQ((*sent)["title"], c.title);
        EXPECT_EQ((*sent)["due_date"], formatWireTime(input.end).toStdString());
    }
    EXPECT_TRUE(keysOf(week).size() == 2) << "the refresh after each creation read the tasks";
}

TEST_F(CalendarHolder, AReconnectRefreshesAfterItsSpread)
{
    std::function<void()> reconnect;
    CalendarDeps deps;
    deps.userId = ada.account().userId;
    deps.service = &CalendarService::of(*session);
    deps.onReconnect = [&reconnect](std::function<void()> callback) {
        reconnect = std::move(callback);
        return std::function<void()>([] {});
    };
    deps.random = [](qint64 bound) { return bound - 1; }; // the longest spread: 2,999 ms
    CalendarNotifier holder(std::move(deps));
    holder.keep(week);
    ASSERT_TRUE(test::pumpUntil([&] { return reads() == 1; }));
    ASSERT_TRUE(reconnect);
    reconnect();
    process.clock().advanceMs(2998);
    test::pumpUntil([] { return false; }, 50);
    EXPECT_EQ(reads(), 1);
    process.clock().advanceMs(2);
    EXPECT_TRUE(test::pumpUntil([&] { return reads() == 2; }));
}

TEST_F(CalendarHolder, ARefusedRecordingChoiceIsTakenBack)
{
    const QString meetingId = meetingFromBo("2026-03-04T10:00:00", "2026-03-04T11:00:00");
    process.backend()->overrideRoute("PATCH", QStringLiteral("/api/v1/meetings/") + meetingId,
                                     devbackend::ScriptedAnswer::json(403, Json{{"detail", "Only the organiser"}}));
    test::waitForTask(calendar().setRecordCapture(meetingId, false));
    EXPECT_FALSE(calendar().state().pendingRecordCapture.contains(meetingId));
    EXPECT_TRUE(calendar().state().recordCaptureErrors.value(meetingId).startsWith(QStringLiteral("That wasn't saved: ")));

    // Taken: pending until the read that shows the meeting with it.
    calendar().keep(week);
    ASSERT_TRUE(test::pumpUntil([&] { return settled(week); }));
    test::waitForTask(calendar().setRecordCapture(meetingId, false));
    EXPECT_EQ(calendar().state().pendingRecordCapture.value(meetingId, true), false);
    EXPECT_FALSE(calendar().state().recordCaptureErrors.contains(meetingId));
    test::waitForTask(calendar().refreshRanges());
    EXPECT_FALSE(calendar().state().pendingRecordCapture.contains(meetingId));
    ASSERT_EQ(calendar().state().ranges.value(week.key()).items.size(), 1);
    EXPECT_FALSE(std::get<CalendarMeetingItem>(calendar().state().ranges.value(week.key()).items[0]).recordCapture);
}

TEST_F(CalendarHolder, SavingADraftSelectsTheMeetingOrSaysWhatFailed)
{
    calendar().keep(week);
    ASSERT_TRUE(test::pumpUntil([&] { return settled(week); }));
    auto& draft = window.state().read(calendarDraftProvider);
    auto& saving = window.state().read(calendarSavingProvider);
    auto& selected = window.state().read(calendarSelectedKeyProvider);
    const auto posts = [&] { return process.backend()->requestsTo(QStringLiteral("/api/v1/meetings"), "POST").size(); };

    // A meeting saves while "saving" shows; a second save meanwhile sends nothing.
    EntryDraft meeting = EntryDraft::at(local("2026-03-04T10:00:00"), local("2026-03-04T11:00:00"));
    meeting.title = QStringLiteral(" Plan ");
    meeting.emails = {QStringLiteral("guest@example.com")};
    draft.setState(meeting);
    QCoro::Task<std::optional<QString>> first = saveCalendarDraft(window.state());
    EXPECT_TRUE(saving.state());
    EXPECT_FALSE(test::waitForTask(saveCalendarDraft(window.state())));
    EXPECT_FALSE(test::waitForTask(std::move(first)));
    ASSERT_EQ(posts(), 1);
    const Json body = Json::parse(process.backend()->requestsTo(QStringLiteral("/api/v1/meetings"), "POST").last().body.toStdString());
    EXPECT_EQ(body["title"], "Plan");
    EXPECT_EQ(body["invite_emails"], Json::array({"guest@example.com"}));
    EXPECT_FALSE(draft.state());
    EXPECT_FALSE(saving.state());
    ASSERT_TRUE(selected.state());
    EXPECT_TRUE(selected.state()->startsWith(QStringLiteral("meeting:")) && !isPendingEntryId(selected.state()->mid(8)));

    // A refused one closes the draft, leaves the selection alone and says it stays to discard.
    selected.setState(std::nullopt);
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/meetings"),
                                     devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    draft.setState(meeting);
    EXPECT_EQ(test::waitForTask(saveCalendarDraft(window.state())),
              QStringLiteral("Couldn't add it to your calendar. It stays on the calendar to Discard."));
    EXPECT_FALSE(draft.state());
    EXPECT_FALSE(saving.state());
    EXPECT_FALSE(selected.state());
    EXPECT_EQ(calendar().state().pendingEntries.size(), 1);

    // A task closes the draft at once and never shows as saving.
    EntryDraft task = EntryDraft::at(local("2026-03-04T10:00:00"), local("2026-03-04T10:30:00"), NewEntryKind::task);
    task.title = QStringLiteral("Write");
    draft.setState(task);
    QCoro::Task<std::optional<QString>> creating = saveCalendarDraft(window.state());
    EXPECT_FALSE(draft.state());
    EXPECT_FALSE(saving.state());
    EXPECT_FALSE(test::waitForTask(std::move(creating)));

    // Nothing to save is no failure.
    EXPECT_FALSE(test::waitForTask(saveCalendarDraft(window.state())));
}

TEST(CalendarDraftInputs, OnlyMeetingsInviteAndFocusIsAlwaysBusy)
{
    const Instant start = Instant::fromSeconds(1'772'442'000);
    const CalendarTaskRef about{QStringLiteral("t1"), QStringLiteral("Report")};
    struct Case
    {
        NewEntryKind kind;
        QString title;
        QString savedTitle;
        QStringList participantIds;
        QStringList peopleNames;
        QStringList inviteEmails;
        bool keepsTask;
        bool busy;
    };
    const Case cases[] = {
        {NewEntryKind::meeting, QStringLiteral(" Sync "), QStringLiteral("Sync"), {QStringLiteral("u2")},
         {QStringLiteral("Bo"), QStringLiteral("g@x.io")}, {QStringLiteral("g@x.io")}, true, false},
        {NewEntryKind::focus, QStringLiteral("  "), QStringLiteral("Focus time"), {}, {}, {}, true, true},
        {NewEntryKind::task, QStringLiteral("Write"), QStringLiteral("Write"), {}, {}, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(newEntryKindLabel(c.kind).toStdString());
        EntryDraft draft = EntryDraft::at(start, start.plusMillis(30 * 60'000), c.kind, about);
        draft.title = c.title;
        draft.people = {CalendarMeetWithPerson{QStringLiteral("u2"), QStringLiteral("Bo")}};
        draft.emails = {QStringLiteral("g@x.io")};
        draft.busy = false;
        const CalendarDraftInput input = calendarDraftInput(draft);
        EXPECT_EQ(input.title, c.savedTitle);
        EXPECT_EQ(input.start, draft.start);
        EXPECT_EQ(input.end, draft.end);
        EXPECT_EQ(input.participantIds, c.participantIds);
        EXPECT_EQ(input.peopleNames, c.peopleNames);
        EXPECT_EQ(input.inviteEmails, c.inviteEmails);
        EXPECT_EQ(input.task, c.keepsTask ? std::optional<CalendarTaskRef>(about) : std::nullopt);
        EXPECT_EQ(input.busy, c.busy);
    }
}

TEST(CalendarPendingEntries, PendingMeetingsAndTasksShowTheDraft)
{
    CalendarDraftInput input;
    input.title = QStringLiteral(" Sync ");
    input.start = Instant::fromSeconds(1'772'442'000);
    input.end = input.start.plusMillis(90 * 60'000);
    input.participantIds = {QStringLiteral("u2"), QStringLiteral("u3")};
    input.inviteEmails = {QStringLiteral("g@x.io")};
    input.peopleNames = {QStringLiteral("Bo"), QStringLiteral("Cy"), QStringLiteral("g@x.io")};
    const CalendarMeetingItem meeting = pendingMeeting(QStringLiteral("pending-1"), input, QStringLiteral("u1"));
    EXPECT_EQ(meeting.title, QStringLiteral("Sync"));
    EXPECT_EQ(meeting.app, CalendarApp::tolvik);
    EXPECT_EQ(meeting.peopleCount, 4);
    EXPECT_EQ(meeting.responseCounts, (CalendarResponseCounts{1, 0, 0, 3}));
    EXPECT_EQ(meeting.people.size(), 3);
    EXPECT_FALSE(meeting.editable);

    CalendarDraftInput alone;
    alone.start = input.start;
    alone.end = input.end;
    const CalendarMeetingItem solo = pendingMeeting(QStringLiteral("pending-2"), alone, QStringLiteral("u1"));
    EXPECT_FALSE(solo.app);
    EXPECT_EQ(solo.peopleCount, 1);
    EXPECT_EQ(pendingTask(QStringLiteral("pending-3"), alone).title, QStringLiteral("New task"));

    const QString id = newPendingEntryId();
    EXPECT_TRUE(isPendingEntryId(id));
    EXPECT_EQ(QUuid::fromString(id.mid(8)).version(), QUuid::Random);
    EXPECT_FALSE(isPendingEntryId(QStringLiteral("meeting-1")));
}

} // namespace
} // namespace tolvik
