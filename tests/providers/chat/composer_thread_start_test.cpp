#include "providers/chat/composer/message_input_state.h"

#include "database/chat/chat_database_helper.h"
#include "models/user/user.h"
#include "services/chat/chat_media_backend_fixture.h"
#include "services/chat/chat_service.h"
#include "services/http/http_transport.h"
#include "support/fixtures/scratch_chat_database.h"
#include "support/fakes/fake_clock.h"
#include "support/snack_recording_attachment_ui.h"
#include "support/pump_until.h"
#include "utils/prefs/preferences.h"

#include <QFile>
#include <QTemporaryDir>

namespace tolvik::test {
namespace {

using ThreadStartSnacks = SnackRecordingAttachmentUi;

// The composer starting threads against the stand-in: the "thread" is a room
// of the stand-in made by the scripted starter, which then sends into it.
class ComposerThreadStartTest : public ChatMediaBackendTest
{
protected:
    void SetUp() override
    {
        ChatMediaBackendTest::SetUp();
        const QString dbFile = _dir.filePath(QStringLiteral("chat.db"));
        _db = std::make_unique<ChatDatabaseHelper>([dbFile] { return dbFile; });
        waitForTask(_db->database());
        _prefs = std::make_unique<Preferences>(_dir.filePath(QStringLiteral("prefs.json")));
        const QString token = alice.accessToken;
        const QString user = alice.userId;
        _chat = std::make_unique<ChatService>(ChatService::Options{
            [token] { return std::optional<QString>(token); },
            [token]() -> QCoro::Task<std::optional<QString>> { co_return token; },
            [user] { return std::optional<QString>(user); }, &HttpTransport::instance(), 0, _chatCache.get()});
    }

    void TearDown() override
    {
        _state.reset();
        ChatMediaBackendTest::TearDown();
    }

    MessageInputState& state()
    {
        MessageInputState::Callbacks callbacks;
        callbacks.onSendMessage = [this](QString content, MessageType, RoomSendOptions) { roomSends.append(content); };
        callbacks.onReplyCleared = [this] { ++replyCleared; };
        MessageInputState::Deps deps;
        deps.drafts = &_db->drafts();
        deps.prefs = _prefs.get();
        deps.signedInUserId = [this] { return std::optional<QString>(alice.userId); };
        deps.signedInUser = [this] {
            User user;
            user.id = alice.userId;
            user.email = alice.email;
            user.displayName = QStringLiteral("Alice");
            return std::optional<User>(user);
        };
        deps.media.chat = _chat.get();
        deps.media.chatDb = _db.get();
        deps.startThreadAndSend = [this](ChatMessage source, std::function<QCoro::Task<void>(QString)> sendInto,
                                         std::function<void(const ChatRoom&)> opened,
                                         bool isPrivate) -> QCoro::Task<std::optional<QString>> {
            startedFrom.append(source.id + (isPrivate ? QStringLiteral(":private") : QString()));
            if (!createThreads)
                co_return std::nullopt;
            ChatRoom thread;
            thread.id = backend->createRoom(QStringLiteral("group"), QStringLiteral("Thread"), QString(),
                                            alice.userId, {alice.userId});
            threadId = thread.id;
            opened(thread);
            pendingWhenOpened = int(_state->pendingAttachments().size());
            ComposerThreadStartTest* fixture = this; // captures are not read after a suspension
            co_await sendInto(thread.id);
            fixture->sentIntoThread = true;
            co_return thread.id;
        };
        _state = std::make_unique<MessageInputState>(callbacks, deps);
        _state->uploads().setAttachmentUi(&snacks);
        _state->start(roomId, alice.userId);
        EXPECT_TRUE(pumpUntil([this] { return _state->drafts().loadsRunning() == 0; }));
        return *_state;
    }

    // An image already uploaded into the room's storage.
    PendingAttachment uploadedImage(const QString& id)
    {
        const QString objectPath = roomId + QStringLiteral("/") + id + QStringLiteral(".png");
        EXPECT_EQ(call("POST", QStringLiteral("/storage/v1/object/documents/") + objectPath, "png", "image/png").status,
                  200);
        const QString path = _dir.filePath(id + QStringLiteral(".png"));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("png");
        PendingAttachment a;
        a.id = id;
        a.type = MessageType::image;
        a.fileName = id + QStringLiteral(".png");
        a.fileSize = 3;
        a.localFilePath = path;
        a.fileUrl = objectPath;
        return a;
    }

    QList<Json> sendsInto(const QString& room)
    {
        QList<Json> bodies;
        for (const auto& request : backend->requestsTo(QStringLiteral("/api/v1/chat/send"), "POST")) {
            const Json body = parseJson(QByteArrayView(request.body)).value_or(Json::object());
            if (body.value("room_id", Json("")).get<QString>() == room)
                bodies.append(body);
        }
        return bodies;
    }

    FakeClock clock;
    ThreadStartSnacks snacks;
    QStringList roomSends;
    QStringList startedFrom;
    int replyCleared = 0;
    bool createThreads = true;
    QString threadId;
    bool sentIntoThread = false;
    int pendingWhenOpened = -1;

private:
    QTemporaryDir _dir;
    std::unique_ptr<ChatDatabaseHelper> _db;
    std::unique_ptr<Preferences> _prefs;
    // The chat service's own cache, apart from the composer's database.
    test::ScratchChatDatabase _chatCache;
    std::unique_ptr<ChatService> _chat;
    std::unique_ptr<MessageInputState> _state;
};

ChatMessage threadStartSource()
{
    ChatMessage source;
    source.id = QStringLiteral("m-source");
    source.senderName = QStringLiteral("Bo");
    return source;
}

TEST_F(ComposerThreadStartTest, TwoImagesAndATextGoIntoOneThreadAsOneAlbum)
{
    MessageInputState& composer = state();
    composer.sends().setThreadSource(threadStartSource());
    composer.stageAttachment(uploadedImage(QStringLiteral("img-1")));
    composer.stageAttachment(uploadedImage(QStringLiteral("img-2")));
    composer.userEdited(QStringLiteral("  both boards  "));
    backend->clearRequestLog();
    composer.sends().sendFromComposer();

    // Until the sends have their answers too: the service must outlive its requests.
    ASSERT_TRUE(pumpUntil([this] { return sentIntoThread && sendsInto(threadId).size() == 2; }));
    EXPECT_EQ(startedFrom, QStringList{QStringLiteral("m-source")});
    EXPECT_TRUE(roomSends.isEmpty()) << "nothing lands in the room itself";
    // The files left the composer as soon as the thread existed, before they were sent.
    EXPECT_EQ(pendingWhenOpened, 0);
    const QList<Json> sent = sendsInto(threadId);
    const Json album0 = sent[0].value("ai_context", Json::object()).value("media_group_id", Json());
    const Json album1 = sent[1].value("ai_context", Json::object()).value("media_group_id", Json());
    ASSERT_TRUE(album0.is_string());
    EXPECT_EQ(album0, album1);
    EXPECT_EQ(album0.get<QString>(), QStringLiteral("album_") + QString::number(clock.now().micros()));
    EXPECT_EQ(sent[0].value("id", Json("")).get<QString>(), QStringLiteral("img-1"));
    EXPECT_EQ(sent[0].value("content", Json("")).get<QString>(), QStringLiteral("📷 Image"));
    EXPECT_EQ(sent[1].value("content", Json("")).get<QString>(), QStringLiteral("both boards"));
    EXPECT_EQ(sent[1].value("file_url", Json("")).get<QString>(), roomId + QStringLiteral("/img-2.png"));

    EXPECT_TRUE(composer.text().isEmpty());
    EXPECT_FALSE(composer.hasContent());
    EXPECT_FALSE(composer.sends().sendingExternal());
    EXPECT_EQ(replyCleared, 1);
    EXPECT_TRUE(snacks.texts.isEmpty());
}

TEST_F(ComposerThreadStartTest, NoThreadKeepsTheFilesAndSaysSo)
{
    createThreads = false;
    MessageInputState& composer = state();
    composer.sends().setThreadSource(threadStartSource(), true);
    composer.stageAttachment(uploadedImage(QStringLiteral("img-1")));
    composer.userEdited(QStringLiteral("caption"));
    composer.sends().sendFromComposer();

    ASSERT_TRUE(pumpUntil([this] { return !snacks.texts.isEmpty(); }));
    EXPECT_EQ(startedFrom, QStringList{QStringLiteral("m-source:private")});
    EXPECT_EQ(snacks.texts, QStringList{QStringLiteral("Couldn't start the thread. Your files are still here.")});
    EXPECT_EQ(composer.pendingAttachments().size(), 1);
    EXPECT_EQ(composer.text(), QStringLiteral("caption"));
    EXPECT_FALSE(composer.sends().sendingExternal());
    EXPECT_EQ(replyCleared, 0);
}

TEST_F(ComposerThreadStartTest, APrivateAudienceCannotStartAThread)
{
    MessageInputState& composer = state();
    composer.sends().setThreadSource(threadStartSource());
    composer.userEdited(QStringLiteral("only for Bo"));
    composer.sends().handleSubmitted(composer.text(), QStringList{QStringLiteral("u-bo")});

    EXPECT_EQ(snacks.texts, QStringList{QStringLiteral("A private message can't start a thread. Switch to Internal, "
                                                       "or turn off Start a thread.")});
    EXPECT_TRUE(startedFrom.isEmpty());
    EXPECT_TRUE(roomSends.isEmpty());
    EXPECT_EQ(composer.text(), QStringLiteral("only for Bo")) << "the draft stays";
}

// A message private to a few starts no shared thread, which would seat the whole room, with or
// without files; a thread private to the starter may still grow under it.
TEST_F(ComposerThreadStartTest, APrivateSourceStartsNoSharedThread)
{
    ChatMessage source = threadStartSource();
    source.audience = QStringLiteral("private");
    source.privateTo = QStringList{alice.userId, QStringLiteral("u-bo")};
    for (const bool withFiles : {false, true}) {
        SCOPED_TRACE(withFiles ? "with files" : "text");
        snacks.texts.clear();
        MessageInputState& composer = state();
        composer.sends().setThreadSource(source);
        if (withFiles)
            composer.stageAttachment(uploadedImage(QStringLiteral("img-private")));
        composer.userEdited(QStringLiteral("more on the surprise"));
        composer.sends().handleSubmitted(composer.text());

        EXPECT_EQ(snacks.texts, QStringList{QStringLiteral("A private message can't have a shared thread. Turn off "
                                                           "Start a thread to reply to its people.")});
        EXPECT_TRUE(startedFrom.isEmpty());
        EXPECT_TRUE(roomSends.isEmpty());
        EXPECT_EQ(composer.text(), QStringLiteral("more on the surprise")) << "the draft stays";
    }

    MessageInputState& composer = state();
    composer.sends().setThreadSource(source, true);
    composer.stageAttachment(uploadedImage(QStringLiteral("img-own")));
    composer.userEdited(QStringLiteral("notes to self"));
    composer.sends().handleSubmitted(composer.text());
    ASSERT_TRUE(pumpUntil([this] { return !startedFrom.isEmpty(); }));
    EXPECT_EQ(startedFrom, QStringList{QStringLiteral("m-source:private")});
}

} // namespace
} // namespace tolvik::test
