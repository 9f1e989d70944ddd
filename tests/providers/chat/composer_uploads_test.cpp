#include "providers/chat/composer/message_input_state.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat_db_test_support.h"
#include "services/backend/backend_api_exception.h"
#include "services/chat/chat_media_backend_fixture.h"
#include "services/chat/chat_service.h"
#include "services/chat/chat_trace.h"
#include "services/chat/outbox/chat_outbox_cache.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "services/http/http_transport.h"
#include "support/fixtures/scratch_chat_database.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/requests_settled.h"
#include "support/fakes/recording_analytics.h"
#include "utils/async/spawn.h"
#include "utils/prefs/preferences.h"

#include <QDir>
#include <QFile>

namespace tolvik::test {
namespace {

// The dialogs and snack bars of the screen, scripted.
class ScriptedAttachmentUi final : public ComposerAttachmentUi
{
public:
    void showSnack(ComposerSnack snack) override { snacks.append(snack); }
    QCoro::Task<bool> confirmLargeUpload(QString shownName, QString sizeText, QString durationText) override
    {
        asked.append(QStringList{shownName, sizeText, durationText});
        co_return confirmAnswer;
    }
    QCoro::Task<QList<QUrl>> pickPhotosAndVideos() override { co_return photos; }
    QCoro::Task<std::optional<QUrl>> pickDocument() override
    {
        if (pickerMissing)
            throw FilePickerUnavailableError();
        co_return document;
    }
    QCoro::Task<std::optional<QString>> chooseCameraMode() override { co_return cameraMode; }
    QCoro::Task<std::optional<QString>> takeCameraPhoto() override
    {
        if (!cameraError.isEmpty())
            throw std::runtime_error(cameraError.toStdString());
        co_return cameraPhoto;
    }

    QStringList snackTexts() const
    {
        QStringList out;
        for (const ComposerSnack& snack : snacks)
            out.append(snack.text);
        return out;
    }

    QList<ComposerSnack> snacks;
    QList<QStringList> asked;
    bool confirmAnswer = false;
    QList<QUrl> photos;
    std::optional<QUrl> document;
    bool pickerMissing = false;
    std::optional<QString> cameraMode;
    std::optional<QString> cameraPhoto;
    QString cameraError;
};

struct HandedOver
{
    QString pendingId;
    QString url;
    QString fileName;
    qint64 size;
};

class ComposerUploadsTest : public ChatMediaBackendTest
{
protected:
    void SetUp() override
    {
        ChatMediaBackendTest::SetUp();
        const QString dbFile = _dir.filePath(QStringLiteral("chat.db"));
        _db = std::make_unique<ChatDatabaseHelper>([dbFile] { return dbFile; });
        waitForTask(_db->database());
        _outbox = std::make_unique<ChatOutboxCache>(_dir.filePath(QStringLiteral("outbox")));
        _prefs = std::make_unique<Preferences>(_dir.filePath(QStringLiteral("prefs.json")));
        DurableTraceQueueOptions traceOptions;
        traceOptions.tokenSource = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        traceOptions.rootFolder = _dir.filePath(QStringLiteral("trace"));
        _trace = std::make_unique<ChatTrace>(traceOptions);
        signedIn = alice.userId;
    }

    void TearDown() override
    {
        if (_state)
            settleUploads();
        // A run whose record an edit replaced is no longer counted: it ends here, while the
        // fixture its hooks write to still lives.
        // The clock moves while waiting: a request the stand-in never answers ends by its own limit.
        EXPECT_TRUE(pumpUntil([this] {
            clock.advanceMs(1000);
            return HttpTransport::requestsInFlight() == 0;
        }));
        EXPECT_TRUE(test::settleRequests([this] { clock.advanceMs(1000); }));
        drainEvents();
        _state.reset();
        ChatMediaBackendTest::TearDown();
    }

    // A fresh chat client: the server's limit is read once per client.
    ChatService& chat()
    {
        if (!_chat) {
            const QString token = alice.accessToken;
            const QString user = alice.userId;
            _chat = std::make_unique<ChatService>(ChatService::Options{
                [token] { return std::optional<QString>(token); },
                [token]() -> QCoro::Task<std::optional<QString>> { co_return token; },
                [user] { return std::optional<QString>(user); }, &HttpTransport::instance(), 0, _chatCache.get()});
        }
        return *_chat;
    }

    MessageInputState& state(bool roomOpen = true)
    {
        MessageInputState::Callbacks callbacks;
        callbacks.onSendMessage = [this](QString content, MessageType, RoomSendOptions options) {
            sentPendingIds.append(options.pendingId.value_or(QString()));
            Q_UNUSED(content);
        };
        callbacks.onPendingUploaded = [this](QString pendingId, QString url, QString name, qint64 size) {
            handedOver.append({pendingId, url, name, size});
        };
        MessageInputState::Deps deps;
        deps.drafts = &_db->drafts();
        deps.prefs = _prefs.get();
        deps.signedInUserId = [this] { return signedIn; };
        deps.draftAttachmentsPreview = [this](QString, QList<Json> list) { previews.append(list); };
        deps.media.chat = &chat();
        deps.media.outbox = _outbox.get();
        deps.media.chatDb = _db.get();
        deps.media.queues = &_queues;
        deps.media.trace = _trace.get();
        deps.media.analytics = &analytics;
        const QString room = roomId;
        deps.media.openRoomId = [room, roomOpen] { return roomOpen ? std::optional<QString>(room) : std::nullopt; };
        deps.media.onMessageQueued = [this] { ++drainRequests; };
        deps.media.keepUploaded = [this](QString, QString, QString url) { keptUrls.append(url); };
        deps.media.openMediaPreview = [this](QList<QString> before) { previewOpenedWith.append(before.size()); };
        deps.media.releaseScreenRecordingOriginal = [this](QString copy, QString original) {
            released.append({copy, original});
            return false;
        };
        _state = std::make_unique<MessageInputState>(callbacks, deps);
        _state->uploads().setAttachmentUi(&ui);
        _state->start(roomId, signedIn);
        EXPECT_TRUE(pumpUntil([this] { return _state->drafts().loadsRunning() == 0; }));
        return *_state;
    }

    QString writeFile(const QString& name, qint64 size)
    {
        const QString path = _dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        if (size <= 4096)
            out.write(QByteArray(int(size), 'f'));
        else
            out.resize(size); // sparse: the limit checks read only the length
        return path;
    }

    void settleUploads()
    {
        ASSERT_TRUE(pumpUntil([this] { return _state->uploads().uploadsRunning() == 0; }));
        drainEvents();
    }

    void closeComposer() { _state.reset(); }

    // Runs the retry timers of the fake clock until every upload run ended.
    void settleWithClock()
    {
        ASSERT_TRUE(pumpUntil([this] {
            clock.advanceMs(100);
            return _state->uploads().uploadsRunning() == 0;
        }));
        drainEvents();
    }

    QList<Json> queuedUploads() { return waitForTask(_db->queues().getPendingUploads()); }

    int uploadLinkRequests()
    {
        return int(backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/") + roomId + QStringLiteral("/uploads"),
                                       "POST")
                       .size());
    }

    void scriptUploadLink(int status, int times = 0)
    {
        devbackend::ScriptedAnswer answer = devbackend::ScriptedAnswer::json(status, Json{{"error", "scripted"}});
        answer.times = times;
        backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/rooms/") + roomId + QStringLiteral("/uploads"),
                               answer);
    }

    // The next upload link is refused with 503 once the clock moved 1 s; the chat client's second try goes through.
    void slowFirstUploadLink()
    {
        devbackend::ScriptedAnswer slow;
        slow.delayMs = 1000;
        slow.status = 503;
        backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/rooms/") + roomId + QStringLiteral("/uploads"),
                               slow);
    }

    FakeClock clock;
    RecordingAnalytics analytics;
    ScriptedAttachmentUi ui;
    std::optional<QString> signedIn;
    QStringList sentPendingIds;
    QList<HandedOver> handedOver;
    QList<QList<Json>> previews;
    QList<qsizetype> previewOpenedWith;
    int drainRequests = 0;
    QStringList keptUrls;
    QList<std::pair<QString, QString>> released;

    QStringList stagedNames(const MessageInputState& composer) const
    {
        QStringList names;
        for (const PendingAttachment& a : composer.pendingAttachments())
            names.append(a.fileName);
        return names;
    }

    void noServerLimit()
    {
        devbackend::ScriptedAnswer answer = devbackend::ScriptedAnswer::json(200, Json::object());
        answer.times = 0;
        backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/uploads/limits"), answer);
    }

    int storagePuts()
    {
        int puts = 0;
        for (const devbackend::HttpRequest& request : backend->requestLog())
            puts += request.method == "PUT" && request.path.startsWith(QLatin1String("/storage/v1/object/upload/sign/"));
        return puts;
    }

    QTemporaryDir _dir;
    std::unique_ptr<ChatDatabaseHelper> _db;
    std::unique_ptr<ChatOutboxCache> _outbox;
    // The test's own send queues: nothing reaches the process's.
    OutboxRegistry _queues{_dir.filePath(QStringLiteral("queues"))};

private:
    std::unique_ptr<Preferences> _prefs;
    std::unique_ptr<ChatTrace> _trace;
    // The chat service's own cache, apart from the composer's database.
    test::ScratchChatDatabase _chatCache;
    std::unique_ptr<ChatService> _chat;
    std::unique_ptr<MessageInputState> _state;
};

TEST(ComposerAttachmentRulesTest, MessageTypesFollowTheExtensionLists)
{
    const QList<std::pair<const char*, MessageType>> cases{
        {"clip.OGG", MessageType::video},   {"memo.oga", MessageType::audio},   {"song.wma", MessageType::video},
        {"README", MessageType::file},      {"archive.tar.gz", MessageType::file}, {"photo.JPG", MessageType::image},
        {"a.mka", MessageType::video},      {"voice.opus", MessageType::audio}, {"mp3", MessageType::audio},
        {"report.pdf", MessageType::file},  {"anim.svg", MessageType::image},
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ(stagedMessageType(QString::fromUtf8(name)), type) << name;
    EXPECT_EQ(stagedAttachmentId(1714557600123, 2), QStringLiteral("att_1714557600123_2"));
}

TEST(ComposerAttachmentRulesTest, LimitTextsSizesAndDurations)
{
    EXPECT_EQ(uploadTooLargeText(QStringLiteral("clip.mov"), 12000000000LL, kComposerDefaultUploadLimit),
              QStringLiteral("clip.mov is 11.2 GB, larger than the 10.0 GB this server accepts."));
    EXPECT_EQ(uploadTooLargeText(QStringLiteral("a.bin"), kComposerDefaultUploadLimit + 1, kComposerDefaultUploadLimit),
              QStringLiteral("a.bin is 10.0 GB, larger than the 10.0 GB this server accepts."));
    EXPECT_EQ(uploadTooLargeText(QStringLiteral("b.bin"), 3000000, 2097152),
              QStringLiteral("b.bin is 3 MB, larger than the 2 MB this server accepts."));

    EXPECT_EQ(formatUploadBytes(524288000), QStringLiteral("500.00 MB"));
    EXPECT_EQ(formatUploadBytes(3221225472LL), QStringLiteral("3.00 GB"));

    const QList<std::pair<qint64, const char*>> durations{
        {157286400, "75s"},   {629145600, "5 min"}, {10737418240LL, "1h 25m"},
        {3221225472LL, "26 min"}, {524288000, "4 min"}, {7549747200LL, "1h"},
    };
    for (const auto& [bytes, text] : durations)
        EXPECT_EQ(formatEstimatedUploadDuration(bytes), QString::fromUtf8(text)) << bytes;

    const QString name48(48, QLatin1Char('n'));
    EXPECT_EQ(largeUploadShownName(name48), name48);
    EXPECT_EQ(largeUploadShownName(name48 + QStringLiteral("x")), QString(45, QLatin1Char('n')) + QStringLiteral("…"));
}

TEST(ComposerAttachmentRulesTest, ARefusedUploadLinkOf413IsTooLarge)
{
    const auto error = [](std::optional<int> status, const char* code) {
        return std::make_exception_ptr(BackendApiException(status, QString::fromUtf8(code), QStringLiteral("refused")));
    };
    EXPECT_TRUE(isComposerTooLargeError(error(413, "file_too_large")));
    EXPECT_FALSE(isComposerTooLargeError(error(400, "upload_link_refused")));
    EXPECT_FALSE(isComposerTooLargeError(error(500, "upload_link_refused")));
    EXPECT_EQ(uploadErrorStatus(error(413, "file_too_large")), 413);
    EXPECT_EQ(uploadErrorStatus({}), std::nullopt);
}

TEST_F(ComposerUploadsTest, APickedDocumentUploadsAtOnceAndFinishesWithItsUrl)
{
    MessageInputState& composer = state();
    bool sawProcessing = false;
    QObject::connect(&composer, &MessageInputState::changed, [&composer, &sawProcessing] {
        for (const PendingAttachment& a : composer.pendingAttachments())
            sawProcessing = sawProcessing || (a.isProcessing && a.progress == 1.0);
    });
    const QString path = writeFile(QStringLiteral("report.pdf"), 3000);
    composer.uploads().stagePickedFile(QStringLiteral("report.pdf"), path, 3000);

    ASSERT_EQ(composer.pendingAttachments().size(), 1);
    const PendingAttachment staged = composer.pendingAttachments().first();
    EXPECT_TRUE(staged.id.startsWith(QStringLiteral("att_%1_0").arg(clock.now().millis())));
    EXPECT_TRUE(staged.isUploading);
    EXPECT_TRUE(composer.hasContent());
    EXPECT_EQ(ui.snackTexts(), QStringList{QStringLiteral("Attachment added — add a message and tap Send to share")});
    EXPECT_TRUE(previewOpenedWith.isEmpty()); // documents open no preview
    ASSERT_FALSE(previews.isEmpty());
    EXPECT_EQ(previews.last(), (QList<Json>{Json{{"message_type", "file"}, {"file_name", "report.pdf"}}}));

    settleUploads();
    ASSERT_EQ(composer.pendingAttachments().size(), 1);
    const PendingAttachment done = composer.pendingAttachments().first();
    EXPECT_FALSE(done.isUploading);
    EXPECT_FALSE(done.isProcessing);
    EXPECT_FALSE(done.progress.has_value());
    ASSERT_TRUE(done.fileUrl.has_value());
    EXPECT_TRUE(done.fileUrl->contains(QStringLiteral("report.pdf"))) << done.fileUrl->toStdString();
    EXPECT_NE(done.localFilePath, path); // the durable outbox copy
    EXPECT_TRUE(QFile::exists(done.localFilePath));
    EXPECT_EQ(done.fileSize, 3000);
    EXPECT_TRUE(sawProcessing);
    EXPECT_TRUE(queuedUploads().isEmpty());
    EXPECT_EQ(drainRequests, 0);
}

TEST_F(ComposerUploadsTest, ServerErrorsQueueAtOnceAndRefusalsAreTriedThreeTimes)
{
    struct Case
    {
        int status;
        int linkRequests; // the chat client makes two tries per attempt
    };
    for (const Case& c : {Case{500, 2}, Case{400, 6}}) {
        SCOPED_TRACE(c.status);
        backend->clearOverrides();
        backend->clearRequestLog();
        drainRequests = 0;
        scriptUploadLink(c.status);
        MessageInputState& composer = state();
        composer.uploads().stagePickedFile(QStringLiteral("notes.txt"), writeFile(QStringLiteral("notes.txt"), 100), 100);
        // The last one: the composer before restores the earlier case's file from its draft.
        const QString id = composer.pendingAttachments().last().id;
        settleWithClock();

        EXPECT_EQ(uploadLinkRequests(), c.linkRequests);
        const QList<Json> queued = queuedUploads();
        ASSERT_EQ(queued.size(), 1);
        EXPECT_EQ(queued[0].value("id", Json("")).get<QString>(), id);
        EXPECT_EQ(queued[0].value("chat_id", Json("")).get<QString>(), roomId);
        EXPECT_EQ(queued[0].value("file_type", Json("")).get<QString>(), QStringLiteral("file"));
        EXPECT_EQ(drainRequests, 1);
        const PendingAttachment done = composer.pendingAttachments().last();
        EXPECT_FALSE(done.isUploading);
        EXPECT_FALSE(done.fileUrl.has_value());
        waitForTask(_db->queues().markUploadComplete(id));
    }
}

TEST_F(ComposerUploadsTest, ALinkRefusedFor413IsTooLargeAndQueuedWithoutRetry)
{
    backend->setMaxUploadBytes(50); // the stand-in refuses the link itself with 413
    MessageInputState& composer = state();
    composer.uploads().stagePickedFile(QStringLiteral("big.txt"), writeFile(QStringLiteral("big.txt"), 100), 100);
    settleWithClock();

    EXPECT_EQ(uploadLinkRequests(), 1);
    EXPECT_TRUE(ui.snackTexts().contains(QStringLiteral("big.txt is too large to upload.")));
    EXPECT_EQ(queuedUploads().size(), 1);
}

TEST_F(ComposerUploadsTest, AnAttachmentSentWhileUploadingIsHandedOverOnceUploaded)
{
    // The first link answer waits for the clock, so the send comes first.
    slowFirstUploadLink();
    MessageInputState& composer = state();
    composer.uploads().stagePickedFile(QStringLiteral("plan.pdf"), writeFile(QStringLiteral("plan.pdf"), 500), 500);
    const QString id = composer.pendingAttachments().first().id;
    ASSERT_TRUE(pumpUntil([this] { return uploadLinkRequests() == 1; }));
    composer.sends().handleSubmitted(QStringLiteral("see attached"));
    EXPECT_EQ(sentPendingIds, QStringList{id});
    EXPECT_TRUE(composer.handedOffUploadIds().contains(id));
    const QString copy = QDir(_outbox->folder()).entryList(QDir::Files).value(0);
    EXPECT_FALSE(copy.isEmpty());

    settleWithClock();
    ASSERT_EQ(handedOver.size(), 1);
    EXPECT_EQ(handedOver[0].pendingId, id);
    EXPECT_EQ(handedOver[0].fileName, QStringLiteral("plan.pdf"));
    EXPECT_EQ(handedOver[0].size, 500);
    EXPECT_TRUE(handedOver[0].url.contains(QStringLiteral("plan.pdf")));
    EXPECT_FALSE(composer.handedOffUploadIds().contains(id));
    EXPECT_TRUE(composer.pendingAttachments().isEmpty());
    ASSERT_TRUE(pumpUntil([this] { return QDir(_outbox->folder()).entryList(QDir::Files).isEmpty(); }));
    EXPECT_EQ(analytics.calls().size(), 1);
    EXPECT_EQ(analytics.calls()[0].name, QStringLiteral("chat_media_upload_online"));
    EXPECT_EQ(analytics.calls()[0].properties.value("bytes", Json(0)).get<qint64>(), 500);
}

TEST_F(ComposerUploadsTest, ARemovedAttachmentIsNeitherRestoredNorHandedOver)
{
    MessageInputState& composer = state();
    composer.uploads().stagePickedFile(QStringLiteral("gone.pdf"), writeFile(QStringLiteral("gone.pdf"), 200), 200);
    composer.uploads().removePendingAttachment(composer.pendingAttachments().first().id);
    EXPECT_FALSE(composer.hasContent());
    settleUploads();
    EXPECT_TRUE(composer.pendingAttachments().isEmpty());
    EXPECT_TRUE(handedOver.isEmpty());
}

TEST_F(ComposerUploadsTest, OnlyTheLatestRunOfAnIdWritesItsRecord)
{
    // The first run's link answer waits for the clock; the edited copy's run finishes first.
    slowFirstUploadLink();
    MessageInputState& composer = state();
    composer.uploads().stagePickedFile(QStringLiteral("draft.txt"), writeFile(QStringLiteral("draft.txt"), 10), 10);
    const QString id = composer.pendingAttachments().first().id;
    ASSERT_TRUE(pumpUntil([this] { return uploadLinkRequests() == 1; }));

    // The edited copy replaces the record under the same id and starts its own run.
    composer.uploads().removePendingAttachment(id);
    composer.stageAttachment(PendingAttachment{id, MessageType::file, QStringLiteral("edited.txt"), 20,
                                               writeFile(QStringLiteral("edited.txt"), 20), std::nullopt,
                                               std::nullopt, std::nullopt, true, false});
    composer.uploads().uploadPendingAttachmentInBackground(id);
    ASSERT_TRUE(pumpUntil([&composer] { return composer.pendingAttachments().first().fileUrl.has_value(); }));
    // The first run finishes now, late: its own upload reaches storage and its answer is handled.
    clock.advanceMs(1000);
    ASSERT_TRUE(pumpUntil([this] { return storagePuts() == 2; }));
    drainEvents(20);

    ASSERT_EQ(composer.pendingAttachments().size(), 1);
    const PendingAttachment held = composer.pendingAttachments().first();
    EXPECT_EQ(held.fileName, QStringLiteral("edited.txt"));
    EXPECT_TRUE(held.fileUrl->contains(QStringLiteral("edited.txt")));
    EXPECT_EQ(held.fileSize, 20);
    EXPECT_FALSE(held.isUploading);
}

// The room or window closes while its file is on the way: the transfer ends without reading the
// composer that went (under ASan: nothing freed), and the sender's copy is still kept.
TEST_F(ComposerUploadsTest, AComposerClosedWhileItsFileIsOnTheWayReadsNothingOfIt)
{
    slowFirstUploadLink();
    state().uploads().stagePickedFile(QStringLiteral("z.pdf"), writeFile(QStringLiteral("z.pdf"), 10), 10);
    ASSERT_TRUE(pumpUntil([this] { return uploadLinkRequests() == 1; }));
    closeComposer();
    clock.advanceMs(1000);
    ASSERT_TRUE(pumpUntil([this] { return storagePuts() == 1 && !keptUrls.isEmpty(); }));
    drainEvents(20);
    EXPECT_TRUE(keptUrls.first().contains(QStringLiteral("z.pdf"))) << keptUrls.first().toStdString();
}

TEST_F(ComposerUploadsTest, NoOpenRoomMakesNoAttemptAndQueuesNothing)
{
    MessageInputState& composer = state(false);
    composer.uploads().stagePickedFile(QStringLiteral("x.pdf"), writeFile(QStringLiteral("x.pdf"), 10), 10);
    settleUploads();
    EXPECT_EQ(uploadLinkRequests(), 0);
    EXPECT_TRUE(queuedUploads().isEmpty());
    const PendingAttachment done = composer.pendingAttachments().first();
    EXPECT_FALSE(done.isUploading);
    EXPECT_FALSE(done.fileUrl.has_value());
}

TEST_F(ComposerUploadsTest, AnAccountSwitchStopsTheRunWithoutTouchingTheComposer)
{
    slowFirstUploadLink();
    MessageInputState& composer = state();
    composer.uploads().stagePickedFile(QStringLiteral("y.pdf"), writeFile(QStringLiteral("y.pdf"), 10), 10);
    ASSERT_TRUE(pumpUntil([this] { return uploadLinkRequests() == 1; }));
    signedIn = QStringLiteral("someone-else");
    settleWithClock();
    EXPECT_TRUE(composer.pendingAttachments().first().isUploading);
    EXPECT_TRUE(queuedUploads().isEmpty());
    EXPECT_EQ(drainRequests, 0);
}

TEST_F(ComposerUploadsTest, TheServerLimitOrTenGibibytesDecides)
{
    // No limit from the server: 10 GiB.
    noServerLimit();
    MessageInputState& composer = state();
    EXPECT_TRUE(waitForTask(composer.uploads().fitsUploadLimit(QStringLiteral("a.bin"), kComposerDefaultUploadLimit)));
    EXPECT_FALSE(waitForTask(composer.uploads().fitsUploadLimit(QStringLiteral("clip.mov"), 12000000000LL)));
    EXPECT_EQ(ui.snackTexts(),
              QStringList{QStringLiteral("clip.mov is 11.2 GB, larger than the 10.0 GB this server accepts.")});
    EXPECT_EQ(ui.snacks.first().tone, ComposerSnackTone::destructive);
}

// The service out of reach (its limit never answered): a picked file still gets its chip at once
// against the default limit rather than nothing for the length of a request's time-out.
TEST_F(ComposerUploadsTest, AFilePickedWhileTheLimitGoesUnansweredIsStagedAgainstTheDefault)
{
    devbackend::ScriptedAnswer silent;
    silent.neverAnswer = true;
    silent.times = 0;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/uploads/limits"), silent);
    MessageInputState& composer = state(false);
    ui.document = QUrl::fromLocalFile(writeFile(QStringLiteral("notes.pdf"), 10));
    QCoro::Task<void> picking = composer.uploads().handleDocumentPicker();
    test::drainEvents();
    EXPECT_TRUE(stagedNames(composer).isEmpty()) << "the limit is waited for a moment";
    clock.advanceMs(kComposerUploadLimitWaitMs + 1);
    waitForTask(std::move(picking));
    EXPECT_EQ(stagedNames(composer), QStringList{QStringLiteral("notes.pdf")});
    EXPECT_EQ(ui.snackTexts(), QStringList{QStringLiteral("Attachment added — add a message and tap Send to share")});
    backend->clearOverrides();
}

TEST_F(ComposerUploadsTest, ADroppedBatchStagesWhatFitsAndSaysWhyTheRestDoesNot)
{
    backend->setMaxUploadBytes(1000);
    MessageInputState& composer = state();
    const QStringList dropped{writeFile(QStringLiteral("a.txt"), 10), writeFile(QStringLiteral("b.bin"), 3000),
                              _dir.filePath(QStringLiteral("gone.pdf")), writeFile(QStringLiteral("c.png"), 10)};
    waitForTask(composer.uploads().handleDroppedFiles(dropped));

    EXPECT_EQ(stagedNames(composer), (QStringList{QStringLiteral("a.txt"), QStringLiteral("c.png")}));
    EXPECT_EQ(ui.snackTexts(), (QStringList{uploadTooLargeText(QStringLiteral("b.bin"), 3000, 1000),
                                            QStringLiteral("File not found: gone.pdf")}));
    const QList<PendingAttachment> staged = composer.pendingAttachments();
    EXPECT_EQ(staged[0].type, MessageType::file);
    EXPECT_EQ(staged[1].type, MessageType::image);
    EXPECT_NE(staged[0].id, staged[1].id); // same millisecond, different counts
    EXPECT_TRUE(staged[0].isUploading && staged[1].isUploading);
    EXPECT_EQ(previewOpenedWith, QList<qsizetype>{0});
    settleUploads();
    EXPECT_TRUE(composer.pendingAttachments()[0].fileUrl.has_value());
    EXPECT_TRUE(composer.pendingAttachments()[1].fileUrl.has_value());
}

TEST_F(ComposerUploadsTest, AComposerNotOfferingFilesStagesNoneUntilItOffersThemAgain)
{
    MessageInputState& composer = state(false);
    const QString file = writeFile(QStringLiteral("notes.txt"), 10);
    composer.setFilesOffered(false);
    waitForTask(composer.uploads().handleDroppedFiles({file}));
    composer.uploads().stagePickedFile(QStringLiteral("notes.txt"), file, 10);
    EXPECT_TRUE(composer.pendingAttachments().isEmpty());
    EXPECT_FALSE(composer.hasContent());

    composer.setFilesOffered(true);
    waitForTask(composer.uploads().handleDroppedFiles({file}));
    EXPECT_EQ(stagedNames(composer), QStringList{QStringLiteral("notes.txt")});
    settleUploads();
}

TEST_F(ComposerUploadsTest, FilesFromFiveHundredMebibytesAskFirst)
{
    noServerLimit();
    MessageInputState& composer = state(false); // no room: nothing is sent anywhere
    const QString under = writeFile(QStringLiteral("under.bin"), kComposerLargeUploadBytes - 1);
    const QString at = writeFile(QStringLiteral("at.bin"), kComposerLargeUploadBytes);
    ui.confirmAnswer = false;
    waitForTask(composer.uploads().handleDroppedFiles({under, at}));
    EXPECT_EQ(stagedNames(composer), QStringList{QStringLiteral("under.bin")});
    ASSERT_EQ(ui.asked.size(), 1);
    EXPECT_EQ(ui.asked[0], (QStringList{QStringLiteral("at.bin"), QStringLiteral("500.00 MB"), QStringLiteral("4 min")}));

    ui.confirmAnswer = true;
    waitForTask(composer.uploads().handleDroppedFiles({at}));
    EXPECT_EQ(stagedNames(composer), (QStringList{QStringLiteral("under.bin"), QStringLiteral("at.bin")}));
}

TEST_F(ComposerUploadsTest, ADroppedVideoIsCopiedAndItsDraftStoredBeforeTheOriginalMayGo)
{
    MessageInputState& composer = state(false);
    const QString original = writeFile(QStringLiteral("recording.mov"), 64);
    waitForTask(composer.uploads().handleDroppedFiles({original}));
    ASSERT_EQ(composer.pendingAttachments().size(), 1);
    const PendingAttachment video = composer.pendingAttachments().first();
    EXPECT_EQ(video.type, MessageType::video);
    EXPECT_TRUE(video.localFilePath.startsWith(_outbox->folder())) << video.localFilePath.toStdString();
    ASSERT_EQ(released.size(), 1);
    EXPECT_EQ(released[0], std::make_pair(video.localFilePath, original));
    const std::optional<ChatDraftStore::Draft> draft = waitForTask(_db->drafts().getDraft(roomId));
    ASSERT_TRUE(draft.has_value());
    const QList<PendingAttachment> stored = decodeDraftAttachments(draft->draftAttachments);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].localFilePath, video.localFilePath);
}

TEST_F(ComposerUploadsTest, PickersStageLocalFilesAndSayWhatWentWrong)
{
    MessageInputState& composer = state(false);
    // Photos: addresses that are not local files are skipped without a word.
    ui.photos = {QUrl::fromLocalFile(writeFile(QStringLiteral("a.png"), 10)), QUrl(QStringLiteral("https://x.io/b.png"))};
    waitForTask(composer.uploads().handlePhotosPicker());
    EXPECT_EQ(stagedNames(composer), QStringList{QStringLiteral("a.png")});
    EXPECT_TRUE(ui.snacks.isEmpty());
    EXPECT_EQ(previewOpenedWith, QList<qsizetype>{0});

    struct Case
    {
        std::optional<QUrl> picked;
        bool missing;
        QStringList snacks;
        QStringList staged; // added to the list
    };
    const QString jpeg = writeFile(QStringLiteral("c.jpg"), 10);
    const QList<Case> cases{
        {std::nullopt, false, {}, {}},
        {QUrl(QStringLiteral("https://x.io/d.pdf")), false,
         {QStringLiteral("Unable to access selected file. Please try again.")}, {}},
        {std::nullopt, true,
         {QStringLiteral("File picker is not available. Please restart the app to enable document sharing.")}, {}},
        {QUrl::fromLocalFile(_dir.filePath(QStringLiteral("unknown.pdf"))), false,
         {QStringLiteral("Attachment added — add a message and tap Send to share")}, {QStringLiteral("unknown.pdf")}},
        {QUrl::fromLocalFile(jpeg), false, {}, {QStringLiteral("c.jpg")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picked ? c.picked->toString().toStdString() : std::string(c.missing ? "missing" : "none"));
        ui.snacks.clear();
        ui.document = c.picked;
        ui.pickerMissing = c.missing;
        const QStringList before = stagedNames(composer);
        const qsizetype previews = previewOpenedWith.size();
        waitForTask(composer.uploads().handleDocumentPicker());
        EXPECT_EQ(ui.snackTexts(), c.snacks);
        EXPECT_EQ(stagedNames(composer), before + c.staged);
        // Only photos and videos open the preview.
        EXPECT_EQ(previewOpenedWith.size() - previews, c.staged.contains(QStringLiteral("c.jpg")) ? 1 : 0);
    }
    // A document whose length cannot be read is staged with size 0.
    EXPECT_EQ(composer.pendingAttachments()[1].fileSize, 0);
}

TEST_F(ComposerUploadsTest, TheCameraStagesItsPhotoOrExplainsItself)
{
    MessageInputState& composer = state(false);
    ui.cameraMode = QStringLiteral("photo");
    ui.cameraPhoto = writeFile(QStringLiteral("camera_1.jpg"), 10);
    waitForTask(composer.uploads().handleCameraPicker());
    EXPECT_EQ(stagedNames(composer), QStringList{QStringLiteral("camera_1.jpg")});
    ASSERT_EQ(ui.snacks.size(), 1);
    EXPECT_EQ(ui.snacks[0].text,
              QStringLiteral("Note: Camera may remain active. If the camera indicator stays on, please restart the app."));
    EXPECT_EQ(ui.snacks[0].tone, ComposerSnackTone::warning);
    EXPECT_EQ(ui.snacks[0].durationMs, 3000);

    ui.snacks.clear();
    ui.cameraError = QStringLiteral("no cameraDelegate registered");
    waitForTask(composer.uploads().handleCameraPhoto());
    ASSERT_EQ(ui.snacks.size(), 1);
    EXPECT_EQ(ui.snacks[0].text, QStringLiteral("Camera capture requires additional setup on this computer. Please use Photos "
                                                "or File, or contact support for camera setup."));
    EXPECT_EQ(ui.snacks[0].durationMs, 0);
    EXPECT_EQ(ui.snacks[0].actionLabel, QStringLiteral("Use Photos"));

    ui.snacks.clear();
    ui.cameraError = QStringLiteral("device busy");
    waitForTask(composer.uploads().handleCameraPhoto());
    EXPECT_EQ(ui.snackTexts(), QStringList{QStringLiteral("Error: device busy")});

    ui.snacks.clear();
    ui.cameraMode = QStringLiteral("video");
    waitForTask(composer.uploads().handleCameraPicker());
    EXPECT_EQ(ui.snackTexts(), QStringList{QStringLiteral(
                                   "Camera video capture may require additional setup on this computer. Use Photos to pick a video.")});
    EXPECT_EQ(stagedNames(composer), QStringList{QStringLiteral("camera_1.jpg")});
}

TEST_F(ComposerUploadsTest, PasteIsPlainTextAndASingleAddressLinksTheSelection)
{
    MessageInputState& composer = state(false);
    struct Case
    {
        const char* text;
        const char* pasted;
        qsizetype start;
        qsizetype end;
        const char* result;
    };
    const QList<Case> cases{
        {"see docs", "https://x.io/a", 4, 8, "see [docs](https://x.io/a)"},
        {"see docs", "https://x.io/a", 8, 8, "see docshttps://x.io/a"},
        {"see docs", "two words", 4, 8, "see two words"},
        {"see", " more", -1, -1, "see more"}, // no caret yet: at the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        composer.userEdited(QString::fromUtf8(c.text));
        const qsizetype caret = composer.pastePlainText(QString::fromUtf8(c.pasted), c.start, c.end);
        EXPECT_EQ(composer.text(), QString::fromUtf8(c.result));
        EXPECT_TRUE(composer.hasContent());
        EXPECT_GT(caret, 0);
    }
}

// A paste too long for a message becomes "Pasted text.txt" holding every character of it, staged
// and uploaded like a dropped file; without files on offer it is refused with the limit, and a
// file that cannot be written is said, with nothing staged.
TEST_F(ComposerUploadsTest, APasteTooLongForAMessageIsAttachedAsATextFile)
{
    MessageInputState& composer = state();
    QString pasted = QStringLiteral("שלום עולם 🎉 é مرحبا\n");
    while (pasted.size() < 300000)
        pasted += QStringLiteral("build step 0042 finished in 1.2 s with no warnings\n");
    const QString folder = _dir.filePath(QStringLiteral("pasted"));
    waitForTask(composer.uploads().attachPastedText(pasted, 40000, folder));
    ASSERT_EQ(stagedNames(composer), QStringList{QString::fromLatin1(kComposerPastedTextFileName)});
    const PendingAttachment staged = composer.pendingAttachments().first();
    EXPECT_EQ(staged.type, MessageType::file);
    EXPECT_TRUE(staged.localFilePath.startsWith(folder));
    QFile file(staged.localFilePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), pasted);
    EXPECT_EQ(staged.fileSize, pasted.toUtf8().size());
    EXPECT_EQ(ui.snackTexts().last(), composerPasteAsFileText(40000));
    EXPECT_TRUE(composerPasteAsFileText(40000).contains(QStringLiteral("40,000 characters")));
    EXPECT_TRUE(composer.text().isEmpty());
    settleUploads();
    EXPECT_TRUE(composer.pendingAttachments().first().fileUrl.has_value());

    // A second paste is a file of its own beside the first.
    waitForTask(composer.uploads().attachPastedText(pasted, 40000, folder));
    ASSERT_EQ(composer.pendingAttachments().size(), 2);
    EXPECT_NE(composer.pendingAttachments()[0].localFilePath, composer.pendingAttachments()[1].localFilePath);
    settleUploads();

    ui.snacks.clear();
    composer.setFilesOffered(false);
    waitForTask(composer.uploads().attachPastedText(pasted, 40000, folder));
    EXPECT_EQ(ui.snackTexts(), QStringList{composerPasteRefusedText(40000)});
    EXPECT_EQ(ui.snacks.first().tone, ComposerSnackTone::destructive);
    EXPECT_EQ(composer.pendingAttachments().size(), 2);

    // The folder is a plain file: nothing can be made in it.
    ui.snacks.clear();
    composer.setFilesOffered(true);
    const QString blocked = writeFile(QStringLiteral("not-a-folder"), 10);
    waitForTask(composer.uploads().attachPastedText(pasted, 40000, blocked));
    ASSERT_EQ(ui.snacks.size(), 1);
    EXPECT_TRUE(ui.snacks.first().text.startsWith(QStringLiteral("Could not attach the pasted text as a file: ")));
    EXPECT_EQ(composer.pendingAttachments().size(), 2);
}

} // namespace
} // namespace tolvik::test
