#include "providers/chat/composer/message_input_state.h"

#include "api_context.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_draft_store.h"
#include "database/chat_db_test_support.h"
#include "services/chat/chat_media_backend_fixture.h"
#include "services/chat/chat_service.h"
#include "services/chat/chat_trace.h"
#include "services/chat/outbox/chat_outbox_cache.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "services/http/http_transport.h"
#include "services/mail/mail_audience_service.h"
#include "store.h"
#include "support/fixtures/scratch_chat_database.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/fakes/recording_analytics.h"
#include "utils/prefs/preferences.h"

#include <QFile>

namespace tolvik::test {
namespace {

// Alice manages "desk@acme.io" on the room, whose guest is gus@out.io; a second room waits beside it.
class ComposerExternalSendTest : public ChatMediaBackendTest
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
        MailAudienceService::Options mailOptions;
        mailOptions.token = [token] { return std::optional<QString>(token); };
        _mail = std::make_unique<MailAudienceService>(mailOptions);
        otherRoom = backend->createRoom(QStringLiteral("group"), QStringLiteral("Other"), QString(), alice.userId,
                                        {alice.userId});
        devbackend::standInPutMailAddress(
            backend->store(), Json{{"address_id", "addr-1"}, {"address", "desk@acme.io"}, {"display_name", "Desk"},
                                   {"managers", Json::array({alice.userId.toStdString()})},
                                   {"room_ids", Json::array({roomId.toStdString()})}});
        waitForTask(_mail->addGuests(roomId, GuestSeating{{}, {QStringLiteral("gus@out.io")}, {}, true, {}}));
        backend->clearRequestLog();
    }

    void TearDown() override
    {
        if (_state) {
            EXPECT_TRUE(pumpUntil([this] {
                clock.advanceMs(100);
                return _state->uploads().uploadsRunning() == 0 && !_state->sends().sendingExternal();
            }));
            _state->end();
            drainEvents();
        }
        _state.reset();
        ChatMediaBackendTest::TearDown();
    }

    // The composer on the mail room, External active, sending from addr-1.
    MessageInputState& composer(std::optional<ChatRoom> openRoom = std::nullopt)
    {
        MessageInputState::Callbacks callbacks;
        callbacks.onSendMessage = [this](QString content, MessageType, RoomSendOptions) { roomSends.append(content); };
        callbacks.onReplyCleared = [this] { ++replyCleared; };
        MessageInputState::Deps deps;
        deps.drafts = &_db->drafts();
        deps.prefs = _prefs.get();
        deps.signedInUserId = [this] { return signedIn; };
        deps.draftPreview = [this](QString room, QString text) { draftTexts.append({room, text}); };
        deps.inMemoryDraft = [this](QString room) { return remembered.value(room); };
        deps.clearAudiencePick = [this](QString room) { picksCleared.append(room); };
        deps.media.chat = _chat.get();
        deps.media.outbox = _outbox.get();
        deps.media.chatDb = _db.get();
        deps.media.queues = &_queues;
        deps.media.trace = _trace.get();
        deps.media.analytics = &analytics;
        deps.media.onMessageQueued = [] {};
        deps.mail = _mail.get();
        if (openRoom)
            deps.openRoom = [openRoom] { return openRoom; };
        signedIn = alice.userId;
        _state = std::make_unique<MessageInputState>(callbacks, deps);
        _state->start(roomId, signedIn);
        EXPECT_TRUE(pumpUntil([this] { return _state->drafts().loadsRunning() == 0; }));
        _state->external().setExternalAudience(true);
        _state->external().setExternalFrom(FromAddressOutcome::resolved, QStringLiteral("addr-1"));
        return *_state;
    }

    // A staged file that has not been uploaded yet.
    PendingAttachment staged(const QString& name, int index)
    {
        const QString path = _dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(1200, 'f'));
        PendingAttachment a;
        a.id = QStringLiteral("att_1_%1").arg(index);
        a.type = MessageType::file;
        a.fileName = name;
        a.fileSize = 1200;
        a.localFilePath = path;
        return a;
    }

    QString publishPath(const QString& room) const
    {
        return QStringLiteral("/api/v1/chat/rooms/") + room + QStringLiteral("/publish");
    }
    QList<devbackend::HttpRequest> publishes(const QString& room) { return backend->requestsTo(publishPath(room), "POST"); }
    int uploadLinks()
    {
        return int(backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/") + roomId + QStringLiteral("/uploads"), "POST")
                       .size());
    }
    Json bodyOf(const devbackend::HttpRequest& request) { return Json::parse(request.body.toStdString()); }

    void settleSend()
    {
        ASSERT_TRUE(pumpUntil([this] {
            clock.advanceMs(100);
            return !_state->sends().sendingExternal();
        }));
        drainEvents();
    }

    std::optional<ChatDraftStore::Draft> storedDraft(const QString& room) { return waitForTask(_db->drafts().getDraft(room)); }

    FakeClock clock;
    RecordingAnalytics analytics;
    std::optional<QString> signedIn;
    QString otherRoom;
    QStringList roomSends;
    int replyCleared = 0;
    QList<std::pair<QString, QString>> draftTexts;
    QMap<QString, QString> remembered;
    QStringList picksCleared;
    QTemporaryDir _dir;
    std::unique_ptr<ChatDatabaseHelper> _db;
    std::unique_ptr<MailAudienceService> _mail;

private:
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

TEST_F(ComposerExternalSendTest, FilesGoUpInOrderThenOnePublishCarriesTextFilesSenderAndSubject)
{
    MessageInputState& state = composer();
    state.stageAttachment(staged(QStringLiteral("quote.pdf"), 0));
    state.stageAttachment(staged(QStringLiteral("terms.pdf"), 1));
    state.userEdited(QStringLiteral("  Here is the quote  "));
    state.external().setSubject(QStringLiteral("  Quote for May "));
    state.sends().sendFromComposer();
    EXPECT_TRUE(state.sends().sendingExternal());
    // A second send while one runs does nothing.
    state.sends().sendFromComposer();
    settleSend();

    ASSERT_EQ(publishes(roomId).size(), 1);
    const Json body = bodyOf(publishes(roomId).first());
    EXPECT_EQ(body["content"], "Here is the quote");
    EXPECT_EQ(body["from_address_id"], "addr-1");
    EXPECT_EQ(body["subject"], "Quote for May");
    EXPECT_FALSE(body.contains("source_message_id"));
    ASSERT_EQ(body["attachments"].size(), 2u);
    EXPECT_EQ(body["attachments"][0]["file_name"], "quote.pdf");
    EXPECT_EQ(body["attachments"][1]["file_name"], "terms.pdf");
    EXPECT_EQ(body["attachments"][0]["message_type"], "file");
    EXPECT_EQ(body["attachments"][0]["file_size"], 1200);
    EXPECT_EQ(uploadLinks(), 2);
    EXPECT_TRUE(roomSends.isEmpty()); // never through the chat send path

    // The composer is empty, the room's draft and pick are gone, the reply target cleared.
    EXPECT_TRUE(state.text().isEmpty());
    EXPECT_TRUE(state.external().subject().isEmpty());
    EXPECT_TRUE(state.pendingAttachments().isEmpty());
    EXPECT_TRUE(state.external().externalFileUrls().isEmpty());
    EXPECT_FALSE(state.hasContent());
    EXPECT_FALSE(state.external().externalError());
    EXPECT_TRUE(draftTexts.contains(std::pair{roomId, QString()}));
    EXPECT_EQ(picksCleared, QStringList{roomId});
    EXPECT_EQ(replyCleared, 1);
    EXPECT_FALSE(storedDraft(roomId));
    // The sending address stays for the next message.
    EXPECT_EQ(state.external().externalFromAddress(), QStringLiteral("addr-1"));
}

TEST_F(ComposerExternalSendTest, WithoutAChosenAddressNothingIsAskedAndTheLineSaysWhy)
{
    MessageInputState& state = composer();
    state.userEdited(QStringLiteral("hello"));
    const QList<std::tuple<std::optional<FromAddressOutcome>, QString>> cases{
        {FromAddressOutcome::choiceRequired, QStringLiteral("Choose which address to send from.")},
        {std::nullopt, QStringLiteral("Choose which address to send from.")},
        {FromAddressOutcome::noneEligible,
         QStringLiteral("You do not manage an email address available for external sending in this conversation.")},
    };
    for (const auto& [outcome, sentence] : cases) {
        state.external().setExternalFrom(outcome, std::nullopt);
        state.sends().sendFromComposer();
        EXPECT_FALSE(state.sends().sendingExternal());
        EXPECT_EQ(state.external().externalError(), sentence);
    }
    drainEvents();
    EXPECT_TRUE(backend->requestLog().isEmpty());
    EXPECT_EQ(state.text(), QStringLiteral("hello"));
}

TEST_F(ComposerExternalSendTest, ARefusedPublishKeepsEverythingAndTheNextTryDoesNotUploadAgain)
{
    MessageInputState& state = composer();
    state.stageAttachment(staged(QStringLiteral("a.pdf"), 0));
    state.stageAttachment(staged(QStringLiteral("b.pdf"), 1));
    state.setPreviewCaptions(QMap<QString, QString>{{QStringLiteral("att_1_0"), QStringLiteral(" first ")}});
    state.userEdited(QStringLiteral("see attached"));
    state.external().setSubject(QStringLiteral("Files"));
    devbackend::ScriptedAnswer refusal = devbackend::ScriptedAnswer::json(
        422, Json{{"detail", {{"code", "too_many_attachments"}, {"message", ""}}}});
    backend->overrideRoute("POST", publishPath(roomId), refusal);

    state.sends().sendFromComposer();
    settleSend();
    EXPECT_EQ(state.external().externalError(), QStringLiteral("Send at most 10 files at a time."));
    EXPECT_EQ(state.pendingAttachments().size(), 2);
    EXPECT_EQ(state.text(), QStringLiteral("see attached"));
    EXPECT_EQ(state.external().subject(), QStringLiteral("Files"));
    EXPECT_EQ(state.external().externalFileUrls().size(), 2);
    EXPECT_EQ(uploadLinks(), 2);
    EXPECT_TRUE(picksCleared.isEmpty());
    // With preview captions the content is empty and each file carries its own (trimmed) caption.
    const Json refused = bodyOf(publishes(roomId).first());
    EXPECT_EQ(refused["content"], "");
    EXPECT_EQ(refused["attachments"][0]["caption"], "first");
    EXPECT_FALSE(refused["attachments"][1].contains("caption"));

    // The next attempt clears the line, sends the same addresses and uploads nothing more.
    state.sends().sendFromComposer();
    settleSend();
    EXPECT_EQ(uploadLinks(), 2);
    ASSERT_EQ(publishes(roomId).size(), 2);
    EXPECT_EQ(bodyOf(publishes(roomId)[1])["attachments"], refused["attachments"]);
    EXPECT_FALSE(state.external().externalError());
    EXPECT_TRUE(state.pendingAttachments().isEmpty());
}

TEST_F(ComposerExternalSendTest, EveryRefusalCodeShowsItsSentence)
{
    MessageInputState& state = composer();
    state.userEdited(QStringLiteral("hi"));
    const QList<std::tuple<int, Json, QString>> cases{
        {422, Json{{"detail", {{"code", "already_external"}, {"message", ""}}}},
         QStringLiteral("This message has already been sent externally.")},
        {422, Json{{"detail", {{"code", "attachment_too_large"}, {"message", ""}}}},
         QStringLiteral("That file is too large to send.")},
        {422, Json{{"detail", {{"code", "something_new"}, {"message", "Try later."}}}}, QStringLiteral("Try later.")},
        {500, Json{{"error", "boom"}}, QString()},
    };
    for (const auto& [status, answer, sentence] : cases) {
        backend->overrideRoute("POST", publishPath(roomId), devbackend::ScriptedAnswer::json(status, answer));
        state.sends().sendFromComposer();
        settleSend();
        ASSERT_TRUE(state.external().externalError());
        if (!sentence.isEmpty()) {
            EXPECT_EQ(*state.external().externalError(), sentence);
        }
        EXPECT_EQ(state.text(), QStringLiteral("hi"));
    }
}

TEST_F(ComposerExternalSendTest, ARoomWithAMailSubjectSendsNoSubject)
{
    ChatRoom room;
    room.id = roomId;
    room.mailSubject = QStringLiteral("Re: Deals");
    MessageInputState& state = composer(room);
    state.userEdited(QStringLiteral("thanks"));
    state.external().setSubject(QStringLiteral("ignored"));
    state.sends().sendFromComposer();
    settleSend();
    ASSERT_EQ(publishes(roomId).size(), 1);
    EXPECT_FALSE(bodyOf(publishes(roomId).first()).contains("subject"));
}

TEST_F(ComposerExternalSendTest, ARoomSwitchWhileFilesUploadPublishesNothing)
{
    MessageInputState& state = composer();
    state.stageAttachment(staged(QStringLiteral("big.pdf"), 0));
    state.userEdited(QStringLiteral("for the record"));
    devbackend::ScriptedAnswer slow;
    slow.delayMs = 1000;
    slow.status = 503;
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/rooms/") + roomId + QStringLiteral("/uploads"), slow);

    state.sends().sendFromComposer();
    ASSERT_TRUE(pumpUntil([this] { return uploadLinks() > 0; }));
    state.selectedRoomChanged(roomId, otherRoom);
    settleSend();

    EXPECT_TRUE(publishes(roomId).isEmpty());
    EXPECT_TRUE(publishes(otherRoom).isEmpty());
    EXPECT_FALSE(state.external().externalError());
    EXPECT_TRUE(picksCleared.isEmpty());
}

TEST_F(ComposerExternalSendTest, ARoomSwitchDuringThePublishDeliversToTheFirstRoomAndLeavesTheOtherComposer)
{
    MessageInputState& state = composer();
    remembered.insert(otherRoom, QStringLiteral("words for the other room"));
    state.userEdited(QStringLiteral("to the guests"));
    waitForTask(_db->drafts().saveDraft(roomId, QStringLiteral("to the guests")));
    devbackend::ScriptedAnswer slow = devbackend::ScriptedAnswer::json(
        200, Json{{"message_id", "m-1"}, {"message_ids", {"m-1"}}, {"from_address_id", "addr-1"}, {"recipients", Json::array()}});
    slow.delayMs = 1000;
    backend->overrideRoute("POST", publishPath(roomId), slow);

    state.sends().sendFromComposer();
    ASSERT_TRUE(pumpUntil([this] { return !publishes(roomId).isEmpty(); }));
    state.selectedRoomChanged(roomId, otherRoom);
    ASSERT_TRUE(pumpUntil([&state] { return state.drafts().loadsRunning() == 0; }));
    settleSend();

    EXPECT_EQ(bodyOf(publishes(roomId).first())["content"], "to the guests");
    EXPECT_TRUE(draftTexts.contains(std::pair{roomId, QString()}));
    EXPECT_EQ(picksCleared, QStringList{roomId});
    EXPECT_FALSE(storedDraft(roomId));
    EXPECT_EQ(state.text(), QStringLiteral("words for the other room"));
    EXPECT_EQ(replyCleared, 0);
}

} // namespace
} // namespace tolvik::test
