#include "platform/host_channels.h"
#include "services/capture/capture_engine_service.h"
#include "services/media/screen_recording_service.h"
#include "services/media/unclaimed_screen_recordings.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace tolvik {
namespace screen_recorder_channels_test {

// A host whose recorder and picker write down each call and answer as told.
class RecorderHost
{
public:
    RecorderHost()
    {
        channels.setHandler(QStringLiteral("tolvik/screenshare"), [this](QString method, Json) -> QCoro::Task<Json> {
            calls.append(QStringLiteral("screenshare ") + method);
            co_return Json(picked); // a copy: a returned member would be moved from
        });
        channels.setHandler(QStringLiteral("tolvik/screen_recorder"), [this](QString method, Json args) -> QCoro::Task<Json> {
            calls.append(method);
            sent.push_back(args);
            if (refusalCode)
                throw HostChannelError(*refusalCode, QStringLiteral("host says no"));
            if (method == QLatin1String("takePendingRecordings"))
                co_return Json(pending);
            co_return Json();
        });
    }

    HostChannels channels;
    Json picked = 1;
    Json pending = Json::array();
    std::optional<QString> refusalCode;
    QStringList calls;
    std::vector<Json> sent;
};

TEST(ScreenRecorderChannels, StartAsksThePickerThenTheRecorderAndNamesTheHostsRefusals)
{
    RecorderHost host;
    ScreenRecordingService service(host.channels);
    EXPECT_TRUE(service.canRecord());
    test::waitForTask(service.start(true, QStringLiteral("room-1")));
    ASSERT_EQ(host.calls, (QStringList{QStringLiteral("screenshare showDisplayPicker"), QStringLiteral("start")}));
    const Json& request = host.sent.back();
    EXPECT_EQ(request["mic"], true);
    EXPECT_EQ(request["roomId"], "room-1");
    EXPECT_EQ(request["displayIndex"], 1);
    EXPECT_EQ(QString::fromStdString(request["directory"].get<std::string>()), screenRecordingsDirectory());

    const auto failureOf = [&](auto&& run) -> std::optional<ScreenRecordingStartFailure> {
        try {
            test::waitForTask(run());
        } catch (const ScreenRecordingStartException& refused) {
            return refused.failure();
        }
        return std::nullopt;
    };
    host.picked = nullptr;
    EXPECT_EQ(failureOf([&] { return service.start(true, QStringLiteral("room-1")); }), ScreenRecordingStartFailure::cancelled)
        << "a closed picker";
    host.picked = 2;
    const std::pair<const char*, ScreenRecordingStartFailure> codes[] = {
        {"CANCELLED", ScreenRecordingStartFailure::cancelled},
        {"PERMISSION_DENIED", ScreenRecordingStartFailure::permissionDenied},
        {"IN_CALL", ScreenRecordingStartFailure::inCall},
        {"ENCODER_GONE", ScreenRecordingStartFailure::failed},
    };
    for (const auto& [code, failure] : codes) {
        host.refusalCode = QString::fromLatin1(code);
        EXPECT_EQ(failureOf([&] { return service.start(true, QStringLiteral("room-1")); }), failure) << code;
    }
}

TEST(ScreenRecorderChannels, HostEventsBecomeRecorderEventsAndOthersAreDropped)
{
    struct Case
    {
        const char* event;
        std::optional<ScreenRecorderEvent> expected;
    };
    const auto make = [](ScreenRecorderEvent::Kind kind, bool mic, std::optional<QString> path,
                         std::optional<QString> room, QString message) {
        ScreenRecorderEvent e;
        e.kind = kind;
        e.mic = mic;
        e.path = std::move(path);
        e.roomId = std::move(room);
        e.message = std::move(message);
        return std::optional<ScreenRecorderEvent>(e);
    };
    using K = ScreenRecorderEvent::Kind;
    const Case cases[] = {
        {R"({"type":"started"})", make(K::started, true, {}, {}, {})},
        {R"({"type":"started","mic":false})", make(K::started, false, {}, {}, {})},
        {R"({"type":"started","mic":"no"})", make(K::started, true, {}, {}, {})},
        {R"({"type":"finished","path":"/r/screen_recording_1.mp4","roomId":"room-1"})",
         make(K::finished, true, QStringLiteral("/r/screen_recording_1.mp4"), QStringLiteral("room-1"), {})},
        {R"({"type":"finished","path":"","roomId":"room-1"})",
         make(K::failed, true, {}, {}, QStringLiteral("The recording was not saved."))},
        {R"({"type":"failed","path":"/r/screen_recording_2.mp4","roomId":""})",
         make(K::failed, true, QStringLiteral("/r/screen_recording_2.mp4"), {}, QStringLiteral("Screen recording failed."))},
        {R"({"type":"failed","message":"Disk full"})", make(K::failed, true, {}, {}, QStringLiteral("Disk full"))},
        {R"({"type":"cancelled"})", make(K::cancelled, true, {}, {}, {})},
        {R"({"type":"paused"})", std::nullopt},
        {R"(["started"])", std::nullopt},
        {R"("started")", std::nullopt},
    };
    RecorderHost host;
    ScreenRecordingService service(host.channels);
    for (const Case& c : cases) {
        QSignalSpy events(&service, &ScreenRecorder::recorderEvent);
        const Json answer = test::waitForTask(host.channels.callApp(QStringLiteral("tolvik/screen_recorder"),
                                                                    QStringLiteral("onEvent"), Json::parse(c.event)));
        EXPECT_TRUE(answer.is_null()) << c.event;
        ASSERT_EQ(events.size(), c.expected ? 1 : 0) << c.event;
        if (c.expected)
            EXPECT_EQ(events.first().first().value<ScreenRecorderEvent>(), *c.expected) << c.event;
    }
    QSignalSpy shareEnded(&service, &ScreenRecorder::callShareEnded);
    QSignalSpy events(&service, &ScreenRecorder::recorderEvent);
    test::waitForTask(host.channels.callApp(QStringLiteral("tolvik/screen_recorder"), QStringLiteral("onEvent"),
                                            Json{{"type", "callShareEnded"}}));
    test::waitForTask(host.channels.callApp(QStringLiteral("tolvik/screen_recorder"), QStringLiteral("onChange"),
                                            Json{{"type", "started"}}));
    EXPECT_EQ(shareEnded.size(), 1);
    EXPECT_EQ(events.size(), 0) << "another method than onEvent";
}

TEST(ScreenRecorderChannels, PendingRecordingsKeepOnlyMapsWithAPath)
{
    const Json answer = Json::parse(R"([{"path":"/r/screen_recording_1.mp4","roomId":"room-1"}, "text", 7,
        {"roomId":"room-2"}, {"path":""}, {"path":"/r/screen_recording_2.mp4","roomId":""}])");
    const QList<PendingScreenRecording> expected{
        {QStringLiteral("/r/screen_recording_1.mp4"), QStringLiteral("room-1")},
        {QStringLiteral("/r/screen_recording_2.mp4"), std::nullopt}};
    EXPECT_EQ(parsePendingScreenRecordings(answer), expected);
    EXPECT_TRUE(parsePendingScreenRecordings(Json{{"path", "/r/x.mp4"}}).isEmpty());

    RecorderHost host;
    host.pending = answer;
    ScreenRecordingService service(host.channels);
    EXPECT_EQ(test::waitForTask(service.takePendingRecordings()), expected);
    // A host without the recorder: nothing pending, and nothing offered.
    HostChannels bare;
    ScreenRecordingService none(bare);
    EXPECT_FALSE(none.canRecord());
    EXPECT_TRUE(test::waitForTask(none.takePendingRecordings()).isEmpty());
}

// A recordings folder with files of given ages and a store over a private preferences file.
class UnclaimedRecordingsTest : public ::testing::Test
{
protected:
    UnclaimedRecordingsTest()
        : folder(root.filePath(QStringLiteral("ScreenRecordings"))),
          prefs(root.filePath(QStringLiteral("prefs.json"))),
          store(prefs, folder, [this]() -> QCoro::Task<QSet<QString>> { co_return QSet<QString>(queued); })
    {
        EXPECT_TRUE(QDir().mkpath(folder));
    }

    QString write(const QString& path, std::optional<QDateTime> modified = std::nullopt)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("mp4");
        file.flush(); // else closing writes the bytes and sets the time again
        if (modified)
            EXPECT_TRUE(file.setFileTime(*modified, QFileDevice::FileModificationTime));
        return path;
    }
    QString inFolder(const char* name) const { return folder + QLatin1Char('/') + QLatin1String(name); }

    QTemporaryDir root;
    QString folder;
    Preferences prefs;
    QSet<QString> queued;
    UnclaimedScreenRecordingStore store;
};

TEST_F(UnclaimedRecordingsTest, OnlyRightlyNamedFilesInsideTheFolderAreOwnRecordings)
{
    const QString outsideDir = root.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(outsideDir));
    const QString outside = write(outsideDir + QStringLiteral("/screen_recording_5.mp4"));
    ASSERT_TRUE(QFile::link(outside, inFolder("screen_recording_6.mp4")));
    struct Case
    {
        QString path;
        bool own;
    };
    const Case cases[] = {
        {write(inFolder("screen_recording_1.mp4")), true},
        {write(inFolder("SCREEN_RECORDING_1.MP4")), false},
        {write(inFolder("screen_recording_1.MP4")), false},
        {write(inFolder("screen_recording_.mp4")), false},
        {write(inFolder("xscreen_recording_1.mp4")), false},
        {outside, false},
        {inFolder("screen_recording_6.mp4"), false},
        {inFolder("screen_recording_404.mp4"), false},
        {folder + QStringLiteral("/../elsewhere/screen_recording_5.mp4"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isOwnScreenRecording(c.path, folder), c.own) << c.path.toStdString();
}

TEST_F(UnclaimedRecordingsTest, DiscardDeletesOnlyOwnRecordingsAndDropsEveryListedEntry)
{
    const QString ours = write(inFolder("screen_recording_1.mp4"));
    const QString notes = write(root.filePath(QStringLiteral("notes.txt")));
    test::waitForTask(store.add({ours, QStringLiteral("room-1")}));
    test::waitForTask(store.add({notes, std::nullopt}));
    test::waitForTask(store.discard({ours, notes}));
    EXPECT_FALSE(QFile::exists(ours));
    EXPECT_TRUE(QFile::exists(notes)) << "a stored path outside the folder is never deleted";
    EXPECT_TRUE(store.read().isEmpty());
}

TEST_F(UnclaimedRecordingsTest, ConcurrentChangesKeepEveryEntryAndLoadDropsQueuedAndGoneFiles)
{
    const QString a = write(inFolder("screen_recording_1.mp4"));
    const QString b = write(inFolder("screen_recording_2.mp4"));
    const QString c = write(inFolder("screen_recording_3.mp4"));
    // Started together: each change builds on the one before it.
    QCoro::Task<void> first = store.add({a, QStringLiteral("room-1")});
    QCoro::Task<void> second = store.add({b, std::nullopt});
    QCoro::Task<QList<UnclaimedScreenRecording>> loading = store.load();
    QCoro::Task<void> third = store.add({c, std::nullopt});
    QCoro::Task<void> again = store.add({a, QStringLiteral("room-9")});
    test::waitForTask(std::move(first));
    test::waitForTask(std::move(second));
    test::waitForTask(std::move(loading));
    test::waitForTask(std::move(third));
    test::waitForTask(std::move(again));
    const QList<UnclaimedScreenRecording> all{{b, std::nullopt}, {c, std::nullopt}, {a, QStringLiteral("room-9")}};
    EXPECT_EQ(store.read(), all) << "a repeated path moves to the end with its new room";

    queued = {b};
    ASSERT_TRUE(QFile::remove(c));
    const QList<UnclaimedScreenRecording> left{{a, QStringLiteral("room-9")}};
    EXPECT_EQ(test::waitForTask(store.load()), left);
    EXPECT_EQ(store.read(), left) << "the shortened list is written back";
    EXPECT_EQ(test::waitForTask(store.protectedPaths()), (QSet<QString>{a, b}));
}

TEST_F(UnclaimedRecordingsTest, DamagedStoredValuesReadAsNothingAndPathlessEntriesAreDropped)
{
    for (const char* stored : {"", "not json", R"({"path":"/r/x.mp4"})", "[1,2]"}) {
        prefs.setString(QString::fromLatin1(UnclaimedScreenRecordingStore::kKey), QString::fromLatin1(stored));
        EXPECT_TRUE(store.read().isEmpty()) << stored;
    }
    prefs.setString(QString::fromLatin1(UnclaimedScreenRecordingStore::kKey),
                    QStringLiteral(R"([{"path":""},{"path":5},{"path":"/r/screen_recording_1.mp4","roomId":7}])"));
    EXPECT_EQ(store.read(), (QList<UnclaimedScreenRecording>{{QStringLiteral("/r/screen_recording_1.mp4"), std::nullopt}}));
}

TEST_F(UnclaimedRecordingsTest, TheSweepDeletesOwnRecordingsOlderThanSevenDaysUnlessProtected)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);
    const QDateTime sevenDays = now.addDays(-7);
    const QDateTime older = sevenDays.addSecs(-1);
    const QString exactly = write(inFolder("screen_recording_1.mp4"), sevenDays);
    const QString stale = write(inFolder("screen_recording_2.mp4"), older);
    const QString stored = write(inFolder("screen_recording_3.mp4"), older);
    const QString inQueue = write(inFolder("screen_recording_4.mp4"), older);
    const QString stranger = write(inFolder("holiday.mp4"), older);
    const QString outsideDir = root.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(outsideDir));
    const QString outside = write(outsideDir + QStringLiteral("/screen_recording_9.mp4"), older);
    ASSERT_TRUE(QFile::link(outside, inFolder("screen_recording_5.mp4")));
    test::waitForTask(store.add({stored, std::nullopt}));
    queued = {inQueue};

    const QSet<QString> protectedPaths = test::waitForTask(store.protectedPaths());
    const QStringList deleted =
        pruneStaleScreenRecordings(folder, protectedPaths, Instant::fromMicros(now.toMSecsSinceEpoch() * 1000));
    EXPECT_EQ(deleted, QStringList{stale});
    for (const QString& path : {exactly, stored, inQueue, stranger, outside})
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    EXPECT_TRUE(pruneStaleScreenRecordings(root.filePath(QStringLiteral("missing")), {}, Instant::fromMicros(0)).isEmpty());
}

// A capture host that writes down each call and answers as told.
class CaptureHost
{
public:
    CaptureHost()
    {
        channels.setHandler(QStringLiteral("tolvik/capture_engine"), [this](QString method, Json args) -> QCoro::Task<Json> {
            calls.append(method);
            sent.push_back(args);
            if (method == QLatin1String("getStorageStats"))
                co_return Json(stats);
            co_return Json(answer);
        });
    }
    HostChannels channels;
    Json answer = true;
    Json stats = Json::object();
    QStringList calls;
    std::vector<Json> sent;
};

TEST(CaptureEngineChannel, RequestsCarryTheirFixedValuesAndFailuresGiveFallbacks)
{
    CaptureHost host;
    CaptureEngineService service(host.channels);
    EXPECT_TRUE(test::waitForTask(service.setAudioCaptureEnabled(true)));
    EXPECT_EQ(host.sent.back(), (Json{{"systemAudio", true}, {"micAudio", false}}));
    EXPECT_TRUE(test::waitForTask(service.startCapture(false, true)));
    EXPECT_EQ(host.sent.back(),
              (Json{{"fps", 1.0}, {"jpegQuality", 0.6}, {"maxStorageMB", 10240}, {"systemAudio", false}, {"micAudio", true}}));
    test::waitForTask(service.updateConfig(2.0, std::nullopt));
    EXPECT_EQ(host.sent.back(), (Json{{"fps", 2.0}}));
    test::waitForTask(service.updateConfig(std::nullopt, std::nullopt));
    EXPECT_EQ(host.sent.back(), Json::object());

    host.stats = Json{{"usedMB", 12}, {"frameCount", 40}, {"maxMB", nullptr}};
    const CaptureStorageStats stats = test::waitForTask(service.getStorageStats());
    EXPECT_EQ(stats.usedMB, 12);
    EXPECT_EQ(stats.maxMB, 10240);
    EXPECT_EQ(stats.frameCount, 40);
    EXPECT_EQ(stats.audioSegmentCount, 0);
    EXPECT_FALSE(stats.oldestDate);

    host.answer = nullptr;
    host.stats = nullptr;
    EXPECT_FALSE(test::waitForTask(service.stopCapture())) << "a null answer";
    EXPECT_EQ(test::waitForTask(service.getStorageStats()), CaptureStorageStats{});
    HostChannels bare;
    CaptureEngineService none(bare);
    EXPECT_FALSE(test::waitForTask(none.checkPermission()));
    EXPECT_FALSE(test::waitForTask(none.deleteAllData()));
}

TEST(CaptureEngineChannel, ReportsSetTheStateAndAbsentMembersClearIt)
{
    CaptureHost host;
    CaptureEngineService service(host.channels);
    service.initialize();
    const auto report = [&](Json args) {
        test::waitForTask(host.channels.callApp(QStringLiteral("tolvik/capture_engine"), QStringLiteral("onStateChanged"),
                                                std::move(args)));
    };
    report(Json{{"state", "paused"}, {"screenActive", true}, {"audioActive", true}, {"pauseReason", "locked"}});
    EXPECT_EQ(service.state(), CaptureEngineState::paused);
    EXPECT_TRUE(service.screenActive());
    EXPECT_EQ(service.pauseReason(), QStringLiteral("locked"));
    report(Json{{"state", "stopped"}});
    EXPECT_EQ(service.state(), CaptureEngineState::idle);
    EXPECT_FALSE(service.screenActive());
    EXPECT_FALSE(service.audioActive());
    EXPECT_FALSE(service.pauseReason());
    report(Json{{"state", "recording"}});
    report(Json());
    EXPECT_EQ(service.state(), CaptureEngineState::idle) << "a report without a map";
}

} // namespace screen_recorder_channels_test
} // namespace tolvik
