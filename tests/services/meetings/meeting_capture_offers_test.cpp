#include "services/meetings/meeting_capture_service.h"

#include "core/config/app_constants.h"
#include "services/http/http_transport.h"
#include "services/meetings/meeting_capture_outbox.h"
#include "services/notifications/local_notification_service.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/fake_desktop_notifications.h"
#include "support/fakes/recording_capture_host.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fixtures/meeting_capture_fixture.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/json/json_read.h"
#include "utils/prefs/preferences.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik {

namespace {

const Instant kOffersNow = *parseIsoStrict(u"2030-03-04T09:00:00Z");
const QString kOffersMeetLink = QStringLiteral("https://meet.google.com/abc-defg-hij");

CalendarMeetingItem offersMeeting(const char* id, qint64 startOffsetMs)
{
    CalendarMeetingItem meeting;
    meeting.id = QString::fromUtf8(id);
    meeting.title = QStringLiteral("Planning ") + meeting.id;
    meeting.startAt = kOffersNow.plusMillis(startOffsetMs);
    meeting.endAt = meeting.startAt.plusMillis(1'800'000);
    meeting.externalLink = kOffersMeetLink;
    meeting.peopleCount = 3;
    return meeting;
}

constexpr qint64 kMinute = 60'000;

} // namespace

class CaptureOffersTest : public test::MeetingCaptureFixture
{
protected:
    CaptureOffersTest() : MeetingCaptureFixture(kOffersNow) {}

    void SetUp() override
    {
        MeetingCaptureFixture::SetUp();
        bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        outbox = std::make_unique<MeetingCaptureOutbox>(prefs, root, clock);
        MeetingCaptureQueueParts parts = accountParts(ada);
        parts.callHost = host.caller();
        parts.preferences = &prefs;
        parts.extensionUrl = [] { return std::optional<QString>(QStringLiteral("https://example.com/extension")); };
        parts.openLink = [this](const QString& link) {
            opened.append(link);
            return linksOpen;
        };
        service = std::make_unique<MeetingCaptureService>(std::move(parts));
        service->offers().onNeverRecord = [this](const QString& key) { neverRecorded.append(key); };
        host.answers.insert(QStringLiteral("startOffered"), Json(true));
    }

    void remindable()
    {
        service->setAvailable(true);
        service->reminders().setStartCardAvailable(true);
    }
    static Json detected(const char* offerId, const QString& link)
    {
        return Json{{"offerId", offerId},
                    {"appName", "Chrome"},
                    {"bundleId", "com.google.Chrome"},
                    {"neverRecordKey", "com.google.Chrome"},
                    {"meetingUrl", link},
                    {"callType", "web_meeting"}};
    }
    // Waits until the offer's dry run was answered; the stand-in is scripted to offer options.
    bool guessed()
    {
        return test::pumpUntil([&] { return service->offers().offer() && !service->offers().offer()->options.isEmpty(); });
    }
    void offerOptions() { script(Json{{"undecided", {{"guess", "w2"}, {"options", Json::array({"w1", "w2"})}}}}); }
    std::optional<QString> remindedId() const
    {
        return service->reminders().reminded() ? std::optional<QString>(service->reminders().reminded()->id) : std::nullopt;
    }

    test::DevBackendAccount bob;
    test::RecordingCaptureHost host;
    QStringList opened;
    bool linksOpen = true;
    QStringList neverRecorded;
};

TEST_F(CaptureOffersTest, AMeetingIsRemindedFromAMinuteBeforeUntilTenMinutesAfterItsStart)
{
    remindable();
    const struct
    {
        qint64 startOffsetMs;
        bool reminded;
    } cases[] = {{30'000, true}, {-9 * kMinute, true}, {-10 * kMinute, false}, {2 * kMinute, false}};
    for (const auto& item : cases) {
        service->reminders().setUpcomingMeetings({offersMeeting("m", item.startOffsetMs)});
        EXPECT_EQ(service->reminders().reminded().has_value(), item.reminded) << item.startOffsetMs;
        service->reminders().dismissReminder();
        service->reminders().setUpcomingMeetings({});
    }

    // One starting in five minutes waits on the timer and shows a minute before its start.
    service->reminders().setUpcomingMeetings({offersMeeting("later", 5 * kMinute)});
    EXPECT_FALSE(service->reminders().reminded());
    EXPECT_TRUE(service->reminders().reminderTimerArmed());
    clock.advanceMs(4 * kMinute);
    EXPECT_EQ(remindedId(), QStringLiteral("later"));
    // And it goes by itself ten minutes after the start.
    clock.advanceMs(11 * kMinute);
    EXPECT_FALSE(service->reminders().reminded());
}

TEST_F(CaptureOffersTest, TwoMeetingsDueTogetherRemindTheEarlierThenTheOther)
{
    remindable();
    service->reminders().setUpcomingMeetings({offersMeeting("second", 30'000), offersMeeting("first", -kMinute)});
    EXPECT_EQ(remindedId(), QStringLiteral("first"));
    service->reminders().dismissReminder();
    EXPECT_EQ(remindedId(), QStringLiteral("second"));
    service->reminders().dismissReminder();
    EXPECT_FALSE(service->reminders().reminded());
}

TEST_F(CaptureOffersTest, ADismissedReminderReturnsOnlyWhenItsStartMoves)
{
    remindable();
    CalendarMeetingItem meeting = offersMeeting("m", 30'000);
    service->reminders().setUpcomingMeetings({meeting});
    service->reminders().dismissReminder();
    service->reminders().setUpcomingMeetings({meeting});
    service->reminders().rearmReminder();
    EXPECT_FALSE(service->reminders().reminded());

    meeting.startAt = meeting.startAt.plusMillis(20'000);
    service->reminders().setUpcomingMeetings({meeting});
    EXPECT_EQ(remindedId(), QStringLiteral("m"));

    // Switching reminders off clears the card and arms nothing.
    service->reminders().setRemindBeforeMeetings(false);
    EXPECT_FALSE(service->reminders().reminded());
    EXPECT_FALSE(service->reminders().reminderTimerArmed());
}

TEST_F(CaptureOffersTest, SomeMeetingsNeverRemind)
{
    remindable();
    const auto with = [](const std::function<void(CalendarMeetingItem&)>& change) {
        CalendarMeetingItem meeting = offersMeeting("m", 30'000);
        change(meeting);
        return meeting;
    };
    const struct
    {
        const char* what;
        CalendarMeetingItem meeting;
    } cases[] = {
        {"all day", with([](CalendarMeetingItem& m) { m.allDay = true; })},
        {"no link", with([](CalendarMeetingItem& m) { m.externalLink = QStringLiteral("   "); })},
        {"unsafe link", with([](CalendarMeetingItem& m) { m.externalLink = QStringLiteral("file:///etc/passwd"); })},
        {"one person", with([](CalendarMeetingItem& m) { m.peopleCount = 1; })},
        {"declined", with([](CalendarMeetingItem& m) { m.declined = true; })},
        {"answered no", with([](CalendarMeetingItem& m) { m.myResponse = CalendarResponse::no; })},
        {"record capture off", with([](CalendarMeetingItem& m) { m.recordCapture = false; })},
        {"cancelled", with([](CalendarMeetingItem& m) { m.status = CalendarMeetingStatus::cancelled; })},
    };
    for (const auto& item : cases) {
        EXPECT_FALSE(MeetingCaptureReminders::remindsBefore(item.meeting)) << item.what;
        service->reminders().setUpcomingMeetings({item.meeting});
        EXPECT_FALSE(service->reminders().reminded()) << item.what;
    }
    EXPECT_TRUE(MeetingCaptureReminders::remindsBefore(offersMeeting("m", 0)));
}

TEST_F(CaptureOffersTest, AnOfferHoldsTheReminderBackUntilItIsGone)
{
    remindable();
    event("captureDetected", detected("o1", QStringLiteral("https://meet.google.com/zzz-zzzz-zzz")));
    service->reminders().setUpcomingMeetings({offersMeeting("m", 30'000)});
    EXPECT_FALSE(service->reminders().reminded());
    event("captureOfferEnded", Json{{"offerId", "o1"}});
    EXPECT_FALSE(service->offers().offer());
    EXPECT_EQ(remindedId(), QStringLiteral("m"));
    // A new offer clears the reminder again.
    event("captureDetected", detected("o2", QStringLiteral("https://meet.google.com/zzz-zzzz-zzz")));
    EXPECT_FALSE(service->reminders().reminded());
}

TEST_F(CaptureOffersTest, JoinAndRecordStartsTheNextCallOnThatMeetingWithoutAsking)
{
    remindable();
    service->reminders().setUpcomingMeetings({offersMeeting("m1", 30'000)});
    ASSERT_TRUE(test::waitForTask(service->reminders().joinReminded(true)));
    EXPECT_EQ(opened, QStringList{kOffersMeetLink});
    EXPECT_FALSE(service->reminders().reminded());

    // Another meeting is offered as usual.
    offerOptions();
    event("captureDetected", detected("other", QStringLiteral("https://meet.google.com/qqq-qqqq-qqq")));
    ASSERT_TRUE(service->offers().offer());
    EXPECT_FALSE(service->offers().offer()->meetingId);
    ASSERT_TRUE(guessed());
    EXPECT_TRUE(service->offers().offer());
    EXPECT_TRUE(host.callsTo(QStringLiteral("startOffered")).isEmpty());
    test::waitForTask(service->offers().dismissOffer());

    // The same Meet code, another address form: recorded at once, into the meeting.
    event("captureDetected", detected("same", kOffersMeetLink + QStringLiteral("?authuser=1")));
    ASSERT_TRUE(test::pumpUntil([&] { return !host.callsTo(QStringLiteral("startOffered")).isEmpty(); }));
    EXPECT_FALSE(service->offers().offer());
    EXPECT_EQ(host.callsTo(QStringLiteral("startOffered"))[0].arguments, (Json{{"offerId", "same"}}));
    const QList<devbackend::HttpRequest> starts = backend->requestsTo(QStringLiteral("/api/v1/meetings/captures"), "POST");
    EXPECT_EQ(Json::parse(starts.last().body.toStdString()).value("meeting_id", ""), "m1");
    EXPECT_TRUE(starts.last().queryValue(QStringLiteral("dry_run")) == u"true");

    // The armed meeting is used once.
    event("captureDetected", detected("again", kOffersMeetLink));
    ASSERT_TRUE(service->offers().offer());
    EXPECT_FALSE(service->offers().offer()->meetingId);
}

TEST_F(CaptureOffersTest, TheRecordingOfAStartedOfferKeepsItsMeetingAndAppAndTheNextRecordingNeither)
{
    const auto callEvent = [this](const char* method, const char* id) {
        const QString folder = root + QLatin1Char('/') + QString::fromUtf8(id) + QLatin1Char('/');
        event(method, Json{{"recordingId", id},
                           {"appName", "Chrome"},
                           {"neverRecordKey", "com.google.Chrome"},
                           {"micPath", QString(folder + QStringLiteral("mic.m4a")).toStdString()},
                           {"systemPath", QString(folder + QStringLiteral("system.m4a")).toStdString()},
                           {"meetingUrl", kOffersMeetLink.toStdString()},
                           {"callType", "web_meeting"}});
    };
    // The live starts of a recording (never a dry run), as the backend got them.
    const auto liveStarts = [this] {
        QList<Json> bodies;
        for (const devbackend::HttpRequest& request : backend->requestsTo(QStringLiteral("/api/v1/meetings/captures"), "POST")) {
            if (request.queryValue(QStringLiteral("dry_run")) != u"true")
                bodies.append(Json::parse(request.body.toStdString(), nullptr, false));
        }
        return bodies;
    };
    const auto meetingOf = [](const Json& body) {
        const Json* meeting = JsonRead::field(body, "meeting_id");
        return meeting && meeting->is_string() ? meeting->get<std::string>() : std::string();
    };

    remindable();
    service->reminders().setUpcomingMeetings({offersMeeting("m1", 30'000)});
    ASSERT_TRUE(test::waitForTask(service->reminders().joinReminded(true)));
    event("captureDetected", detected("armed", kOffersMeetLink));
    ASSERT_TRUE(test::pumpUntil([&] { return !host.callsTo(QStringLiteral("startOffered")).isEmpty(); }));

    callEvent("captureStarted", "r1");
    EXPECT_EQ(service->offers().neverRecordAppName(), QStringLiteral("Chrome"));
    event("captureConnected", Json{{"recordingId", "r1"}, {"connectedAt", "2030-03-04T09:00:00Z"}});
    ASSERT_TRUE(test::pumpUntil([&] { return !liveStarts().isEmpty(); }));
    EXPECT_EQ(meetingOf(liveStarts().first()), "m1");

    callEvent("captureEnded", "r1");
    EXPECT_FALSE(service->offers().neverRecordAppName());

    // A call the host records on its own belongs to no meeting.
    const qsizetype before = liveStarts().size();
    callEvent("captureStarted", "r2");
    event("captureConnected", Json{{"recordingId", "r2"}, {"connectedAt", "2030-03-04T09:30:00Z"}});
    ASSERT_TRUE(test::pumpUntil([&] { return liveStarts().size() > before; }));
    EXPECT_EQ(meetingOf(liveStarts()[before]), "");
}

TEST_F(CaptureOffersTest, ALinkThatDoesNotOpenArmsNothing)
{
    remindable();
    linksOpen = false;
    service->reminders().setUpcomingMeetings({offersMeeting("m1", 30'000)});
    EXPECT_FALSE(test::waitForTask(service->reminders().joinReminded(true)));
    event("captureDetected", detected("o", kOffersMeetLink));
    ASSERT_TRUE(service->offers().offer());
    EXPECT_FALSE(service->offers().offer()->meetingId);
}

TEST_F(CaptureOffersTest, AnOfferTakesTheBackendsGuessAndTheUsersPicks)
{
    offerOptions();
    event("captureDetected", detected("o1", kOffersMeetLink));
    ASSERT_TRUE(guessed());
    ASSERT_TRUE(service->offers().offer());
    EXPECT_EQ(service->offers().offer()->workspaceId, QStringLiteral("w2"));
    EXPECT_EQ(service->offers().offer()->options, (QStringList{QStringLiteral("w1"), QStringLiteral("w2")}));
    EXPECT_FALSE(service->offers().offer()->chosen);

    service->offers().chooseOfferRoom(QStringLiteral("r1"));
    service->offers().chooseOfferWorkspace(QStringLiteral("w2"));
    EXPECT_EQ(service->offers().offer()->roomId, QStringLiteral("r1")); // same workspace: the room stays
    service->offers().chooseOfferWorkspace(QStringLiteral("w1"));
    EXPECT_FALSE(service->offers().offer()->roomId);
    service->offers().chooseOfferRoom(QStringLiteral("r9"));
    EXPECT_TRUE(test::waitForTask(service->offers().startOffer()));
    EXPECT_EQ(host.callsTo(QStringLiteral("startOffered"))[0].arguments,
              (Json{{"offerId", "o1"}, {"workspaceId", "w1"}, {"roomId", "r9"}}));
    EXPECT_FALSE(service->offers().offer());
}

TEST_F(CaptureOffersTest, AChoiceForAnOfferThatWentOrWasReplacedChangesNothing)
{
    offerOptions();
    event("captureDetected", detected("o1", kOffersMeetLink));
    ASSERT_TRUE(guessed());
    EXPECT_TRUE(service->offers().chooseForOffer(QStringLiteral("o1"), QStringLiteral("w1"), QStringLiteral("r1")));
    EXPECT_EQ(service->offers().offer()->workspaceId, QStringLiteral("w1"));
    EXPECT_EQ(service->offers().offer()->roomId, QStringLiteral("r1"));

    // Another offer replaced it while the panel was open.
    event("captureDetected", detected("o2", kOffersMeetLink));
    ASSERT_TRUE(service->offers().offer());
    const CaptureOffer replaced = *service->offers().offer();
    EXPECT_FALSE(service->offers().chooseForOffer(QStringLiteral("o1"), QStringLiteral("w2"), QStringLiteral("r2")));
    EXPECT_EQ(service->offers().offer()->workspaceId, replaced.workspaceId);
    EXPECT_EQ(service->offers().offer()->roomId, replaced.roomId);
    EXPECT_EQ(service->offers().offer()->chosen, replaced.chosen);

    event("captureOfferEnded", Json{{"offerId", "o2"}});
    EXPECT_FALSE(service->offers().offer());
    EXPECT_FALSE(service->offers().chooseForOffer(QStringLiteral("o2"), std::nullopt, std::nullopt));
    EXPECT_FALSE(service->offers().offer());
}

TEST_F(CaptureOffersTest, ATeammatesRecordingStartsTheOfferWithTheirName)
{
    // Bob already records this meeting.
    const QString bobToken = bob.accessToken;
    const MeetingCaptureApi bobApi([bobToken]() -> std::optional<QString> { return bobToken; });
    CaptureStartRequest request;
    request.captureKey = QStringLiteral("bob-key");
    request.kind = QStringLiteral("call");
    request.meetingLink = kOffersMeetLink;
    request.workspaceId = QStringLiteral("w7");
    test::waitForTask(bobApi.start(request));

    event("captureDetected", detected("o1", kOffersMeetLink));
    ASSERT_TRUE(test::pumpUntil([&] { return !host.callsTo(QStringLiteral("startOffered")).isEmpty(); }));
    EXPECT_EQ(host.callsTo(QStringLiteral("startOffered"))[0].arguments, (Json{{"offerId", "o1"}, {"workspaceId", "w7"}}));
    event("captureStarted", Json{{"recordingId", "r1"}, {"appName", "Chrome"}});
    ASSERT_TRUE(service->liveCapture());
    EXPECT_EQ(service->liveCapture()->recordingBy, QStringLiteral("Bob"));
}

TEST_F(CaptureOffersTest, RefusedDryRunsFollowTheirCodes)
{
    script(Json{{"refuse", {{"start", Json::array({Json{{"status", 409}, {"code", "in_tolvik_call"}}})}}}});
    qsizetype before = backend->requestsTo(QStringLiteral("/api/v1/meetings/captures"), "POST").size();
    event("captureDetected", detected("o1", kOffersMeetLink));
    ASSERT_TRUE(test::pumpUntil([&] { return !host.callsTo(QStringLiteral("dismissOffer")).isEmpty(); }));
    EXPECT_FALSE(service->offers().offer());
    EXPECT_EQ(host.callsTo(QStringLiteral("dismissOffer"))[0].arguments, (Json{{"offerId", "o1"}}));
    EXPECT_GT(backend->requestsTo(QStringLiteral("/api/v1/meetings/captures"), "POST").size(), before);
}

TEST_F(CaptureOffersTest, NeverRecordingNeedsAKeyAndTheListGoesOutSorted)
{
    Json noKey = detected("o1", kOffersMeetLink);
    noKey.erase("neverRecordKey");
    event("captureDetected", noKey);
    service->offers().neverRecordOffered();
    EXPECT_TRUE(service->offers().offer());
    EXPECT_TRUE(neverRecorded.isEmpty());

    event("captureDetected", detected("o2", kOffersMeetLink));
    service->offers().neverRecordOffered();
    EXPECT_FALSE(service->offers().offer());
    EXPECT_EQ(neverRecorded, QStringList{QStringLiteral("com.google.Chrome")});
    EXPECT_TRUE(host.callsTo(QStringLiteral("dismissOffer")).isEmpty());

    service->offers().setNeverRecord({QStringLiteral("us.zoom.xos"), QStringLiteral("com.apple.FaceTime")});
    ASSERT_TRUE(test::pumpUntil([&] { return !host.callsTo(QStringLiteral("setNeverRecord")).isEmpty(); }));
    EXPECT_EQ(host.callsTo(QStringLiteral("setNeverRecord"))[0].arguments, Json::array({"com.apple.FaceTime", "us.zoom.xos"}));

    // An offer without an id is no offer.
    event("captureDetected", Json{{"offerId", ""}});
    event("captureDetected", Json{{"appName", "Zoom"}});
    EXPECT_FALSE(service->offers().offer());
}

} // namespace tolvik

namespace tolvik {

class CaptureSeenReportsTest : public CaptureOffersTest
{
protected:
    // A call recorded and started on the backend, its first (empty) report done and its pause over.
    QString recordCall()
    {
        service->setAvailable(true);
        const QString id = QStringLiteral("r1");
        const QString folder = root + QLatin1Char('/') + id + QLatin1Char('/');
        event("captureStarted", Json{{"recordingId", id.toStdString()},
                                     {"appName", "Zoom"},
                                     {"micPath", QString(folder + QStringLiteral("mic.m4a")).toStdString()},
                                     {"systemPath", QString(folder + QStringLiteral("system.m4a")).toStdString()},
                                     {"meetingUrl", "https://acme.zoom.us/j/42"}});
        event("captureConnected", Json{{"recordingId", id.toStdString()}, {"connectedAt", "2030-03-04T09:00:00Z"}});
        EXPECT_TRUE(test::pumpUntil([&] { return service->liveCapture() && service->liveCapture()->sessionId; }));
        sessionId = service->liveCapture()->sessionId.value_or(QString());
        settle();
        clock.advanceMs(MeetingCaptureSeenReport::kSeenPauseMs);
        return id;
    }
    void settle() { EXPECT_TRUE(test::pumpUntil([&] { return !service->seenReport().seenReportInFlight(); })); }
    QList<Json> updates()
    {
        QList<Json> bodies;
        for (const devbackend::HttpRequest& request : backend->requestsTo(
                 QStringLiteral("/api/v1/meetings/captures/") + sessionId + QStringLiteral("/update"), "POST"))
            bodies.append(Json::parse(request.body.toStdString(), nullptr, false));
        return bodies;
    }
    void seen(Json people, Json speaking = Json::array())
    {
        event("captureSeen", Json{{"recordingId", "r1"}, {"people", std::move(people)}, {"speaking", std::move(speaking)}});
    }

    QString sessionId;
};

TEST_F(CaptureSeenReportsTest, AsksWithinTheirPauseBecomeOneReportAndNothingGoesTwice)
{
    recordCall();
    ASSERT_TRUE(updates().isEmpty());
    const qint64 at = kOffersNow.millis();
    seen(Json::array({"Bo"}), Json::array({Json{{"name", "Ada"}, {"start", at}, {"end", at + 4000}}}));
    settle();
    seen(Json::array({"Cy"}));
    seen(Json::array({"Dee", "Bo"}));
    settle();
    EXPECT_EQ(updates().size(), 1);

    clock.advanceMs(MeetingCaptureSeenReport::kSeenPauseMs);
    settle();
    const QList<Json> sent = updates();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0]["speaking"].size(), 1u);
    // The second names only who was not yet reported, and no span again.
    const Json people = sent[1].value("people", Json::array());
    ASSERT_EQ(people.size(), 2u);
    EXPECT_EQ(people[0].value("name", ""), "Cy");
    EXPECT_EQ(people[1].value("name", ""), "Dee");
    EXPECT_FALSE(sent[1].contains("speaking") && !sent[1]["speaking"].empty());

    // Nothing new: the next ask sends nothing.
    clock.advanceMs(MeetingCaptureSeenReport::kSeenPauseMs);
    seen(Json::array({"Bo", "Cy"}));
    settle();
    EXPECT_EQ(updates().size(), 2);
}

TEST_F(CaptureSeenReportsTest, AMovedSessionGetsNoMoreReports)
{
    recordCall();
    script(Json{{"refuse", {{"update", Json::array({Json{{"status", 409}, {"code", "capture_moved"}}})}}}});
    const qsizetype before = backend->requestsTo(
        QStringLiteral("/api/v1/meetings/captures/") + sessionId + QStringLiteral("/update"), "POST").size();
    seen(Json::array({"Bo"}));
    settle();
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/meetings/captures/") + sessionId + QStringLiteral("/update"), "POST")
                  .size(),
              before + 1);
    clock.advanceMs(MeetingCaptureSeenReport::kSeenPauseMs);
    seen(Json::array({"Cy"}));
    settle();
    clock.advanceMs(MeetingCaptureSeenReport::kSeenPauseMs);
    settle();
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/meetings/captures/") + sessionId + QStringLiteral("/update"), "POST")
                  .size(),
              before + 1);
}

} // namespace tolvik

namespace tolvik {

TEST_F(CaptureOffersTest, TheExtensionIsOfferedOncePerInstallationForAMeetTabInAKnownBrowser)
{
    const auto connect = [this](const char* id, const char* bundleId, const QString& link) {
        const QString folder = root + QLatin1Char('/') + QString::fromUtf8(id) + QLatin1Char('/');
        event("captureStarted", Json{{"recordingId", id},
                                     {"appName", "Chrome"},
                                     {"bundleId", bundleId},
                                     {"callType", "web_meeting"},
                                     {"meetingUrl", link.toStdString()},
                                     {"micPath", QString(folder + QStringLiteral("mic.m4a")).toStdString()},
                                     {"systemPath", QString(folder + QStringLiteral("system.m4a")).toStdString()}});
        event("captureConnected", Json{{"recordingId", id}});
        event("captureDiscarded", Json{{"recordingId", id}});
    };
    const auto offered = [this] {
        return std::count_if(desktop.shown.begin(), desktop.shown.end(),
                             [](const DesktopNotificationRequest& shown) { return shown.id == 9112; });
    };
    connect("zoom-tab", "com.google.Chrome", QStringLiteral("https://acme.zoom.us/j/42"));
    connect("firefox", "org.mozilla.firefox", kOffersMeetLink);
    // The preference is set as the notice is posted: neither call offered it.
    EXPECT_FALSE(prefs.getBool(MeetingCaptureNotices::kOfferedExtensionKey));

    connect("meet", "com.brave.Browser", kOffersMeetLink);
    ASSERT_TRUE(test::pumpUntil([&] { return offered() == 1; }));
    const auto shown = std::find_if(desktop.shown.begin(), desktop.shown.end(),
                                    [](const DesktopNotificationRequest& request) { return request.id == 9112; });
    EXPECT_EQ(shown->title, QStringLiteral("Add Tolvik to Chrome"));
    EXPECT_EQ(shown->body, QStringLiteral("So your Google Meet notes show who said what. Click to add it."));
    EXPECT_EQ(shown->payload, QStringLiteral("meeting_capture_add_extension"));
    EXPECT_EQ(prefs.getBool(MeetingCaptureNotices::kOfferedExtensionKey), true);

    prefs.setBool(MeetingCaptureNotices::kOfferedExtensionKey, true);
    const qsizetype before = desktop.shown.size();
    connect("meet-again", "com.google.Chrome", kOffersMeetLink);
    EXPECT_EQ(prefs.getBool(MeetingCaptureNotices::kOfferedExtensionKey), true);
    EXPECT_EQ(desktop.shown.size(), before);
}

} // namespace tolvik
