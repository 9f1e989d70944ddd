#include "providers/chat/composer/message_input_binding.h"

#include "database/chat_db_test_support.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/chat/composer/composer_state_providers.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/drafts/drafts_notifier.h"
#include "providers/presence/chat_presence_service.h"
#include "providers/state/state_container.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/test_session.h"

#include "services/media/stable_key_cache_manager.h"
#include "services/session/account_session.h"

#include <QFile>
#include <QTemporaryDir>

namespace tolvik::test {
namespace {

// What the window shows: the open room and the signed-in user, set by the test.
const Provider<ValueNotifier<std::optional<ChatRoom>>> bindingTestRoom{
    "bindingTestRoom", [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<ChatRoom>>>(); }};
const Provider<ValueNotifier<std::optional<QString>>> bindingTestViewer{
    "bindingTestViewer", [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(); }};

struct BindingTypingFrame
{
    QString roomId;
    bool typing;
    bool operator==(const BindingTypingFrame&) const = default;
};

class MessageInputBindingTest : public ChatDbTest
{
protected:
    void SetUp() override
    {
        db();
        window = std::make_unique<StateContainer>();
        ChatPresenceService::Options options;
        options.send = [this](const QString& roomId, bool typing, const std::optional<QString>&) {
            frames.append({roomId, typing});
        };
        options.typingStarted = [](const QString&) {};
        options.fallbackUserId = [this] { return window->read(bindingTestViewer).state(); };
        screen = std::make_unique<StateContainer>(
            *window,
            std::vector<ProviderOverride>{
                selectedChatProvider.overrideWith([](Watch& w) { return w.watch(bindingTestRoom); }),
                chatViewerIdProvider.overrideWith([](Watch& w) { return w.watch(bindingTestViewer); }),
                chatPresenceServiceProvider.overrideWith(
                    [options](StateContainer&) { return std::make_unique<ChatPresenceService>(options); }),
            });
        window->read(bindingTestViewer).setState(QStringLiteral("u-a"));
    }

    void TearDown() override
    {
        composer.reset();
        screen.reset();
        window.reset();
    }

    void open(const QString& roomId)
    {
        ChatRoom room;
        room.id = roomId;
        window->read(bindingTestRoom).setState(room);
    }

    void makeComposer()
    {
        MessageInputState::Deps deps = messageInputDepsFor(*screen);
        deps.drafts = &helper().drafts();
        composer = std::make_unique<MessageInputState>(MessageInputState::Callbacks{}, deps);
        followSelectedRoomAndAccount(*composer, *screen);
        settle();
    }

    void settle()
    {
        ASSERT_TRUE(pumpUntil([this] { return composer->drafts().loadsRunning() == 0; }));
    }

    FakeClock clock;
    QList<BindingTypingFrame> frames;
    std::unique_ptr<StateContainer> window;
    std::unique_ptr<StateContainer> screen;
    std::unique_ptr<MessageInputState> composer;
};

TEST_F(MessageInputBindingTest, FollowsTheOpenRoomWithTypingPreviewsAndRememberedDrafts)
{
    open(QStringLiteral("r1"));
    window->read(draftsNotifierProvider).setText(QStringLiteral("r2"), QStringLiteral("left in r2"));
    makeComposer();
    EXPECT_EQ(composer->currentChatId(), QStringLiteral("r1"));

    composer->userEdited(QStringLiteral("hello"));
    EXPECT_TRUE(screen->read(typingStatusProvider(QStringLiteral("r1"))).state());
    EXPECT_EQ(frames, (QList<BindingTypingFrame>{{QStringLiteral("r1"), true}}));
    clock.advanceMs(1000);
    EXPECT_EQ(window->read(draftsNotifierProvider).state().draftsByChatId.value(QStringLiteral("r1")),
              QStringLiteral("hello"));

    // The same room again (a refreshed record) changes nothing; another one switches.
    open(QStringLiteral("r1"));
    EXPECT_EQ(composer->text(), QStringLiteral("hello"));
    open(QStringLiteral("r2"));
    settle();
    EXPECT_EQ(composer->text(), QStringLiteral("left in r2"));
    EXPECT_EQ(frames.last(), (BindingTypingFrame{QStringLiteral("r1"), false}));

    // Another account signing in empties the composer and writes nothing for it.
    window->read(bindingTestViewer).setState(QStringLiteral("u-b"));
    EXPECT_TRUE(composer->text().isEmpty());
    EXPECT_EQ(composer->draftOwnerId(), QStringLiteral("u-b"));
    clock.advanceMs(5000);
    EXPECT_EQ(window->read(draftsNotifierProvider).state().draftsByChatId.value(QStringLiteral("r2")),
              QStringLiteral("left in r2"));
}

// A send the queue could not keep comes back to its room's composer before what was typed since;
// one for another room waits there for that room's composer.
TEST_F(MessageInputBindingTest, AHandedBackSendGoesBeforeWhatWasTypedSinceInItsOwnRoom)
{
    open(QStringLiteral("r1"));
    makeComposer();
    followComposeRequests(*composer, *screen);
    composer->userEdited(QStringLiteral("typed since"));

    auto& requests = screen->read(externalComposeRequestProvider);
    const auto handBack = [&](const char* roomId, const char* text) {
        ExternalComposeRequest back;
        back.roomId = QString::fromLatin1(roomId);
        back.content = QString::fromLatin1(text);
        back.givenBack = true;
        requests.setState(back);
        test::drainEvents();
        return back;
    };
    const ExternalComposeRequest other = handBack("r2", "for r2");
    EXPECT_EQ(composer->text(), QStringLiteral("typed since"));
    EXPECT_EQ(requests.state(), other) << "kept for its own room";

    handBack("r1", "not kept");
    EXPECT_EQ(composer->text(), QStringLiteral("not kept\ntyped since"));
    EXPECT_EQ(requests.state(), std::nullopt);
}

// A file the composer just uploaded goes into the uploading account's media caches, and into
// nobody's once another account signed in on the window before the upload ended; a queued send
// that ends after its account signed out wakes no engine (under valgrind: reads nothing freed).
TEST(MessageInputBindingUploads, AnUploadedFileIsKeptInTheUploadingAccountsCachesOnly)
{
    TestProcessContext process;
    TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    TestWindow window(process);
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("shot.png"));
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("png bytes");
    file.close();
    const QString first = QStringLiteral("https://cdn.example/rooms/r1/first.png");
    const QString late = QStringLiteral("https://cdn.example/rooms/r1/late.png");

    AccountSession& adas = window.signIn(ada);
    const MessageInputState::Deps deps = messageInputDepsFor(window.state());
    ASSERT_TRUE(deps.media.keepUploaded);
    deps.media.keepUploaded(picture, QStringLiteral("image/png"), first);
    EXPECT_TRUE(adas.chatImageFiles().getFileFromCache(first));

    AccountSession& bobs = window.signIn(bob);
    deps.media.keepUploaded(picture, QStringLiteral("image/png"), late);
    EXPECT_FALSE(bobs.chatImageFiles().getFileFromCache(late));
    EXPECT_FALSE(bobs.chatImageFiles().getFileFromCache(first));

    const MessageInputState::Deps bobsDeps = messageInputDepsFor(window.state());
    ASSERT_TRUE(bobsDeps.media.onMessageQueued);
    window.signOut();
    bobsDeps.media.onMessageQueued();
    deps.media.onMessageQueued();
    EXPECT_EQ(window.state().session(), nullptr);
}

} // namespace
} // namespace tolvik::test
