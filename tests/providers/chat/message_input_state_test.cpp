#include "providers/chat/composer/message_input_state.h"

#include "database/chat_db_test_support.h"
#include "models/chat/composer/draft_seat_mentions.h"
#include "services/chat/share/share_staging.h"
#include "support/fakes/fake_clock.h"
#include "support/full_disk.h"
#include "support/small_disk.h"
#include "support/snack_recording_attachment_ui.h"
#include "support/pump_until.h"
#include "utils/prefs/preferences.h"

#include <QFile>

namespace tolvik::test {
namespace {

struct SentMessage
{
    QString content;
    MessageType type;
    RoomSendOptions options;
};

struct TypingCall
{
    bool typing;
    QString roomId;
    bool operator==(const TypingCall&) const = default;
};

class MessageInputStateTest : public ChatDbTest
{
protected:
    void SetUp() override
    {
        db(); // opened before the composer's first write, so writes and reads keep their order
        _prefs = std::make_unique<Preferences>(_prefsDir.filePath(QStringLiteral("prefs.json")));
    }

    std::unique_ptr<MessageInputState> makeState()
    {
        MessageInputState::Callbacks callbacks;
        callbacks.onSendMessage = [this](QString content, MessageType type, RoomSendOptions options) {
            sent.append({content, type, options});
        };
        callbacks.onReplyCleared = [this] { ++replyCleared; };
        MessageInputState::Deps deps;
        deps.drafts = &helper().drafts();
        deps.prefs = _prefs.get();
        deps.setTyping = [this](bool typing, QString roomId, std::optional<QString>) {
            typingCalls.append({typing, roomId});
        };
        deps.signedInUserId = [this] { return signedIn; };
        deps.draftPreview = [this](QString roomId, QString text) { previews.append({roomId, text}); };
        deps.draftAttachmentsPreview = [this](QString roomId, QList<Json> list) {
            attachmentPreviews.append({roomId, int(list.size())});
        };
        deps.inMemoryDraft = [this](QString roomId) { return remembered.value(roomId); };
        deps.clearAudiencePick = [this](QString roomId) { audienceCleared.append(roomId); };
        deps.shareStaging = [this] { return &staging; };
        return std::make_unique<MessageInputState>(callbacks, deps);
    }

    // A file that exists, so a stored draft's attachment survives the restore.
    PendingAttachment file(const QString& id, MessageType type, const QString& name)
    {
        const QString path = _prefsDir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("x");
        PendingAttachment a;
        a.id = id;
        a.type = type;
        a.fileName = name;
        a.fileSize = 1;
        a.localFilePath = path;
        return a;
    }

    // The stored row once every write queued before it has run.
    std::optional<ChatDraftStore::Draft> stored(const QString& chatId)
    {
        drainEvents();
        return waitForTask(helper().drafts().getDraft(chatId));
    }

    void settle(MessageInputState& state)
    {
        ASSERT_TRUE(pumpUntil([&state] { return state.drafts().loadsRunning() == 0; }));
    }

    FakeClock clock;
    QList<SentMessage> sent;
    QList<TypingCall> typingCalls;
    int replyCleared = 0;
    QList<std::pair<QString, QString>> previews;
    QList<std::pair<QString, int>> attachmentPreviews;
    QMap<QString, QString> remembered;
    QStringList audienceCleared;
    std::optional<QString> signedIn = QStringLiteral("u-a");
    ChatShareStagingStore staging;

private:
    QTemporaryDir _prefsDir;
    std::unique_ptr<Preferences> _prefs;
};

TEST_F(MessageInputStateTest, AttachmentBatchesCarryAlbumIdsAndCaptions)
{
    auto state = makeState();
    state->start(QStringLiteral("r1"), signedIn);
    settle(*state);
    for (const char* id : {"a1", "a2", "a3"}) {
        PendingAttachment image = file(QString::fromUtf8(id), MessageType::image, QString::fromUtf8(id) + ".png");
        image.fileUrl = QStringLiteral("https://files/") + QString::fromUtf8(id);
        state->stageAttachment(image);
    }
    state->sends().handleSubmitted(QStringLiteral("  hi "));

    ASSERT_EQ(sent.size(), 3);
    const std::optional<QString> album = sent[0].options.mediaGroupId;
    ASSERT_TRUE(album.has_value());
    EXPECT_EQ(*album, QStringLiteral("album_") + QString::number(clock.now().micros()));
    QStringList captions;
    for (const SentMessage& m : sent) {
        EXPECT_EQ(m.options.mediaGroupId, album);
        EXPECT_EQ(m.type, MessageType::image);
        captions.append(m.content);
    }
    EXPECT_EQ(captions, (QStringList{QStringLiteral("📷 Image"), QStringLiteral("📷 Image"), QStringLiteral("hi")}));
    EXPECT_FALSE(state->hasContent());
    EXPECT_TRUE(state->pendingAttachments().isEmpty());

    // An image and a PDF: no album, the text goes on the PDF (the last one).
    sent.clear();
    PendingAttachment image = file(QStringLiteral("b1"), MessageType::image, QStringLiteral("b1.png"));
    image.fileUrl = QStringLiteral("https://files/b1");
    PendingAttachment pdf = file(QStringLiteral("b2"), MessageType::file, QStringLiteral("b2.pdf"));
    pdf.fileUrl = QStringLiteral("https://files/b2");
    state->stageAttachment(image);
    state->stageAttachment(pdf);
    state->sends().handleSubmitted(QStringLiteral("see"));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_FALSE(sent[0].options.mediaGroupId.has_value());
    EXPECT_FALSE(sent[1].options.mediaGroupId.has_value());
    EXPECT_EQ(sent[0].content, QStringLiteral("📷 Image"));
    EXPECT_EQ(sent[1].content, QStringLiteral("see"));
}

TEST_F(MessageInputStateTest, UploadingAttachmentsAreHandedOverAndPreviewCaptionsWin)
{
    auto state = makeState();
    state->start(QStringLiteral("r1"), signedIn);
    settle(*state);
    state->stageAttachment(file(QStringLiteral("up"), MessageType::video, QStringLiteral("clip.mov")));
    PendingAttachment nowhere = file(QStringLiteral("gone"), MessageType::file, QStringLiteral("x.txt"));
    nowhere.localFilePath.clear();
    state->stageAttachment(nowhere);
    state->setPreviewCaptions(QMap<QString, QString>{{QStringLiteral("up"), QStringLiteral(" my clip ")}});
    state->sends().handleSubmitted(QStringLiteral("ignored with captions"));

    ASSERT_EQ(sent.size(), 1); // no URL and no local file: skipped
    EXPECT_EQ(sent[0].content, QStringLiteral("my clip"));
    EXPECT_EQ(sent[0].type, MessageType::video);
    EXPECT_EQ(sent[0].options.pendingId, QStringLiteral("up"));
    EXPECT_FALSE(sent[0].options.fileUrl.has_value());
    EXPECT_EQ(sent[0].options.fileName, QStringLiteral("clip.mov"));
    EXPECT_FALSE(sent[0].options.localFilePath.value_or(QString()).isEmpty());
    EXPECT_EQ(state->handedOffUploadIds(), QSet<QString>{QStringLiteral("up")});
}

TEST_F(MessageInputStateTest, AttachmentOnlySendClearsTheStoredDraftLikeATextSend)
{
    auto state = makeState();
    state->start(QStringLiteral("r1"), signedIn);
    settle(*state);
    PendingAttachment image = file(QStringLiteral("a1"), MessageType::image, QStringLiteral("a1.png"));
    waitForTask(helper().drafts().saveDraft(QStringLiteral("r1"), QString(), std::nullopt,
                                            encodeDraftAttachments({image})));
    image.fileUrl = QStringLiteral("https://files/a1");
    state->stageAttachment(image);

    state->sends().sendFromComposer();

    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(replyCleared, 1);
    EXPECT_FALSE(stored(QStringLiteral("r1")).has_value());

    // Coming back to the room shows nothing to send twice.
    state->selectedRoomChanged(QStringLiteral("r1"), QStringLiteral("r2"));
    state->selectedRoomChanged(QStringLiteral("r2"), QStringLiteral("r1"));
    settle(*state);
    EXPECT_TRUE(state->pendingAttachments().isEmpty());
}

TEST_F(MessageInputStateTest, TextSendClearsAndAssistantMentionNeedsARoom)
{
    auto state = makeState();
    state->start(std::nullopt, signedIn);
    state->userEdited(QStringLiteral("@ai hello"));
    state->sends().sendFromComposer();
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(state->text(), QStringLiteral("@ai hello"));

    state->selectedRoomChanged(std::nullopt, QStringLiteral("r1"));
    settle(*state);
    state->userEdited(QStringLiteral(" hello "));
    state->sends().sendFromComposer();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].content, QStringLiteral("hello"));
    EXPECT_EQ(sent[0].type, MessageType::text);
    EXPECT_TRUE(state->text().isEmpty());
    EXPECT_FALSE(state->hasContent());

    state->userEdited(QStringLiteral("   "));
    state->sends().sendFromComposer();
    EXPECT_EQ(sent.size(), 1);
}

TEST_F(MessageInputStateTest, RoomSwitchStoresTheOldDraftAndShowsTheNewOne)
{
    auto state = makeState();
    state->start(QStringLiteral("r1"), signedIn);
    settle(*state);
    waitForTask(helper().drafts().saveDraft(QStringLiteral("r2"), QStringLiteral("from before")));
    ChatParticipant bo;
    bo.id = QStringLiteral("p-bo");
    bo.name = QStringLiteral("Bo");
    state->userEdited(QStringLiteral("hi @Bo"));
    state->mentions().addSeatMention(bo);
    state->stageAttachment(file(QStringLiteral("a1"), MessageType::image, QStringLiteral("a1.png")));

    state->selectedRoomChanged(QStringLiteral("r1"), QStringLiteral("r1")); // a refreshed room record
    EXPECT_EQ(state->text(), QStringLiteral("hi @Bo"));

    state->selectedRoomChanged(QStringLiteral("r1"), QStringLiteral("r2"));
    settle(*state);
    EXPECT_EQ(state->text(), QStringLiteral("from before"));
    EXPECT_TRUE(state->pendingAttachments().isEmpty());

    const auto old = stored(QStringLiteral("r1"));
    ASSERT_TRUE(old.has_value());
    EXPECT_EQ(old->draftText, QStringLiteral("hi @Bo"));
    EXPECT_EQ(decodeDraftAttachments(old->draftAttachments).size(), 1);
    EXPECT_EQ(decodeDraftSeatMentions(old->draftMentions).size(), 1);

    state->selectedRoomChanged(QStringLiteral("r2"), QStringLiteral("r1"));
    settle(*state);
    EXPECT_EQ(state->text(), QStringLiteral("hi @Bo"));
    ASSERT_EQ(state->pendingAttachments().size(), 1);
    EXPECT_EQ(state->mentions().seatMentions().size(), 1);
    EXPECT_TRUE(state->hasContent());
}

TEST_F(MessageInputStateTest, EndingWritesTextAttachmentsAndSeatMentionsTogether)
{
    ChatParticipant bo;
    bo.id = QStringLiteral("p-bo");
    bo.name = QStringLiteral("Bo");
    {
        auto state = makeState();
        state->start(QStringLiteral("r1"), signedIn);
        settle(*state);
        state->userEdited(QStringLiteral("note for @Bo"));
        state->mentions().addSeatMention(bo);
        state->stageAttachment(file(QStringLiteral("a1"), MessageType::file, QStringLiteral("a.pdf")));
    }
    const auto row = stored(QStringLiteral("r1"));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->draftText, QStringLiteral("note for @Bo"));
    EXPECT_EQ(decodeDraftAttachments(row->draftAttachments).size(), 1);
    EXPECT_EQ(decodeDraftSeatMentions(row->draftMentions).size(), 1);

    // Only attachments: the stored row stays as it was.
    waitForTask(helper().drafts().saveDraft(QStringLiteral("r2"), QString(), std::nullopt, row->draftAttachments));
    {
        auto state = makeState();
        state->start(QStringLiteral("r2"), signedIn);
        settle(*state);
        ASSERT_EQ(state->pendingAttachments().size(), 1);
        waitForTask(helper().drafts().saveDraft(QStringLiteral("r2"), QStringLiteral("written elsewhere")));
    }
    EXPECT_EQ(stored(QStringLiteral("r2"))->draftText, QStringLiteral("written elsewhere"));

    // Empty: the stored row goes.
    waitForTask(helper().drafts().saveDraft(QStringLiteral("r3"), QStringLiteral("old")));
    {
        auto state = makeState();
        state->start(QStringLiteral("r3"), signedIn);
        settle(*state);
        state->userEdited(QString());
    }
    EXPECT_FALSE(stored(QStringLiteral("r3")).has_value());
}

TEST_F(MessageInputStateTest, AnotherAccountEmptiesTheComposerAndWritesNothing)
{
    auto state = makeState();
    state->start(QStringLiteral("r1"), signedIn);
    settle(*state);
    state->accountChanged(QStringLiteral("u-a")); // the same owner: nothing
    state->userEdited(QStringLiteral("secret of A"));

    signedIn = QStringLiteral("u-b");
    state->accountChanged(signedIn);
    EXPECT_TRUE(state->text().isEmpty());
    EXPECT_FALSE(state->hasContent());
    EXPECT_EQ(state->draftOwnerId(), QStringLiteral("u-b"));

    state->end();
    EXPECT_FALSE(stored(QStringLiteral("r1")).has_value());
}

TEST_F(MessageInputStateTest, TypingGoesOnAtFirstContentAndOffAfterFourIdleSeconds)
{
    auto state = makeState();
    state->start(QStringLiteral("r1"), signedIn);
    settle(*state);
    state->userEdited(QStringLiteral("h"));
    state->userEdited(QStringLiteral("he"));
    clock.advanceMs(3000);
    state->userEdited(QStringLiteral("hel"));
    clock.advanceMs(3999);
    EXPECT_EQ(typingCalls, (QList<TypingCall>{{true, QStringLiteral("r1")}}));
    clock.advanceMs(1);
    EXPECT_EQ(typingCalls, (QList<TypingCall>{{true, QStringLiteral("r1")}, {false, QStringLiteral("r1")}}));

    // A switch while typing sends off once for the old room; without typing, nothing.
    typingCalls.clear();
    state->userEdited(QStringLiteral("again"));
    state->selectedRoomChanged(QStringLiteral("r1"), QStringLiteral("r2"));
    settle(*state);
    state->selectedRoomChanged(QStringLiteral("r2"), QStringLiteral("r3"));
    settle(*state);
    EXPECT_EQ(typingCalls, (QList<TypingCall>{{true, QStringLiteral("r1")}, {false, QStringLiteral("r1")}}));
    clock.advanceMs(10000);
    EXPECT_EQ(typingCalls.size(), 2);
}

TEST_F(MessageInputStateTest, HdChoiceIsKeptPerChat)
{
    auto state = makeState();
    state->start(QStringLiteral("r1"), signedIn);
    settle(*state);
    EXPECT_FALSE(state->hdMode());
    state->toggleHdMode();
    EXPECT_TRUE(state->hdMode());
    state->selectedRoomChanged(QStringLiteral("r1"), QStringLiteral("r2"));
    EXPECT_FALSE(state->hdMode());
    state->selectedRoomChanged(QStringLiteral("r2"), QStringLiteral("r1"));
    EXPECT_TRUE(state->hdMode());
    settle(*state);
}

TEST_F(MessageInputStateTest, TypingShowsThePreviewAtOneSecondAndStoresTheRowAtTwo)
{
    auto state = makeState();
    state->start(QStringLiteral("r1"), signedIn);
    settle(*state);
    state->userEdited(QStringLiteral("hel"));
    clock.advanceMs(900);
    state->userEdited(QStringLiteral("hello ")); // restarts both timers
    clock.advanceMs(999);
    EXPECT_TRUE(previews.isEmpty());
    clock.advanceMs(1);
    EXPECT_EQ(previews, (QList<std::pair<QString, QString>>{{QStringLiteral("r1"), QStringLiteral("hello")}}));
    EXPECT_FALSE(stored(QStringLiteral("r1")).has_value());
    clock.advanceMs(1000);
    const auto row = stored(QStringLiteral("r1"));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->draftText, QStringLiteral("hello"));
    EXPECT_FALSE(row->draftAttachments.has_value());

    // Emptying the text deletes the row and both previews at once, timers gone.
    previews.clear();
    attachmentPreviews.clear();
    state->userEdited(QStringLiteral("  "));
    EXPECT_FALSE(stored(QStringLiteral("r1")).has_value());
    EXPECT_EQ(previews, (QList<std::pair<QString, QString>>{{QStringLiteral("r1"), QString()}}));
    EXPECT_EQ(attachmentPreviews, (QList<std::pair<QString, int>>{{QStringLiteral("r1"), 0}}));
    clock.advanceMs(5000);
    EXPECT_FALSE(stored(QStringLiteral("r1")).has_value());
    EXPECT_EQ(previews.size(), 1);
}

// The disk fills while drafts are typed: the drafts stay in the composer, the person is told
// at once (once, not at every keystroke), and each room's latest draft is written as soon as
// there is room again.
class MessageInputStateFullDiskTest : public MessageInputStateTest
{
protected:
    FullDisk disk; // made before the fixture opens the database, so its file goes through it
};

TEST_F(MessageInputStateFullDiskTest, ADraftTheDiskRefusesIsToldStaysAndIsWrittenOnceThereIsRoom)
{
    auto state = makeState();
    SnackRecordingAttachmentUi ui;
    state->uploads().setAttachmentUi(&ui);
    state->start(QStringLiteral("r1"), signedIn);
    settle(*state);
    state->userEdited(QStringLiteral("kept before"));
    clock.advanceMs(ComposerDrafts::kDraftSaveMs);
    ASSERT_EQ(stored(QStringLiteral("r1"))->draftText, QStringLiteral("kept before"));

    disk.setFull(true);
    state->userEdited(QStringLiteral("typed on a full disk"));
    clock.advanceMs(ComposerDrafts::kDraftSaveMs);
    ASSERT_TRUE(pumpUntil([&] { return !ui.texts.isEmpty(); })) << "nothing said the draft was not kept";
    EXPECT_EQ(ui.texts.front(), QStringLiteral("Not saved on this device: the disk is full. Your draft stays here and "
                                               "is saved once there is room."));
    EXPECT_EQ(state->text(), QStringLiteral("typed on a full disk"));
    EXPECT_EQ(state->drafts().unkeptRooms(), QStringList{QStringLiteral("r1")});
    EXPECT_EQ(stored(QStringLiteral("r1"))->draftText, QStringLiteral("kept before")) << "the stored row is whole";

    // More typing, a room switch and the retries while still full: told once, nothing kept.
    state->userEdited(QStringLiteral("typed on a full disk, then more"));
    state->selectedRoomChanged(QStringLiteral("r1"), QStringLiteral("r2"));
    settle(*state);
    state->userEdited(QStringLiteral("second room"));
    clock.advanceMs(ComposerDrafts::kDraftSaveMs);
    ASSERT_TRUE(pumpUntil([&] { return state->drafts().unkeptRooms().size() == 2; }))
        << state->drafts().unkeptRooms().join(QLatin1Char(',')).toStdString();
    clock.advanceMs(ComposerDrafts::kDraftRetryMs);
    drainEvents();
    EXPECT_EQ(ui.texts.size(), 1);
    EXPECT_EQ(state->drafts().unkeptRooms(), (QStringList{QStringLiteral("r1"), QStringLiteral("r2")}));

    disk.setFull(false);
    // The retry after the last refusal comes one period on, whenever that refusal landed.
    ASSERT_TRUE(pumpUntil([&] {
        clock.advanceMs(ComposerDrafts::kDraftRetryMs);
        return state->drafts().unkeptRooms().isEmpty();
    }));
    EXPECT_EQ(stored(QStringLiteral("r1"))->draftText, QStringLiteral("typed on a full disk, then more"))
        << "the room's latest draft, not the first refused one";
    EXPECT_EQ(stored(QStringLiteral("r2"))->draftText, QStringLiteral("second room"));

    // Full again later: said again.
    disk.setFull(true);
    state->userEdited(QStringLiteral("second room again"));
    clock.advanceMs(ComposerDrafts::kDraftSaveMs);
    ASSERT_TRUE(pumpUntil([&] { return ui.texts.size() == 2; }));
    disk.setFull(false);
    state->uploads().setAttachmentUi(nullptr);
}

// A refused draft of a room left behind shows again when the room does (the stored row is older),
// and the ending composer writes it once the disk has room.
TEST_F(MessageInputStateFullDiskTest, ARefusedDraftComesBackWithItsRoomAndIsWrittenAtTheEnd)
{
    auto state = makeState();
    state->start(QStringLiteral("r1"), signedIn);
    settle(*state);
    state->userEdited(QStringLiteral("stored before"));
    clock.advanceMs(ComposerDrafts::kDraftSaveMs);
    ASSERT_EQ(stored(QStringLiteral("r1"))->draftText, QStringLiteral("stored before"));
    disk.setFull(true);
    state->userEdited(QStringLiteral("left behind"));
    state->selectedRoomChanged(QStringLiteral("r1"), QStringLiteral("r2"));
    settle(*state);
    ASSERT_TRUE(pumpUntil([&] { return state->drafts().unkeptRooms() == QStringList{QStringLiteral("r1")}; }));
    state->selectedRoomChanged(QStringLiteral("r2"), QStringLiteral("r1"));
    settle(*state);
    EXPECT_EQ(state->text(), QStringLiteral("left behind"));
    state->selectedRoomChanged(QStringLiteral("r1"), QStringLiteral("r2"));
    settle(*state);

    disk.setFull(false);
    state->end();
    ASSERT_TRUE(pumpUntil([&] {
        const auto row = stored(QStringLiteral("r1"));
        return row && row->draftText == QStringLiteral("left behind");
    }));
}

// The same on a real small disk: the chat cache on a tmpfs of its own that fills, which the test
// program finds running again as a child in a private mount namespace.
class MessageInputStateSmallDiskTest : public MessageInputStateTest
{
protected:
    QString folder() const override
    {
        const QString small = SmallDiskRun::folder();
        return small.isEmpty() ? MessageInputStateTest::folder() : small;
    }
};

TEST_F(MessageInputStateSmallDiskTest, ADraftTypedOnARealFullDiskIsToldStaysAndIsWrittenOnceThereIsRoom)
{
    const QString small = SmallDiskRun::folder();
    if (small.isEmpty()) {
        const SmallDiskRun run(4 * 1024 * 1024, QStringLiteral("MessageInputStateSmallDiskTest.*"));
        if (!run.ran())
            GTEST_SKIP() << "no small file system here: " << run.why().toStdString();
        EXPECT_TRUE(run.passed()) << run.output().toStdString();
        return;
    }
    auto state = makeState();
    SnackRecordingAttachmentUi ui;
    state->uploads().setAttachmentUi(&ui);
    state->start(QStringLiteral("r1"), signedIn);
    settle(*state);
    state->userEdited(QStringLiteral("kept before"));
    clock.advanceMs(ComposerDrafts::kDraftSaveMs);
    ASSERT_EQ(stored(QStringLiteral("r1"))->draftText, QStringLiteral("kept before"));

    ASSERT_TRUE(SmallDisk::fillFolder(small));
    state->userEdited(QStringLiteral("typed on a full disk"));
    clock.advanceMs(ComposerDrafts::kDraftSaveMs);
    ASSERT_TRUE(pumpUntil([&] { return !ui.texts.isEmpty(); })) << "nothing said the draft was not kept";
    EXPECT_EQ(ui.texts.front(), QStringLiteral("Not saved on this device: the disk is full. Your draft stays here and "
                                               "is saved once there is room."));
    EXPECT_EQ(state->text(), QStringLiteral("typed on a full disk"));
    EXPECT_EQ(state->drafts().unkeptRooms(), QStringList{QStringLiteral("r1")});
    EXPECT_EQ(stored(QStringLiteral("r1"))->draftText, QStringLiteral("kept before")) << "the stored row is whole";

    ASSERT_TRUE(QFile::remove(small + QStringLiteral("/.filler")));
    ASSERT_TRUE(pumpUntil([&] {
        clock.advanceMs(ComposerDrafts::kDraftRetryMs);
        return state->drafts().unkeptRooms().isEmpty();
    }));
    EXPECT_EQ(stored(QStringLiteral("r1"))->draftText, QStringLiteral("typed on a full disk"));
    EXPECT_EQ(ui.texts.size(), 1) << "told once";
    state->uploads().setAttachmentUi(nullptr);
}

TEST_F(MessageInputStateTest, AttachmentsAloneAreStoredWithAnEmptyText)
{
    auto state = makeState();
    state->start(QStringLiteral("r1"), signedIn);
    settle(*state);
    state->userEdited(QStringLiteral("caption"));
    state->stageAttachment(file(QStringLiteral("a1"), MessageType::video, QStringLiteral("clip.mp4")));
    EXPECT_EQ(attachmentPreviews, (QList<std::pair<QString, int>>{{QStringLiteral("r1"), 1}}));
    state->userEdited(QString());
    const auto row = stored(QStringLiteral("r1"));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->draftText, QString());
    const QList<PendingAttachment> files = decodeDraftAttachments(row->draftAttachments);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].type, MessageType::video);
    EXPECT_EQ(files[0].fileName, QStringLiteral("clip.mp4"));
}

TEST_F(MessageInputStateTest, RememberedTextBeatsTheStoredOneAndStoredFilesStillCome)
{
    const QString attachments = *encodeDraftAttachments({file(QStringLiteral("a1"), MessageType::file, QStringLiteral("x.pdf"))});
    waitForTask(helper().drafts().saveDraft(QStringLiteral("r1"), QStringLiteral("b"), std::nullopt, attachments));
    waitForTask(helper().drafts().saveDraft(QStringLiteral("r2"), QStringLiteral("b2")));
    remembered.insert(QStringLiteral("r1"), QStringLiteral("a"));
    auto state = makeState();
    state->start(QStringLiteral("r1"), signedIn);
    EXPECT_EQ(state->text(), QStringLiteral("a")); // before the database answers
    settle(*state);
    EXPECT_EQ(state->text(), QStringLiteral("a"));
    EXPECT_EQ(state->pendingAttachments().size(), 1);

    state->selectedRoomChanged(QStringLiteral("r1"), QStringLiteral("r2"));
    settle(*state);
    EXPECT_EQ(state->text(), QStringLiteral("b2"));
    // Loading wrote the text itself: nothing was saved or previewed for it.
    clock.advanceMs(5000);
    EXPECT_TRUE(previews.isEmpty());
}

TEST_F(MessageInputStateTest, SeatMentionsLeavingTheTextAreNotStoredAndClearTheAudience)
{
    auto state = makeState();
    state->start(QStringLiteral("r1"), signedIn);
    settle(*state);
    ChatParticipant bo;
    bo.id = QStringLiteral("p-bo");
    bo.name = QStringLiteral("Bo");
    ChatParticipant cy;
    cy.id = QStringLiteral("p-cy");
    cy.name = QStringLiteral("Cy");
    state->mentions().addSeatMention(bo);
    state->mentions().addSeatMention(cy);
    state->userEdited(QStringLiteral("@Bo and @Cy"));
    state->userEdited(QStringLiteral("@Bo and"));
    EXPECT_TRUE(audienceCleared.isEmpty()); // one of two left
    clock.advanceMs(2000);
    const QList<ChatParticipant> kept = decodeDraftSeatMentions(stored(QStringLiteral("r1"))->draftMentions);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].id, QStringLiteral("p-bo"));

    state->userEdited(QStringLiteral("and"));
    EXPECT_EQ(audienceCleared, QStringList{QStringLiteral("r1")});
}

TEST_F(MessageInputStateTest, LateDraftWorkOfAnotherAccountTouchesNothing)
{
    waitForTask(helper().drafts().saveDraft(QStringLiteral("r1"), QStringLiteral("A's words")));
    auto state = makeState();
    state->start(QStringLiteral("r1"), signedIn);
    // B signs in before A's stored draft arrives.
    signedIn = QStringLiteral("u-b");
    state->accountChanged(signedIn);
    settle(*state);
    EXPECT_TRUE(state->text().isEmpty());

    state->userEdited(QStringLiteral("B types"));
    signedIn = QStringLiteral("u-c"); // the timers fire under yet another account
    clock.advanceMs(3000);
    EXPECT_TRUE(previews.isEmpty());
    EXPECT_EQ(stored(QStringLiteral("r1"))->draftText, QStringLiteral("A's words"));
}

TEST_F(MessageInputStateTest, ThreadStartAndEmailRoutesComeBeforeTheRoomSend)
{
    QStringList routed;
    MessageInputState::Callbacks callbacks;
    callbacks.onSendMessage = [this](QString content, MessageType type, RoomSendOptions options) {
        sent.append({content, type, options});
    };
    callbacks.onReplyCleared = [this] { ++replyCleared; };
    callbacks.openPendingThread = [&routed](ChatMessage source, bool isPrivate) {
        routed.append(QStringLiteral("open:") + source.id + (isPrivate ? QStringLiteral(":private") : QString()));
    };
    callbacks.startThreadWithFiles = [&routed](ChatMessage source, QString text, bool) {
        routed.append(QStringLiteral("files:") + source.id + QStringLiteral(":") + text);
    };
    callbacks.sendExternal = [&routed](QString text) { routed.append(QStringLiteral("mail:") + text); };
    MessageInputState::Deps deps;
    deps.drafts = &helper().drafts();
    deps.putThreadFirstReply = [&routed](QString roomId, QString content, QList<MessageMention>) {
        routed.append(QStringLiteral("reply:") + roomId + QStringLiteral(":") + content);
    };
    deps.clearAudiencePick = [this](QString roomId) { audienceCleared.append(roomId); };
    MessageInputState state(callbacks, deps);
    state.start(QStringLiteral("r1"), signedIn);
    settle(state);
    ChatMessage source;
    source.id = QStringLiteral("m1");

    struct Case
    {
        bool thread;
        bool external;
        bool sourceHasFile;
        bool mailAttachments;
        QString text;
        QStringList want; // empty: nothing sent anywhere
    };
    const QList<Case> cases = {
        {true, false, false, false, QStringLiteral(" hi "),
         {QStringLiteral("reply:pending-thread:m1:hi"), QStringLiteral("open:m1")}},
        {true, false, false, false, QStringLiteral("  "), {}},
        {true, true, false, false, QStringLiteral("hi"), {QStringLiteral("mail:hi")}},
        {false, true, true, false, QString(), {QStringLiteral("mail:")}},
        {false, true, false, false, QStringLiteral("  "), {}},
        {false, true, false, true, QStringLiteral("hi"), {}},
    };
    for (const Case& c : cases) {
        routed.clear();
        state.sends().setThreadSource(c.thread ? std::optional<ChatMessage>(source) : std::nullopt);
        state.external().setExternalAudience(c.external, c.sourceHasFile, c.mailAttachments);
        state.sends().handleSubmitted(c.text);
        EXPECT_EQ(routed, c.want) << c.text.toStdString();
        EXPECT_TRUE(sent.isEmpty()) << c.text.toStdString();
    }
    EXPECT_TRUE(state.external().heldBack());
    state.external().setExternalAudience(true, true, false);
    EXPECT_TRUE(state.canSend());

    // The text start cleared the composer and the reply target.
    EXPECT_EQ(replyCleared, 1);
    EXPECT_EQ(audienceCleared, QStringList{QStringLiteral("r1")});

    // With files the thread start takes them; the composer keeps them until it is done.
    routed.clear();
    state.external().setExternalAudience(false);
    state.sends().setThreadSource(source, true);
    state.stageAttachment(file(QStringLiteral("a1"), MessageType::image, QStringLiteral("a1.png")));
    state.sends().handleSubmitted(QStringLiteral("look"));
    EXPECT_EQ(routed, QStringList{QStringLiteral("files:m1:look")});
    EXPECT_EQ(state.pendingAttachments().size(), 1);
}

TEST_F(MessageInputStateTest, TextShareReplacesTheDraftAndFocusesAfter300Ms)
{
    remembered.insert(QStringLiteral("r1"), QStringLiteral("half a thought"));
    auto state = makeState();
    int focused = 0;
    QObject::connect(state.get(), &MessageInputState::focusRequested, [&focused] { ++focused; });
    state->start(QStringLiteral("r1"), signedIn);
    settle(*state);
    drainEvents(); // the first frame: the composer listens to the staging store from here

    staging.stage(QStringLiteral("r1"), Json{{"type", "text"}, {"content", "Shared from the browser"}});
    ASSERT_TRUE(pumpUntil([&state] { return state->text() == QStringLiteral("Shared from the browser"); }));
    EXPECT_TRUE(state->hasContent());
    EXPECT_FALSE(staging.isPendingFor(QStringLiteral("r1")));
    clock.advanceMs(299);
    EXPECT_EQ(focused, 0);
    clock.advanceMs(1);
    EXPECT_EQ(focused, 1);
}

TEST_F(MessageInputStateTest, ShareStagedForAnotherRoomWaitsForThatRoom)
{
    auto state = makeState();
    state->start(QStringLiteral("r1"), signedIn);
    settle(*state);
    drainEvents();
    state->userEdited(QStringLiteral("for r1"));

    staging.stage(QStringLiteral("r2"), Json{{"type", "url"}, {"content", "https://example.com/a"}});
    drainEvents();
    EXPECT_EQ(state->text(), QStringLiteral("for r1"));
    EXPECT_TRUE(staging.isPendingFor(QStringLiteral("r2")));

    // While the room is read-only the share stays staged; it comes in once the room takes posts.
    state->shared().setReadOnly(true);
    state->selectedRoomChanged(QStringLiteral("r1"), QStringLiteral("r2"));
    settle(*state);
    drainEvents();
    EXPECT_TRUE(staging.isPendingFor(QStringLiteral("r2")));
    state->shared().setReadOnly(false);
    ASSERT_TRUE(pumpUntil([&state] { return state->text() == QStringLiteral("https://example.com/a"); }));
    EXPECT_FALSE(staging.isPendingFor(QStringLiteral("r2")));

    // Opening the room takes its share after the stored draft, so the share's text wins.
    auto other = makeState();
    waitForTask(helper().drafts().saveDraft(QStringLiteral("r3"), QStringLiteral("stored"), std::nullopt,
                                            std::nullopt, std::nullopt));
    staging.stage(QStringLiteral("r3"), Json{{"type", "text"}, {"content", "from outside"}});
    other->start(QStringLiteral("r3"), signedIn);
    settle(*other);
    ASSERT_TRUE(pumpUntil([&other] { return other->text() == QStringLiteral("from outside"); }));
    EXPECT_FALSE(staging.isPendingFor(QStringLiteral("r3")));
}

TEST_F(MessageInputStateTest, ShareHandoffIsTakenOnceAndComposeRequestsFillTheField)
{
    ShareHandoffSlot::put(Json{{"chatId", "elsewhere"}, {"displayText", "Look at this"}});
    auto first = makeState();
    first->start(QStringLiteral("r1"), signedIn);
    settle(*first);
    drainEvents();
    EXPECT_EQ(first->text(), QStringLiteral("Look at this"));
    EXPECT_TRUE(first->hasContent());
    auto second = makeState();
    second->start(QStringLiteral("r2"), signedIn);
    settle(*second);
    drainEvents();
    EXPECT_TRUE(second->text().isEmpty());

    // A broken hand-off is ignored.
    ShareHandoffSlot::put(Json{{"displayText", 42}});
    auto third = makeState();
    third->start(QStringLiteral("r3"), signedIn);
    settle(*third);
    drainEvents();
    EXPECT_TRUE(third->text().isEmpty());
    EXPECT_FALSE(ShareHandoffSlot::take().has_value());

    first->shared().applyComposeRequest(QStringLiteral("None of these times work for me. Could we do "), std::nullopt, false,
                               false);
    EXPECT_EQ(first->text(), QStringLiteral("None of these times work for me. Could we do "));
    EXPECT_FALSE(first->external().externalSourceMessageId().has_value());
    first->shared().applyComposeRequest(QStringLiteral("Re: offer"), QStringLiteral("m9"), true, true);
    EXPECT_EQ(first->external().externalSourceMessageId(), QStringLiteral("m9"));
    EXPECT_TRUE(first->external().externalSourceHasMailAttachments());
}

TEST(DraftAttachmentsCodec, SkipsMissingFilesAndUnknownTypesReadAsFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.bin"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.close();
    const QString json = QStringLiteral(R"([{"id":"x","file_name":"a.bin","file_size":5,"message_type":"weird","local_file_path":"%1","file_url":null},)"
                                        R"({"id":"y","local_file_path":"/nope/missing"},)"
                                        R"({"id":"z"}])")
                             .arg(path);
    const QList<PendingAttachment> read = decodeDraftAttachments(json);
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].id, QStringLiteral("x"));
    EXPECT_EQ(read[0].type, MessageType::file);
    EXPECT_EQ(read[0].fileSize, 5);
    EXPECT_FALSE(read[0].fileUrl.has_value());
    EXPECT_TRUE(decodeDraftAttachments(QStringLiteral("not json")).isEmpty());
    EXPECT_FALSE(encodeDraftAttachments({}).has_value());
}

} // namespace
} // namespace tolvik::test
