#include "services/meetings/meeting_capture_service.h"

#include "core/config/app_constants.h"
#include "models/meeting_capture/speaking_span.h"
#include "services/http/http_transport.h"
#include "services/meetings/meeting_capture_outbox.h"
#include "services/notifications/local_notification_service.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/fake_desktop_notifications.h"
#include "support/fakes/recording_capture_host.h"
#include "store.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fixtures/meeting_capture_fixture.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/prefs/preferences.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace tolvik {

namespace {

// 00:30 on 4 March 2030 (the local zone is pinned to UTC).
const Instant kCaptureHostNow = *parseIsoStrict(u"2030-03-04T00:30:00Z");

// The host's side when its in-person start answers only once `held` completes; a free function so
// the waiting call keeps nothing of the service that asked.
QCoro::Task<std::optional<Json>> heldInPersonStart(Completer<> held, QString method, Json arguments)
{
    if (method != u"inPersonStart")
        co_return std::nullopt;
    co_await held.task();
    co_return Json(arguments["folder"].get<std::string>() + "/mic.m4a");
}

} // namespace

class MeetingCaptureHostTest : public test::MeetingCaptureFixture
{
protected:
    MeetingCaptureHostTest() : MeetingCaptureFixture(kCaptureHostNow) {}

    void SetUp() override
    {
        MeetingCaptureFixture::SetUp();
        outbox = std::make_unique<MeetingCaptureOutbox>(prefs, root, clock);
        makeService();
    }

    void makeService()
    {
        MeetingCaptureQueueParts parts = accountParts(ada);
        parts.callHost = host.caller();
        parts.extensionUrl = [this] { return extensionPage; };
        parts.openWebLink = [this](const QString& url) {
            openedLinks.append(url);
            return true;
        };
        if (holdUploads) {
            parts.uploadTrack = [this](QUrl, QString, QString) -> QCoro::Task<void> {
                ++uploads;
                co_await uploadGate.task();
            };
        }
        service = std::make_unique<MeetingCaptureService>(std::move(parts));
        service->onChanged = [this] { ++changes; };
    }

    QString track(const QString& id, const char* name) { return root + QLatin1Char('/') + id + QLatin1Char('/') + QString::fromUtf8(name); }
    Json started(const QString& id)
    {
        return Json{{"recordingId", id},
                    {"appName", "Zoom"},
                    {"micPath", track(id, "mic.m4a")},
                    {"systemPath", track(id, "system.m4a")},
                    {"meetingUrl", "https://acme.zoom.us/j/42"},
                    {"workspaceId", "w1"}};
    }
    // The recording as first stored in stage pending: the drain that follows may send it on at once.
    void watchPending(const QString& id)
    {
        QObject::connect(outbox.get(), &MeetingCaptureOutbox::changed, outbox.get(), [this, id] {
            const std::optional<PendingCapture> now = outbox->find(id);
            if (now && now->stage == CaptureStage::pending && !firstPending)
                firstPending = now;
        });
    }
    QList<int> noticeIds() const
    {
        QList<int> ids;
        for (const DesktopNotificationRequest& request : desktop.shown)
            ids.append(request.id);
        return ids;
    }

    test::RecordingCaptureHost host;
    int changes = 0;
    std::optional<PendingCapture> firstPending;
    std::optional<QString> extensionPage;
    QStringList openedLinks;
    // Uploads that never finish, until the gate opens.
    bool holdUploads = false;
    int uploads = 0;
    Completer<> uploadGate;
};

TEST_F(MeetingCaptureHostTest, AStartWithoutARecordingIdMarksARecordingButPublishesNothing)
{
    event("captureStarted", Json{{"appName", "Zoom"}});
    EXPECT_TRUE(service->isCapturing());
    EXPECT_FALSE(service->liveCapture().has_value());
    EXPECT_EQ(changes, 1);

    // A connect the process never saw start is ignored.
    event("captureConnected", Json{{"recordingId", "ghost"}, {"connectedAt", "2030-03-04T00:31:00Z"}});
    EXPECT_FALSE(service->liveCapture().has_value());
    EXPECT_TRUE(outbox->load().isEmpty());
}

TEST_F(MeetingCaptureHostTest, ACallRecordingIsStartedConnectedAndEnded)
{
    event("captureStarted", started(QStringLiteral("r1")));
    ASSERT_TRUE(service->liveCapture().has_value());
    EXPECT_EQ(service->liveCapture()->title, QStringLiteral("Zoom"));
    EXPECT_FALSE(service->liveCapture()->connectedAt.has_value());

    event("captureConnected",
          Json{{"recordingId", "r1"}, {"connectedAt", "2030-03-04T00:31:00Z"}, {"people", Json::array({"Bo", 3})}});
    const Instant connected = *parseIsoStrict(u"2030-03-04T00:31:00Z");
    std::optional<PendingCapture> record = outbox->find(QStringLiteral("r1"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->stage, CaptureStage::recording);
    EXPECT_EQ(record->endedAt, connected);
    EXPECT_EQ(record->title, QStringLiteral("Zoom \u00b7 Mar 4, 12:31 am"));
    EXPECT_EQ(record->people, QStringList{QStringLiteral("Bo")});
    EXPECT_EQ(record->userId, ada.userId);
    EXPECT_EQ(service->liveCapture()->connectedAt, connected);
    EXPECT_EQ(service->liveCapture()->workspaceId, QStringLiteral("w1"));

    event("captureProblem", Json{{"recordingId", "r1"}});
    EXPECT_EQ(service->liveCapture()->problem, QStringLiteral("unknown"));

    // The extension's spans count only for the meeting being recorded.
    const SpeakingSpan ada{QStringLiteral("Ada"), connected.plusMillis(1000), connected.plusMillis(5000)};
    service->addSpeaking(QStringLiteral("https://zoom.us/wc/43"), {ada});
    EXPECT_TRUE(outbox->find(QStringLiteral("r1"))->speaking.isEmpty());
    service->addSpeaking(QStringLiteral("https://zoom.us/wc/42"), {ada});
    EXPECT_EQ(outbox->find(QStringLiteral("r1"))->speaking, QList<SpeakingSpan>{ada});

    // No "endedAt": the end stored at connect stays; the host's spans merge with the extension's.
    const qint64 at = connected.millis();
    watchPending(QStringLiteral("r1"));
    event("captureEnded", Json{{"recordingId", "r1"},
                               {"people", Json::array({"Cy", "Bo"})},
                               {"windowText", Json::array({"Standup"})},
                               {"speaking", Json::array({Json{{"name", "Ada"}, {"start", at + 4000}, {"end", at + 9000}},
                                                         Json{{"name", "Ada"}, {"start", at}, {"end", at - 1}}})}});
    EXPECT_FALSE(service->liveCapture().has_value());
    EXPECT_FALSE(service->isCapturing());
    record = firstPending;
    ASSERT_TRUE(record);
    EXPECT_EQ(record->endedAt, connected);
    EXPECT_EQ(record->people, (QStringList{QStringLiteral("Bo"), QStringLiteral("Cy")}));
    EXPECT_EQ(record->windowText, QStringList{QStringLiteral("Standup")});
    EXPECT_EQ(record->problem, QStringLiteral("unknown"));
    EXPECT_EQ(record->speaking, (QList<SpeakingSpan>{SpeakingSpan{QStringLiteral("Ada"), ada.start, connected.plusMillis(9000)}}));
    ASSERT_EQ(service->endedRecordings().size(), 1);
    EXPECT_EQ(service->endedRecordings()[0].recordingId, QStringLiteral("r1"));
}

// The host's recorder met a full disk: the person is told, and the recording ends as a stop would,
// so what reached the files is queued to be sent. Any other problem leaves the recording running.
TEST_F(MeetingCaptureHostTest, AFullDiskEndsTheRecordingWithANoticeAndQueuesWhatWasRecorded)
{
    event("captureStarted", started(QStringLiteral("r1")));
    event("captureConnected", Json{{"recordingId", "r1"}, {"connectedAt", "2030-03-04T00:31:00Z"}});
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/r1")));
    for (const char* name : {"mic.m4a", "system.m4a"}) {
        QFile file(track(QStringLiteral("r1"), name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'a'));
    }
    event("captureProblem", Json{{"recordingId", "r1"}, {"problem", "mic_unavailable"}});
    EXPECT_TRUE(host.callsTo(QStringLiteral("stopSession")).isEmpty());
    EXPECT_TRUE(desktop.shown.isEmpty());

    event("captureProblem", Json{{"recordingId", "r1"}, {"problem", "disk_full"}});
    ASSERT_TRUE(test::pumpUntil([&] { return !host.callsTo(QStringLiteral("stopSession")).isEmpty(); }));
    ASSERT_EQ(desktop.shown.size(), 1);
    EXPECT_EQ(desktop.shown[0].id, MeetingCaptureNotices::idFor(QStringLiteral("r1")));
    EXPECT_EQ(desktop.shown[0].title, QStringLiteral("Tolvik stopped recording Zoom"));
    EXPECT_EQ(desktop.shown[0].body, QStringLiteral("The disk of this computer is full. What was recorded until now is "
                                                    "kept and sent; free some space to record again."));
    EXPECT_EQ(service->liveCapture()->problem, QStringLiteral("disk_full"));

    watchPending(QStringLiteral("r1"));
    event("captureEnded", Json{{"recordingId", "r1"}});
    EXPECT_FALSE(service->liveCapture().has_value());
    ASSERT_TRUE(firstPending) << "the recording was not queued to be sent";
    EXPECT_EQ(firstPending->micPath, track(QStringLiteral("r1"), "mic.m4a"));
    EXPECT_EQ(host.callsTo(QStringLiteral("stopSession")).size(), 1);
}

TEST_F(MeetingCaptureHostTest, LiveNotesStartWithADecidedRoomAndStopWithTheRecording)
{
    QStringList starts;
    int stops = 0;
    service->onLiveNotesStart = [&starts](const QString& recording, const QString& room, const QString& session) {
        starts.append(recording + u'|' + room + u'|' + session);
    };
    service->onLiveNotesStop = [&stops] { ++stops; };
    service->setAvailable(true);
    const QString room = backend->createRoom(QStringLiteral("group"), QStringLiteral("Standup"), QString(), ada.userId,
                                             {ada.userId});
    Json details = started(QStringLiteral("r1"));
    details["roomId"] = room.toStdString();
    event("captureStarted", details);
    event("captureConnected", Json{{"recordingId", "r1"}, {"connectedAt", "2030-03-04T00:31:00Z"}});
    ASSERT_TRUE(service->liveCapture() && service->liveCapture()->sessionId);
    EXPECT_EQ(starts, QStringList{QStringLiteral("r1|") + room + u'|' + *service->liveCapture()->sessionId});
    EXPECT_EQ(stops, 0);
    event("captureEnded", Json{{"recordingId", "r1"}});
    EXPECT_EQ(stops, 1);

    // Undecided: no live notes until a workspace is picked.
    backend->store().setMetaJson(QStringLiteral("meeting_capture_script"),
                                 Json{{"undecided", {{"guess", "w1"}, {"options", Json::array({"w1", "w2"})}}}});
    event("captureStarted", started(QStringLiteral("r2")));
    event("captureConnected", Json{{"recordingId", "r2"}, {"connectedAt", "2030-03-04T00:41:00Z"}});
    EXPECT_EQ(starts.size(), 1);
}

TEST_F(MeetingCaptureHostTest, SeenDetailsJoinTheLiveRecordOnceEach)
{
    event("captureStarted", started(QStringLiteral("r1")));
    event("captureConnected", Json{{"recordingId", "r1"}, {"people", Json::array({"Bo"})}});
    const qint64 at = kCaptureHostNow.millis();
    const Json seen{{"recordingId", "r1"},
                    {"people", Json::array({"Cy", "Bo"})},
                    {"windowText", Json::array({"Standup", 7})},
                    {"speaking", Json::array({Json{{"name", "Ada"}, {"start", at}, {"end", at + 5000}}})}};
    event("captureSeen", seen);
    event("captureSeen", seen);
    event("captureSeen", Json{{"recordingId", "other"}, {"people", Json::array({"Dee"})}});
    const std::optional<PendingCapture> record = outbox->find(QStringLiteral("r1"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->people, (QStringList{QStringLiteral("Bo"), QStringLiteral("Cy")}));
    EXPECT_EQ(record->windowText, QStringList{QStringLiteral("Standup")});
    EXPECT_EQ(record->speaking,
              (QList<SpeakingSpan>{SpeakingSpan{QStringLiteral("Ada"), kCaptureHostNow, kCaptureHostNow.plusMillis(5000)}}));
    EXPECT_EQ(record->stage, CaptureStage::recording);

    // Offers and live audio go to their owners untouched.
    QStringList heard;
    service->offers().onOfferEvent = [&heard](const QString& method, const Json&) { heard.append(method); };
    service->onLiveAudio = [&heard](const Json& arguments) { heard.append(QString::fromStdString(arguments.dump())); };
    event("captureDetected", Json{{"offerId", "o1"}});
    event("liveAudio", Json{{"recordingId", "r1"}});
    event("captureOfferEnded", Json{{"offerId", "o1"}});
    EXPECT_EQ(heard, (QStringList{QStringLiteral("captureDetected"), QStringLiteral("{\"recordingId\":\"r1\"}"),
                                  QStringLiteral("captureOfferEnded")}));
}

TEST_F(MeetingCaptureHostTest, HostFilesOutsideTheRecordingsFolderGiveNoRecord)
{
    const char* const outside[] = {"/etc/passwd", "../r1-other/mic.m4a", "{root}/other/mic.m4a", "{root}/r1/../r2/mic.m4a", "relative.m4a"};
    for (const char* path : outside) {
        QString mic = QString::fromUtf8(path).replace(QStringLiteral("{root}"), root);
        Json details = started(QStringLiteral("r1"));
        details["micPath"] = mic;
        details["connectedAt"] = "2030-03-04T00:31:00Z";
        details["endedAt"] = "2030-03-04T00:32:00Z";
        EXPECT_FALSE(service->queue().buildCapture(details)) << path;
        details["micPath"] = track(QStringLiteral("r1"), "mic.m4a");
        details["systemPath"] = mic;
        EXPECT_FALSE(service->queue().buildCapture(details)) << path;
    }
    Json details = started(QStringLiteral("r1"));
    details["connectedAt"] = "2030-03-04T00:31:00Z";
    details["endedAt"] = "2030-03-04T00:32:00Z";
    const std::optional<PendingCapture> inside = service->queue().buildCapture(details);
    ASSERT_TRUE(inside);
    EXPECT_FALSE(inside->browser);
    details.erase("endedAt");
    EXPECT_FALSE(service->queue().buildCapture(details));
}

TEST_F(MeetingCaptureHostTest, WarningsShowOncePerRecordingAndOncePerProcess)
{
    event("captureStarted", started(QStringLiteral("r1")));
    event("captureNoAudio", Json{{"recordingId", "r1"}});
    event("captureNoAudio", Json{{"recordingId", "r1"}});
    event("captureNoAudio", Json{{"recordingId", "r2"}});
    event("browserNeedsAccessibility", Json{{"appName", "Firefox"}});
    event("browserNeedsAccessibility", Json{{"appName", "Firefox"}});
    EXPECT_EQ(noticeIds(), (QList<int>{9110, 9110, 9111}));
    EXPECT_EQ(desktop.shown[0].body, QStringLiteral("Nothing from Zoom for a minute. If people are talking, check that "
                                                    "Tolvik may record system audio in your sound settings."));
    EXPECT_EQ(desktop.shown[2].title, QStringLiteral("Tolvik did not record Firefox"));
}

TEST_F(MeetingCaptureHostTest, ADiscardedRecordingLeavesNothing)
{
    event("captureStarted", started(QStringLiteral("r1")));
    event("captureConnected", Json{{"recordingId", "r1"}});
    ASSERT_TRUE(outbox->find(QStringLiteral("r1")));
    event("captureDiscarded", Json{{"recordingId", "r1"}});
    EXPECT_FALSE(outbox->find(QStringLiteral("r1")));
    EXPECT_FALSE(service->liveCapture().has_value());
    EXPECT_TRUE(service->endedRecordings().isEmpty());
}

TEST_F(MeetingCaptureHostTest, MeetingTitlesUseATwelveHourClock)
{
    const struct
    {
        const char16_t* at;
        const char* title;
    } cases[] = {
        {u"2030-03-05T15:07:00Z", "Zoom \u00b7 Mar 5, 3:07 pm"},
        {u"2030-12-31T12:00:00Z", "Zoom \u00b7 Dec 31, 12:00 pm"},
        {u"2030-01-01T00:05:00Z", "Zoom \u00b7 Jan 1, 12:05 am"},
        {u"2030-07-09T11:59:00Z", "Zoom \u00b7 Jul 9, 11:59 am"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeetingCaptureQueue::meetingTitle(QStringLiteral("Zoom"), *parseIsoStrict(c.at)), QString::fromUtf8(c.title));
}

TEST_F(MeetingCaptureHostTest, AnInPersonRecordingIsStartedAndStopped)
{
    // Nothing answers: refused, nothing kept.
    EXPECT_FALSE(test::waitForTask(service->recordInPerson(std::nullopt, std::nullopt, std::nullopt, QStringLiteral("w1"))));
    EXPECT_FALSE(service->liveCapture().has_value());
    EXPECT_TRUE(outbox->load().isEmpty());

    host.answers.insert(QStringLiteral("inPersonStart"), Json("{folder}/mic.m4a"));
    host.calls.clear();
    // The host's answer must name a file in the folder it was given.
    EXPECT_FALSE(test::waitForTask(service->recordInPerson(std::nullopt, QStringLiteral("room1"), std::nullopt, QStringLiteral("w1"))));
    ASSERT_EQ(host.calls.size(), 1);
    const QString folder = QString::fromStdString(host.calls[0].arguments["folder"].get<std::string>());
    EXPECT_EQ(QString::fromStdString(host.calls[0].arguments["recordingId"].get<std::string>()), folder.section(QLatin1Char('/'), -1));
    host.answers[QStringLiteral("inPersonStart")] = Json("/tmp/mic.m4a");
    EXPECT_FALSE(test::waitForTask(service->recordInPerson(std::nullopt, std::nullopt, std::nullopt, std::nullopt)));

    // The host answers with a file inside the folder it was handed.
    host.calls.clear();
    host.answers.clear();
    service = nullptr;
    MeetingCaptureQueueParts parts;
    parts.outbox = outbox.get();
    parts.api = std::make_shared<const MeetingCaptureApi>([] { return std::optional<QString>(); });
    parts.userId = ada.userId;
    parts.clock = &clock;
    parts.scheduler = &clock;
    parts.callHost = [this](QString method, Json arguments) -> QCoro::Task<std::optional<Json>> {
        host.calls.append({method, arguments});
        if (method == u"inPersonStart")
            co_return Json(arguments["folder"].get<std::string>() + "/mic.m4a");
        co_return std::nullopt;
    };
    service = std::make_unique<MeetingCaptureService>(std::move(parts));
    ASSERT_TRUE(test::waitForTask(service->recordInPerson(std::nullopt, QStringLiteral("room1"), QStringLiteral("  "), QStringLiteral("w1"))));
    ASSERT_TRUE(service->liveCapture().has_value());
    const LiveCapture live = *service->liveCapture();
    EXPECT_EQ(live.kind, QStringLiteral("in_person"));
    EXPECT_EQ(live.title, QStringLiteral("In-person meeting \u00b7 Mar 4, 12:30 am"));
    std::optional<PendingCapture> record = outbox->find(live.recordingId);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->stage, CaptureStage::recording);
    EXPECT_EQ(record->kind, QStringLiteral("in_person"));
    EXPECT_EQ(record->roomId, QStringLiteral("room1"));
    EXPECT_EQ(record->workspaceId, QStringLiteral("w1"));

    // While it records, another recording is refused without asking the host.
    host.calls.clear();
    EXPECT_FALSE(test::waitForTask(service->recordInPerson(std::nullopt, std::nullopt, std::nullopt, std::nullopt)));
    EXPECT_TRUE(host.calls.isEmpty());

    clock.advanceMs(60'000);
    watchPending(live.recordingId);
    service->stopSession();
    ASSERT_EQ(host.calls.size(), 1);
    EXPECT_EQ(host.calls[0].method, QStringLiteral("inPersonStop"));
    EXPECT_FALSE(service->liveCapture().has_value());
    record = firstPending;
    ASSERT_TRUE(record);
    EXPECT_EQ(record->endedAt, kCaptureHostNow.plusMillis(60'000));
    ASSERT_EQ(service->endedRecordings().size(), 1);
}

// A recording started without a room: the backend makes one for its notes, and opening the meeting
// (the pill's click) opens that room's small window while it records.
TEST_F(MeetingCaptureHostTest, ARecordingWithoutARoomOpensTheRoomTheBackendMadeForIt)
{
    QStringList opened;
    service->onOpenMeetingWindow = [&opened](const QString& roomId, const std::optional<QString>&) {
        opened.append(QStringLiteral("window ") + roomId);
    };
    service->onOpenRoom = [&opened](const QString& roomId, const std::optional<QString>&) {
        opened.append(QStringLiteral("main ") + roomId);
    };
    host.answers.insert(QStringLiteral("inPersonStart"), Json("{folder}/mic.m4a"));
    service->setAvailable(true);
    Json details = started(QStringLiteral("r7"));
    details.erase("workspaceId");
    event("captureStarted", details);
    event("captureConnected", Json{{"recordingId", "r7"}});
    ASSERT_TRUE(test::pumpUntil([this] { return service->liveCapture() && service->liveCapture()->roomId; }));
    const QString roomId = *service->liveCapture()->roomId;
    ASSERT_TRUE(backend->store().room(roomId)) << "the backend made the room";
    EXPECT_TRUE(backend->store().isParticipant(roomId, ada.userId));
    service->openMeeting(false);
    EXPECT_EQ(opened, QStringList{QStringLiteral("window ") + roomId});
}

TEST_F(MeetingCaptureHostTest, AnInPersonRecordingIsRefusedDuringACall)
{
    host.answers.insert(QStringLiteral("inPersonStart"), Json("ignored"));
    event("captureStarted", started(QStringLiteral("r1")));
    host.calls.clear();
    EXPECT_FALSE(test::waitForTask(service->recordInPerson(std::nullopt, std::nullopt, std::nullopt, std::nullopt)));
    EXPECT_TRUE(host.calls.isEmpty());
}

// The service goes (a sign-out) while the host is still starting an in-person recording: the late
// answer stores nothing.
TEST_F(MeetingCaptureHostTest, AnInPersonStartAnsweredAfterTheServiceWentKeepsNothing)
{
    Completer<> held;
    MeetingCaptureQueueParts parts = accountParts(ada);
    parts.callHost = [held](QString method, Json arguments) {
        return heldInPersonStart(held, std::move(method), std::move(arguments));
    };
    service = std::make_unique<MeetingCaptureService>(std::move(parts));
    QCoro::Task<bool> starting = service->recordInPerson(std::nullopt, QStringLiteral("room1"), std::nullopt, QStringLiteral("w1"));
    ASSERT_FALSE(starting.isReady());
    service.reset();
    held.complete();
    EXPECT_FALSE(test::waitForTask(std::move(starting)));
    EXPECT_TRUE(outbox->load().isEmpty());
}

TEST_F(MeetingCaptureHostTest, LiveStartRefusalsFollowTheirCodes)
{
    const auto refuse = [this](const char* code, int status) {
        backend->store().setMetaJson(QStringLiteral("meeting_capture_script"),
                                     Json{{"refuse", {{"start", Json::array({Json{{"status", status}, {"code", code}}})}}}});
    };
    const auto record = [this](const char* id, const char* kind) {
        PendingCapture made;
        made.recordingId = QString::fromUtf8(id);
        made.captureKey = QStringLiteral("key-") + made.recordingId;
        made.kind = QString::fromUtf8(kind);
        made.micPath = track(made.recordingId, "mic.m4a");
        made.connectedAt = kCaptureHostNow;
        made.endedAt = kCaptureHostNow;
        made.stage = CaptureStage::recording;
        made.userId = ada.userId;
        outbox->put(made);
        return made;
    };

    refuse("record_capture_off", 403);
    test::waitForTask(service->queue().startLive(record("call", "call")));
    ASSERT_EQ(host.callsTo(QStringLiteral("discardSession")).size(), 1);
    EXPECT_EQ(host.callsTo(QStringLiteral("discardSession"))[0].arguments,
              (Json{{"recordingId", "call"}, {"reason", "record_capture_off"}}));

    refuse("record_capture_off", 403);
    test::waitForTask(service->queue().startLive(record("room", "in_person")));
    EXPECT_EQ(host.callsTo(QStringLiteral("discardSession")).size(), 1);
    EXPECT_TRUE(outbox->find(QStringLiteral("room")));

    // A refused calendar meeting is let go and the start made once more, without it.
    refuse("not_found", 404);
    PendingCapture meeting = record("meeting", "call");
    meeting.meetingId = QStringLiteral("m1");
    outbox->put(meeting);
    const QString starts = QStringLiteral("/api/v1/meetings/captures");
    const qsizetype before = backend->requestsTo(starts, "POST").size();
    test::waitForTask(service->queue().startLive(meeting));
    const QList<devbackend::HttpRequest> sent = backend->requestsTo(starts, "POST");
    ASSERT_EQ(sent.size(), before + 2);
    EXPECT_TRUE(Json::parse(sent[before].body.toStdString()).contains("meeting_id"));
    EXPECT_FALSE(Json::parse(sent[before + 1].body.toStdString()).contains("meeting_id"));
    const std::optional<PendingCapture> kept = outbox->find(QStringLiteral("meeting"));
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->meetingId);
    EXPECT_TRUE(kept->sessionId);
}

TEST_F(MeetingCaptureHostTest, QuittingWaitsFifteenSecondsForTheEndThenFifteenForItsDrain)
{
    {
        QCoro::Task<void> quit = service->stopForQuit();
        EXPECT_TRUE(quit.isReady()) << "nothing records: at once";
        EXPECT_TRUE(host.calls.isEmpty());
    }

    // The host never reports the end: 15 s, and no drain after it.
    event("captureStarted", started(QStringLiteral("r1")));
    event("captureConnected", Json{{"recordingId", "r1"}});
    {
        QCoro::Task<void> quit = service->stopForQuit();
        EXPECT_EQ(host.callsTo(QStringLiteral("stopSession")).size(), 1);
        clock.advanceMs(MeetingCaptureService::kQuitWaitMs - 1);
        EXPECT_FALSE(quit.isReady());
        clock.advanceMs(1);
        EXPECT_TRUE(quit.isReady());
        test::waitForTask(std::move(quit));
    }

    // The end comes at once; the drain that follows is waited for 15 s more, no longer.
    holdUploads = true;
    makeService();
    QDir().mkpath(track(QStringLiteral("r2"), ""));
    QFile mic(track(QStringLiteral("r2"), "mic.m4a"));
    ASSERT_TRUE(mic.open(QIODevice::WriteOnly));
    mic.write("audio");
    mic.close();
    event("captureStarted", started(QStringLiteral("r2")));
    event("captureConnected", Json{{"recordingId", "r2"}});
    QCoro::Task<void> quit = service->stopForQuit();
    event("captureEnded", Json{{"recordingId", "r2"}, {"endedAt", "2030-03-04T00:40:00Z"}});
    ASSERT_TRUE(test::pumpUntil([this] { return uploads > 0; })) << "the drain reaches the upload";
    EXPECT_FALSE(quit.isReady());
    clock.advanceMs(MeetingCaptureService::kQuitWaitMs - 1);
    EXPECT_FALSE(quit.isReady());
    clock.advanceMs(1);
    EXPECT_TRUE(quit.isReady());
    test::waitForTask(std::move(quit));
    EXPECT_TRUE(outbox->find(QStringLiteral("r2"))) << "the unsent recording stays queued";
}

TEST_F(MeetingCaptureHostTest, OpeningTheMeetingWaitsForItsRoomAndKeepsTheFirstWindowAsked)
{
    QStringList opened;
    service->onOpenRoom = [&opened](const QString& roomId, const std::optional<QString>&) {
        opened.append(QStringLiteral("main ") + roomId);
    };
    service->onOpenMeetingWindow = [&opened](const QString& roomId, const std::optional<QString>&) {
        opened.append(QStringLiteral("window ") + roomId);
    };
    service->openMeeting(true);
    EXPECT_TRUE(opened.isEmpty()) << "nothing records";

    service->setAvailable(true);
    Json details = started(QStringLiteral("r1"));
    details["roomId"] = "room9";
    event("captureStarted", details);
    service->openMeeting(false);
    service->openMeeting(true);
    EXPECT_TRUE(opened.isEmpty()) << "no room yet";
    event("captureConnected", Json{{"recordingId", "r1"}});
    ASSERT_TRUE(service->liveCapture() && service->liveCapture()->roomId);
    EXPECT_EQ(opened, QStringList{QStringLiteral("window room9")});
    EXPECT_EQ(service->liveCapture()->title, QStringLiteral("Zoom \u00b7 Mar 4, 12:30 am")) << "the recording's title once answered";

    service->openMeeting(true);
    EXPECT_EQ(opened, (QStringList{QStringLiteral("window room9"), QStringLiteral("main room9")}));
}

TEST_F(MeetingCaptureHostTest, StoppingSilencingAndTheBackendsEndReachTheLiveRecordingOnly)
{
    service->setAvailable(true);
    event("captureStarted", started(QStringLiteral("r1")));
    event("captureConnected", Json{{"recordingId", "r1"}});
    ASSERT_TRUE(service->liveCapture() && service->liveCapture()->sessionId);
    const QString sessionId = *service->liveCapture()->sessionId;

    host.answers.insert(QStringLiteral("setRecordingSilenced"), Json(true));
    EXPECT_FALSE(test::waitForTask(service->silenceRecording(QStringLiteral("other"), true)));
    EXPECT_TRUE(test::waitForTask(service->silenceRecording(QStringLiteral("r1"), true)));
    EXPECT_EQ(host.callsTo(QStringLiteral("setRecordingSilenced")).last().arguments,
              (Json{{"recordingId", "r1"}, {"silenced", true}}));
    host.answers.remove(QStringLiteral("setRecordingSilenced"));
    EXPECT_FALSE(test::waitForTask(service->silenceRecording(QStringLiteral("r1"), false))) << "no answer reads false";

    service->meetingEnded(QStringLiteral("another-session"));
    EXPECT_TRUE(host.callsTo(QStringLiteral("stopSession")).isEmpty());
    service->meetingEnded(sessionId);
    EXPECT_EQ(host.callsTo(QStringLiteral("stopSession")).size(), 1);

    // The backend refusing the stop for everyone is told; the recording is stopped anyway.
    const QString stops = QStringLiteral("/api/v1/meetings/captures/") + sessionId + QStringLiteral("/stop");
    backend->store().setMetaJson(QStringLiteral("meeting_capture_script"),
                                 Json{{"refuse", {{"stop", Json::array({Json{{"status", 403}, {"code", "not_member"}}})}}}});
    test::waitForTask(service->stopForEveryone());
    EXPECT_EQ(host.callsTo(QStringLiteral("stopSession")).size(), 2);
    ASSERT_EQ(service->stopRefusals().size(), 1);
    EXPECT_EQ(service->stopRefusals()[0].recordingId, QStringLiteral("r1"));
    test::waitForTask(service->stopForEveryone());
    EXPECT_EQ(backend->requestsTo(stops, "POST").size(), 2);
    EXPECT_EQ(service->stopRefusals().size(), 1);
}

TEST_F(MeetingCaptureHostTest, BannerTapsOpenOnlyAWebExtensionPageAndRouteOnlyTheirPayloads)
{
    QStringList picked;
    service->notices().onPickCapture = [&picked](const QString& id) { picked.append(id); };
    EXPECT_TRUE(service->notices().handleNotificationTap(QStringLiteral("meeting_capture_pick:rec-7")));
    EXPECT_EQ(picked, QStringList{QStringLiteral("rec-7")});
    EXPECT_FALSE(service->notices().handleNotificationTap(QStringLiteral("chat:room1")));

    const struct
    {
        std::optional<QString> page;
        bool opens;
    } cases[] = {
        {QStringLiteral("https://example.com/tolvik-extension"), true},
        {QStringLiteral(" http://example.com/ext "), true},
        {QStringLiteral("file:///etc/passwd"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("chrome://extensions"), false},
        {QStringLiteral("https://"), false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        openedLinks.clear();
        extensionPage = c.page;
        EXPECT_TRUE(service->notices().handleNotificationTap(QStringLiteral("meeting_capture_add_extension")));
        EXPECT_EQ(openedLinks.size(), c.opens ? 1 : 0) << c.page.value_or(QStringLiteral("(none)")).toStdString();
    }
    EXPECT_TRUE(picked.size() == 1) << "the extension banner picks nothing";
}

TEST_F(MeetingCaptureHostTest, StartUpSendsTheBuiltInAppsAndTakesOnlyABackendListThatReads)
{
    // An empty list from the backend keeps the built-in one.
    backend->store().setMetaJson(QStringLiteral("meeting_call_services"), Json{{"services", Json::array()}});
    const QString lists = QStringLiteral("/api/v1/scheduled-calls/call-services");
    test::waitForTask(service->initialize());
    ASSERT_TRUE(test::pumpUntil([&] { return backend->requestsTo(lists, "GET").size() == 1; }));
    test::drainEvents();
    ASSERT_GE(host.calls.size(), 2);
    EXPECT_EQ(host.calls[0].method, QStringLiteral("setCallServices"));
    EXPECT_EQ(host.calls[0].arguments.size(), 12u);
    EXPECT_EQ(host.calls[0].arguments[0],
              (Json{{"id", "google_meet"}, {"name", "Google Meet"}, {"tabPatterns", Json::array({"meet.google.com"})},
                    {"titlePatterns", Json::array({"Google Meet", " \u2013 Meet"})}}));
    EXPECT_EQ(host.calls[1].method, QStringLiteral("setEnabled"));
    EXPECT_EQ(host.calls[1].arguments, Json(false));
    EXPECT_EQ(host.callsTo(QStringLiteral("setCallServices")).size(), 1);
    EXPECT_EQ(service->callServices(), CallServices::builtIn());

    // A list with one usable entry replaces it, on the host too.
    backend->store().setMetaJson(QStringLiteral("meeting_call_services"),
                                 Json{{"services", Json::array({Json{{"id", "jitsi"}, {"name", "Jitsi"},
                                                                     {"tab_patterns", Json::array({"meet.jit.si", 4})}},
                                                                Json{{"id", "nameless"}}})}});
    host.calls.clear();
    makeService();
    test::waitForTask(service->initialize());
    ASSERT_TRUE(test::pumpUntil([this] { return host.callsTo(QStringLiteral("setCallServices")).size() == 2; }));
    EXPECT_EQ(host.callsTo(QStringLiteral("setCallServices"))[1].arguments,
              Json::array({Json{{"id", "jitsi"}, {"name", "Jitsi"}, {"tabPatterns", Json::array({"meet.jit.si"})},
                                {"titlePatterns", Json::array()}}}));
    ASSERT_EQ(service->callServices().size(), 1);
    EXPECT_EQ(service->callServices()[0].id, QStringLiteral("jitsi"));
}

} // namespace tolvik
