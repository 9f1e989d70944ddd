#include "services/meetings/scheduled_call_service.h"

#include "core/calendar/meeting_proposal.h"
#include "core/config/app_constants.h"
#include "services/backend/backend_api_exception.h"
#include "services/http/http_transport.h"
#include "store.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/wait_for_task.h"
#include "utils/time/iso_time.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Proposals, booking pages and hidden busy blocks against the stand-in backend over loopback.
class SchedulingOperationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        ada = backend.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
        bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        roomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("Launch"), QString(), ada.userId,
                                     {ada.userId, bob.userId});
    }
    void TearDown() override
    {
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    ScheduledCallService service(const test::DevBackendAccount& who)
    {
        const QString token = who.accessToken;
        return ScheduledCallService(BackendJsonClient([token]() -> std::optional<QString> { return token; }), who.userId);
    }
    // A card posted in the room; its window is the next seven days.
    QString propose()
    {
        test::waitForTask(service(ada).proposeMeeting(QString(), roomId, QStringLiteral("Roadmap")));
        for (const Json& row : backend->store().roomMessages(roomId, 0, 0, 1000, false)) {
            if (row.contains("metadata") && row["metadata"].is_object()
                && row["metadata"].value("system_event", std::string()) == "meeting_proposal")
                return QString::fromStdString(row["metadata"].value("proposal_id", std::string()));
        }
        return QString();
    }
    void answerOnce(const QByteArray& method, const QString& path, int status, const Json& body)
    {
        backend->overrideRoute(method, path, devbackend::ScriptedAnswer::json(status, body));
    }
    Json lastBody(const QString& path, const QByteArray& method)
    {
        const QList<devbackend::HttpRequest> sent = backend->requestsTo(path, method);
        return sent.isEmpty() ? Json() : Json::parse(sent.last().body.toStdString(), nullptr, false);
    }
    template <typename Run>
    QString failure(Run&& run)
    {
        try {
            run();
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return QStringLiteral("<no failure>");
    }

    test::DevBackendFixture backend;
    test::DevBackendAccount ada;
    test::DevBackendAccount bob;
    QString roomId;
};

TEST_F(SchedulingOperationsTest, CheckTimeTrustsOnlyAnOpenTimeInsideTheWindow)
{
    const QString id = propose();
    ASSERT_FALSE(id.isEmpty());
    const QString path = QStringLiteral("/api/v1/meetings/proposals/") + id + QStringLiteral("/check-time");
    const Instant start = Instant::fromSeconds(1893488400); // 2030-01-01T09:00:00Z, past the window

    const struct
    {
        Json answer;
        bool open;
    } cases[] = {
        {Json{{"open", true}, {"within_window", true}}, true},
        {Json{{"open", true}}, false},
        {Json{{"within_window", true}}, false},
        {Json{{"open", "true"}, {"within_window", true}}, false},
        {Json{{"open", false}, {"within_window", true}}, false},
    };
    for (const auto& check : cases) {
        SCOPED_TRACE(check.answer.dump());
        answerOnce("GET", path, 200, check.answer);
        EXPECT_EQ(test::waitForTask(service(bob).checkProposalTime(id, 45, start)), check.open);
    }
    const devbackend::HttpRequest sent = backend->requestsTo(path, "GET").last();
    EXPECT_EQ(sent.queryValue(QStringLiteral("start_at")), QStringLiteral("2030-01-01T09:00:00.000Z"));
    EXPECT_EQ(sent.queryValue(QStringLiteral("duration_minutes")), QStringLiteral("45"));

    // The stand-in's own answer: the card's window ends within a week.
    EXPECT_FALSE(test::waitForTask(service(bob).checkProposalTime(id, 45, start)));
    // Without a start the same path answers open times; only open, readable ones are kept.
    answerOnce("GET", path, 200,
               Json{{"best", Json::array({Json{{"start", "2030-01-02T10:00:00Z"}, {"end", "2030-01-02T10:30:00Z"}, {"open", true}},
                                          Json{{"start", "2030-01-02T11:00:00Z"}, {"end", "2030-01-02T11:30:00Z"}, {"open", false}},
                                          Json{{"start", 5}, {"end", "2030-01-02T11:30:00Z"}, {"open", true}}})},
                    {"other_times", "none"}});
    const ProposalOpenTimes times = test::waitForTask(service(bob).getProposalOpenTimes(id, 30));
    ASSERT_EQ(times.best.size(), 1);
    EXPECT_EQ(formatWireTime(times.best.first().start), QStringLiteral("2030-01-02T10:00:00.000Z"));
    EXPECT_EQ(times.best.first().state, SlotState::open);
    EXPECT_TRUE(times.others.isEmpty());
    EXPECT_FALSE(backend->requestsTo(path, "GET").last().hasQueryValue(QStringLiteral("start_at")));

    const ProposalOpenTimes offered = test::waitForTask(service(bob).getProposalOpenTimes(id, 30));
    for (const AvailabilitySlot& slot : offered.best + offered.others)
        EXPECT_EQ(slot.end.microsSince(slot.start), 30LL * 60'000'000);
}

TEST_F(SchedulingOperationsTest, BookingAnswersTheMeetingItMadeAndNoneWithoutOne)
{
    const QString id = propose();
    const Instant start = Instant::fromSeconds(1893488400);
    const std::optional<ScheduledCall> booked = test::waitForTask(service(bob).bookProposal(id, start, 45));
    ASSERT_TRUE(booked.has_value());
    EXPECT_EQ(booked->title, QStringLiteral("Roadmap"));
    EXPECT_EQ(booked->chatRoomId, roomId) << "the command form's room_id is the chat room";
    EXPECT_EQ(booked->scheduledStart, start);
    const Json body = Json::parse(
        backend->requestsTo(QStringLiteral("/api/v1/meetings/proposals/") + id + QStringLiteral("/book"), "POST")
            .last().body.toStdString());
    EXPECT_EQ(body.dump(), R"({"start_at":"2030-01-01T09:00:00.000Z","duration_minutes":45})");

    test::waitForTask(service(bob).restoreProposal(id));
    answerOnce("POST", QStringLiteral("/api/v1/meetings/proposals/") + id + QStringLiteral("/book"), 200,
               Json{{"success", true}, {"meeting", "later"}});
    EXPECT_EQ(test::waitForTask(service(bob).bookProposal(id, start, 45)), std::nullopt);
}

TEST_F(SchedulingOperationsTest, GuestLinksAreListedChangedAndAClaimedOneIsNotResent)
{
    const QString id = propose();
    ProposalChange change;
    change.inviteEmails = QStringList{QStringLiteral("guest@outside.io"), QStringLiteral("late@outside.io")};
    const std::optional<GuestLinksSent> mailed = test::waitForTask(service(ada).updateProposal(id, change));
    ASSERT_TRUE(mailed.has_value());
    EXPECT_EQ(mailed->sent.size(), 2);
    // Only what the change carries is sent.
    EXPECT_EQ(lastBody(QStringLiteral("/api/v1/meetings/proposals/") + id, "PATCH").dump(),
              R"({"invite_emails":["guest@outside.io","late@outside.io"]})");

    const QString linksPath = QStringLiteral("/api/v1/meetings/proposals/") + id + QStringLiteral("/links");
    QList<GuestLinkState> links = test::waitForTask(service(ada).getProposalLinks(id));
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0], (GuestLinkState{QStringLiteral("guest@outside.io"), GuestLinkStatus::sent}));

    const GuestLinkChange revoked = test::waitForTask(service(ada).revokeProposalLink(id, QStringLiteral("late@outside.io")));
    EXPECT_EQ(revoked.link, (GuestLinkState{QStringLiteral("late@outside.io"), GuestLinkStatus::revoked}));
    EXPECT_EQ(revoked.sent, std::nullopt);
    EXPECT_EQ(lastBody(linksPath + QStringLiteral("/revoke"), "POST").dump(), R"({"email":"late@outside.io"})");
    const GuestLinkChange resent = test::waitForTask(service(ada).resendProposalLink(id, QStringLiteral("late@outside.io")));
    EXPECT_EQ(resent.sent, (GuestLinksSent{{QStringLiteral("late@outside.io")}, {}}));

    backend->store().setMeta(QStringLiteral("proposal_links:") + id, QStringLiteral(R"({"guest@outside.io":"claimed"})"));
    try {
        test::waitForTask(service(ada).resendProposalLink(id, QStringLiteral("guest@outside.io")));
        ADD_FAILURE() << "a claimed link is not resent";
    } catch (const CommandRefusal& refusal) {
        EXPECT_EQ(refusal.status(), 409);
        EXPECT_EQ(refusal.code(), QStringLiteral("link_claimed"));
    }

    // Links without an address are skipped; a status the client does not know reads as not sent.
    answerOnce("GET", linksPath, 200,
               Json{{"links", Json::array({Json{{"email", ""}, {"status", "sent"}}, Json{{"email", "a@x.io"}, {"status", "pending"}},
                                           "b@x.io", Json{{"email", "c@x.io"}, {"status", "expired"}}, Json{{"status", "sent"}}})}});
    links = test::waitForTask(service(ada).getProposalLinks(id));
    EXPECT_EQ(links, (QList<GuestLinkState>{{QStringLiteral("a@x.io"), GuestLinkStatus::notSent},
                                            {QStringLiteral("c@x.io"), GuestLinkStatus::expired}}));
    answerOnce("GET", linksPath, 200, Json{{"links", "none"}});
    EXPECT_TRUE(test::waitForTask(service(ada).getProposalLinks(id)).isEmpty());

    // A save whose answer names no guest links gives none.
    answerOnce("PATCH", QStringLiteral("/api/v1/meetings/proposals/") + id, 200, Json{{"ok", true}});
    EXPECT_EQ(test::waitForTask(service(ada).updateProposal(id, ProposalChange{})), std::nullopt);
}

TEST_F(SchedulingOperationsTest, ProposalIdsThatAreNotOnePathSegmentFailNotFoundUnsent)
{
    const Instant start = Instant::fromSeconds(1893488400);
    for (const QString& id : {QString(), QStringLiteral(".."), QStringLiteral("p/1")}) {
        SCOPED_TRACE(id.toStdString());
        try {
            test::waitForTask(service(ada).checkProposalTime(id, 30, start));
            ADD_FAILURE() << "refused";
        } catch (const BackendApiException& error) {
            EXPECT_EQ(error.status(), 404);
            EXPECT_EQ(error.code(), QStringLiteral("not_found"));
        }
        EXPECT_THROW(test::waitForTask(service(ada).bookProposal(id, start, 30)), BackendApiException);
        EXPECT_THROW(test::waitForTask(service(ada).revokeProposalLink(id, QStringLiteral("a@x.io"))), BackendApiException);
        EXPECT_THROW(test::waitForTask(service(ada).updateProposal(id, ProposalChange{})), BackendApiException);
    }
    for (const devbackend::HttpRequest& request : backend->requestLog())
        EXPECT_FALSE(request.path.startsWith(QStringLiteral("/api/v1/meetings/proposals"))) << request.path.toStdString();

    ScheduledCallService signedOut(BackendJsonClient([]() -> std::optional<QString> { return std::nullopt; }));
    EXPECT_EQ(failure([&] { test::waitForTask(signedOut.getBookingPage()); }), QStringLiteral("No active session"));
}

TEST_F(SchedulingOperationsTest, ScheduleMeetingSendsItsBodyInOrderAndOnlyAMadeMeetingCounts)
{
    CalendarMeetingRequest request;
    request.title = QStringLiteral("New entry");
    request.start = Instant::fromSeconds(1893488400);
    request.end = Instant::fromSeconds(1893490200);
    EXPECT_EQ(meetingScheduleBody(request).dump(),
              R"({"title":"New entry","start_at":"2030-01-01T09:00:00.000Z","end_at":"2030-01-01T09:30:00.000Z","invite_room_members":false})");
    request.participantIds = {bob.userId};
    request.inviteEmails = {QStringLiteral("guest@outside.io")};
    request.taskId = QString();
    request.busy = false;
    const Json body = meetingScheduleBody(request);
    QStringList keys;
    for (auto it = body.begin(); it != body.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    EXPECT_EQ(keys, (QStringList{QStringLiteral("title"), QStringLiteral("start_at"), QStringLiteral("end_at"),
                                 QStringLiteral("participant_ids"), QStringLiteral("invite_emails"), QStringLiteral("busy"),
                                 QStringLiteral("invite_room_members")}))
        << "an empty task id is left out";

    const ScheduledCall made = test::waitForTask(service(ada).scheduleMeeting(request));
    EXPECT_EQ(made.title, QStringLiteral("New entry"));
    EXPECT_TRUE(made.chatRoomId.has_value());

    backend->store().setMeta(QStringLiteral("schedule_meeting_status"), QStringLiteral("202"));
    EXPECT_EQ(failure([&] { test::waitForTask(service(ada).scheduleMeeting(request)); }),
              QStringLiteral("Failed to schedule meeting: Queued for approval"));
    backend->store().setMeta(QStringLiteral("schedule_meeting_status"), QString());
    answerOnce("POST", QStringLiteral("/api/v1/meetings"), 202, Json::array());
    EXPECT_EQ(failure([&] { test::waitForTask(service(ada).scheduleMeeting(request)); }),
              QStringLiteral("Failed to schedule meeting: HTTP 202"));
    answerOnce("POST", QStringLiteral("/api/v1/meetings"), 422, Json{{"detail", "start_at and end_at must be in order"}});
    EXPECT_EQ(failure([&] { test::waitForTask(service(ada).scheduleMeeting(request)); }),
              QStringLiteral("Failed to schedule meeting: start_at and end_at must be in order"));
}

TEST_F(SchedulingOperationsTest, TheBookingPageReadsDefaultsSavesItsFiveValuesAndWordsRefusals)
{
    BookingPageSettings page = test::waitForTask(service(ada).getBookingPage());
    EXPECT_EQ(page.slug, QStringLiteral("ada"));
    EXPECT_FALSE(page.enabled);
    EXPECT_EQ(page.durations, QList<int>{30});
    EXPECT_EQ(page.minNoticeMinutes, 60);

    page.enabled = true;
    page.durations = {15, 45};
    page.horizonDays = 30;
    page.bufferMinutes = 10;
    page.minNoticeMinutes = 120;
    page.slug = QStringLiteral("not-sent");
    const BookingPageSettings saved = test::waitForTask(service(ada).updateBookingPage(page));
    EXPECT_EQ(lastBody(QStringLiteral("/api/v1/booking-page"), "PATCH").dump(),
              R"({"enabled":true,"durations":[15,45],"horizon_days":30,"buffer_minutes":10,"min_notice_minutes":120})");
    EXPECT_EQ(saved.slug, QStringLiteral("ada"));
    EXPECT_EQ(saved.durations, (QList<int>{15, 45}));
    EXPECT_EQ(test::waitForTask(service(ada).getBookingPage()), saved) << "kept in the store";

    page.durations = {2};
    EXPECT_EQ(failure([&] { test::waitForTask(service(ada).updateBookingPage(page)); }),
              QStringLiteral("Failed to save booking page: Each length is 5 to 480 minutes"));
    answerOnce("GET", QStringLiteral("/api/v1/booking-page"), 500, Json());
    EXPECT_EQ(failure([&] { test::waitForTask(service(ada).getBookingPage()); }),
              QStringLiteral("Failed to read booking page: HTTP 500"));
}

TEST_F(SchedulingOperationsTest, HiddenBusyBlocksPageByCursorAndSkipUnreadableItems)
{
    for (int i = 0; i < 203; ++i)
        test::waitForTask(service(ada).setBusyHidden(HiddenBusyBlock{QStringLiteral("ev-%1").arg(i), QStringLiteral("google")}, true));
    test::waitForTask(service(ada).setBusyHidden(HiddenBusyBlock{QStringLiteral("ev-1"), QStringLiteral("google")}, false));
    EXPECT_EQ(lastBody(QStringLiteral("/api/v1/calendar/busy/hidden"), "PUT").dump(),
              R"({"source":"google","event_id":"ev-1","hidden":false})");

    const HiddenBusyPage first = test::waitForTask(service(ada).listHiddenBusy(std::nullopt));
    const devbackend::HttpRequest asked = backend->requestsTo(QStringLiteral("/api/v1/calendar/busy/hidden"), "GET").last();
    EXPECT_EQ(asked.queryValue(QStringLiteral("limit")), QStringLiteral("200"));
    EXPECT_FALSE(asked.hasQueryValue(QStringLiteral("cursor")));
    ASSERT_EQ(first.items.size(), 200);
    EXPECT_EQ(first.items[1].eventId, QStringLiteral("ev-2"));
    ASSERT_TRUE(first.nextCursor.has_value());
    const HiddenBusyPage second = test::waitForTask(service(ada).listHiddenBusy(first.nextCursor));
    EXPECT_EQ(second.items.size(), 2);
    EXPECT_EQ(second.nextCursor, std::nullopt);
    EXPECT_TRUE(test::waitForTask(service(bob).listHiddenBusy(std::nullopt)).items.isEmpty()) << "per person";

    answerOnce("GET", QStringLiteral("/api/v1/calendar/busy/hidden"), 200,
               Json{{"items", Json::array({Json{{"source", "google"}, {"event_id", 7}}, Json{{"source", "google"}, {"event_id", "e"}}})},
                    {"next_cursor", 3}});
    const HiddenBusyPage odd = test::waitForTask(service(ada).listHiddenBusy(std::nullopt));
    EXPECT_EQ(odd.items, (QList<HiddenBusyBlock>{{QStringLiteral("e"), QStringLiteral("google")}}));
    EXPECT_EQ(odd.nextCursor, std::nullopt);

    answerOnce("GET", QStringLiteral("/api/v1/calendar/busy/hidden"), 403, Json{{"detail", "Not yours"}});
    EXPECT_EQ(failure([&] { test::waitForTask(service(ada).listHiddenBusy(std::nullopt)); }),
              QStringLiteral("Failed to read hidden events: Not yours"));
    answerOnce("PUT", QStringLiteral("/api/v1/calendar/busy/hidden"), 422, Json{{"detail", "Nope"}});
    EXPECT_THROW(test::waitForTask(service(ada).setBusyHidden(HiddenBusyBlock{QStringLiteral("e"), QStringLiteral("g")}, true)),
                 CommandRefusal);
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

TEST_F(SchedulingOperationsTest, AvailabilityFollowsWorkingHoursAndBouncedAddressesAreNotMailed)
{
    // Ada books Tuesdays 10-12; Bob's day ends at 11.
    backend->store().setPreference(ada.userId, QStringLiteral("scheduling.working-hours"),
                                   Json{{"days", Json::array({2})}, {"start", "10:00"}, {"end", "12:00"}}, 1);
    backend->store().setPreference(bob.userId, QStringLiteral("scheduling.working-hours"),
                                   Json{{"days", Json::array({1, 2, 3, 4, 5})}, {"start", "08:00"}, {"end", "11:00"}}, 1);
    const Instant monday = *instantFromDateTime(QDateTime(QDate(2031, 1, 6), QTime(0, 0)));
    const Availability answer = test::waitForTask(service(ada).getAvailability(AvailabilityQuery(monday, {bob.userId}, {})));
    ASSERT_EQ(answer.days.size(), 7);
    EXPECT_FALSE(answer.days[0].working) << "Monday is not one of Ada's days";
    ASSERT_TRUE(answer.days[1].working);
    ASSERT_EQ(answer.days[1].slots.size(), 4);
    EXPECT_EQ(answer.days[1].slots[0].start, *instantFromDateTime(QDateTime(QDate(2031, 1, 7), QTime(10, 0))));
    EXPECT_TRUE(answer.days[1].slots[1].outsideHours.isEmpty());
    EXPECT_EQ(answer.days[1].slots[2].outsideHours, QStringList{bob.userId}) << "11:00 is past Bob's day";
    for (const AvailabilitySlot& slot : answer.best)
        EXPECT_TRUE(slot.outsideHours.isEmpty());

    const QString id = propose();
    backend->store().setMeta(QStringLiteral("bounced_emails"), QStringLiteral(R"(["nomail@outside.io"])"));
    ProposalChange change;
    change.inviteEmails = QStringList{QStringLiteral("nomail@outside.io")};
    test::waitForTask(service(ada).updateProposal(id, change));
    const GuestLinkChange resent = test::waitForTask(service(ada).resendProposalLink(id, QStringLiteral("nomail@outside.io")));
    ASSERT_TRUE(resent.sent);
    EXPECT_EQ(resent.sent->failed, QStringList{QStringLiteral("nomail@outside.io")});
    EXPECT_TRUE(resent.sent->sent.isEmpty());
}

// Ada in New York and Bob in Kolkata, as their apps told the service: Ada's days are in her zone,
// Bob's hours in his, both are named, and no best time is offered outside either's day.
TEST_F(SchedulingOperationsTest, AvailabilityAndBestTimesUseEachPersonsZone)
{
    backend->store().setMeta(QStringLiteral("timezone:") + ada.userId, QStringLiteral("America/New_York"));
    backend->store().setMeta(QStringLiteral("timezone:") + bob.userId, QStringLiteral("Asia/Kolkata"));
    backend->store().setPreference(bob.userId, QStringLiteral("scheduling.working-hours"),
                                   Json{{"days", Json::array({1, 2, 3, 4, 5})}, {"start", "09:00"}, {"end", "17:00"}}, 1);
    const QTimeZone newYork("America/New_York");
    const Instant monday = *instantFromDateTime(QDateTime(QDate(2031, 1, 6), QTime(0, 0), newYork));
    const Availability answer = test::waitForTask(service(ada).getAvailability(AvailabilityQuery(monday, {bob.userId}, {})));
    EXPECT_EQ(answer.timezone, QStringLiteral("America/New_York"));
    ASSERT_NE(answer.personByKey(bob.userId), nullptr);
    EXPECT_EQ(answer.personByKey(bob.userId)->name, QStringLiteral("Bob"));
    EXPECT_EQ(answer.personByKey(ada.userId)->name, QStringLiteral("Ada"));
    ASSERT_TRUE(answer.days.size() > 1 && answer.days[1].working);
    ASSERT_FALSE(answer.days[1].slots.isEmpty());
    EXPECT_EQ(answer.days[1].slots[0].start, *instantFromDateTime(QDateTime(QDate(2031, 1, 7), QTime(9, 0), newYork)))
        << "Ada's day starts at 9 in New York, not at 9 UTC";
    for (const AvailabilitySlot& slot : answer.days[1].slots)
        EXPECT_EQ(slot.outsideHours, QStringList{bob.userId}) << "New York's day is Kolkata's night";
    EXPECT_TRUE(answer.best.isEmpty());

    // The card's open times: within Ada's day in New York, none of them best for both.
    const QString id = propose();
    ASSERT_FALSE(id.isEmpty());
    const ProposalOpenTimes times = test::waitForTask(service(ada).getProposalOpenTimes(id, 30));
    EXPECT_TRUE(times.best.isEmpty());
    for (const AvailabilitySlot& slot : times.others) {
        const QTime local = QDateTime::fromMSecsSinceEpoch(slot.start.millis(), newYork).time();
        EXPECT_GE(local, QTime(9, 0));
        EXPECT_LE(local, QTime(16, 30));
    }
}

} // namespace
} // namespace tolvik
