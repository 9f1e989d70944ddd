#include "platform/host_channels.h"
#include "platform/linux/meeting_host/meeting_call_detector.h"
#include "platform/linux/meeting_host/meeting_host.h"
#include "platform/linux/meeting_host/meeting_pill_host.h"
#include "support/fakes/fake_stream_watch.h"
#include "support/fakes/fake_clock.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace tolvik {
namespace {

struct FakeMeetingRecording;

// What the fake pipeline did, shared with the test after the host took the recorder.
struct FakeRecorderLog
{
    bool available = true;
    QString refuseWith; // non-empty: start fails with this problem
    QList<MeetingTracks> started;
    FakeMeetingRecording* running = nullptr;
    int stops = 0;
    MeetingRecordingEvents events;
};

struct FakeMeetingRecording final : MeetingRecording
{
    explicit FakeMeetingRecording(std::shared_ptr<FakeRecorderLog> log)
        : log(std::move(log))
    {
    }
    ~FakeMeetingRecording() override
    {
        if (log->running == this)
            log->running = nullptr;
    }
    QCoro::Task<void> stop() override
    {
        ++log->stops;
        stopped = true;
        co_return;
    }
    void setMuted(bool value) override { muted = value; }
    void setLiveAudio(bool value) override { live = value; }

    std::shared_ptr<FakeRecorderLog> log;
    bool muted = false;
    bool live = false;
    bool stopped = false;
};

struct FakeMeetingRecorder final : MeetingRecorder
{
    explicit FakeMeetingRecorder(std::shared_ptr<FakeRecorderLog> log)
        : log(std::move(log))
    {
    }
    bool available() const override { return log->available; }
    std::unique_ptr<MeetingRecording> start(const MeetingTracks& tracks, MeetingRecordingEvents events,
                                            QString* problem) override
    {
        if (!log->refuseWith.isEmpty()) {
            *problem = log->refuseWith;
            return nullptr;
        }
        log->started.append(tracks);
        log->events = std::move(events);
        QFile mic(tracks.micPath);
        if (mic.open(QIODevice::WriteOnly))
            mic.write("ftyp");
        auto recording = std::make_unique<FakeMeetingRecording>(log);
        log->running = recording.get();
        return recording;
    }
    QCoro::Task<bool> readable(const QString& file) const override
    {
        QFile track(file);
        co_return track.open(QIODevice::ReadOnly) && track.readAll().startsWith("ftyp");
    }
    std::shared_ptr<FakeRecorderLog> log;
};

using test::FakeStreamWatch;

struct HostEvent
{
    QString method;
    Json args;
};

class MeetingHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path() + QStringLiteral("/MeetingRecordings");
        ASSERT_TRUE(QDir().mkpath(root));
        channels.setAppHandler(MeetingHost::kChannel, [this](QString method, Json args) -> QCoro::Task<Json> {
            events.append({method, args});
            co_return Json();
        });
        makeHost(std::make_unique<FakeMeetingRecorder>(log));
    }

    void makeHost(std::unique_ptr<MeetingRecorder> recorder, std::unique_ptr<RecordingStreamWatch> streams = nullptr,
                  std::function<QStringList(qint64)> windowTitles = {})
    {
        host.reset();
        MeetingHost::Parts parts;
        parts.channels = &channels;
        parts.clock = &clock;
        parts.scheduler = &clock;
        parts.recordingsRoot = root;
        parts.recorder = std::move(recorder);
        parts.streams = std::move(streams);
        parts.windowTitles = std::move(windowTitles);
        parts.openLink = [this](const QString& url) {
            opened.append(url);
            return true;
        };
        host = std::make_unique<MeetingHost>(std::move(parts));
        host->install();
    }

    Json call(const char* method, Json args = Json())
    {
        return test::waitForTask(channels.invoke(MeetingHost::kChannel, QString::fromLatin1(method), std::move(args)));
    }

    QList<HostEvent> eventsNamed(const char* method) const
    {
        QList<HostEvent> found;
        for (const HostEvent& event : events)
            if (event.method == QLatin1String(method))
                found.append(event);
        return found;
    }

    static DetectedMeetingCall zoom()
    {
        return {QStringLiteral("Zoom"), QStringLiteral("us.zoom.xos"), QStringLiteral("us.zoom.xos"), {}, {}};
    }

    // An offered and started call; its recording id.
    QString startCall(Json extra = Json::object())
    {
        call("setEnabled", true);
        const std::optional<QString> offerId = host->offerCall(zoom());
        EXPECT_TRUE(offerId);
        Json args = extra;
        args["offerId"] = offerId.value_or(QString()).toStdString();
        EXPECT_EQ(call("startOffered", args), Json(true));
        const QList<HostEvent> started = eventsNamed("captureStarted");
        return started.isEmpty() ? QString() : QString::fromStdString(started.last().args.value("recordingId", ""));
    }

    QTemporaryDir dir;
    QString root;
    test::FakeClock clock;
    HostChannels channels;
    std::shared_ptr<FakeRecorderLog> log = std::make_shared<FakeRecorderLog>();
    std::unique_ptr<MeetingHost> host;
    QList<HostEvent> events;
    QStringList opened;
};

TEST_F(MeetingHostTest, OffersFollowTheSwitchAndTheNeverRecordList)
{
    EXPECT_FALSE(host->offerCall(zoom())) << "capture is off until the app turns it on";
    call("setEnabled", true);
    const std::optional<QString> offerId = host->offerCall(zoom());
    ASSERT_TRUE(offerId);
    const QList<HostEvent> detected = eventsNamed("captureDetected");
    ASSERT_EQ(detected.size(), 1);
    EXPECT_EQ(detected[0].args["offerId"], offerId->toStdString());
    EXPECT_EQ(detected[0].args["bundleId"], "us.zoom.xos");
    EXPECT_EQ(detected[0].args["appName"], "Zoom");

    // Listing the key ends the offer already shown and stops new ones.
    call("setNeverRecord", Json::array({"us.zoom.xos"}));
    const QList<HostEvent> ended = eventsNamed("captureOfferEnded");
    ASSERT_EQ(ended.size(), 1);
    EXPECT_EQ(ended[0].args["offerId"], offerId->toStdString());
    EXPECT_FALSE(host->offerCall(zoom()));
    EXPECT_EQ(eventsNamed("captureDetected").size(), 1);

    // An offer ends once; ending an unknown one says nothing.
    call("setNeverRecord", Json::array());
    const std::optional<QString> second = host->offerCall(zoom());
    ASSERT_TRUE(second);
    host->endOffer(*second);
    host->endOffer(*second);
    host->endOffer(QStringLiteral("unknown"));
    EXPECT_EQ(eventsNamed("captureOfferEnded").size(), 2);

    // Turning capture off ends the open offers.
    const std::optional<QString> third = host->offerCall(zoom());
    call("setEnabled", false);
    ASSERT_EQ(eventsNamed("captureOfferEnded").size(), 3);
    EXPECT_EQ(eventsNamed("captureOfferEnded").last().args["offerId"], third->toStdString());
}

TEST_F(MeetingHostTest, KeepsTheCallServicesItIsSent)
{
    call("setCallServices", Json::array({Json{{"id", "meet"},
                                              {"name", "Google Meet"},
                                              {"tabPatterns", Json::array({"meet.google.com/", 3})},
                                              {"titlePatterns", Json::array({" – Meet"})}},
                                         "not a service"}));
    ASSERT_EQ(host->callServices().size(), 1);
    EXPECT_EQ(host->callServices()[0].id, u"meet");
    EXPECT_EQ(host->callServices()[0].tabPatterns, QStringList{QStringLiteral("meet.google.com/")});
    EXPECT_EQ(host->callServices()[0].titlePatterns, QStringList{QStringLiteral(" – Meet")});
}

TEST_F(MeetingHostTest, ACallRecordsIntoItsOwnFolderAndEndsWithItsDetails)
{
    EXPECT_EQ(call("startOffered", Json{{"offerId", "never-offered"}}), Json(false));
    const QString recordingId = startCall(Json{{"workspaceId", nullptr}, {"roomId", "room-1"}});
    ASSERT_FALSE(recordingId.isEmpty());
    ASSERT_EQ(log->started.size(), 1);
    const QString folder = root + u'/' + recordingId;
    EXPECT_EQ(log->started[0].micPath, folder + QStringLiteral("/mic.m4a"));
    EXPECT_EQ(log->started[0].systemPath, folder + QStringLiteral("/system.m4a"));
    // The user's alone whatever the umask: the folder 0700, both tracks 0600 before a byte is written.
    const auto mode = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    EXPECT_EQ(mode(folder), 0700);
    EXPECT_EQ(mode(folder + QStringLiteral("/mic.m4a")), 0600);
    EXPECT_EQ(mode(folder + QStringLiteral("/system.m4a")), 0600);

    const Json started = eventsNamed("captureStarted")[0].args;
    EXPECT_EQ(started["micPath"], QString(folder + QStringLiteral("/mic.m4a")).toStdString());
    EXPECT_EQ(started["systemPath"], QString(folder + QStringLiteral("/system.m4a")).toStdString());
    EXPECT_EQ(started["neverRecordKey"], "us.zoom.xos");
    EXPECT_TRUE(started.contains("workspaceId") && started["workspaceId"].is_null());
    EXPECT_EQ(started["roomId"], "room-1");

    // The offer was used: it cannot start a second recording.
    EXPECT_EQ(call("startOffered", Json{{"offerId", "x"}}), Json(false));

    log->events.connected();
    ASSERT_EQ(eventsNamed("captureConnected").size(), 1);
    EXPECT_EQ(eventsNamed("captureConnected")[0].args["recordingId"], recordingId.toStdString());
    EXPECT_EQ(eventsNamed("captureConnected")[0].args["connectedAt"], "2024-05-01T10:00:00.000Z");
    log->events.noAudio();
    log->events.problem(QStringLiteral("encoder_missing"));
    EXPECT_EQ(eventsNamed("captureNoAudio").size(), 1);
    EXPECT_EQ(eventsNamed("captureProblem")[0].args["problem"], "encoder_missing");

    // An in-person stop does not end a call.
    call("inPersonStop");
    EXPECT_EQ(log->stops, 0);

    clock.advanceMs(5000);
    call("stopSession");
    EXPECT_EQ(log->stops, 1);
    ASSERT_EQ(eventsNamed("captureEnded").size(), 1);
    const Json ended = eventsNamed("captureEnded")[0].args;
    EXPECT_EQ(ended["recordingId"], recordingId.toStdString());
    EXPECT_EQ(ended["endedAt"], "2024-05-01T10:00:05.000Z");
    EXPECT_EQ(ended["micPath"], started["micPath"]);
    EXPECT_EQ(ended["roomId"], "room-1");
    EXPECT_EQ(host->recordingId(), std::nullopt);

    // A stopped recording's late callbacks tell the app nothing.
    log->events.connected();
    EXPECT_EQ(eventsNamed("captureConnected").size(), 1);
    call("stopSession");
    EXPECT_EQ(eventsNamed("captureEnded").size(), 1);
}

TEST_F(MeetingHostTest, WithoutASoundServerNothingStarts)
{
    log->available = false;
    call("setEnabled", true);
    const std::optional<QString> offerId = host->offerCall(zoom());
    ASSERT_TRUE(offerId);
    EXPECT_EQ(call("startOffered", Json{{"offerId", offerId->toStdString()}}), Json(false));
    const QString folder = root + QStringLiteral("/rec-1");
    EXPECT_EQ(call("inPersonStart", Json{{"recordingId", "rec-1"}, {"folder", folder.toStdString()}}), Json());
    EXPECT_TRUE(eventsNamed("captureStarted").isEmpty());

    // A pipeline that fails leaves no folder behind.
    log->available = true;
    log->refuseWith = QStringLiteral("mic_unavailable");
    EXPECT_EQ(call("startOffered", Json{{"offerId", offerId->toStdString()}}), Json(false));
    EXPECT_TRUE(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

    makeHost(nullptr);
    EXPECT_EQ(call("inPersonStart", Json{{"recordingId", "rec-1"}, {"folder", folder.toStdString()}}), Json());
}

TEST_F(MeetingHostTest, InPersonRecordingsStayInsideTheirOwnFolder)
{
    const QString outside = dir.path() + QStringLiteral("/elsewhere");
    struct Case
    {
        const char* recordingId;
        QString folder;
    };
    const Case refused[] = {
        {"../escape", root + QStringLiteral("/../escape")},
        {"rec.1", root + QStringLiteral("/rec.1")},
        {"", root},
        {"rec-1", outside + QStringLiteral("/rec-1")},
        {"rec-1", root + QStringLiteral("/rec-2")},
        {"rec-1", QStringLiteral("rec-1")},
        {"rec-1", root + QStringLiteral("/rec-1/deeper")},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(call("inPersonStart", Json{{"recordingId", c.recordingId}, {"folder", c.folder.toStdString()}}), Json())
            << c.recordingId << " " << c.folder.toStdString();
    }
    EXPECT_TRUE(log->started.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(outside));

    const QString folder = root + QStringLiteral("/rec-1");
    const Json micPath = call("inPersonStart", Json{{"recordingId", "rec-1"}, {"folder", folder.toStdString()}});
    EXPECT_EQ(micPath, QString(folder + QStringLiteral("/mic.m4a")).toStdString());
    ASSERT_EQ(log->started.size(), 1);
    EXPECT_TRUE(log->started[0].systemPath.isEmpty()) << "in person records the microphone only";
    // One recording at a time.
    EXPECT_EQ(call("inPersonStart", Json{{"recordingId", "rec-2"}, {"folder", QString(root + QStringLiteral("/rec-2")).toStdString()}}), Json());

    // In person is not a call: no connect event and no end event, the app ends it itself.
    log->events.connected();
    call("stopSession");
    EXPECT_EQ(log->stops, 0);
    call("inPersonStop");
    EXPECT_EQ(log->stops, 1);
    EXPECT_TRUE(eventsNamed("captureConnected").isEmpty());
    EXPECT_TRUE(eventsNamed("captureEnded").isEmpty());
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/mic.m4a")));
}

TEST_F(MeetingHostTest, DiscardRemovesOnlyTheRecordingsOwnFolder)
{
    const QString keep = root + QStringLiteral("/other");
    ASSERT_TRUE(QDir().mkpath(keep));
    const QString recordingId = startCall();
    ASSERT_FALSE(recordingId.isEmpty());

    call("discardSession", Json{{"recordingId", "other"}, {"reason", "in_tolvik_call"}});
    EXPECT_EQ(log->stops, 0);
    EXPECT_TRUE(eventsNamed("captureDiscarded").isEmpty());

    call("discardSession", Json{{"recordingId", recordingId.toStdString()}, {"reason", "in_tolvik_call"}});
    EXPECT_EQ(log->stops, 1);
    ASSERT_EQ(eventsNamed("captureDiscarded").size(), 1);
    EXPECT_EQ(eventsNamed("captureDiscarded")[0].args["recordingId"], recordingId.toStdString());
    EXPECT_FALSE(QFileInfo::exists(root + u'/' + recordingId));
    EXPECT_TRUE(QFileInfo::exists(keep));
    EXPECT_TRUE(QFileInfo::exists(root));
    EXPECT_TRUE(eventsNamed("captureEnded").isEmpty());
}

TEST_F(MeetingHostTest, FinalizeChecksTracksOnlyInsideTheRecordingsFolders)
{
    const QString folder = root + QStringLiteral("/old-1");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile mic(folder + QStringLiteral("/mic.m4a"));
    ASSERT_TRUE(mic.open(QIODevice::WriteOnly));
    mic.write("ftyp-cut-short");
    mic.close();
    EXPECT_EQ(call("finalizeRecording", folder.toStdString()), Json(true));

    QFile system(folder + QStringLiteral("/system.m4a"));
    ASSERT_TRUE(system.open(QIODevice::WriteOnly));
    system.write("garbage");
    system.close();
    EXPECT_EQ(call("finalizeRecording", folder.toStdString()), Json(false)) << "an unreadable system track";

    // A folder outside the recordings, or not one recording's own, is never looked at.
    const QString outside = dir.path() + QStringLiteral("/old-1");
    ASSERT_TRUE(QDir().mkpath(outside));
    QFile stray(outside + QStringLiteral("/mic.m4a"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.write("ftyp");
    stray.close();
    for (const QString& bad : QStringList{outside, root + QStringLiteral("/../old-1"), root, QStringLiteral("old-1"), QString()})
        EXPECT_EQ(call("finalizeRecording", bad.toStdString()), Json(false)) << bad.toStdString();
    EXPECT_EQ(call("finalizeRecording", Json{{"folder", folder.toStdString()}}), Json(false));
}

TEST_F(MeetingHostTest, SilenceAndLiveAudioApplyToTheCurrentRecordingOnly)
{
    const QString recordingId = startCall();
    ASSERT_TRUE(log->running);
    const std::string id = recordingId.toStdString();

    EXPECT_EQ(call("setRecordingSilenced", Json{{"recordingId", "other"}, {"silenced", true}}), Json(false));
    EXPECT_FALSE(log->running->muted);
    EXPECT_EQ(call("setRecordingSilenced", Json{{"recordingId", id}, {"silenced", true}}), Json(true));
    EXPECT_TRUE(log->running->muted);
    EXPECT_EQ(call("setRecordingSilenced", Json{{"recordingId", id}, {"silenced", false}}), Json(true));
    EXPECT_FALSE(log->running->muted);

    EXPECT_EQ(call("setLiveAudio", Json{{"recordingId", "other"}, {"enabled", true}}), Json(false));
    EXPECT_FALSE(log->running->live);
    EXPECT_EQ(call("setLiveAudio", Json{{"recordingId", id}, {"enabled", true}}), Json(true));
    EXPECT_TRUE(log->running->live);

    log->events.live(QStringLiteral("system"), QByteArray(3200, '\x01'));
    const QList<HostEvent> chunks = eventsNamed("liveAudio");
    ASSERT_EQ(chunks.size(), 1);
    EXPECT_EQ(chunks[0].args["recordingId"], id);
    EXPECT_EQ(chunks[0].args["track"], "system");
    ASSERT_TRUE(chunks[0].args["pcm"].is_binary());
    EXPECT_EQ(chunks[0].args["pcm"].get_binary().size(), 3200u);

    call("setLiveAudio", Json{{"recordingId", id}, {"enabled", false}});
    EXPECT_FALSE(log->running->live);
}

TEST_F(MeetingHostTest, WindowTitlesAreReportedAtMostEveryFifteenSeconds)
{
    startCall();
    host->noteWindowText(QStringLiteral("Weekly sync – Meet"));
    clock.advanceMs(5000);
    host->noteWindowText(QStringLiteral("Weekly sync (2) – Meet"));
    ASSERT_EQ(eventsNamed("captureSeen").size(), 1);
    EXPECT_EQ(eventsNamed("captureSeen")[0].args["windowText"], Json::array({"Weekly sync – Meet"}));
    clock.advanceMs(10000);
    host->noteWindowText(QStringLiteral("Weekly sync – Meet"));
    ASSERT_EQ(eventsNamed("captureSeen").size(), 2);
    EXPECT_EQ(eventsNamed("captureSeen")[1].args["windowText"],
              Json::array({"Weekly sync – Meet", "Weekly sync (2) – Meet"}));
    EXPECT_EQ(eventsNamed("captureSeen")[1].args["people"], Json::array());
    call("stopSession");
    EXPECT_EQ(eventsNamed("captureEnded")[0].args["windowText"].size(), 2u);
}

TEST_F(MeetingHostTest, OpensOnlyWebLinks)
{
    for (const char* link : {"javascript:alert(1)", "file:///etc/passwd", "data:text/html,hi", "mailto:a@b.c",
                             "https://", "not a link", ""}) {
        EXPECT_EQ(call("openInBrowser", Json{{"link", link}, {"appName", "Zoom"}}), Json(false)) << link;
    }
    EXPECT_EQ(call("openInBrowser", Json{{"appName", "Zoom"}}), Json(false));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(call("openInBrowser", Json{{"link", "https://meet.example.com/abc"}, {"appName", "Chrome"}}), Json(true));
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://meet.example.com/abc")});
}

TEST_F(MeetingHostTest, AnswersNothingElseAndLetsGoOfTheChannel)
{
    EXPECT_THROW(call("recordScreen"), HostChannelNotImplementedError);
    EXPECT_EQ(call("dismissOffer", Json{{"offerId", "x"}}), Json());
    host.reset();
    EXPECT_FALSE(channels.hasHandler(MeetingHost::kChannel));
}

TEST_F(MeetingHostTest, ANativeAppsStreamIsOfferedOnceAndItsEndEndsTheOffer)
{
    call("setEnabled", true);
    MeetingCallDetector detector({host.get(), {}});
    const RecordingStream zoomStream{7, QStringLiteral("/opt/zoom/zoom"), QStringLiteral("ZOOM VoiceEngine"), 42};
    const RecordingStream other{8, QStringLiteral("arecord"), QStringLiteral("ALSA plug-in"), 43};
    detector.setStreams({zoomStream, other});
    detector.setStreams({zoomStream, other});
    ASSERT_EQ(eventsNamed("captureDetected").size(), 1);
    const Json detected = eventsNamed("captureDetected")[0].args;
    EXPECT_EQ(detected["bundleId"], "us.zoom.xos");
    EXPECT_EQ(detected["neverRecordKey"], "us.zoom.xos");
    EXPECT_FALSE(detected.contains("callType"));

    detector.setStreams({other});
    ASSERT_EQ(eventsNamed("captureOfferEnded").size(), 1);
    EXPECT_EQ(eventsNamed("captureOfferEnded")[0].args["offerId"], detected["offerId"]);

    // Without a process binary the application name counts.
    detector.setStreams({{9, {}, QStringLiteral("slack"), 44}});
    ASSERT_EQ(eventsNamed("captureDetected").size(), 2);
    EXPECT_EQ(eventsNamed("captureDetected")[1].args["bundleId"], "com.tinyspeck.slackmacgap");

    // A started call's stream ending is not an offer's end.
    const QString offerId = QString::fromStdString(eventsNamed("captureDetected")[1].args["offerId"].get<std::string>());
    EXPECT_EQ(call("startOffered", Json{{"offerId", offerId.toStdString()}}), Json(true));
    detector.setStreams({});
    EXPECT_EQ(eventsNamed("captureOfferEnded").size(), 1);
}

TEST_F(MeetingHostTest, NothingIsDetectedWhileOffOrForANeverRecordKey)
{
    MeetingCallDetector detector({host.get(), {}});
    detector.setStreams({{1, QStringLiteral("zoom"), {}, 10}});
    call("setEnabled", true);
    call("setNeverRecord", Json::array({"us.zoom.xos"}));
    detector.setStreams({{2, QStringLiteral("zoom"), {}, 11}});
    EXPECT_TRUE(eventsNamed("captureDetected").isEmpty());
    detector.setStreams({});
    EXPECT_TRUE(eventsNamed("captureOfferEnded").isEmpty());
}

TEST_F(MeetingHostTest, ABrowserIsOfferedOnlyForAWindowTitleOfACallService)
{
    call("setEnabled", true);
    call("setCallServices", Json::array({Json{{"id", "meet"},
                                              {"name", "Google Meet"},
                                              {"tabPatterns", Json::array({"meet.google.com/"})},
                                              {"titlePatterns", Json::array({" – Meet", ".*"})}}}));
    QHash<qint64, QStringList> titles{{100, {QStringLiteral("Inbox"), QStringLiteral("Weekly sync – Meet")}},
                                      {200, {QStringLiteral("Weekly sync - Meet (hyphen, not the pattern)")}}};
    MeetingCallDetector detector({host.get(), [&](qint64 pid) { return titles.value(pid); }});
    detector.setStreams({{1, QStringLiteral("google-chrome"), {}, 100}});
    ASSERT_EQ(eventsNamed("captureDetected").size(), 1);
    EXPECT_EQ(eventsNamed("captureDetected")[0].args["callType"], "web_meeting");
    EXPECT_EQ(eventsNamed("captureDetected")[0].args["bundleId"], "com.google.Chrome");

    // Titles are plain text: ".*" matches only a title holding those two characters.
    detector.setStreams({{1, QStringLiteral("google-chrome"), {}, 100}, {2, QStringLiteral("firefox"), {}, 200}});
    EXPECT_EQ(eventsNamed("captureDetected").size(), 1);

    // Where titles cannot be read, a browser asks for accessibility instead.
    MeetingCallDetector blind({host.get(), {}});
    blind.setStreams({{3, QStringLiteral("brave"), {}, 300}});
    EXPECT_EQ(eventsNamed("captureDetected").size(), 1);
    ASSERT_EQ(eventsNamed("browserNeedsAccessibility").size(), 1);
    EXPECT_EQ(eventsNamed("browserNeedsAccessibility")[0].args["appName"], "Brave Browser");
}

TEST_F(MeetingHostTest, TheSoundServersStreamListDrivesOffers)
{
    auto owned = std::make_unique<FakeStreamWatch>();
    FakeStreamWatch* watch = owned.get();
    makeHost(std::make_unique<FakeMeetingRecorder>(log), std::move(owned));
    call("setEnabled", true);
    const RecordingStream zoomStream{12, QStringLiteral("zoom"), QStringLiteral("ZOOM VoiceEngine"), 501};
    watch->set({zoomStream});
    watch->set({zoomStream});
    ASSERT_EQ(eventsNamed("captureDetected").size(), 1);
    const Json detected = eventsNamed("captureDetected")[0].args;
    EXPECT_EQ(detected["bundleId"], "us.zoom.xos");
    EXPECT_EQ(detected["appName"], "Zoom");

    watch->set({});
    ASSERT_EQ(eventsNamed("captureOfferEnded").size(), 1);
    EXPECT_EQ(eventsNamed("captureOfferEnded")[0].args["offerId"], detected["offerId"]);

    call("setNeverRecord", Json::array({"us.zoom.xos"}));
    watch->set({{13, QStringLiteral("zoom"), {}, 502}});
    EXPECT_EQ(eventsNamed("captureDetected").size(), 1);
}

TEST_F(MeetingHostTest, ARecordedBrowserCallsTitlesAreReadWhileItRecords)
{
    QStringList shown{QStringLiteral("Weekly sync – Meet")};
    int looks = 0;
    auto owned = std::make_unique<FakeStreamWatch>();
    FakeStreamWatch* watch = owned.get();
    makeHost(std::make_unique<FakeMeetingRecorder>(log), std::move(owned), [&](qint64 pid) {
        ++looks;
        return pid == 700 ? shown : QStringList();
    });
    call("setEnabled", true);
    call("setCallServices", Json::array({Json{{"id", "meet"}, {"name", "Google Meet"}, {"titlePatterns", Json::array({" – Meet"})}}}));
    watch->set({{1, QStringLiteral("google-chrome"), {}, 700}});
    ASSERT_EQ(eventsNamed("captureDetected").size(), 1);
    EXPECT_EQ(eventsNamed("captureDetected")[0].args["callType"], "web_meeting");
    const std::string offerId = eventsNamed("captureDetected")[0].args["offerId"];
    ASSERT_EQ(call("startOffered", Json{{"offerId", offerId}}), Json(true));
    ASSERT_EQ(eventsNamed("captureSeen").size(), 1);
    EXPECT_EQ(eventsNamed("captureSeen")[0].args["windowText"], Json::array({"Weekly sync – Meet"}));

    // Read every few seconds, told at most every 15 s.
    shown = {QStringLiteral("Weekly sync – Meet"), QStringLiteral("Chat – Meet")};
    clock.advanceMs(MeetingHost::kTitleLookMs);
    EXPECT_EQ(eventsNamed("captureSeen").size(), 1);
    clock.advanceMs(15'000);
    ASSERT_EQ(eventsNamed("captureSeen").size(), 2);
    EXPECT_EQ(eventsNamed("captureSeen")[1].args["windowText"], Json::array({"Weekly sync – Meet", "Chat – Meet"}));

    call("stopSession");
    const int looked = looks;
    clock.advanceMs(60'000);
    EXPECT_EQ(looks, looked) << "no titles are read once the recording ended";
}

// The recording pill as the app drives it over "tolvik/meeting_notices".
struct FakePillLog
{
    QList<std::pair<QString, std::optional<qint64>>> shows;
    int hides = 0;
    int made = 0;
    MeetingPillView* view = nullptr;
};

class FakePillView final : public MeetingPillView
{
public:
    explicit FakePillView(FakePillLog* log)
        : log(log)
    {
        ++log->made;
        log->view = this;
    }
    void show(const QString& title, std::optional<qint64> elapsed) override { log->shows.append({title, elapsed}); }
    void hide() override { ++log->hides; }
    FakePillLog* log;
};

class MeetingPillHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        channels.setAppHandler(MeetingPillHost::kChannel, [this](QString method, Json args) -> QCoro::Task<Json> {
            events.append({method, args});
            co_return Json();
        });
        MeetingPillHost::Parts parts;
        parts.channels = &channels;
        parts.clock = &clock;
        parts.scheduler = &clock;
        parts.makeView = [this] { return std::make_unique<FakePillView>(&log); };
        parts.appActive = [this] { return appActive; };
        host = std::make_unique<MeetingPillHost>(std::move(parts));
        host->install();
    }

    Json call(const char* method, Json args)
    {
        return test::waitForTask(channels.invoke(MeetingPillHost::kChannel, QString::fromLatin1(method), std::move(args)));
    }

    test::FakeClock clock;
    HostChannels channels;
    FakePillLog log;
    bool appActive = false;
    std::unique_ptr<MeetingPillHost> host;
    QList<HostEvent> events;
};

TEST_F(MeetingPillHostTest, ShowsCountsAndHidesOnePill)
{
    const double started = double(clock.now().millis() - 65'000);
    call("setRecording", Json{{"recording", true}, {"title", "Weekly sync"}, {"startedAtMs", started}, {"homeShown", false}});
    ASSERT_EQ(log.shows.size(), 1);
    EXPECT_EQ(log.shows.last().first, u"Weekly sync");
    EXPECT_EQ(log.shows.last().second, std::optional<qint64>(65));
    clock.advanceMs(1000);
    EXPECT_EQ(log.shows.last().second, std::optional<qint64>(66));

    // Updated in place: one window, a new title; not connected yet means no clock.
    call("setRecording", Json{{"recording", true}, {"title", Json()}, {"startedAtMs", Json()}, {"homeShown", true}});
    EXPECT_EQ(log.made, 1);
    EXPECT_EQ(log.shows.last().first, QString());
    EXPECT_EQ(log.shows.last().second, std::nullopt);
    const qsizetype shows = log.shows.size();
    clock.advanceMs(5000);
    EXPECT_EQ(log.shows.size(), shows) << "no clock ticks without a start";

    call("setRecording", Json{{"recording", false}, {"title", Json()}, {"startedAtMs", Json()}, {"homeShown", false}});
    EXPECT_EQ(log.hides, 1);
    EXPECT_FALSE(host->shown());
    clock.advanceMs(5000);
    EXPECT_EQ(log.shows.size(), shows);
}

TEST_F(MeetingPillHostTest, AClickTellsWhetherTheAppIsActive)
{
    call("setRecording", Json{{"recording", true}, {"title", "Standup"}, {"startedAtMs", 1.0}, {"homeShown", false}});
    ASSERT_TRUE(log.view);
    log.view->clicked();
    appActive = true;
    log.view->clicked();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].method, u"pillClicked");
    EXPECT_EQ(events[0].args, Json({{"appActive", false}}));
    EXPECT_EQ(events[1].args, Json({{"appActive", true}}));
    // Its stop is its own call, never an open.
    ASSERT_TRUE(log.view->stopClicked);
    log.view->stopClicked();
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events[2].method, u"pillStopClicked");
}

TEST_F(MeetingPillHostTest, AnswersOnlyThePillAndLeavesAnotherHostsChannelAlone)
{
    EXPECT_THROW(call("showCard", Json::object()), HostChannelNotImplementedError);
    // Odd arguments hide rather than show.
    call("setRecording", Json::array());
    EXPECT_EQ(log.made, 0);

    // Where the cards' host answers the channel already, it hands the pill its calls.
    HostChannels other;
    other.setHandler(MeetingPillHost::kChannel, [](QString, Json) -> QCoro::Task<Json> { co_return Json("cards"); });
    MeetingPillHost::Parts parts;
    parts.channels = &other;
    MeetingPillHost beside(std::move(parts));
    beside.install();
    EXPECT_EQ(test::waitForTask(other.invoke(MeetingPillHost::kChannel, QStringLiteral("setRecording"), Json::object())),
              Json("cards"));
    EXPECT_TRUE(MeetingPillHost::handles(QStringLiteral("setRecording")));
    EXPECT_FALSE(MeetingPillHost::handles(QStringLiteral("showCard")));
}

} // namespace
} // namespace tolvik
