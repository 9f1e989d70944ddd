#include "screens/media_viewer/message_handoff_actions.h"

#include "models/chat/messages/chat_enums.h"
#include "providers/assistant/assistant_home_room.h"
#include "providers/chat/holder/chat_select_hook.h"
#include "providers/chat/composer/composer_state_providers.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/drafts/drafts_notifier.h"
#include "providers/state/state_container.h"
#include "services/cache/chat_media_download_service.h"
#include "services/chat/chat_media_backend_fixture.h"
#include "services/media/signed_media_url_service.h"
#include "services/http/http_transport.h"
#include "services/media/chat_audio_mp3_service.h"
#include "services/media/chat_media_stack.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "screens/media_viewer/message_media_ops.h"
#include "widgets/media_viewer/system_share_sheet.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace tolvik {
namespace {

// What the share sheet and the media ops' share hook were handed.
struct HandoffShareRecord
{
    QList<SystemShareRequest> sheet;
    QList<QStringList> files;
    QList<std::optional<QString>> captions;
};

class RecordingHandoffSheet final : public SystemShareSheet
{
public:
    explicit RecordingHandoffSheet(std::shared_ptr<HandoffShareRecord> record) : _record(std::move(record)) {}
    QCoro::Task<void> share(SystemShareRequest request) override
    {
        _record->sheet.append(std::move(request));
        co_return;
    }

private:
    std::shared_ptr<HandoffShareRecord> _record;
};

class MessageHandoffActionsTest : public test::ChatMediaBackendTest, protected test::ChatMediaStack
{
protected:
    MessageHandoffActionsTest()
    {
        MessageMediaOps::Options options;
        options.temporaryFolder = temp.path();
        options.downloads = ChatMediaSaves(saves);
        options.hooks.shareFiles = [record = record](QWidget*, QStringList paths, std::optional<QString> text,
                                                     QRect) -> QCoro::Task<void> {
            record->files.append(paths);
            record->captions.append(text);
            co_return;
        };
        media = std::make_unique<MessageMediaOps>(options);
        env.media = media.get();
        env.shareSheet = &sheet;
        env.downloads = ChatMediaSaves(saves);
    }

    QString put(const QString& path, const QByteArray& bytes = "data")
    {
        EXPECT_EQ(call("POST", QStringLiteral("/storage/v1/object/public/") + path, bytes, "application/octet-stream").status, 200);
        return backend.baseUrl().toString() + QStringLiteral("/storage/v1/object/public/public/") + path;
    }

    static ChatMessage message(MessageType type, const QString& content, std::optional<QString> url = std::nullopt)
    {
        ChatMessage m;
        m.id = QStringLiteral("msg-1");
        m.roomId = QStringLiteral("room-1");
        m.messageType = type;
        m.content = content;
        m.fileUrl = std::move(url);
        return m;
    }

    QStringList sharedNames(int call) const
    {
        QStringList names;
        for (const QString& path : record->files.value(call))
            names.append(QFileInfo(path).fileName());
        return names;
    }

    QStringList savedFiles() const { return QDir(downloads()).entryList(QDir::Files, QDir::Name); }

    test::FakeClock clock;
    QTemporaryDir temp;
    std::shared_ptr<HandoffShareRecord> record = std::make_shared<HandoffShareRecord>();
    RecordingHandoffSheet sheet{record};
    SignedMediaUrlService signer{SignedMediaUrlService::Options{[this] { return std::optional<QString>(alice.accessToken); }, nullptr}};
    ChatAudioMp3Service mp3{ChatAudioMp3Service::Options{[this] { return std::optional<QString>(alice.accessToken); }, nullptr, &audio}};
    ChatMediaDownloadService saves{ChatMediaDownloadService::Options{&signer, &HttpTransport::instance(), &manager, &tracker, &mp3, &saver, [this] { return std::optional<QString>(alice.accessToken); }}};
    std::unique_ptr<MessageMediaOps> media;
    MessageHandoffEnv env;
    test::SnackWindow window{800, 600};
};

TEST_F(MessageHandoffActionsTest, TextIsSharedTrimmedAtTheWindowsUpperHalfAndMediaAsANamedFile)
{
    test::waitForTask(shareMessage(&window.window, message(MessageType::text, QStringLiteral("  hello there \n")), env));
    ASSERT_EQ(record->sheet.size(), 1);
    EXPECT_EQ(record->sheet[0].text, QStringLiteral("hello there"));
    EXPECT_TRUE(record->sheet[0].files.isEmpty());
    EXPECT_EQ(record->sheet[0].anchor, std::optional<QRect>(QRect(0, 0, 800, 300)));

    // A picture without a file name goes as "media_<ms>.jpg" with its caption.
    const QString url = put(QStringLiteral("h/pic"), "jpeg");
    test::waitForTask(shareMessage(&window.window, message(MessageType::image, QStringLiteral("look"), url), env));
    ASSERT_EQ(record->files.size(), 1);
    EXPECT_EQ(sharedNames(0), QStringList{QStringLiteral("media_%1.jpg").arg(clock.now().millis())});
    EXPECT_EQ(record->captions[0], std::optional<QString>(QStringLiteral("look")));
    EXPECT_EQ(record->sheet.size(), 1);

    // A local picture is not shared as a file; its caption is shared as text, and without one nothing is.
    test::waitForTask(shareMessage(&window.window, message(MessageType::image, QStringLiteral("cap"), QStringLiteral("/tmp/x.jpg")), env));
    test::waitForTask(shareMessage(&window.window, message(MessageType::image, QString(), QStringLiteral("/tmp/x.jpg")), env));
    EXPECT_EQ(record->files.size(), 1);
    ASSERT_EQ(record->sheet.size(), 2);
    EXPECT_EQ(record->sheet[1].text, QStringLiteral("cap"));
}

class RefusingHandoffSheet final : public SystemShareSheet
{
public:
    QCoro::Task<void> share(SystemShareRequest) override
    {
        throw std::runtime_error("No clipboard");
        co_return;
    }
};

TEST_F(MessageHandoffActionsTest, AFailedTextShareSaysWhy)
{
    RefusingHandoffSheet refusing;
    env.shareSheet = &refusing;
    test::waitForTask(shareMessage(&window.window, message(MessageType::text, QStringLiteral("hi")), env));
    EXPECT_EQ(window.snacks->currentText(), QStringLiteral("Could not share: No clipboard"));
}

TEST_F(MessageHandoffActionsTest, AlbumSharesItsFilesInOrderAndNothingWhileUploading)
{
    ChatMessage first = message(MessageType::image, QString(), put(QStringLiteral("h/1.png"), "png"));
    first.fileName = QStringLiteral("one.png");
    const ChatMessage uploading = message(MessageType::image, QString());
    const ChatMessage third = message(MessageType::video, QString(), put(QStringLiteral("h/3"), "mp4"));
    test::waitForTask(shareAlbum(&window.window, {first, uploading, third}, env));
    ASSERT_EQ(record->files.size(), 1);
    EXPECT_EQ(sharedNames(0), (QStringList{QStringLiteral("0_one.png"),
                                           QStringLiteral("1_media_%1.mp4").arg(clock.now().millis())}));

    test::waitForTask(shareAlbum(&window.window, {uploading, uploading}, env));
    EXPECT_EQ(record->files.size(), 1);
}

TEST_F(MessageHandoffActionsTest, SavesPicturesAudioAndOtherFilesEachTheirWay)
{
    test::waitForTask(saveMessageToDevice(&window.window, message(MessageType::file, QString()), env));
    EXPECT_TRUE(savedFiles().isEmpty());

    // Any other file without a name is saved as "file".
    test::waitForTask(saveMessageToDevice(&window.window, message(MessageType::file, QString(), put(QStringLiteral("s/doc"))), env));
    EXPECT_EQ(savedFiles(), QStringList{QStringLiteral("file")});

    const QString picture = put(QStringLiteral("s/pic.png"), "png");
    test::waitForTask(saveMessageToDevice(&window.window, message(MessageType::image, QString(), picture), env));
    EXPECT_EQ(savedFiles().size(), 2);
    EXPECT_TRUE(tracker.isSaved(picture));

    // A file drawn as audio goes through the MP3 route of its message.
    ASSERT_EQ(call("POST", QStringLiteral("/storage/v1/object/documents/chat_uploads/r/memo.ogg"), "OggS", "audio/ogg").status, 200);
    const Json send{{"id", "voice1"}, {"room_id", roomId}, {"content", ""}, {"message_type", "file"},
                    {"file_url", "chat_uploads/r/memo.ogg"}};
    ASSERT_EQ(call("POST", QStringLiteral("/api/v1/chat/send"), toJsonBytes(send)).status, 200);
    ChatMessage voice = message(MessageType::file, QString(), QStringLiteral("chat_uploads/r/memo.ogg"));
    voice.id = QStringLiteral("voice1");
    voice.fileName = QStringLiteral("memo.opus");
    test::waitForTask(saveMessageToDevice(&window.window, voice, env));
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/chat/media/voice1/audio.mp3")).size(), 1);
    EXPECT_TRUE(savedFiles().contains(QStringLiteral("memo.mp3"))) << savedFiles().join(',').toStdString();
}

TEST(MessageHandoffCompose, SendExternallyAsksTheOpenRoomsComposerOnly)
{
    StateContainer root;
    ChatRoom open;
    open.id = QStringLiteral("room-1");
    open.hasExternalParticipants = true;
    StateContainer scope(root, {selectedChatProvider.overrideWithValue(std::optional<ChatRoom>(open))});

    ChatMessage placed;
    placed.id = QStringLiteral("elsewhere");
    placed.roomId = QStringLiteral("parent");
    placed.content = QStringLiteral("from the parent");
    sendExternallyFromComposer(scope, placed);
    EXPECT_EQ(scope.read(externalComposeRequestProvider).state(), std::nullopt);

    ChatMessage here;
    here.id = QStringLiteral("m7");
    here.roomId = QStringLiteral("room-1");
    here.content = QStringLiteral("Quote for @[user:u1:Ann]");
    here.fileUrl = QStringLiteral("https://h/a.pdf");
    here.mailAttachments = std::vector<Json>{Json{{"name", "a.pdf"}}};
    sendExternallyFromComposer(scope, here);
    ExternalComposeRequest expected;
    expected.content = here.content;
    expected.hasFile = true;
    expected.hasMailAttachments = true;
    expected.roomId = QStringLiteral("room-1");
    expected.sourceMessageId = QStringLiteral("m7");
    EXPECT_EQ(scope.read(externalComposeRequestProvider).state(), std::optional<ExternalComposeRequest>(expected));

    // An empty attachment list is no attachment.
    here.fileUrl.reset();
    here.mailAttachments = std::vector<Json>{};
    sendExternallyFromComposer(scope, here);
    const std::optional<ExternalComposeRequest> again = scope.read(externalComposeRequestProvider).state();
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->hasFile);
    EXPECT_FALSE(again->hasMailAttachments);
}

class StageForWendoTest : public ::testing::Test
{
protected:
    static AssistantRoomFinder answering(std::optional<QString> roomId)
    {
        return [roomId]() -> QCoro::Task<std::optional<QString>> {
            return [](std::optional<QString> id) -> QCoro::Task<std::optional<QString>> { co_return id; }(roomId);
        };
    }

    StateContainer state;
    test::SnackWindow window;
};

TEST_F(StageForWendoTest, OpensTheAssistantRoomWithTheTextInFrontOfItsDraftAndSendsNothing)
{
    DraftsNotifier& drafts = state.read(draftsNotifierProvider);
    drafts.setText(QStringLiteral("wendo"), QStringLiteral("half a thought"));
    ChatMessage image;
    image.id = QStringLiteral("m1");
    image.roomId = QStringLiteral("room-1");
    image.messageType = MessageType::image;
    image.fileUrl = QStringLiteral("https://h/pic.jpg");
    const std::optional<std::function<void()>> ask =
        askWendoAction(&window.window, state, image, false, false, answering(QStringLiteral("wendo")));
    ASSERT_TRUE(ask);
    (*ask)();
    test::pumpUntil([&] { return state.read(chatSelectHookProvider).state().has_value(); });
    EXPECT_EQ(state.read(chatSelectHookProvider).state(), std::optional<QString>(QStringLiteral("wendo")));
    EXPECT_EQ(drafts.state().draftsByChatId.value(QStringLiteral("wendo")),
              QStringLiteral("https://h/pic.jpg\nhalf a thought"));

    // An empty draft gets the text alone.
    test::waitForTask(stageForWendo(&window.window, state, QStringLiteral("hello"), answering(QStringLiteral("other"))));
    EXPECT_EQ(drafts.state().draftsByChatId.value(QStringLiteral("other")), QStringLiteral("hello"));
    EXPECT_EQ(window.snacks->currentText(), QString());

    EXPECT_FALSE(askWendoAction(&window.window, state, image, false, true, answering(QStringLiteral("wendo"))));
}

TEST_F(StageForWendoTest, WithoutTheAssistantRoomItSaysSoAndTouchesNothing)
{
    test::waitForTask(stageForWendo(&window.window, state, QStringLiteral("hello"), answering(std::nullopt)));
    EXPECT_EQ(window.snacks->currentText(), QStringLiteral("Couldn't reach Wendo. Check your connection."));
    EXPECT_EQ(state.read(chatSelectHookProvider).state(), std::nullopt);
    EXPECT_TRUE(state.read(draftsNotifierProvider).state().draftsByChatId.isEmpty());
}

TEST(MessageHandoffForward, AlbumHeadsForwardTheWholeAlbum)
{
    ChatMessage head;
    head.id = QStringLiteral("a1");
    ChatMessage second;
    second.id = QStringLiteral("a2");
    QStringList forwarded;
    auto one = [&](const ChatMessage& m) { forwarded.append(m.id); };
    auto many = [&](const QList<ChatMessage>& ms) {
        for (const ChatMessage& m : ms)
            forwarded.append(QStringLiteral("all:") + m.id);
    };
    const auto album = forwardAction(head, false, true, one, many, {head, second});
    ASSERT_TRUE(album);
    (*album)();
    const auto single = forwardAction(second, false, false, one, many, {});
    ASSERT_TRUE(single);
    (*single)();
    EXPECT_EQ(forwarded, (QStringList{QStringLiteral("all:a1"), QStringLiteral("all:a2"), QStringLiteral("a2")}));
    EXPECT_FALSE(forwardAction(head, true, false, one, many, {}));
}

} // namespace
} // namespace tolvik
