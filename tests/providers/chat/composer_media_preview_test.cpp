#include "providers/chat/composer/composer_media_preview.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat_db_test_support.h"
#include "providers/chat/composer/message_input_state.h"
#include "services/chat/chat_media_backend_fixture.h"
#include "services/chat/chat_service.h"
#include "services/chat/chat_trace.h"
#include "services/chat/outbox/chat_outbox_cache.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "services/http/http_transport.h"
#include "support/fixtures/scratch_chat_database.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/fakes/recording_analytics.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/prefs/preferences.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace tolvik::test {
namespace {

// The photo picker only; the rest of the screen stays quiet.
class PreviewPickerUi final : public ComposerAttachmentUi
{
public:
    void showSnack(ComposerSnack snack) override { snacks.append(snack.text); }
    QCoro::Task<bool> confirmLargeUpload(QString, QString, QString) override { co_return true; }
    QCoro::Task<QList<QUrl>> pickPhotosAndVideos() override
    {
        ++photoPicks;
        co_return photos;
    }
    QCoro::Task<std::optional<QUrl>> pickDocument() override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> chooseCameraMode() override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> takeCameraPhoto() override { co_return std::nullopt; }

    QStringList snacks;
    QList<QUrl> photos;
    int photoPicks = 0;
};

struct SentItem
{
    QString content;
    MessageType type;
    QString fileName;
};

// The composer against the stand-in, with a preview that only records what
// it was opened with and finishes when the test closes it.
class ComposerMediaPreviewTest : public ChatMediaBackendTest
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
        const QString token = alice.accessToken;
        const QString user = alice.userId;
        _chat = std::make_unique<ChatService>(ChatService::Options{
            [token] { return std::optional<QString>(token); },
            [token]() -> QCoro::Task<std::optional<QString>> { co_return token; },
            [user] { return std::optional<QString>(user); }, &HttpTransport::instance(), 0, _chatCache.get()});

        MessageInputState::Callbacks callbacks;
        callbacks.onSendMessage = [this](QString content, MessageType type, RoomSendOptions options) {
            sent.append({content, type, options.fileName.value_or(QString())});
        };
        MessageInputState::Deps deps;
        deps.drafts = &_db->drafts();
        deps.prefs = _prefs.get();
        const std::optional<QString> signedIn = alice.userId;
        deps.signedInUserId = [signedIn] { return signedIn; };
        deps.media.chat = _chat.get();
        deps.media.outbox = _outbox.get();
        deps.media.chatDb = _db.get();
        deps.media.queues = &_queues;
        deps.media.trace = _trace.get();
        deps.media.analytics = &analytics;
        const QString room = roomId;
        deps.media.openRoomId = [room] { return std::optional<QString>(room); };
        deps.media.onMessageQueued = [] {};
        // The room list's remembered drafts, as the drafts holder keeps them.
        deps.draftPreview = [this](QString room, QString text) {
            if (text.isEmpty())
                rowDrafts.remove(room);
            else
                rowDrafts.insert(room, text);
        };
        deps.inMemoryDraft = [this](QString room) { return rowDrafts.value(room); };
        _state = std::make_unique<MessageInputState>(callbacks, deps);
        _state->uploads().setAttachmentUi(&ui);
        _state->start(roomId, alice.userId);
        ASSERT_TRUE(pumpUntil([this] { return _state->drafts().loadsRunning() == 0; }));

        ComposerMediaPreview::Hooks hooks;
        hooks.present = [this](MediaPreviewRequest request) -> QCoro::Task<void> {
            auto closed = std::make_shared<Completer<void>>();
            if (request.onShown)
                request.onShown([closed] { closed->complete(); });
            requests.append(request);
            closers.append([closed] { closed->complete(); });
            return awaitClose(closed);
        };
        hooks.recipient = [] { return std::optional<QString>(QStringLiteral("Media")); };
        preview = std::make_unique<ComposerMediaPreview>(*_state, hooks);
        _state->uploads().setMediaPreviewOpener([this](QList<QString> before) { preview->autoOpenAfterPick(before); });
    }

    void TearDown() override
    {
        for (const auto& close : std::as_const(closers))
            close();
        drainEvents();
        ASSERT_TRUE(pumpUntil([this] { return _state->uploads().uploadsRunning() == 0; }));
        drainEvents();
        preview.reset();
        _state.reset();
        ChatMediaBackendTest::TearDown();
    }

    static QCoro::Task<void> awaitClose(std::shared_ptr<Completer<void>> closed) { co_await closed->task(); }

    QString photo(const QString& name)
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = _dir.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    QString document(const QString& name)
    {
        const QString path = _dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("%PDF-1.4 test");
        return path;
    }

    // Closes the newest preview the way its close key does.
    void closeLatest()
    {
        ASSERT_FALSE(closers.isEmpty());
        closers.last()();
        drainEvents();
    }

    QStringList stagedNames() const
    {
        QStringList names;
        for (const PendingAttachment& a : _state->pendingAttachments())
            names.append(a.fileName);
        return names;
    }

    MessageInputState& composer() { return *_state; }
    ChatDatabaseHelper& database() { return *_db; }

    FakeClock clock;
    RecordingAnalytics analytics;
    PreviewPickerUi ui;
    QList<MediaPreviewRequest> requests;
    QList<std::function<void()>> closers;
    QList<SentItem> sent;
    QMap<QString, QString> rowDrafts;
    std::unique_ptr<ComposerMediaPreview> preview;
    QTemporaryDir _dir;

private:
    std::unique_ptr<ChatDatabaseHelper> _db;
    std::unique_ptr<ChatOutboxCache> _outbox;
    // The test's own send queues: nothing reaches the process's.
    OutboxRegistry _queues{_dir.filePath(QStringLiteral("queues"))};
    std::unique_ptr<Preferences> _prefs;
    std::unique_ptr<ChatTrace> _trace;
    // The chat service's own cache, apart from the composer's database.
    test::ScratchChatDatabase _chatCache;
    std::unique_ptr<ChatService> _chat;
    std::unique_ptr<MessageInputState> _state;
};

TEST(ComposerMediaPreviewRules, StagedFilesBecomePreviewItems)
{
    PendingAttachment photo;
    photo.id = QStringLiteral("p");
    photo.type = MessageType::image;
    photo.fileName = QStringLiteral("a.jpg");
    photo.fileSize = 12;
    photo.localFilePath = QStringLiteral("/tmp/a.jpg");
    const PreviewAttachment image = previewAttachmentFor(photo);
    EXPECT_EQ(image.kind, QStringLiteral("image"));
    EXPECT_EQ(image.qualityMode, QStringLiteral("hd"));
    EXPECT_EQ(image.localFilePath, std::optional<QString>(QStringLiteral("/tmp/a.jpg")));
    EXPECT_EQ(image.fileSize, 12);
    EXPECT_FALSE(image.isVideoNote);
    EXPECT_FALSE(image.sourceMessageId);

    for (const MessageType type : {MessageType::audio, MessageType::file}) {
        photo.type = type;
        EXPECT_EQ(previewAttachmentFor(photo).kind, QStringLiteral("file"));
        EXPECT_EQ(previewAttachmentFor(photo).qualityMode, QStringLiteral("standard"));
    }
    photo.type = MessageType::video;
    EXPECT_EQ(previewAttachmentFor(photo).kind, QStringLiteral("video"));

    EXPECT_EQ(replacedAttachmentName(QStringLiteral("IMG_0042.jpg"), QStringLiteral("/t/cropped_1.png")),
              QStringLiteral("IMG_0042.png"));
    EXPECT_EQ(replacedAttachmentName(QStringLiteral("scan"), QStringLiteral("/t/edited_2.png")), QStringLiteral("scan.png"));
    EXPECT_EQ(replacedAttachmentName(QStringLiteral("a.b.heic"), QStringLiteral("/t/std_3.jpg")), QStringLiteral("a.b.jpg"));
}

TEST_F(ComposerMediaPreviewTest, ADroppedPhotoOpensThePreviewAndClosingDropsIt)
{
    waitForTask(composer().uploads().handleDroppedFiles({photo(QStringLiteral("beach.png"))}));
    drainEvents();
    ASSERT_EQ(requests.size(), 1);
    const MediaPreviewRequest& request = requests.first();
    ASSERT_EQ(request.attachments.size(), 1);
    EXPECT_EQ(request.attachments.first().fileName, QStringLiteral("beach.png"));
    EXPECT_EQ(request.initialIndex, 0);
    EXPECT_TRUE(request.closeDropsAttachments);
    EXPECT_EQ(request.recipient, std::optional<QString>(QStringLiteral("Media")));
    EXPECT_TRUE(preview->isOpen());

    closeLatest();
    EXPECT_FALSE(preview->isOpen());
    EXPECT_TRUE(composer().pendingAttachments().isEmpty());
    EXPECT_FALSE(composer().hasContent());
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(ComposerMediaPreviewTest, PhotosPickedBesideAStagedPdfOpenOnTheSecondAndClosingKeepsThePdf)
{
    waitForTask(composer().uploads().handleDroppedFiles({document(QStringLiteral("brief.pdf"))}));
    drainEvents();
    EXPECT_TRUE(requests.isEmpty()); // documents never open it by themselves

    waitForTask(composer().uploads().handleDroppedFiles({photo(QStringLiteral("one.png")), photo(QStringLiteral("two.png"))}));
    drainEvents();
    ASSERT_EQ(requests.size(), 1);
    const MediaPreviewRequest& request = requests.first();
    ASSERT_EQ(request.attachments.size(), 3);
    EXPECT_EQ(request.attachments.at(0).kind, QStringLiteral("file"));
    EXPECT_EQ(request.initialIndex, 2);
    EXPECT_EQ(request.attachments.at(2).fileName, QStringLiteral("two.png"));

    closeLatest();
    EXPECT_EQ(stagedNames(), QStringList{QStringLiteral("brief.pdf")});
}

TEST_F(ComposerMediaPreviewTest, AChipOpensOnItsPhotoAndClosingKeepsEverything)
{
    waitForTask(composer().uploads().handleDroppedFiles({photo(QStringLiteral("one.png")), photo(QStringLiteral("two.png"))}));
    drainEvents();
    closeLatest(); // the preview after the drop drops them; stage again without it
    composer().uploads().setMediaPreviewOpener({});
    waitForTask(composer().uploads().handleDroppedFiles({photo(QStringLiteral("a.png")), photo(QStringLiteral("b.png"))}));
    drainEvents();
    ASSERT_EQ(stagedNames(), (QStringList{QStringLiteral("a.png"), QStringLiteral("b.png")}));

    spawn(preview->open(0), "chip");
    drainEvents();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests.last().initialIndex, 0);
    EXPECT_FALSE(requests.last().closeDropsAttachments);
    closeLatest();
    EXPECT_EQ(stagedNames(), (QStringList{QStringLiteral("a.png"), QStringLiteral("b.png")}));
}

TEST_F(ComposerMediaPreviewTest, SendingFromThePreviewPutsTheCaptionOnTheFirstPhotoOnly)
{
    composer().userEdited(QStringLiteral("draft"));
    waitForTask(composer().uploads().handleDroppedFiles(
        {photo(QStringLiteral("1.png")), photo(QStringLiteral("2.png")), photo(QStringLiteral("3.png"))}));
    drainEvents();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().initialCaption, QStringLiteral("draft"));
    QMap<QString, QString> captions;
    const QList<PreviewAttachment> items = requests.first().attachments;
    for (qsizetype i = 0; i < items.size(); ++i)
        captions.insert(items.at(i).id, i == 0 ? QStringLiteral("Trip") : QString());
    const auto send = requests.first().onSend;
    send(captions);
    closeLatest();

    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent.at(0).content, QStringLiteral("Trip"));
    EXPECT_EQ(sent.at(1).content, QStringLiteral("📷 Image"));
    EXPECT_EQ(sent.at(2).content, QStringLiteral("📷 Image"));
    EXPECT_EQ(composer().text(), QString());
    // Sent while uploading: no chip, and not offered to a later preview.
    EXPECT_TRUE(preview->offeredAttachments().isEmpty());
}

TEST_F(ComposerMediaPreviewTest, ACroppedPhotoIsRenamedAndUploadedAgain)
{
    composer().uploads().setMediaPreviewOpener({});
    waitForTask(composer().uploads().handleDroppedFiles({photo(QStringLiteral("IMG_0042.jpg"))}));
    ASSERT_TRUE(pumpUntil([this] { return composer().uploads().uploadsRunning() == 0; }));
    ASSERT_TRUE(composer().pendingAttachments().first().fileUrl.has_value());
    const QString id = composer().pendingAttachments().first().id;
    const QString cropped = photo(QStringLiteral("cropped_99.png"));

    spawn(preview->open(0), "chip");
    drainEvents();
    ASSERT_EQ(requests.size(), 1);
    const auto replace = requests.first().onReplaceMedia;
    replace(id, cropped);
    const PendingAttachment replaced = composer().pendingAttachments().first();
    EXPECT_EQ(replaced.id, id);
    EXPECT_EQ(replaced.fileName, QStringLiteral("IMG_0042.png"));
    EXPECT_EQ(replaced.localFilePath, cropped);
    EXPECT_EQ(replaced.fileSize, QFileInfo(cropped).size());
    EXPECT_TRUE(replaced.isUploading);
    EXPECT_FALSE(replaced.fileUrl);
    ASSERT_TRUE(pumpUntil([this] { return composer().uploads().uploadsRunning() == 0; }));
    EXPECT_TRUE(composer().pendingAttachments().first().fileUrl.has_value());
    EXPECT_EQ(composer().pendingAttachments().first().fileName, QStringLiteral("IMG_0042.png"));
}

TEST_F(ComposerMediaPreviewTest, AddMoreKeepsTheCaptionAndPhotosAndReopensThePicker)
{
    waitForTask(composer().uploads().handleDroppedFiles({photo(QStringLiteral("first.png"))}));
    drainEvents();
    ASSERT_EQ(requests.size(), 1);
    ui.photos = {QUrl::fromLocalFile(photo(QStringLiteral("second.png")))};
    const auto addMore = requests.first().onAddMore;
    addMore(QStringLiteral("kept caption"));
    drainEvents();
    ASSERT_TRUE(pumpUntil([this] { return requests.size() == 2; }));
    EXPECT_EQ(ui.photoPicks, 1);
    EXPECT_EQ(composer().text(), QStringLiteral("kept caption"));
    EXPECT_EQ(stagedNames(), (QStringList{QStringLiteral("first.png"), QStringLiteral("second.png")}));
    // The new preview starts from the composer's text, on the new photo.
    EXPECT_EQ(requests.last().initialCaption, QStringLiteral("kept caption"));
    EXPECT_EQ(requests.last().initialIndex, 1);
    // A removal in the preview leaves the composer at once.
    const auto remove = requests.last().onRemove;
    remove(composer().pendingAttachments().first().id);
    EXPECT_EQ(stagedNames(), QStringList{QStringLiteral("second.png")});
}

// A screen recording lands in a composer holding a typed draft: the preview
// offers that draft as the caption, and once sent nothing of it stays behind.
TEST_F(ComposerMediaPreviewTest, ARecordingSentWithTheDraftAsCaptionLeavesNoDraftBehind)
{
    composer().userEdited(QStringLiteral("see this"));
    clock.advanceMs(ComposerDrafts::kDraftSaveMs);
    ASSERT_EQ(rowDrafts.value(roomId), QStringLiteral("see this"));
    const QString recording = _dir.filePath(QStringLiteral("screen_recording_1700000000000.mp4"));
    QFile out(recording);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray(2048, 'v'));
    out.close();

    waitForTask(composer().uploads().handleDroppedFiles({recording}));
    drainEvents();
    ASSERT_EQ(requests.size(), 1);
    ASSERT_EQ(requests.first().attachments.size(), 1);
    EXPECT_EQ(requests.first().attachments.first().kind, QStringLiteral("video"));
    EXPECT_EQ(requests.first().initialCaption, QStringLiteral("see this"));
    const auto send = requests.first().onSend;
    send({{requests.first().attachments.first().id, QStringLiteral("see this")}});
    closeLatest();

    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().type, MessageType::video);
    EXPECT_EQ(sent.first().content, QStringLiteral("see this"));
    EXPECT_FALSE(rowDrafts.contains(roomId)); // the row no longer reads "Draft: see this"
    clock.advanceMs(5000);
    EXPECT_FALSE(rowDrafts.contains(roomId));
    drainEvents();
    EXPECT_FALSE(waitForTask(database().drafts().getDraft(roomId)).has_value());

    // Back in the room the composer is empty.
    composer().selectedRoomChanged(roomId, QStringLiteral("elsewhere"));
    ASSERT_TRUE(pumpUntil([this] { return composer().drafts().loadsRunning() == 0; }));
    composer().selectedRoomChanged(QStringLiteral("elsewhere"), roomId);
    ASSERT_TRUE(pumpUntil([this] { return composer().drafts().loadsRunning() == 0; }));
    EXPECT_EQ(composer().text(), QString());
    EXPECT_TRUE(composer().pendingAttachments().isEmpty());
}

} // namespace
} // namespace tolvik::test
