#include "services/meetings/meeting_capture_service.h"

#include "core/config/app_constants.h"
#include "services/backend/backend_api_exception.h"
#include "services/chat/signed_upload.h"
#include "services/http/http_transport.h"
#include "services/meetings/meeting_capture_outbox.h"
#include "services/notifications/local_notification_service.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/fake_desktop_notifications.h"
#include "support/fixtures/capture_outbox_rows.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fixtures/meeting_capture_fixture.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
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

// 18:00 on 3 March 2030, UTC (the local zone is pinned to UTC).
const Instant kHeldAt = *parseIsoStrict(u"2030-03-03T18:00:00Z");

struct SentTrack
{
    QString file;
    QString contentType;
};

} // namespace

class MeetingCaptureQueueTest : public test::MeetingCaptureFixture
{
protected:
    MeetingCaptureQueueTest() : MeetingCaptureFixture(kHeldAt) {}

    void SetUp() override
    {
        MeetingCaptureFixture::SetUp();
        makeService();
    }

    void makeService(const test::DevBackendAccount* who = nullptr)
    {
        service.reset();
        if (!outbox) {
            outbox = std::make_unique<MeetingCaptureOutbox>(prefs, root, clock);
            test::waitForTask(outbox->ready());
        }
        MeetingCaptureQueueParts parts = accountParts(who ? *who : ada);
        parts.uploadTrack = [this](QUrl url, QString file, QString type) -> QCoro::Task<void> {
            sent.append(SentTrack{file, type});
            if (duringUpload)
                std::exchange(duringUpload, nullptr)();
            co_await uploadFileToSignedUrl(std::move(url), std::move(file), std::move(type));
        };
        parts.invokeHost = [this](QString method, QString argument) -> QCoro::Task<void> {
            hostCalls.append(method + QLatin1Char(' ') + argument);
            co_return;
        };
        service = std::make_unique<MeetingCaptureService>(std::move(parts));
        service->notices().onPickCapture = [this](const QString& id) { picks.append(id); };
        service->onChanged = [this] { ++changes; };
    }

    // A capture of `files` ("mic.m4a", "system.caf", ...) in its own recording folder.
    PendingCapture capture(const QString& id, const QStringList& files = {QStringLiteral("mic.m4a")})
    {
        const QString folder = root + QLatin1Char('/') + id;
        QDir().mkpath(folder);
        for (const QString& name : files) {
            QFile file(folder + QLatin1Char('/') + name);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("audio of " + name.toUtf8());
        }
        PendingCapture made;
        made.recordingId = id;
        made.captureKey = QStringLiteral("key-") + id;
        made.appName = QStringLiteral("Zoom");
        made.micPath = folder + QStringLiteral("/mic.m4a");
        made.systemPath = files.contains(QStringLiteral("system.m4a")) ? folder + QStringLiteral("/system.m4a") : QString();
        made.connectedAt = Instant::fromMicros(kHeldAt.micros() - 30 * 60'000'000LL);
        made.endedAt = kHeldAt;
        made.people = {QStringLiteral("Bob")};
        made.userId = ada.userId;
        return made;
    }
    std::optional<PendingCapture> stored(const QString& id) { return outbox->find(id); }
    qsizetype starts() { return backend->requestsTo(QStringLiteral("/api/v1/meetings/captures"), "POST").size(); }
    void drain() { test::waitForTask(service->queue().drain()); }

    QList<SentTrack> sent;
    std::function<void()> duringUpload;
    QStringList hostCalls;
    QStringList picks;
    int changes = 0;
};

TEST_F(MeetingCaptureQueueTest, ADrainUploadsEveryTrackFinishesAndDeletesTheFolder)
{
    outbox->put(capture(QStringLiteral("r1"), {QStringLiteral("mic.m4a"), QStringLiteral("system.m4a")}));
    drain();
    EXPECT_FALSE(stored(QStringLiteral("r1")));
    EXPECT_FALSE(QDir(root + QStringLiteral("/r1")).exists());
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].contentType, QStringLiteral("audio/mp4"));
    EXPECT_TRUE(sent[1].file.endsWith(QStringLiteral("system.m4a")));

    const QList<devbackend::HttpRequest> starts = backend->requestsTo(QStringLiteral("/api/v1/meetings/captures"), "POST");
    ASSERT_EQ(starts.size(), 1);
    const Json start = Json::parse(starts[0].body.toStdString());
    EXPECT_EQ(start["capture_key"], "key-r1");
    EXPECT_EQ(start["app"]["name"], "Zoom");
    EXPECT_TRUE(service->queue().onDeviceCaptures().isEmpty());
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(service->queue().retryDelayMs());
}

TEST_F(MeetingCaptureQueueTest, AnOnlyCafSiblingUploadsAsCaf)
{
    PendingCapture made = capture(QStringLiteral("r1"), {QStringLiteral("mic.caf")});
    outbox->put(made);
    drain();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].file.endsWith(QStringLiteral("/mic.caf")));
    EXPECT_EQ(sent[0].contentType, QStringLiteral("audio/x-caf"));
    EXPECT_FALSE(stored(QStringLiteral("r1")));
}

TEST_F(MeetingCaptureQueueTest, CallsDuringAPassJoinItAndCauseOneMorePass)
{
    // Every start fails, so each pass counts one attempt.
    script(Json{{"refuse", {{"start", Json::array({Json{{"status", 500}}, Json{{"status", 500}}, Json{{"status", 500}}})}}}});
    outbox->put(capture(QStringLiteral("r1")));
    QCoro::Task<void> first = service->queue().drain();
    QCoro::Task<void> second = service->queue().drain();
    QCoro::Task<void> third = service->queue().drain();
    test::waitForTask(std::move(first));
    test::waitForTask(std::move(second));
    test::waitForTask(std::move(third));
    EXPECT_EQ(stored(QStringLiteral("r1"))->attempts, 2);
    EXPECT_EQ(stored(QStringLiteral("r1"))->lastError, QStringLiteral("http_500"));
    EXPECT_EQ(starts(), 2);
    EXPECT_EQ(changes, 2); // one drain served all three
    EXPECT_EQ(service->queue().retryDelayMs(), 4 * 60'000);
}

TEST_F(MeetingCaptureQueueTest, ACaptureWithoutTracksGoesWithANoticeOnlyWhenItHasAProblem)
{
    PendingCapture silent = capture(QStringLiteral("r1"), {});
    PendingCapture failed = capture(QStringLiteral("r2"), {});
    failed.problem = QStringLiteral("mic_denied");
    outbox->put(silent);
    outbox->put(failed);
    drain();
    EXPECT_TRUE(outbox->load().isEmpty());
    EXPECT_EQ(starts(), 0);
    ASSERT_EQ(desktop.shown.size(), 1);
    EXPECT_EQ(desktop.shown[0].id, 9113);
    EXPECT_EQ(desktop.shown[0].title, QStringLiteral("Tolvik could not record Zoom"));
    EXPECT_EQ(desktop.shown[0].body, QStringLiteral("Nothing was saved: mic_denied."));
}

TEST_F(MeetingCaptureQueueTest, FinishIsRepeatedWithoutExtrasAndASecondRefusalKeepsTheAudio)
{
    script(Json{{"reject_extras", true}});
    outbox->put(capture(QStringLiteral("r1")));
    drain();
    EXPECT_FALSE(stored(QStringLiteral("r1")));
    EXPECT_FALSE(QDir(root + QStringLiteral("/r1")).exists());

    script(Json{{"refuse", {{"finish", Json::array({Json{{"status", 422}}, Json{{"status", 422}}})}}}});
    outbox->put(capture(QStringLiteral("r2")));
    drain();
    const std::optional<PendingCapture> kept = stored(QStringLiteral("r2"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->attempts, 1);
    EXPECT_EQ(kept->lastError, QStringLiteral("http_422"));
    EXPECT_EQ(kept->stage, CaptureStage::uploading);
    EXPECT_TRUE(QFile::exists(kept->micPath));
}

// The account signs out while a refused finish is out: the repeat without extras is left to the
// account's next queue, never sent through the gone one.
TEST_F(MeetingCaptureQueueTest, AFinishRefusedAfterItsQueueWentIsNotRepeated)
{
    script(Json{{"refuse", {{"finish", Json::array({Json{{"status", 422}}, Json{{"status", 422}}})}}}});
    outbox->put(capture(QStringLiteral("r3")));
    // The upload addresses are read by now: what is held from here is the finish.
    duringUpload = [this] { backend->holdAnswers("POST", QStringLiteral("/api/v1/meetings/captures/")); };
    QCoro::Task<void> draining = service->queue().drain();
    const auto finishes = [this] {
        qsizetype count = 0;
        for (const devbackend::HttpRequest& request : backend->requestLog())
            count += request.method == "POST" && request.path.endsWith(QLatin1String("/finish")) ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(test::pumpUntil([&] { return backend->heldCount() == 1 && finishes() == 1; }, 30000));
    service.reset();
    backend->stopHolding();
    test::waitForTask(std::move(draining), 30000);
    ASSERT_TRUE(test::pumpUntil([] { return HttpTransport::requestsInFlight() == 0; }, 30000));
    EXPECT_EQ(finishes(), 1);
    EXPECT_TRUE(stored(QStringLiteral("r3"))) << "the recording stays for the next queue";
}

TEST_F(MeetingCaptureQueueTest, AnUploadsAnswerWithoutAUsableAddressKeepsTheRecording)
{
    script(Json{{"upload", Json::array({Json{{"track", "system"}, {"url", "http://127.0.0.1:1/x"}}})}});
    outbox->put(capture(QStringLiteral("r1")));
    drain();
    const std::optional<PendingCapture> kept = stored(QStringLiteral("r1"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->stage, CaptureStage::uploading);
    EXPECT_EQ(kept->attempts, 1);
    EXPECT_EQ(kept->lastError, QStringLiteral("no_upload_address"));
    EXPECT_TRUE(kept->sessionId && kept->captureId);
    EXPECT_TRUE(QFile::exists(kept->micPath));
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(MeetingCaptureQueueTest, RefusalsFollowTheirCodes)
{
    // capture_moved without a text session id is an ordinary failure.
    script(Json{{"refuse", {{"start", Json::array({Json{{"status", 409}, {"code", "capture_moved"}, {"details", {{"session_id", 5}}}}})}}}});
    outbox->put(capture(QStringLiteral("moved")));
    drain();
    EXPECT_EQ(stored(QStringLiteral("moved"))->attempts, 1);
    EXPECT_EQ(stored(QStringLiteral("moved"))->lastError, QStringLiteral("capture_moved"));
    outbox->remove(QStringLiteral("moved"));

    // not_found with a session drops the capture and its folder.
    PendingCapture started = capture(QStringLiteral("gone"));
    started.sessionId = QStringLiteral("no-such-session");
    started.captureId = QStringLiteral("c1");
    outbox->put(started);
    drain();
    EXPECT_FALSE(stored(QStringLiteral("gone")));
    EXPECT_FALSE(QDir(root + QStringLiteral("/gone")).exists());

    // not_found without a session but with a meeting lets the meeting go and starts again at once.
    script(Json{{"refuse", {{"start", Json::array({Json{{"status", 404}, {"code", "not_found"}}})}}}});
    PendingCapture meeting = capture(QStringLiteral("meeting"));
    meeting.meetingId = QStringLiteral("m1");
    outbox->put(meeting);
    const qsizetype before = starts();
    drain();
    EXPECT_FALSE(stored(QStringLiteral("meeting")));
    const QList<devbackend::HttpRequest> sent = backend->requestsTo(QStringLiteral("/api/v1/meetings/captures"), "POST");
    ASSERT_EQ(sent.size(), before + 2);
    EXPECT_TRUE(Json::parse(sent[before].body.toStdString()).contains("meeting_id"));
    EXPECT_FALSE(Json::parse(sent[before + 1].body.toStdString()).contains("meeting_id"));

    // not_member holds without a notice.
    script(Json{{"refuse", {{"start", Json::array({Json{{"status", 403}, {"code", "not_member"}}})}}}});
    outbox->put(capture(QStringLiteral("member")));
    drain();
    const std::optional<PendingCapture> held = stored(QStringLiteral("member"));
    ASSERT_TRUE(held);
    EXPECT_EQ(held->stage, CaptureStage::held);
    EXPECT_EQ(held->heldSince, kHeldAt);
    EXPECT_EQ(held->lastError, QStringLiteral("not_member"));
    EXPECT_TRUE(desktop.shown.isEmpty());
    EXPECT_TRUE(picks.isEmpty());
    EXPECT_EQ(service->queue().heldCaptures().size(), 1);
    // Held and nothing else waiting: only the hourly tidy is armed.
    EXPECT_FALSE(service->queue().retryDelayMs());
    EXPECT_TRUE(service->queue().heldTimerArmed());
}

TEST_F(MeetingCaptureQueueTest, RetryDelaysGrowToAnHour)
{
    const std::pair<int, qint64> cases[] = {{0, 1}, {1, 2}, {3, 8}, {5, 32}, {6, 60}, {40, 60}};
    for (const auto& [attempts, minutes] : cases) {
        SCOPED_TRACE(attempts);
        EXPECT_EQ(MeetingCaptureQueue::retryDelayFor(attempts), minutes * 60'000);
    }
}

TEST_F(MeetingCaptureQueueTest, AHeldCaptureIsAskedRemindedWarnedAndDeleted)
{
    script(Json{{"undecided", {{"guess", "w2"}, {"options", {"w1", "w2"}}}}});
    outbox->put(capture(QStringLiteral("r1")));
    drain();
    const std::optional<PendingCapture> held = stored(QStringLiteral("r1"));
    ASSERT_TRUE(held);
    EXPECT_EQ(held->stage, CaptureStage::held);
    EXPECT_EQ(held->guess, QStringLiteral("w2"));
    EXPECT_EQ(picks, QStringList({QStringLiteral("r1")}));
    const int id = MeetingCaptureNotices::idFor(QStringLiteral("r1"));
    ASSERT_EQ(desktop.shown.size(), 1);
    EXPECT_EQ(desktop.shown[0].id, id);
    EXPECT_EQ(desktop.shown[0].title, QStringLiteral("Where should notes for this call go?"));
    EXPECT_EQ(desktop.shown[0].body, QStringLiteral("Zoom · 30 min · kept on this computer until you pick"));
    EXPECT_EQ(desktop.shown[0].payload, QStringLiteral("meeting_capture_pick:r1"));

    struct Step
    {
        const char* at;
        qsizetype notices;
        const char* title; // of the last notice
        bool kept;
    };
    const Step steps[] = {
        {"2030-03-04T08:59:59Z", 1, "Where should notes for this call go?", true},
        {"2030-03-04T09:00:00Z", 2, "Where should notes for this call go?", true},
        {"2030-03-05T09:00:00Z", 2, "Where should notes for this call go?", true},
        {"2030-03-09T18:00:00Z", 3, "A call recording will be deleted tomorrow", true},
        {"2030-03-10T17:59:59Z", 3, "A call recording will be deleted tomorrow", true},
        {"2030-03-10T18:00:00Z", 4, "A call recording was deleted", false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at);
        clock.setWallClock(*parseIsoStrict(QString::fromLatin1(step.at)));
        drain();
        ASSERT_EQ(desktop.shown.size(), step.notices);
        EXPECT_EQ(desktop.shown.back().title, QString::fromUtf8(step.title));
        EXPECT_EQ(desktop.shown.back().id, id);
        EXPECT_EQ(stored(QStringLiteral("r1")).has_value(), step.kept);
    }
    EXPECT_EQ(desktop.shown[1].body, QStringLiteral("Zoom · 3 Mar · kept on this computer until you pick"));
    EXPECT_EQ(desktop.shown[3].body, QStringLiteral("Nobody picked where the Zoom call from 3 Mar belonged."));
    EXPECT_TRUE(desktop.shown[3].payload.isEmpty());
    EXPECT_FALSE(QDir(root + QStringLiteral("/r1")).exists());
    EXPECT_EQ(starts(), 1);
}

TEST_F(MeetingCaptureQueueTest, APickSendsTheHeldCaptureToTheChosenWorkspace)
{
    script(Json{{"undecided", {{"guess", "w2"}, {"options", {"w1", "w2"}}}}});
    outbox->put(capture(QStringLiteral("r1")));
    drain();
    script(Json::object());
    test::waitForTask(service->queue().pick(QStringLiteral("r1"), QStringLiteral("w1")));
    EXPECT_FALSE(stored(QStringLiteral("r1")));
    const QList<devbackend::HttpRequest> sent = backend->requestsTo(QStringLiteral("/api/v1/meetings/captures"), "POST");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(Json::parse(sent[1].body.toStdString())["workspace_id"], "w1");
    EXPECT_EQ(desktop.shown.size(), 1);
}

TEST_F(MeetingCaptureQueueTest, NothingOutsideARecordingFolderIsDeleted)
{
    const QString outside = dir.filePath(QStringLiteral("Documents"));
    QDir().mkpath(outside);
    QFile file(outside + QStringLiteral("/x.m4a"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("mine");
    file.close();

    PendingCapture stray = capture(QStringLiteral("r1"), {});
    stray.micPath = outside + QStringLiteral("/x.m4a");
    PendingCapture linked = capture(QStringLiteral("r2"), {});
    QDir(root).rmdir(QStringLiteral("r2"));
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/r2")));
    linked.micPath = root + QStringLiteral("/r2/x.m4a");
    Json list = Json::array({stray.toJson(), linked.toJson(), capture(QStringLiteral("r3")).toJson()});
    prefs.setString(MeetingCaptureOutbox::kKey, QString::fromStdString(list.dump()));
    service.reset();
    outbox.reset();
    makeService();

    ASSERT_EQ(outbox->load().size(), 1);
    EXPECT_EQ(outbox->load()[0].recordingId, QStringLiteral("r3"));
    EXPECT_FALSE(outbox->remove(QStringLiteral("r1")));
    drain();
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/x.m4a")));
    EXPECT_TRUE(QDir(outside).exists());
    EXPECT_TRUE(sent.size() == 1 && sent[0].file.contains(QStringLiteral("/r3/")));
    // The dropped entries are gone from the stored rows too.
    test::waitForTask(outbox->flush());
    EXPECT_TRUE(test::storedCaptureRows(outbox->databaseFile()).isEmpty());
    EXPECT_FALSE(outbox->folderFor(QStringLiteral("../x")));
}

TEST_F(MeetingCaptureQueueTest, AWriteDuringADrainIsNotOverwritten)
{
    outbox->put(capture(QStringLiteral("r1")));
    duringUpload = [this] {
        PendingCapture late = capture(QStringLiteral("late"));
        late.stage = CaptureStage::recording;
        outbox->put(late);
    };
    drain();
    EXPECT_FALSE(stored(QStringLiteral("r1")));
    ASSERT_TRUE(stored(QStringLiteral("late")));
    test::waitForTask(outbox->flush());
    const QList<Json> written = test::storedCaptureRows(outbox->databaseFile());
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written[0]["recordingId"], "late");
    EXPECT_EQ(written[0]["stage"], "recording");
}

TEST_F(MeetingCaptureQueueTest, EachAccountSendsAndListsOnlyItsOwnCaptures)
{
    const test::DevBackendAccount bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
    PendingCapture bobs = capture(QStringLiteral("bobs"));
    bobs.userId = bob.userId;
    outbox->put(bobs);
    drain();
    EXPECT_EQ(starts(), 0);
    EXPECT_TRUE(stored(QStringLiteral("bobs")));
    EXPECT_TRUE(service->queue().onDeviceCaptures().isEmpty());
    service->queue().remove(QStringLiteral("bobs"));
    EXPECT_TRUE(stored(QStringLiteral("bobs")));

    makeService(&bob);
    drain();
    EXPECT_FALSE(stored(QStringLiteral("bobs")));
    EXPECT_EQ(starts(), 1);
}

TEST_F(MeetingCaptureQueueTest, UploadedFilesAreNamedAfterTheFile)
{
    struct Case
    {
        const char* file;
        const char* appName;
        std::optional<QString> title;
    };
    const Case cases[] = {
        {"Team sync.m4a", "Team sync", QStringLiteral("Team sync")},
        {".env", ".env", QStringLiteral(".env")},
        {"   .m4a", "Uploaded recording", std::nullopt},
    };
    // Hold every upload so it stays in the outbox to be read.
    script(Json{{"undecided", {{"options", Json::array()}}}});
    for (const Case& item : cases) {
        SCOPED_TRACE(item.file);
        const QString path = dir.filePath(QString::fromUtf8(item.file));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("audio");
        file.close();
        test::waitForTask(service->queue().uploadRecording(path));
        const PendingCapture& last = outbox->load().back();
        EXPECT_EQ(last.appName, QString::fromUtf8(item.appName));
        EXPECT_EQ(last.title, item.title);
        EXPECT_EQ(last.kind, QStringLiteral("upload"));
        EXPECT_TRUE(QFile::exists(last.micPath));
        EXPECT_TRUE(last.micPath.startsWith(root + QLatin1Char('/') + last.recordingId + QLatin1Char('/')));
    }
    const QStringList foldersBefore = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_THROW(test::waitForTask(service->queue().uploadRecording(dir.filePath(QStringLiteral("missing.m4a")))),
                 std::runtime_error);
    EXPECT_EQ(outbox->load().size(), 3);
    // A copy that fails leaves no empty recording folder behind.
    EXPECT_EQ(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot), foldersBefore);
}

TEST_F(MeetingCaptureQueueTest, RecoveryFinalisesInterruptedRecordingsAndRemoveSparesThem)
{
    PendingCapture interrupted = capture(QStringLiteral("r1"), {QStringLiteral("mic.m4a"), QStringLiteral("system.m4a")});
    interrupted.stage = CaptureStage::recording;
    interrupted.endedAt = interrupted.connectedAt;
    outbox->put(interrupted);
    // The system track was written after the mic track: its time is the end.
    const QDateTime start = QDateTime::fromSecsSinceEpoch(interrupted.connectedAt.micros() / 1'000'000, QTimeZone::utc());
    const QDateTime later = start.addSecs(40 * 60);
    const std::pair<QString, QDateTime> times[] = {{interrupted.micPath, start.addSecs(20 * 60)},
                                                   {interrupted.systemPath, later}};
    for (const auto& [path, time] : times) {
        QFile track(path);
        ASSERT_TRUE(track.open(QIODevice::Append));
        ASSERT_TRUE(track.setFileTime(time, QFileDevice::FileModificationTime));
    }

    service->queue().remove(QStringLiteral("r1"));
    ASSERT_TRUE(stored(QStringLiteral("r1")));

    test::waitForTask(service->queue().recoverInterrupted());
    EXPECT_EQ(hostCalls, QStringList({QStringLiteral("finalizeRecording ") + root + QStringLiteral("/r1")}));
    const std::optional<PendingCapture> recovered = stored(QStringLiteral("r1"));
    ASSERT_TRUE(recovered);
    EXPECT_EQ(recovered->stage, CaptureStage::pending);
    EXPECT_EQ(recovered->endedAt.micros() / 1'000'000, later.toSecsSinceEpoch());

    service->queue().remove(QStringLiteral("r1"));
    EXPECT_FALSE(stored(QStringLiteral("r1")));
    EXPECT_FALSE(QDir(root + QStringLiteral("/r1")).exists());
}

TEST_F(MeetingCaptureQueueTest, AnOutboxThatCannotBeWrittenFailsTheDrainAndIsTold)
{
    test::runOnCaptureOutbox(outbox->databaseFile(), QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON captures "
                                                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    PendingCapture live = capture(QStringLiteral("r1"));
    live.stage = CaptureStage::recording;
    outbox->put(live);
    EXPECT_THROW(drain(), std::exception);
    ASSERT_EQ(desktop.shown.size(), 1);
    EXPECT_EQ(desktop.shown[0].id, MeetingCaptureNotices::kStoreNoticeId);
    EXPECT_EQ(desktop.shown[0].title, QStringLiteral("Tolvik could not save meeting recordings"));
    EXPECT_TRUE(desktop.shown[0].body.startsWith(QStringLiteral("Not saved on this device")));
    ASSERT_TRUE(stored(QStringLiteral("r1")));

    test::runOnCaptureOutbox(outbox->databaseFile(), QStringLiteral("DROP TRIGGER refuse"));
    clock.advanceMs(MeetingCaptureOutbox::kWriteRetryMs);
    drain();
    EXPECT_EQ(test::storedCaptureRows(outbox->databaseFile()).size(), 1);
}

TEST_F(MeetingCaptureQueueTest, NoticeIdsAreStableAndInRange)
{
    EXPECT_EQ(MeetingCaptureNotices::idFor(QStringLiteral("r1")), MeetingCaptureNotices::idFor(QStringLiteral("r1")));
    // FNV-1a of "a" is 0xe40c292c: its low 15 bits are 0x292c.
    EXPECT_EQ(MeetingCaptureNotices::idFor(QStringLiteral("a")), 9200 + 0x292c);
    for (const QString& id : {QString(), QStringLiteral("x"), QStringLiteral("5c1f0a3e-0000-4000-8000-000000000000")}) {
        const int notice = MeetingCaptureNotices::idFor(id);
        EXPECT_GE(notice, 9200);
        EXPECT_LE(notice, 41967);
    }
    PendingCapture meeting;
    meeting.kind = QStringLiteral("in_person");
    EXPECT_EQ(MeetingCaptureNotices::pickTitle(meeting), QStringLiteral("Where should notes for this meeting go?"));
}

} // namespace tolvik
