#include "providers/chat/media/chat_media_saves.h"
#include "screens/chat/message_bubble_wiring.h"

#include "providers/chat/media/chat_media_account.h"
#include "services/cache/chat_media_download_service.h"
#include "services/media/chat_audio_session.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "widgets/chat/media/video_player_cache.h"

#include <gtest/gtest.h>

#include <QImage>

#include <memory>

namespace tolvik {
namespace {

// A player that is always ready; the cache only keeps and disposes it.
class ReadyVideoPlayer final : public VideoPlayer
{
public:
    QCoro::Task<void> initialize(QUrl) override { co_return; }
    bool isInitialized() const override { return true; }
    double aspectRatio() const override { return 1; }
    bool isPlaying() const override { return false; }
    void play() override {}
    void pause() override {}
    void setLooping(bool) override {}
    QImage currentFrame() const override { return {}; }
};

TEST(ChatMediaServices, EachAccountHasItsOwnAndItsLoadedVideosGoAtItsSignOut)
{
    test::TestProcessContext process;
    test::TestSession ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSession bob(process, process.account(QStringLiteral("bob@example.com")));
    ChatAudioSession focus;
    ChatMediaAccountNotifier adasHolder(ada.session(), focus);
    ChatMediaAccountNotifier bobsHolder(bob.session(), focus);
    const ChatMediaServices adas = chatMediaServicesOf(adasHolder);
    const ChatMediaServices bobs = chatMediaServicesOf(bobsHolder);

    // One set per account, the same each time it is asked for, nothing shared between accounts.
    const auto members = [](const ChatMediaServices& s) {
        return std::vector<const void*>{s.media,           s.signer,       s.imageFiles, s.audioFiles, s.files,
                                        s.imageDimensions, s.linkPreviews, s.polls.get(), s.mp3,        s.videos};
    };
    // A second holder over the same session (another window of the account) shares the set.
    ChatMediaAccountNotifier adasOther(ada.session(), focus);
    const ChatMediaServices again = chatMediaServicesOf(adasOther);
    EXPECT_EQ(members(again), members(adas));
    const std::vector<const void*> adaMembers = members(adas);
    const std::vector<const void*> bobMembers = members(bobs);
    for (size_t i = 0; i < adaMembers.size(); ++i) {
        EXPECT_NE(adaMembers[i], nullptr) << i;
        EXPECT_NE(adaMembers[i], bobMembers[i]) << i;
    }

    // Ada's players are disposed by her sign-out; Bob's stay with him.
    adas.videos->put(QStringLiteral("https://cdn.example/a.mp4"), std::make_unique<ReadyVideoPlayer>());
    bobs.videos->put(QStringLiteral("https://cdn.example/b.mp4"), std::make_unique<ReadyVideoPlayer>());
    ada.signOut();
    EXPECT_EQ(adas.videos->size(), 0);
    EXPECT_EQ(bobs.videos->size(), 1);
}

// The window's saves of chat media go out as its account: none while signed out, Ada's with her
// token, and after a switch Bob's with his, never Ada's.
TEST(ChatMediaServices, TheWindowsMediaSavesSpeakAsItsAccount)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    test::TestWindow window(process);
    const QString path = QStringLiteral("/api/v1/mail/chat-messages/m1/attachments/a1");
    const QString url = process.backend().baseUrl().toString() + path;
    const auto saveAndHeardToken = [&](const ChatMediaSaves& downloads) {
        DownloadFileOptions options;
        options.authorized = true;
        options.silent = true;
        test::waitForTask(downloads.saveFile(nullptr, url, QStringLiteral("a.pdf"), options));
        const auto heard = process.backend()->requestsTo(path, "GET");
        return heard.isEmpty() ? QByteArray() : heard.last().bearerToken();
    };
    EXPECT_FALSE(ChatMediaSaves::of(window.state()));

    window.signIn(ada);
    const std::optional<ChatMediaSaves> adas = ChatMediaSaves::of(window.state());
    ASSERT_TRUE(adas);
    EXPECT_EQ(saveAndHeardToken(*adas), ada.credentials().currentToken()->toUtf8());

    window.signOut();
    EXPECT_FALSE(ChatMediaSaves::of(window.state()));
    window.signIn(bob);
    const std::optional<ChatMediaSaves> bobs = ChatMediaSaves::of(window.state());
    ASSERT_TRUE(bobs);
    EXPECT_EQ(saveAndHeardToken(*bobs), bob.credentials().currentToken()->toUtf8());
}

} // namespace
} // namespace tolvik
