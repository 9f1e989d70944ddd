#include "screens/chat/message_bubble_wiring.h"

#include "services/chat/poll_service.h"
#include "services/link_preview/link_preview_service.h"
#include "services/media/chat_audio_mp3_service.h"
#include "support/test_session.h"
#include "widgets/chat/video_player_cache.h"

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
    const ChatMediaServices adas = chatMediaServicesOf(ada.session());
    const ChatMediaServices bobs = chatMediaServicesOf(bob.session());

    // One set per account, the same each time it is asked for, nothing shared between accounts.
    const auto members = [](const ChatMediaServices& s) {
        return std::vector<const void*>{s.media,           s.signer,       s.imageFiles, s.audioFiles, s.files,
                                        s.imageDimensions, s.linkPreviews, s.polls,      s.mp3,        s.videos};
    };
    const ChatMediaServices again = chatMediaServicesOf(ada.session());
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

} // namespace
} // namespace tolvik
