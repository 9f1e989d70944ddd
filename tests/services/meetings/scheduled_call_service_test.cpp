#include "services/meetings/scheduled_call_service.h"

#include "core/config/app_constants.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "store.h"
#include "services/http/http_transport.h"
#include "support/fakes/fake_clock.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace tolvik {

class ScheduledCallServiceTest : public ::testing::Test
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
    ScheduledCallDraft draft(QStringList participants = {})
    {
        ScheduledCallDraft made;
        made.roomId = roomId;
        made.participants = std::move(participants);
        made.start = Instant::fromSeconds(1893456000); // 2030-01-01T00:00:00Z
        made.title = QStringLiteral("Planning");
        return made;
    }
    ScheduledCall create(const test::DevBackendAccount& who, ScheduledCallDraft made)
    {
        return test::waitForTask(service(who).createScheduledCall(std::move(made)));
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
        } catch (const CommandRefusal& error) {
            return error.message();
        }
        return QStringLiteral("<no failure>");
    }

    test::DevBackendFixture backend;
    test::DevBackendAccount ada;
    test::DevBackendAccount bob;
    QString roomId;
};

TEST_F(ScheduledCallServiceTest, CreateSendsTheBodyInOrderWithTheUserOnce)
{
    const ScheduledCall created = create(bob, draft({ada.userId, bob.userId}));
    EXPECT_EQ(created.title, QStringLiteral("Planning"));
    EXPECT_EQ(created.status, ScheduledCallStatus::scheduled);
    EXPECT_TRUE(created.meetingCode);

    Json body = lastBody(QStringLiteral("/api/v1/scheduled-calls/"), "POST");
    std::vector<std::string> keys;
    for (auto it = body.begin(); it != body.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"chat_room_id", "title", "description", "scheduled_start_at",
                                              "scheduled_end_at", "participants", "task_id", "team_id", "invite_emails",
                                              "include_guests"}))
        << "no excluded ids when there are none";
    EXPECT_TRUE(body["description"].is_null());
    EXPECT_TRUE(body["scheduled_end_at"].is_null());
    EXPECT_EQ(body["scheduled_start_at"], "2030-01-01T00:00:00.000Z");
    EXPECT_EQ(body["participants"], Json::array({ada.userId.toStdString(), bob.userId.toStdString()}));
    EXPECT_EQ(body["include_guests"], false);

    ScheduledCallDraft more = draft({bob.userId});
    more.excludedParticipantIds = {QStringLiteral("u-gone")};
    more.inviteEmails = {QStringLiteral("guest@example.com")};
    const ScheduledCall invited = create(ada, more);
    body = lastBody(QStringLiteral("/api/v1/scheduled-calls/"), "POST");
    EXPECT_EQ(body["participants"], Json::array({bob.userId.toStdString(), ada.userId.toStdString()}));
    EXPECT_EQ(body["excluded_participant_ids"], Json::array({"u-gone"}));
    EXPECT_EQ(invited.invitedEmails, QStringList{QStringLiteral("guest@example.com")});
}

TEST_F(ScheduledCallServiceTest, ACommandIsNotRepeatedWhenTheServerIsUnreachable)
{
    // The client's repeats wait on the process scheduler; this clock never moves, so a repeated
    // command would never finish.
    test::FakeClock clock;
    backend.stop();
    EXPECT_THROW(test::waitForTask(service(ada).createScheduledCall(draft()), 3000), BackendApiException);
    EXPECT_THROW(test::waitForTask(service(ada).cancelScheduledCall(QStringLiteral("m1")), 3000), BackendApiException);
    backend.startAgain();
}

TEST_F(ScheduledCallServiceTest, IdsThatAreNotOnePathSegmentAreRefusedUnsent)
{
    for (const QString& id : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b")}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_THROW(test::waitForTask(service(ada).cancelScheduledCall(id)), BackendApiException);
        EXPECT_THROW(test::waitForTask(service(ada).updateMeeting(id, {QStringLiteral("x")})), BackendApiException);
        EXPECT_THROW(test::waitForTask(service(ada).joinScheduledMeetingByCode(id)), BackendApiException);
    }
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/scheduled-calls/"), "POST").isEmpty());
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/meetings/x"), "PATCH").size(), 0);
}

TEST_F(ScheduledCallServiceTest, RefusedCreateMessages)
{
    const QString base = backend.baseUrl().toString();
    struct Case
    {
        int status;
        QByteArray body;
        QString message;
    };
    const std::vector<Case> cases = {
        {404, R"({"detail": "Room not found"})", QStringLiteral("Backend endpoint not found. Is the server running at ") + base + QStringLiteral("?")},
        {400, R"({"detail": "No room"})", QStringLiteral("No room")},
        {400, R"({"message": "Bad time"})", QStringLiteral("Bad time")},
        {400, R"({"other": 1})", QStringLiteral("Failed to create scheduled call")},
        {422, R"({"detail":[{"loc":["body","title"],"msg":"Field required"}]})",
         QStringLiteral(R"(HTTP 422: {"detail":[{"loc":["body","title"],"msg":"Field required"}]})")},
        {500, "", QStringLiteral("HTTP 500: Unknown error")},
        {502, "bad gateway", QStringLiteral("HTTP 502: bad gateway")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        devbackend::ScriptedAnswer answer;
        answer.status = c.status;
        answer.body = c.body;
        answer.headers = {{"Content-Type", "application/json"}};
        backend->overrideRoute("POST", QStringLiteral("/api/v1/scheduled-calls/"), answer);
        EXPECT_EQ(failure([&] { create(ada, draft()); }), c.message);
    }
}

TEST_F(ScheduledCallServiceTest, MeetingCommandsSendOnlyWhatIsGivenAndWordTheirRefusals)
{
    const ScheduledCall meeting = create(ada, draft());
    const QString path = QStringLiteral("/api/v1/meetings/") + meeting.id;

    const ScheduledCall renamed = test::waitForTask(service(ada).updateMeeting(meeting.id, {QStringLiteral("Renamed")}));
    EXPECT_EQ(lastBody(path, "PATCH"), Json({{"title", "Renamed"}}));
    EXPECT_EQ(renamed.title, QStringLiteral("Renamed"));
    EXPECT_EQ(renamed.chatRoomId, roomId) << "the command answer's room_id";

    MeetingChange moved;
    moved.startAt = Instant::fromSeconds(1893459600);
    moved.durationMinutes = 45;
    const ScheduledCall later = test::waitForTask(service(ada).updateMeeting(meeting.id, moved));
    EXPECT_EQ(lastBody(path, "PATCH"), Json({{"start_at", "2030-01-01T01:00:00.000Z"}, {"duration_minutes", 45}}));
    EXPECT_EQ(later.scheduledEndAt, Instant::fromSeconds(1893459600 + 45 * 60));

    test::waitForTask(service(ada).suggestMeetingTime(meeting.id, QString(), Instant::fromSeconds(1893459600)));
    EXPECT_EQ(lastBody(path + QStringLiteral("/suggest-time"), "POST"), Json({{"start_at", "2030-01-01T01:00:00.000Z"}}));
    EXPECT_EQ(test::waitForTask(service(bob).openMeetingRoom(meeting.id)), roomId);

    EXPECT_EQ(failure([&] { test::waitForTask(service(bob).respondToMeeting(meeting.id, QStringLiteral("perhaps"))); }),
              QStringLiteral("Failed to answer meeting: Answer yes, maybe or no"));
    backend->overrideRoute("PATCH", path, devbackend::ScriptedAnswer::json(400, Json{{"detail", "nope"}}));
    EXPECT_EQ(failure([&] { test::waitForTask(service(ada).updateMeeting(meeting.id, {QStringLiteral("x")})); }),
              QStringLiteral("Failed to update meeting: nope"));
    devbackend::ScriptedAnswer broken;
    broken.status = 500;
    broken.body = "<html>down</html>";
    backend->overrideRoute("PATCH", path, broken);
    EXPECT_EQ(failure([&] { test::waitForTask(service(ada).updateMeeting(meeting.id, {QStringLiteral("x")})); }),
              QStringLiteral("Failed to update meeting: HTTP 500"));
    EXPECT_EQ(failure([&] { test::waitForTask(service(ada).cancelScheduledCall(QStringLiteral("missing"))); }),
              QStringLiteral("Scheduled call not found"));
    EXPECT_EQ(failure([&] { test::waitForTask(service(bob).cancelScheduledCall(meeting.id)); }),
              QStringLiteral("Only the organiser can cancel this meeting"));
}

TEST_F(ScheduledCallServiceTest, ProposalRefusalsCarryTheBackendsCode)
{
    const ScheduledCall meeting = create(ada, draft());
    test::waitForTask(service(ada).proposeMeeting(meeting.id, roomId, meeting.title));
    const Json body = lastBody(QStringLiteral("/api/v1/meetings/proposals"), "POST");
    std::vector<std::string> keys;
    for (auto it = body.begin(); it != body.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"title", "room_id", "reschedule_meeting_id"}));
    try {
        test::waitForTask(service(bob).proposeMeeting(meeting.id, roomId, meeting.title));
        ADD_FAILURE() << "a second open card is refused";
    } catch (const CommandRefusal& refusal) {
        EXPECT_EQ(refusal.status(), 409);
        EXPECT_EQ(refusal.code(), QStringLiteral("card_open_here"));
    }

    struct Case
    {
        int status;
        Json body;
        QString code;
        QString message;
    };
    const std::vector<Case> cases = {
        {409, Json{{"error", Json{{"code", "card_open_here"}, {"message", "m"}}}}, QStringLiteral("card_open_here"), QStringLiteral("m")},
        {400, Json{{"detail", Json{{"code", "late"}, {"message", "Too late"}}}}, QStringLiteral("late"), QStringLiteral("Too late")},
        {400, Json{{"detail", "Too late"}}, QString(), QStringLiteral("Too late")},
        {502, Json("not json at all"), QString(), QStringLiteral("HTTP 502")},
        {500, Json(), QString(), QStringLiteral("HTTP 500")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const CommandRefusal refusal = CommandRefusal::fromError(BackendError::fromAnswer(c.status, c.body));
        EXPECT_EQ(refusal.code(), c.code);
        EXPECT_EQ(refusal.message(), c.message);
    }
}

TEST_F(ScheduledCallServiceTest, UpcomingListSkipsUnreadableItemsAndAFailedRequestIsAnError)
{
    const ScheduledCall first = create(ada, draft());
    QList<ScheduledCall> upcoming = test::waitForTask(service(bob).getUpcomingMeetings(std::nullopt));
    ASSERT_EQ(upcoming.size(), 1);
    EXPECT_EQ(upcoming[0].id, first.id);
    const QList<devbackend::HttpRequest> sent = backend->requestsTo(QStringLiteral("/api/v1/scheduled-calls/upcoming/meetings"), "GET");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].queryValue(QStringLiteral("limit")), QStringLiteral("10"));
    EXPECT_FALSE(sent[0].hasQueryValue(QStringLiteral("team_id")));
    test::waitForTask(service(bob).getUpcomingMeetings(QStringLiteral("team-1")));
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/scheduled-calls/upcoming/meetings"), "GET").last().queryValue(QStringLiteral("team_id")),
              QStringLiteral("team-1"));

    const Json meetings = Json::array({Json{{"id", "a"}, {"scheduled_start_at", "not a time"}},
                                       Json{{"id", "b"}, {"title", "Fine"}}});
    backend->overrideRoute("GET", QStringLiteral("/api/v1/scheduled-calls/upcoming/meetings"),
                           devbackend::ScriptedAnswer::json(200, Json{{"meetings", meetings}}));
    upcoming = test::waitForTask(service(bob).getUpcomingMeetings(std::nullopt));
    ASSERT_EQ(upcoming.size(), 1);
    EXPECT_EQ(upcoming[0].id, QStringLiteral("b"));

    backend->overrideRoute("GET", QStringLiteral("/api/v1/scheduled-calls/upcoming/meetings"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    EXPECT_THROW(test::waitForTask(service(bob).getUpcomingMeetings(std::nullopt)), BackendApiException);
}

// The stand-in answers from its meetings: working hours 9-17 local on weekdays, a member busy
// where a meeting of their room overlaps, the first open slots as the best times.
TEST_F(ScheduledCallServiceTest, AvailabilityMarksMembersMeetingsBusyWithinWorkingHours)
{
    const QDate monday(2030, 1, 7);
    const auto at = [&](int day, int hour, int minute = 0) {
        return *instantFromDateTime(QDateTime(monday.addDays(day), QTime(hour, minute)));
    };
    ScheduledCallDraft booked = draft();
    booked.start = at(0, 10);
    booked.scheduledEndAt = at(0, 11);
    create(ada, booked);

    const AvailabilityQuery query(at(0, 0), {bob.userId}, {QStringLiteral("G@X.io")}, 30);
    const Availability answer = test::waitForTask(service(ada).getAvailability(query));
    const devbackend::HttpRequest sent = backend->requestsTo(QStringLiteral("/api/v1/meetings/availability"), "GET").last();
    EXPECT_EQ(sent.queryValue(QStringLiteral("start_date")), QStringLiteral("2030-01-07"));
    EXPECT_EQ(sent.queryValues(QStringLiteral("emails")), QStringList{QStringLiteral("g@x.io")});

    ASSERT_EQ(answer.people.size(), 3);
    EXPECT_TRUE(answer.personByKey(ada.userId)->isOrganizer);
    EXPECT_EQ(answer.personByKey(QStringLiteral("g@x.io"))->source, AvailabilitySource::none);
    ASSERT_EQ(answer.days.size(), 7);
    EXPECT_FALSE(answer.days[5].working); // Saturday
    EXPECT_TRUE(answer.days[5].slots.isEmpty());
    const QList<AvailabilitySlot>& slots = answer.days[0].slots;
    ASSERT_EQ(slots.size(), 16); // 9:00 to 16:30
    EXPECT_EQ(slots[0].start, at(0, 9));
    EXPECT_EQ(slots[2].start, at(0, 10));
    EXPECT_EQ(slots[2].state, SlotState::organizerBusy);
    EXPECT_EQ(slots[2].busy, (QStringList{ada.userId, bob.userId}));
    EXPECT_EQ(slots[4].state, SlotState::open);
    ASSERT_EQ(answer.best.size(), 3);
    EXPECT_EQ(answer.best[2].start, at(0, 11));

    backend->overrideRoute("GET", QStringLiteral("/api/v1/meetings/availability"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    EXPECT_EQ(failure([&] { test::waitForTask(service(ada).getAvailability(query)); }),
              QStringLiteral("Failed to read availability: down"));
}

TEST_F(ScheduledCallServiceTest, JoiningStartsAScheduledMeetingJoinsAStartedOneAndRefusesTheRest)
{
    const ScheduledCall meeting = create(ada, draft());
    const CallSession started = test::waitForTask(service(ada).joinScheduledCall(meeting.id));
    ASSERT_TRUE(started.media);
    EXPECT_EQ(started.media->identity, ada.userId);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/scheduled-calls/") + meeting.id + QStringLiteral("/start"), "POST").size(), 1);

    const CallSession joined = test::waitForTask(service(bob).joinScheduledCall(meeting.id));
    EXPECT_EQ(joined.sessionId, started.sessionId);
    EXPECT_EQ(joined.callTitle, QStringLiteral("Planning")) << "a started meeting with a code is joined by its code";
    EXPECT_EQ(joined.chatRoomId, roomId);
    ASSERT_TRUE(joined.media);
    EXPECT_EQ(joined.media->identity, bob.userId);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/scheduled-calls/meetings/") + *meeting.meetingCode + QStringLiteral("/join"), "POST").size(), 1);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/scheduled-calls/") + meeting.id + QStringLiteral("/start"), "POST").size(), 1)
        << "nothing started twice";

    const ScheduledCall other = create(ada, draft());
    test::waitForTask(service(ada).cancelScheduledCall(other.id));
    EXPECT_EQ(failure([&] { test::waitForTask(service(ada).joinScheduledCall(other.id)); }),
              QStringLiteral("Cannot join meeting with status: ScheduledCallStatus.cancelled"));
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/scheduled-calls/") + other.id + QStringLiteral("/start"), "POST").isEmpty());
    EXPECT_EQ(failure([&] { test::waitForTask(service(ada).joinScheduledMeetingByCode(QStringLiteral("nope-nope"))); }),
              QStringLiteral("No meeting has this code"));
}

// The session's service ends (a sign-out) while a join's request is out: its answer goes to no
// one, and nothing the join would do next is sent through the gone service.
TEST_F(ScheduledCallServiceTest, AJoinAnsweredAfterItsServiceWentSendsNothingMore)
{
    const ScheduledCall meeting = create(ada, draft());
    const QString start = QStringLiteral("/api/v1/scheduled-calls/") + meeting.id + QStringLiteral("/start");
    // The requests sent after the service went.
    const auto ended = [&](const test::DevBackendAccount& who, const QByteArray& method, const QString& held) {
        const QString token = who.accessToken;
        auto owned = std::make_unique<ScheduledCallService>(
            BackendJsonClient([token]() -> std::optional<QString> { return token; }), who.userId);
        backend->holdAnswers(method, held);
        QCoro::Task<CallSession> joining = owned->joinScheduledCall(meeting.id);
        EXPECT_TRUE(test::pumpUntil([&] { return backend->heldCount() == 1; }, 30000));
        owned.reset();
        const qsizetype before = backend->requestLog().size();
        backend->stopHolding();
        EXPECT_THROW(test::waitForTask(std::move(joining)), BackendApiException);
        EXPECT_TRUE(test::pumpUntil([] { return HttpTransport::requestsInFlight() == 0; }, 30000));
        return backend->requestLog().size() - before;
    };

    // Read while scheduled: not started after all.
    EXPECT_EQ(ended(ada, "GET", QStringLiteral("/api/v1/scheduled-calls/") + meeting.id), 0);
    EXPECT_TRUE(backend->requestsTo(start, "POST").isEmpty());

    // Joined by its code once started: the call's own row is not read for the gone service.
    test::waitForTask(service(ada).joinScheduledCall(meeting.id));
    ASSERT_TRUE(meeting.meetingCode);
    EXPECT_EQ(ended(bob, "POST", QStringLiteral("/api/v1/scheduled-calls/meetings/") + *meeting.meetingCode + QStringLiteral("/join")), 0);
}

// Callers tell failures apart by the request path's kind, whatever sentence the client words them in.
TEST_F(ScheduledCallServiceTest, EveryFailureIsARequestErrorOfItsKind)
{
    const ScheduledCall meeting = create(ada, draft());
    const ScheduledCall cancelled = create(ada, draft());
    test::waitForTask(service(ada).cancelScheduledCall(cancelled.id));
    const ScheduledCallService signedOut(BackendJsonClient([]() -> std::optional<QString> { return std::nullopt; }), ada.userId);
    struct Case
    {
        const char* what;
        std::function<void()> run;
        BackendErrorKind kind;
        std::optional<int> status;
        QString message;
    };
    const std::vector<Case> cases = {
        {"no token, checked first", [&] { test::waitForTask(signedOut.createScheduledCall(draft())); },
         BackendErrorKind::unauthorised, std::nullopt, QStringLiteral("User not authenticated")},
        {"no token, checked on sending", [&] { test::waitForTask(signedOut.updateMeeting(meeting.id, {QStringLiteral("x")})); },
         BackendErrorKind::unauthorised, std::nullopt, QStringLiteral("No active session")},
        {"unknown meeting", [&] { test::waitForTask(service(ada).cancelScheduledCall(QStringLiteral("missing"))); },
         BackendErrorKind::notFound, 404, QStringLiteral("Scheduled call not found")},
        {"not the organiser", [&] { test::waitForTask(service(bob).cancelScheduledCall(meeting.id)); },
         BackendErrorKind::forbidden, 403, QStringLiteral("Only the organiser can cancel this meeting")},
        {"a cancelled meeting", [&] { test::waitForTask(service(ada).joinScheduledCall(cancelled.id)); },
         BackendErrorKind::invalid, std::nullopt, QStringLiteral("Cannot join meeting with status: ScheduledCallStatus.cancelled")},
        {"unknown code", [&] { test::waitForTask(service(ada).joinScheduledMeetingByCode(QStringLiteral("nope-nope"))); },
         BackendErrorKind::notFound, 404, QStringLiteral("No meeting has this code")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.run();
            ADD_FAILURE() << "no failure";
        } catch (const BackendApiException& error) {
            EXPECT_EQ(backendErrorKindName(error.kind()), std::string(backendErrorKindName(c.kind)));
            EXPECT_EQ(error.status(), c.status);
            EXPECT_EQ(error.message(), c.message);
            EXPECT_EQ(QString::fromUtf8(error.what()), c.message) << "readers that show what() show the sentence";
        }
    }
}

} // namespace tolvik

namespace tolvik {
namespace {

class MeetingProposalAndLobbyTest : public ScheduledCallServiceTest
{
protected:
    Json proposalMetadata()
    {
        for (const Json& row : backend->store().roomMessages(roomId, 0, 0, 1000, false)) {
            if (row.contains("metadata") && row["metadata"].is_object()
                && row["metadata"].value("system_event", std::string()) == "meeting_proposal")
                return row["metadata"];
        }
        return Json();
    }
    BackendJsonClient client(const test::DevBackendAccount& who)
    {
        const QString token = who.accessToken;
        return BackendJsonClient([token]() -> std::optional<QString> { return token; });
    }
};

TEST_F(MeetingProposalAndLobbyTest, ProposalActionsRewriteTheCardMessageAndABookedOneCannotBeBookedAgain)
{
    test::waitForTask(service(ada).proposeMeeting(QString(), roomId, QStringLiteral("Roadmap")));
    Json meta = proposalMetadata();
    ASSERT_TRUE(meta.is_object());
    EXPECT_EQ(meta.value("status", std::string()), "open");
    const QString id = QString::fromStdString(meta.value("proposal_id", std::string()));
    const Instant start = Instant::fromSeconds(1893488400); // 2030-01-01T09:00:00Z

    test::waitForTask(service(bob).bookProposal(id, start, 45));
    meta = proposalMetadata();
    EXPECT_EQ(meta.value("status", std::string()), "booked");
    EXPECT_EQ(meta.value("booked_by", std::string()), bob.userId.toStdString());
    EXPECT_EQ(meta.value("booked_by_name", std::string()), "Bob");
    EXPECT_EQ(meta.value("booked_end_at", std::string()), "2030-01-01T09:45:00.000000Z");
    try {
        test::waitForTask(service(ada).bookProposal(id, start, 30));
        ADD_FAILURE() << "a booked proposal is refused";
    } catch (const CommandRefusal& refusal) {
        EXPECT_EQ(refusal.status(), 409);
        EXPECT_EQ(refusal.message(), QStringLiteral("Someone already booked this meeting"));
    }

    test::waitForTask(service(bob).restoreProposal(id));
    meta = proposalMetadata();
    EXPECT_EQ(meta.value("status", std::string()), "open");
    EXPECT_FALSE(meta.contains("booked_by"));

    ProposalChange change;
    change.title = QStringLiteral("Roadmap review");
    change.participantIds = {ada.userId, bob.userId};
    change.inviteEmails = {QStringLiteral("guest@outside.io"), QStringLiteral("not-an-address")};
    change.durationMinutes = 60;
    const std::optional<GuestLinksSent> links = test::waitForTask(service(ada).updateProposal(id, change));
    ASSERT_TRUE(links.has_value());
    EXPECT_EQ(links->sent, QStringList{QStringLiteral("guest@outside.io")});
    EXPECT_EQ(links->failed, QStringList{QStringLiteral("not-an-address")});
    const std::optional<MeetingProposalCardData> card = MeetingProposalCardData::fromMetadata(proposalMetadata());
    ASSERT_TRUE(card.has_value());
    EXPECT_EQ(card->title, QStringLiteral("Roadmap review"));
    EXPECT_EQ(card->durationMinutes, 60);
    EXPECT_EQ(card->inviteEmailCount, 1);

    test::waitForTask(service(ada).dismissProposal(id));
    EXPECT_EQ(proposalMetadata().value("status", std::string()), "dismissed");
    EXPECT_EQ(proposalMetadata().value("closed_by_name", std::string()), "Ada");
}

TEST_F(MeetingProposalAndLobbyTest, SomeoneOutsideTheRoomWaitsInTheLobbyUntilAMemberApproves)
{
    const test::DevBackendAccount carol = backend.createAccount(QStringLiteral("carol@example.com"), QStringLiteral("Carol"));
    const ScheduledCall meeting = create(ada, draft());
    ASSERT_TRUE(meeting.meetingCode.has_value());
    const QString joinPath = QStringLiteral("/scheduled-calls/meetings/") + *meeting.meetingCode + QStringLiteral("/join");

    const Json pending = test::waitForTask(client(carol).post(joinPath));
    EXPECT_EQ(pending.value("status", std::string()), "pending");
    EXPECT_EQ(pending.value("meeting_title", std::string()), "Planning");
    const QString requestId = QString::fromStdString(pending.value("request_id", std::string()));
    ASSERT_FALSE(requestId.isEmpty());
    const QString statusPath = QStringLiteral("/scheduled-calls/join-requests/") + requestId + QStringLiteral("/status");
    EXPECT_EQ(test::waitForTask(client(carol).get(statusPath)).value("status", std::string()), "pending");
    // Only the requester reads their request.
    EXPECT_THROW(test::waitForTask(client(bob).get(statusPath)), BackendApiException);
    // Knocking again while waiting is one more request, not a way in.
    EXPECT_EQ(test::waitForTask(client(carol).post(joinPath)).value("status", std::string()), "pending");

    test::waitForTask(client(ada).post(QStringLiteral("/scheduled-calls/join-requests/") + requestId + QStringLiteral("/approve")));
    EXPECT_EQ(test::waitForTask(client(carol).get(statusPath)).value("status", std::string()), "approved");
    const Json joined = test::waitForTask(client(carol).post(joinPath));
    EXPECT_FALSE(joined.contains("status"));
    const CallSession session = test::waitForTask(service(carol).sessionOfJoinAnswer(joined));
    EXPECT_FALSE(session.sessionId.isEmpty());
    ASSERT_TRUE(session.media);
    EXPECT_EQ(session.media->identity, carol.userId);
    EXPECT_EQ(session.callTitle, QStringLiteral("Planning"));
}

} // namespace
} // namespace tolvik
