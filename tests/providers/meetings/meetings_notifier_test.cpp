#include "providers/meetings/meetings_notifier.h"

#include "core/config/app_constants.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "support/fakes/fake_clock.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"
#include "utils/time/local_zone.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace tolvik {

class MeetingsNotifierTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        ada = backend.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
        roomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("Launch"), QString(), ada.userId, {ada.userId});
        const QString token = ada.accessToken;
        service = std::make_shared<const ScheduledCallService>(
            BackendJsonClient([token]() -> std::optional<QString> { return token; }), ada.userId);
        notifier = std::make_unique<MeetingsNotifier>(Clock::instance(), service);
    }
    void TearDown() override
    {
        notifier.reset();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    // Booked straight through the client, as another device would.
    ScheduledCall book(int minutesAhead, const QString& title = QStringLiteral("Sync"))
    {
        ScheduledCallDraft draft;
        draft.roomId = roomId;
        draft.start = Instant::fromSeconds(1893456000 + minutesAhead * 60);
        draft.title = title;
        return test::waitForTask(service->createScheduledCall(draft));
    }
    MeetingRequest request(const QString& title)
    {
        MeetingRequest made;
        made.roomId = roomId;
        made.organiserId = ada.userId;
        made.start = Instant::fromSeconds(1893456000 + 3600);
        made.title = title;
        made.inviteEmails = {QStringLiteral("guest@example.com")};
        return made;
    }
    QStringList ids() const
    {
        QStringList list;
        for (const ScheduledCall& meeting : notifier->state().upcoming)
            list.append(meeting.id);
        return list;
    }
    qsizetype fetches()
    {
        return backend->requestsTo(QStringLiteral("/api/v1/scheduled-calls/upcoming/meetings"), "GET").size();
    }
    static Json eventOf(ScheduledCall meeting, ScheduledCallStatus status)
    {
        meeting.status = status;
        return meeting.toJson();
    }

    test::DevBackendFixture backend;
    test::DevBackendAccount ada;
    QString roomId;
    std::shared_ptr<const ScheduledCallService> service;
    std::unique_ptr<MeetingsNotifier> notifier;
};

TEST_F(MeetingsNotifierTest, AFailedScheduleWaitsThroughFetchesForRetryOrDiscard)
{
    const ScheduledCall other = book(10);
    backend.stop();
    const std::optional<ScheduledCall> none = test::waitForTask(notifier->scheduleMeeting(request(QStringLiteral("Offline"))));
    EXPECT_FALSE(none);
    ASSERT_EQ(notifier->state().upcoming.size(), 1);
    const QString localId = notifier->state().upcoming[0].id;
    EXPECT_TRUE(localId.startsWith(QStringLiteral("local-")));
    EXPECT_TRUE(notifier->state().failedIds.contains(localId));
    EXPECT_FALSE(notifier->state().pendingIds.contains(localId));
    ASSERT_TRUE(notifier->state().error);
    EXPECT_TRUE(notifier->state().error->startsWith(QStringLiteral("Exception: "))) << notifier->state().error->toStdString();

    backend.startAgain();
    test::waitForTask(notifier->fetchUpcoming());
    EXPECT_EQ(ids(), (QStringList{other.id, localId})) << "the failed local meeting stays through a fetch";
    EXPECT_TRUE(notifier->state().failedIds.contains(localId));
    EXPECT_FALSE(notifier->state().error) << "a successful change clears the error";

    auto retry = notifier->retrySchedule(localId);
    EXPECT_TRUE(notifier->state().pendingIds.contains(localId));
    EXPECT_FALSE(notifier->state().failedIds.contains(localId));
    const std::optional<ScheduledCall> created = test::waitForTask(std::move(retry));
    ASSERT_TRUE(created);
    EXPECT_EQ(ids(), (QStringList{other.id, created->id}));
    EXPECT_TRUE(notifier->state().pendingIds.isEmpty());
    EXPECT_EQ(created->invitedEmails, QStringList{QStringLiteral("guest@example.com")});

    backend.stop();
    test::waitForTask(notifier->scheduleMeeting(request(QStringLiteral("Dropped"))));
    const QString dropped = notifier->state().failedIds.values().first();
    notifier->discardSchedule(dropped);
    EXPECT_EQ(ids(), (QStringList{other.id, created->id}));
    EXPECT_TRUE(notifier->state().failedIds.isEmpty());
    EXPECT_FALSE(test::waitForTask(notifier->retrySchedule(dropped))) << "nothing left to retry";

    test::waitForTask(notifier->scheduleMeeting(request(QStringLiteral("Cancelled"))));
    const QString failed = notifier->state().failedIds.values().first();
    backend.startAgain();
    EXPECT_TRUE(test::waitForTask(notifier->cancelMeeting(failed))) << "a failed schedule cancels by being dropped";
    EXPECT_EQ(ids(), (QStringList{other.id, created->id}));
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/scheduled-calls/") + failed + QStringLiteral("/cancel"), "POST").isEmpty());
}

TEST_F(MeetingsNotifierTest, AFailedFetchKeepsTheListAndSetsTheError)
{
    const ScheduledCall first = book(10);
    test::waitForTask(notifier->fetchUpcoming());
    ASSERT_EQ(ids(), QStringList{first.id});
    backend->overrideRoute("GET", QStringLiteral("/api/v1/scheduled-calls/upcoming/meetings"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    test::waitForTask(notifier->fetchUpcoming());
    EXPECT_EQ(ids(), QStringList{first.id});
    EXPECT_EQ(notifier->state().error, QStringLiteral("Exception: down"));
    EXPECT_FALSE(notifier->state().isLoading);
}

TEST_F(MeetingsNotifierTest, EventsDuringAFetchSurviveAndCancelsRefetchOnlyAFullList)
{
    QList<ScheduledCall> booked;
    for (int i = 0; i < 10; ++i)
        booked.append(book(10 + i));
    test::waitForTask(notifier->fetchUpcoming());
    ASSERT_EQ(notifier->state().upcoming.size(), 10);

    ScheduledCall late = booked[0];
    late.id = QStringLiteral("from-elsewhere");
    late.scheduledStart = late.scheduledStart.plusMillis(-60'000);
    auto fetch = notifier->fetchUpcoming();
    notifier->onMeetingEvent(eventOf(late, ScheduledCallStatus::missed));
    test::waitForTask(std::move(fetch));
    EXPECT_EQ(ids().first(), QStringLiteral("from-elsewhere")) << "a missed meeting arriving mid-fetch is kept";
    ASSERT_EQ(notifier->state().upcoming.size(), 11);

    notifier->setUpcoming(notifier->state().upcoming.mid(1));
    qsizetype before = fetches();
    notifier->onMeetingEvent(eventOf(booked[3], ScheduledCallStatus::cancelled));
    EXPECT_FALSE(ids().contains(booked[3].id));
    test::waitForTask(notifier->fetchUpcoming());
    EXPECT_EQ(fetches(), before + 2) << "a full list is fetched again, besides this fetch";

    notifier->setUpcoming(notifier->state().upcoming.mid(0, 9));
    before = fetches();
    notifier->onMeetingEvent(eventOf(booked[4], ScheduledCallStatus::cancelled));
    EXPECT_FALSE(ids().contains(booked[4].id));
    notifier->onMeetingEvent(eventOf(booked[0], ScheduledCallStatus::completed));
    notifier->onMeetingEvent(Json{{"id", "x"}});
    EXPECT_EQ(notifier->state().upcoming.size(), 7) << "the unreadable event changes nothing";
    test::waitForTask(notifier->fetchUpcoming());
    EXPECT_EQ(fetches(), before + 1) << "a list of nine is not fetched again";
}

TEST_F(MeetingsNotifierTest, EventsKeepTheKnownInvitations)
{
    ScheduledCallDraft draft;
    draft.roomId = roomId;
    draft.start = Instant::fromSeconds(1893456000);
    draft.title = QStringLiteral("Invited");
    draft.inviteEmails = {QStringLiteral("a@example.com"), QStringLiteral("b@example.com")};
    const ScheduledCall meeting = test::waitForTask(service->createScheduledCall(draft));
    test::waitForTask(notifier->fetchUpcoming());
    notifier->applyMeeting(meeting);

    Json event = meeting.toJson();
    event["title"] = "Renamed";
    event["invited_emails"] = Json::array({"other@example.com"});
    event.erase("invited_email_count");
    event.erase("invites");
    notifier->onMeetingEvent(event);
    const ScheduledCall& shown = notifier->state().upcoming[0];
    EXPECT_EQ(shown.title, QStringLiteral("Renamed"));
    EXPECT_EQ(shown.invitedEmails, meeting.invitedEmails);
    EXPECT_EQ(shown.invitedEmailCount, 2);
    EXPECT_EQ(shown.invites, meeting.invites);
}

TEST_F(MeetingsNotifierTest, AGuestInvitedByEmailStaysListedThroughLaterEvents)
{
    const ScheduledCall meeting = book(60, QStringLiteral("Guests"));
    test::waitForTask(notifier->fetchUpcoming());
    ASSERT_EQ(ids(), QStringList{meeting.id});
    ASSERT_TRUE(notifier->state().upcoming[0].invitedEmails.isEmpty());

    test::waitForTask(notifier->inviteByEmail(meeting.id, QStringLiteral("guest@outside.example")));
    EXPECT_EQ(notifier->state().upcoming[0].invitedEmails, QStringList{QStringLiteral("guest@outside.example")});
    EXPECT_EQ(notifier->state().upcoming[0].invitedEmailCount, 1);
    // The same address again, in other capitals, is not a second guest.
    test::waitForTask(notifier->inviteByEmail(meeting.id, QStringLiteral("Guest@Outside.example")));
    EXPECT_EQ(notifier->state().upcoming[0].invitedEmails.size(), 1);

    // The meeting's next event (its addresses are never taken from one) keeps the guest.
    const ScheduledCall stored = test::waitForTask(service->getScheduledCallById(meeting.id));
    Json event = stored.toJson();
    event["title"] = "Guests, renamed";
    notifier->onMeetingEvent(event);
    EXPECT_EQ(notifier->state().upcoming[0].title, QStringLiteral("Guests, renamed"));
    EXPECT_EQ(notifier->state().upcoming[0].invitedEmails, QStringList{QStringLiteral("guest@outside.example")});

    // A refused address throws and lists nobody.
    EXPECT_THROW(test::waitForTask(notifier->inviteByEmail(meeting.id, QStringLiteral("not an address"))), std::exception);
    EXPECT_EQ(notifier->state().upcoming[0].invitedEmails.size(), 1);
}

TEST_F(MeetingsNotifierTest, EditsShowAtOnceAndRollBackWhenRefused)
{
    const ScheduledCall meeting = book(10);
    test::waitForTask(notifier->fetchUpcoming());
    MeetingChange change;
    change.startAt = meeting.scheduledStart.plusMillis(3600'000);
    change.durationMinutes = 45;
    auto edit = notifier->updateMeeting(meeting.id, change);
    EXPECT_EQ(notifier->state().upcoming[0].scheduledStart, *change.startAt) << "shown before the answer";
    EXPECT_EQ(notifier->state().upcoming[0].scheduledEndAt, change.startAt->plusMillis(45 * 60'000));
    ASSERT_TRUE(test::waitForTask(std::move(edit)));

    backend->overrideRoute("PATCH", QStringLiteral("/api/v1/meetings/") + meeting.id,
                           devbackend::ScriptedAnswer::json(400, Json{{"detail", "nope"}}));
    const ScheduledCall edited = notifier->state().upcoming[0];
    EXPECT_FALSE(test::waitForTask(notifier->updateMeeting(meeting.id, {QStringLiteral("Renamed")})));
    EXPECT_EQ(notifier->state().upcoming[0].title, edited.title);
    EXPECT_TRUE(notifier->state().failedEditIds.contains(meeting.id));
    EXPECT_EQ(notifier->state().error, QStringLiteral("Exception: Failed to update meeting: nope"));

    EXPECT_TRUE(test::waitForTask(notifier->retryUpdate(meeting.id))) << "the kept edit goes again";
    EXPECT_EQ(notifier->state().upcoming[0].title, QStringLiteral("Renamed"));
    EXPECT_FALSE(notifier->state().failedEditIds.contains(meeting.id));
    EXPECT_FALSE(test::waitForTask(notifier->retryUpdate(meeting.id))) << "no edit waits any more";
}

TEST_F(MeetingsNotifierTest, ARefusedCancelPutsTheMeetingBackWhereItWas)
{
    QList<ScheduledCall> booked;
    for (int i = 0; i < 4; ++i)
        booked.append(book(10 + i));
    test::waitForTask(notifier->fetchUpcoming());
    devbackend::ScriptedAnswer refused = devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}});
    refused.times = 0;
    backend->overrideRoute("POST", QStringLiteral("/api/v1/scheduled-calls/") + booked[2].id + QStringLiteral("/cancel"), refused);

    auto cancel = notifier->cancelMeeting(booked[2].id);
    EXPECT_FALSE(ids().contains(booked[2].id)) << "gone at once";
    EXPECT_FALSE(test::waitForTask(std::move(cancel)));
    EXPECT_EQ(ids().indexOf(booked[2].id), 2);
    EXPECT_EQ(notifier->state().error, QStringLiteral("Exception: down"));

    auto again = notifier->cancelMeeting(booked[2].id);
    notifier->setUpcoming({booked[0]});
    EXPECT_FALSE(test::waitForTask(std::move(again)));
    EXPECT_EQ(ids(), (QStringList{booked[0].id, booked[2].id})) << "after a shrink it goes to the end";

    EXPECT_TRUE(test::waitForTask(notifier->cancelMeeting(booked[1].id)));
}

TEST_F(MeetingsNotifierTest, ProposeRescheduleAnswersOneOfItsSentences)
{
    const ScheduledCall meeting = book(10);
    EXPECT_EQ(test::waitForTask(notifier->proposeReschedule(meeting)), std::nullopt);
    EXPECT_EQ(test::waitForTask(notifier->proposeReschedule(meeting)),
              QStringLiteral("An open scheduling card is already posted"));
    backend->overrideRoute("POST", QStringLiteral("/api/v1/meetings/proposals"),
                           devbackend::ScriptedAnswer::json(400, Json{{"detail", "No free times"}}));
    EXPECT_EQ(test::waitForTask(notifier->proposeReschedule(meeting)), QStringLiteral("No free times"));
    backend.stop();
    EXPECT_EQ(test::waitForTask(notifier->proposeReschedule(meeting)), QStringLiteral("Couldn't find times. Try again."));
    backend.startAgain();
}

class MeetingRulesTest : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::system());
        setLocalTimeZoneForTesting(QTimeZone());
    }
    static QString plain(QString text) { return text.replace(QChar(0x202F), QLatin1Char(' ')); }
};

TEST_F(MeetingRulesTest, DayLabelsCountCalendarDaysAcrossADaylightSavingChange)
{
    setLocalTimeZoneForTesting(QTimeZone("America/New_York"));
    // 2024-03-10 is 23 hours long in New York; at 23:30 that day the next 9:00 is 8.5 hours away.
    test::FakeClock clock(Instant::fromSeconds(1710127800)); // 2024-03-10T23:30-04:00
    const Instant nineTomorrow = Instant::fromSeconds(1710162000); // 2024-03-11T09:00-04:00
    EXPECT_EQ(plain(meetingTimeLabel(nineTomorrow, clock.now())), QStringLiteral("Tomorrow · 9:00 AM"));
    clock.setWallClock(Instant::fromSeconds(1710050400)); // 2024-03-10T01:00-05:00, before the change
    EXPECT_EQ(plain(meetingTimeLabel(nineTomorrow, clock.now())), QStringLiteral("Tomorrow · 9:00 AM"));
    EXPECT_EQ(plain(meetingTimeLabel(Instant::fromSeconds(1710050400 - 86400), clock.now())), QStringLiteral("Yesterday · 1:00 AM"));
    EXPECT_EQ(plain(meetingTimeLabel(Instant::fromSeconds(1710050400 + 3 * 86400), clock.now())), QStringLiteral("Mar 13 · 2:00 AM"));
}

TEST_F(MeetingRulesTest, RangeLabelsWriteTheDayPeriodOnlyWhereItChanges)
{
    setLocalTimeZoneForTesting(QTimeZone::utc());
    test::FakeClock clock(Instant::fromSeconds(1714557600)); // 2024-05-01T10:00Z
    const Instant threePm = Instant::fromSeconds(1714575600);
    EXPECT_EQ(plain(meetingTimeRangeLabel(threePm, threePm.plusMillis(3600'000), clock.now())), QStringLiteral("Today, 3:00 - 4:00 PM"));
    EXPECT_EQ(plain(meetingTimeRangeLabel(Instant::fromSeconds(1714563000), Instant::fromSeconds(1714566600), clock.now())),
              QStringLiteral("Today, 11:30 AM - 12:30 PM"));
    EXPECT_EQ(plain(meetingTimeRangeLabel(threePm, std::nullopt, clock.now())), QStringLiteral("Today, 3:00 PM"));
}

TEST_F(MeetingRulesTest, WhoMayEditAndWhatShowsAsUpcoming)
{
    test::FakeClock clock(Instant::fromSeconds(1714557600));
    ScheduledCall meeting;
    meeting.id = QStringLiteral("m1");
    meeting.createdBy = QStringLiteral("u1");
    meeting.scheduledStart = clock.now();
    struct Case
    {
        ScheduledCallStatus status;
        std::optional<QString> user;
        std::optional<QString> role;
        bool may;
    };
    const std::vector<Case> cases = {
        {ScheduledCallStatus::scheduled, QStringLiteral("u1"), std::nullopt, true},
        {ScheduledCallStatus::started, QStringLiteral("u1"), QStringLiteral("owner"), false},
        {ScheduledCallStatus::scheduled, std::nullopt, QStringLiteral("admin"), false},
        {ScheduledCallStatus::scheduled, QStringLiteral("u2"), QStringLiteral("admin"), true},
        {ScheduledCallStatus::scheduled, QStringLiteral("u2"), QStringLiteral("member"), false},
    };
    for (const Case& c : cases) {
        meeting.status = c.status;
        EXPECT_EQ(canEditMeeting(meeting, c.user, c.role), c.may) << c.user.value_or(QStringLiteral("-")).toStdString();
    }

    ScheduledCall later = meeting;
    later.id = QStringLiteral("m2");
    later.status = ScheduledCallStatus::scheduled;
    later.scheduledStart = clock.now().plusMillis(-60'000);
    ScheduledCall gone = later;
    gone.id = QStringLiteral("m3");
    gone.scheduledStart = clock.now().plusMillis(-601'000);
    meeting.status = ScheduledCallStatus::scheduled;
    const QList<ScheduledCall> next = nextUpcomingMeetings({meeting, gone, later}, clock.now());
    ASSERT_EQ(next.size(), 2);
    EXPECT_EQ(next[0].id, QStringLiteral("m2"));
    EXPECT_EQ(next[1].id, QStringLiteral("m1"));
}

} // namespace tolvik
