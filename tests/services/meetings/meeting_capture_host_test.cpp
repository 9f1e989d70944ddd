#include "services/meetings/meeting_capture_service.h"

#include "core/config/app_constants.h"
#include "models/meeting_capture/speaking_span.h"
#include "services/http/http_transport.h"
#include "services/meetings/meeting_capture_outbox.h"
#include "services/notifications/local_notification_service.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/fake_desktop_notifications.h"
#include "support/fakes/recording_capture_host.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/wait_for_task.h"
#include "utils/prefs/preferences.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik {

namespace {

// 00:30 on 4 March 2030 (the local zone is pinned to UTC).
const Instant kCaptureHostNow = *parseIsoStrict(u"2030-03-04T00:30:00Z");

} // namespace

class MeetingCaptureHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLocalTimeZoneForTesting(QTimeZone::utc());
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        ada = backend.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
        root = dir.filePath(QStringLiteral("MeetingRecordings"));
        outbox = std::make_unique<MeetingCaptureOutbox>(prefs, root, clock);
        makeService();
    }
    void TearDown() override
    {
        service.reset();
        outbox.reset();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
        setLocalTimeZoneForTesting(QTimeZone());
    }

    void makeService()
    {
        const QString token = ada.accessToken;
        MeetingCaptureQueueParts parts;
        parts.outbox = outbox.get();
        parts.api = std::make_shared<const MeetingCaptureApi>([token]() -> std::optional<QString> { return token; });
        parts.userId = ada.userId;
        parts.clock = &clock;
        parts.scheduler = &clock;
        parts.notices = &notices;
        parts.callHost = host.caller();
        service = std::make_unique<MeetingCaptureService>(std::move(parts));
        service->onChanged = [this] { ++changes; };
    }

    void event(const char* method, Json arguments = Json::object())
    {
        test::waitForTask(service->handleNativeCall(QString::fromUtf8(method), std::move(arguments)));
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

    QTemporaryDir dir;
    QString root;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    test::FakeClock clock{kCaptureHostNow};
    test::FakeDesktopNotifications desktop;
    LocalNotificationService notices{nullptr, &desktop, &prefs};
    test::DevBackendFixture backend;
    test::DevBackendAccount ada;
    test::RecordingCaptureHost host;
    std::unique_ptr<MeetingCaptureOutbox> outbox;
    std::unique_ptr<MeetingCaptureService> service;
    int changes = 0;
    std::optional<PendingCapture> firstPending;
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

TEST_F(MeetingCaptureHostTest, HostFilesOutsideTheRecordingsFolderGiveNoRecord)
{
    const char* const outside[] = {"/etc/passwd", "../r1-other/mic.m4a", "{root}/other/mic.m4a", "{root}/r1/../r2/mic.m4a", "relative.m4a"};
    for (const char* path : outside) {
        QString mic = QString::fromUtf8(path).replace(QStringLiteral("{root}"), root);
        Json details = started(QStringLiteral("r1"));
        details["micPath"] = mic;
        details["connectedAt"] = "2030-03-04T00:31:00Z";
        details["endedAt"] = "2030-03-04T00:32:00Z";
        EXPECT_FALSE(service->buildCapture(details)) << path;
        details["micPath"] = track(QStringLiteral("r1"), "mic.m4a");
        details["systemPath"] = mic;
        EXPECT_FALSE(service->buildCapture(details)) << path;
    }
    Json details = started(QStringLiteral("r1"));
    details["connectedAt"] = "2030-03-04T00:31:00Z";
    details["endedAt"] = "2030-03-04T00:32:00Z";
    const std::optional<PendingCapture> inside = service->buildCapture(details);
    ASSERT_TRUE(inside);
    EXPECT_FALSE(inside->browser);
    details.erase("endedAt");
    EXPECT_FALSE(service->buildCapture(details));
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
        EXPECT_EQ(MeetingCaptureService::meetingTitle(QStringLiteral("Zoom"), *parseIsoStrict(c.at)), QString::fromUtf8(c.title));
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

TEST_F(MeetingCaptureHostTest, AnInPersonRecordingIsRefusedDuringACall)
{
    host.answers.insert(QStringLiteral("inPersonStart"), Json("ignored"));
    event("captureStarted", started(QStringLiteral("r1")));
    host.calls.clear();
    EXPECT_FALSE(test::waitForTask(service->recordInPerson(std::nullopt, std::nullopt, std::nullopt, std::nullopt)));
    EXPECT_TRUE(host.calls.isEmpty());
}

} // namespace tolvik
