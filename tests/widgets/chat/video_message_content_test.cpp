#include "widgets/chat/media/video_message_content.h"

#include "core/theme/theme_controller.h"
#include "models/chat/media/video_analysis.h"
#include "models/chat/media/video_analysis_retries_exhausted.h"
#include "services/chat/chat_service.h"
#include "services/chat/chat_video_source.h"
#include "services/media/stable_key_cache_manager.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "widgets/chat/media/bubble_media_actions.h"
#include "widgets/chat/media/media_analysis_status.h"
#include "widgets/chat/transcript/message_bubble.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace tolvik {
namespace {

// A player that loads when told to (or at once), with a frame and a shape.
class FakeVideoPlayer final : public VideoPlayer
{
public:
    explicit FakeVideoPlayer(bool loadsAtOnce, double ratio) : _loadsAtOnce(loadsAtOnce), _ratio(ratio) {}

    QCoro::Task<void> initialize(QUrl source) override
    {
        sources.append(source);
        if (!_loadsAtOnce)
            co_await _loaded.task();
        _initialized = true;
    }
    bool isInitialized() const override { return _initialized; }
    double aspectRatio() const override { return _initialized ? _ratio : 0; }
    bool isPlaying() const override { return _playing; }
    void play() override
    {
        _playing = true;
        Q_EMIT changed();
    }
    void pause() override
    {
        _playing = false;
        Q_EMIT changed();
    }
    void setLooping(bool on) override { looping = on; }
    QImage currentFrame() const override
    {
        QImage frame(16, 9, QImage::Format_RGB32);
        frame.fill(Qt::darkCyan);
        return frame;
    }

    void finishLoading() { _loaded.complete(); }
    void failLoading() { _loaded.fail(std::runtime_error("unreadable")); }

    QList<QUrl> sources;
    bool looping = false;

private:
    bool _loadsAtOnce;
    double _ratio;
    bool _initialized = false;
    bool _playing = false;
    Completer<void> _loaded;
};

// A private player cache, a device folder and a file cache; players load at once unless told.
struct VideoFixture
{
    VideoControllerCache cache;
    QTemporaryDir device;
    QTemporaryDir cacheDir;
    StableKeyCacheManager files{cacheDir.path(), 3600, 10};
    QList<QPointer<FakeVideoPlayer>> made;
    bool loadsAtOnce = true;
    double ratio = 16.0 / 9.0;
    bool online = true;

    VideoFixture()
    {
        cache.setPlayerFactory([this] {
            auto player = std::make_unique<FakeVideoPlayer>(loadsAtOnce, ratio);
            made.append(player.get());
            return player;
        });
    }

    VideoPreviewDeps deps()
    {
        VideoPreviewDeps d;
        d.cache = &cache;
        d.source = accountVideoSources({&files, nullptr, [this] { return online; }});
        return d;
    }

    QString deviceFile(const QString& name)
    {
        const QString path = device.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("mp4");
        return QUrl::fromLocalFile(path).toString();
    }

    VideoPreviewInputs own(const QString& url, bool note = false)
    {
        return {url, QStringLiteral("m-") + url.section(u'/', -1), true, true, note};
    }
};

bool settled(const VideoPreview& preview)
{
    return preview.look() != VideoPreview::Look::loading;
}

TEST(VideoControllerCache, SevenVideosLeaveSixPlayersAndDisposeTheLeastRecentlyUsed)
{
    VideoFixture f;
    QList<QPointer<VideoPlayer>> players;
    for (int i = 1; i <= 6; ++i) {
        auto player = std::make_unique<FakeVideoPlayer>(true, 1.0);
        players.append(player.get());
        f.cache.put(QStringLiteral("v%1").arg(i), std::move(player));
    }
    // A hit becomes the most recently used: the seventh evicts v2, not v1.
    EXPECT_EQ(f.cache.get(QStringLiteral("v1")), players[0].data());
    auto seventh = std::make_unique<FakeVideoPlayer>(true, 1.0);
    QPointer<VideoPlayer> last(seventh.get());
    f.cache.put(QStringLiteral("v7"), std::move(seventh));
    EXPECT_EQ(f.cache.size(), VideoControllerCache::kCapacity);
    EXPECT_TRUE(players[1].isNull());
    EXPECT_FALSE(players[0].isNull());
    EXPECT_TRUE(f.cache.holds(last));
    EXPECT_FALSE(f.cache.holds(nullptr));
    EXPECT_EQ(f.cache.get(QStringLiteral("v2")), nullptr);
    EXPECT_EQ(f.cache.urls(), (QStringList{"v3", "v4", "v5", "v6", "v1", "v7"}));

    // A newer player of a shown address replaces the entry; the shown one lives until let go.
    f.cache.use(players[2]);
    f.cache.put(QStringLiteral("v3"), std::make_unique<FakeVideoPlayer>(true, 1.0));
    ASSERT_FALSE(players[2].isNull());
    EXPECT_FALSE(f.cache.holds(players[2]));
    f.cache.release(players[2]);
    EXPECT_TRUE(players[2].isNull());

    f.cache.clear();
    EXPECT_EQ(f.cache.size(), 0);
    EXPECT_TRUE(players[0].isNull());
    EXPECT_TRUE(last.isNull());
}

TEST(VideoControllerCache, WhereNothingDecodesTheDefaultPlayerFailsItsLoadWithoutBlocking)
{
    if (videoDecodingAvailable())
        GTEST_SKIP() << "this system decodes video";
    // The multimedia backend blocks while building a player without decoders: none is built.
    const std::unique_ptr<VideoPlayer> player = makeVideoPlayer();
    EXPECT_THROW(test::waitForTask(player->initialize(QUrl(QStringLiteral("https://media.example/v.mp4")))),
                 std::exception);
    EXPECT_FALSE(player->isInitialized());
}

TEST(VideoPreview, PreviewsOfOneAddressShareOneCachedPlayer)
{
    VideoFixture f;
    const QString url = f.deviceFile(QStringLiteral("a.mp4"));
    VideoPreview first(f.own(url), f.deps());
    ASSERT_TRUE(test::pumpUntil([&] { return settled(first); }));
    ASSERT_EQ(first.look(), VideoPreview::Look::ready);
    VideoPreview second(f.own(url), f.deps());
    // The cached player is adopted at once, without loading again.
    EXPECT_EQ(second.look(), VideoPreview::Look::ready);
    EXPECT_EQ(second.controller(), first.controller());
    ASSERT_EQ(f.made.size(), 1);
    EXPECT_EQ(f.made[0]->sources, QList<QUrl>{QUrl(url)});
    EXPECT_TRUE(f.cache.holds(first.controller()));
}

TEST(VideoPreview, OnlyTheViewersOwnMessageMayNameAFileOfThisDevice)
{
    VideoFixture f;
    const QString url = f.deviceFile(QStringLiteral("private.mp4"));
    VideoPreviewInputs theirs = f.own(url);
    theirs.ownMessage = false;
    VideoPreview preview(theirs, f.deps());
    ASSERT_TRUE(test::pumpUntil([&] { return settled(preview); }));
    EXPECT_EQ(preview.look(), VideoPreview::Look::error);
    EXPECT_TRUE(f.made.isEmpty());

    // Not even through the player the viewer's own message of that file left in the cache.
    VideoPreview mine(f.own(url), f.deps());
    ASSERT_TRUE(test::pumpUntil([&] { return settled(mine); }));
    ASSERT_EQ(mine.look(), VideoPreview::Look::ready);
    VideoPreview again(theirs, f.deps());
    EXPECT_EQ(again.look(), VideoPreview::Look::error);
    EXPECT_EQ(again.controller(), nullptr);
    again.retry();
    EXPECT_EQ(again.look(), VideoPreview::Look::error);
}

TEST(VideoPreview, RemoteVideosWaitForTheSendAndShowRetryOffline)
{
    VideoFixture f;
    const QString remote = QStringLiteral("https://media.example/chat/v.mp4");

    // Pending and not on disk: it keeps its loading look and asks for nothing.
    VideoPreviewInputs pending{remote, QStringLiteral("m1"), false, false, false};
    VideoPreview waiting(pending, f.deps());
    test::drainEvents();
    EXPECT_EQ(waiting.look(), VideoPreview::Look::loading);
    EXPECT_TRUE(waiting.showsPlayBadge());
    EXPECT_TRUE(f.made.isEmpty());

    // Sent, offline and not cached: Retry at once; a copy on disk plays after the tap.
    f.online = false;
    VideoPreviewInputs sent = pending;
    sent.isSent = true;
    VideoPreview offline(sent, f.deps());
    ASSERT_TRUE(test::pumpUntil([&] { return settled(offline); }));
    EXPECT_EQ(offline.look(), VideoPreview::Look::error);
    EXPECT_FALSE(offline.showsPlayBadge());
    EXPECT_TRUE(f.made.isEmpty());
    const CachedMediaFile copy = f.files.putFile(remote, "mp4-bytes", QStringLiteral("mp4"));
    offline.retry();
    ASSERT_TRUE(test::pumpUntil([&] { return settled(offline); }));
    EXPECT_EQ(offline.look(), VideoPreview::Look::ready);
    ASSERT_EQ(f.made.size(), 1);
    EXPECT_EQ(f.made[0]->sources, QList<QUrl>{QUrl::fromLocalFile(copy.path)});
}

TEST(VideoPreview, APlayerThatDoesNotLoadWithinFifteenSecondsShowsRetry)
{
    test::FakeClock clock;
    VideoFixture f;
    f.loadsAtOnce = false;
    const QString url = f.deviceFile(QStringLiteral("slow.mp4"));
    VideoPreview preview(f.own(url), f.deps());
    ASSERT_TRUE(test::pumpUntil([&] { return f.made.size() == 1; }));
    clock.advanceMs(VideoPreview::kInitTimeoutMs - 1);
    test::drainEvents();
    EXPECT_EQ(preview.look(), VideoPreview::Look::loading);
    clock.advanceMs(1);
    ASSERT_TRUE(test::pumpUntil([&] { return settled(preview); }));
    EXPECT_EQ(preview.look(), VideoPreview::Look::error);
    EXPECT_EQ(f.cache.size(), 0);

    // A failed load shows Retry too; the tap loads again.
    preview.retry();
    ASSERT_TRUE(test::pumpUntil([&] { return f.made.size() == 2; }));
    f.made[1]->failLoading();
    ASSERT_TRUE(test::pumpUntil([&] { return settled(preview); }));
    EXPECT_EQ(preview.look(), VideoPreview::Look::error);
    preview.retry();
    ASSERT_TRUE(test::pumpUntil([&] { return f.made.size() == 3; }));
    f.made[2]->finishLoading();
    ASSERT_TRUE(test::pumpUntil([&] { return settled(preview); }));
    EXPECT_EQ(preview.look(), VideoPreview::Look::ready);
}

TEST(VideoPreview, AVideoNoteLoopsInPlaceAndHidesItsBadgeOnlyWhilePlaying)
{
    VideoFixture f;
    VideoPreview note(f.own(f.deviceFile(QStringLiteral("note.mp4")), true), f.deps());
    int reports = 0;
    QObject::connect(&note, &VideoPreview::aspectRatioKnown, [&reports] { ++reports; });
    ASSERT_TRUE(test::pumpUntil([&] { return settled(note); }));
    ASSERT_EQ(note.look(), VideoPreview::Look::ready);
    EXPECT_TRUE(f.made[0]->looping);
    EXPECT_FALSE(note.isPlaying());
    EXPECT_TRUE(note.showsPlayBadge());
    note.togglePlay();
    EXPECT_TRUE(note.isPlaying());
    EXPECT_FALSE(note.showsPlayBadge());
    note.togglePlay();
    EXPECT_FALSE(f.made[0]->isPlaying());
    EXPECT_TRUE(note.showsPlayBadge());
    // Notes never report a shape: their box is a circle.
    EXPECT_EQ(reports, 0);
}

TEST(VideoPreview, AnEvictedPlayerIsNeverUsedAgainByThePreviewShowingIt)
{
    VideoFixture f;
    VideoPreview shown(f.own(f.deviceFile(QStringLiteral("first.mp4"))), f.deps());
    ASSERT_TRUE(test::pumpUntil([&] { return settled(shown); }));
    QPointer<VideoPlayer> player = shown.controller();
    for (int i = 0; i < VideoControllerCache::kCapacity; ++i) {
        VideoPreview other(f.own(f.deviceFile(QStringLiteral("o%1.mp4").arg(i))), f.deps());
        ASSERT_TRUE(test::pumpUntil([&] { return settled(other); }));
    }
    EXPECT_TRUE(player.isNull());
    EXPECT_EQ(shown.controller(), nullptr);
    EXPECT_EQ(shown.look(), VideoPreview::Look::loading);
    shown.togglePlay(); // nothing to play, nothing to crash
    EXPECT_EQ(f.cache.size(), VideoControllerCache::kCapacity);
}

ChatMessage videoTestMessage(std::optional<QString> fileUrl, const QString& content = QStringLiteral("🎥 Video"))
{
    ChatMessage message;
    message.id = QStringLiteral("vid-1");
    message.roomId = QStringLiteral("r1");
    message.messageType = MessageType::video;
    message.content = content;
    message.fileName = QStringLiteral("clip.mp4");
    message.fileUrl = std::move(fileUrl);
    return message;
}

TEST(VideoMessageContent, TheBoxFollowsTheKeptRatioAndATapOpensTheVideo)
{
    VideoFixture f;
    // A sent video of the viewer's names a plain path: "file://" would mean it is still uploading.
    const QString url = QUrl(f.deviceFile(QStringLiteral("clip.mp4"))).toLocalFile();
    struct Case
    {
        std::optional<double> kept;
        double drawn;
    };
    for (const Case& c : {Case{std::nullopt, 4.0 / 3.0}, Case{0.4, 0.5625}, Case{3.0, 1.7778}}) {
        MessageContentInput input(videoTestMessage(url), currentTokens());
        input.isOwn = true;
        input.viewportWidth = 1000;
        input.state.videoAspectRatio = c.kept;
        int opened = 0;
        input.actions.openMediaViewer = [&opened](const QList<ChatMessage>& items, int) { opened += int(items.size()); };
        VideoMessageContent content(input, nullptr, nullptr, nullptr, f.deps());
        content.setScreenHeight(2000);
        content.layout(600);
        const QRectF box = content.boxRect();
        EXPECT_LE(box.width(), 504) << c.drawn;
        EXPECT_NEAR(box.width() / box.height(), c.drawn, 1e-6) << c.drawn;
        EXPECT_TRUE(content.showsTimePill());
        content.mousePress(box.center().toPoint(), Qt::LeftButton);
        content.mouseRelease(box.center().toPoint(), Qt::LeftButton);
        EXPECT_EQ(opened, 1);
    }

    // A caption takes the time from the video; without an address there is nothing to tap.
    MessageContentInput captioned(videoTestMessage(url, QStringLiteral("Our launch")), currentTokens());
    EXPECT_FALSE(VideoMessageContent(captioned, nullptr, nullptr, nullptr, f.deps()).showsTimePill());
    MessageContentInput bare(videoTestMessage(std::nullopt), currentTokens());
    bool opened = false;
    bare.actions.openMediaViewer = [&opened](const QList<ChatMessage>&, int) { opened = true; };
    VideoMessageContent placeholder(bare, nullptr, nullptr, nullptr, f.deps());
    placeholder.layout(600);
    const QPoint centre = placeholder.boxRect().center().toPoint();
    EXPECT_FALSE(placeholder.mousePress(centre, Qt::LeftButton).handled);
    placeholder.mouseRelease(centre, Qt::LeftButton);
    EXPECT_FALSE(opened);
    EXPECT_EQ(placeholder.preview(), nullptr);
}

TEST(VideoMessageContent, AVideoNoteIsA240PointCircleThatPlaysOnTap)
{
    VideoFixture f;
    ChatMessage message = videoTestMessage(QUrl(f.deviceFile(QStringLiteral("n.mp4"))).toLocalFile());
    message.aiContext = Json{{"is_video_note", true}};
    ASSERT_TRUE(message.isVideoNote());
    MessageContentInput input(message, currentTokens());
    input.isOwn = true;
    bool opened = false;
    input.actions.openMediaViewer = [&opened](const QList<ChatMessage>&, int) { opened = true; };
    VideoMessageContent content(input, nullptr, nullptr, nullptr, f.deps());
    content.layout(600);
    EXPECT_EQ(content.boxRect().size(), QSizeF(240, 240));
    EXPECT_FALSE(content.showsTimePill());
    ASSERT_TRUE(test::pumpUntil([&] { return settled(*content.preview()); }));
    const QPoint centre = content.boxRect().center().toPoint();
    content.mousePress(centre, Qt::LeftButton);
    content.mouseRelease(centre, Qt::LeftButton);
    EXPECT_TRUE(content.preview()->isPlaying());
    EXPECT_FALSE(opened);
}

MessageContentInput analysedVideo(const Json& inputVideo)
{
    ChatMessage message = videoTestMessage(QStringLiteral("https://media.example/v.mp4"));
    message.aiContext = Json{{"input_video", inputVideo}};
    return MessageContentInput(message, currentTokens());
}

TEST(VideoMessageContent, AnalysisFailuresOfferRetryUntilTheThirdAttempt)
{
    struct Case
    {
        Json video;
        bool refused;
        QString text;
    };
    const Case cases[] = {
        {Json{{"analysis_status", "failed"}, {"attempts", 2}}, false, QStringLiteral("Couldn't analyse · Retry")},
        {Json{{"analysis_status", "failed"}, {"attempts", 3}}, false, QStringLiteral("Couldn't analyse this video")},
        {Json{{"analysis_status", "failed"}, {"attempts", 1}}, true, QStringLiteral("Couldn't analyse this video")},
    };
    for (const Case& c : cases) {
        MessageContentInput input = analysedVideo(c.video);
        input.state.analysisRetriesRefused = c.refused;
        input.actions.retryVideoAnalysis = []() -> QCoro::Task<void> { co_return; };
        std::unique_ptr<MediaAnalysisStatus> status(buildVideoAnalysisStatus(input));
        ASSERT_TRUE(status);
        EXPECT_EQ(status->failedText(), c.text) << c.video.dump();
    }
    MessageContentInput done = analysedVideo(Json{{"analysis_status", "complete"}, {"summary", "A demo"}});
    std::unique_ptr<MediaAnalysisStatus> result(buildVideoAnalysisStatus(done));
    EXPECT_EQ(result->shown(), MediaAnalysisStatus::Shown::result);
    EXPECT_EQ(buildVideoAnalysisStatus(MessageContentInput(videoTestMessage(std::nullopt), currentTokens())), nullptr);
}

TEST(BubbleMediaActions, ARefusedAnalysisRetryShowsTheFinalTextForTheBubblesLife)
{
    MessageBubbleContext context;
    int asked = 0;
    context.mediaCalls.retryVideoAnalysis = [&asked](QString) -> QCoro::Task<std::optional<Json>> {
        ++asked;
        throw VideoAnalysisRetriesExhausted();
        co_return std::nullopt;
    };
    MessageBubble bubble(std::make_shared<const MessageBubbleContext>(context));
    MessageBubbleInputs in;
    in.message = analysedVideo(Json{{"analysis_status", "failed"}, {"attempts", 1}}).message;
    in.message.fileUrl.reset(); // the line needs no player
    bubble.bind(in);
    bubble.resize(700, bubble.heightForWidth(700));
    auto status = [&bubble] { return bubble.findChild<MediaAnalysisStatus*>(QStringLiteral("videoAnalysisStatus")); };
    ASSERT_TRUE(status());
    EXPECT_EQ(status()->failedText(), QStringLiteral("Couldn't analyse · Retry"));
    status()->retry();
    ASSERT_TRUE(test::pumpUntil([&] {
        return status() && status()->failedText() == QStringLiteral("Couldn't analyse this video");
    }));
    EXPECT_EQ(asked, 1);
    // The same message bound again keeps the refusal.
    bubble.bind(in);
    test::drainEvents();
    ASSERT_TRUE(status());
    EXPECT_EQ(status()->failedText(), QStringLiteral("Couldn't analyse this video"));
}

TEST(BubbleMediaActions, RetriesPutTheBackendsAnswerIntoTheRoomAndSwallowOtherFailures)
{
    auto actions = std::make_shared<BubbleMediaActions>([] {});
    MessageMediaCalls calls;
    QList<ChatMessage> applied;
    calls.applyServerRow = [&applied](const QString& roomId, const Json& row) {
        EXPECT_EQ(roomId, QStringLiteral("r1"));
        if (const std::optional<ChatMessage> message = ChatService::mapToChatMessage(row))
            applied.append(*message);
    };
    const Json row{{"id", "vid-1"},         {"room_id", "r1"},       {"sender_id", "u1"},
                   {"content", "🎥 Video"}, {"message_type", "video"}, {"created_at", "2025-03-07T10:00:00Z"},
                   {"ai_context", {{"input_video", {{"analysis_status", "queued"}, {"attempts", 2}}}}}};
    calls.retryVideoAnalysis = [row](QString id) -> QCoro::Task<std::optional<Json>> {
        EXPECT_EQ(id, QStringLiteral("vid-1"));
        co_return row;
    };
    calls.retryTranscription = [](QString) -> QCoro::Task<std::optional<Json>> {
        throw std::runtime_error("offline");
        co_return std::nullopt;
    };
    const ChatMessage message = videoTestMessage(QStringLiteral("https://media.example/v.mp4"));
    test::waitForTask(actions->retryVideoAnalysis(message, calls));
    ASSERT_EQ(applied.size(), 1);
    const std::optional<VideoAnalysis> analysis = VideoAnalysis::fromAiContext(applied[0].aiContext);
    ASSERT_TRUE(analysis.has_value());
    EXPECT_EQ(analysis->status, TranscriptionStatus::queued);
    EXPECT_FALSE(actions->analysisRetriesRefused());

    EXPECT_NO_THROW(test::waitForTask(actions->retryTranscription(message, calls)));
    EXPECT_EQ(applied.size(), 1);
    // A message without a room asks nothing.
    ChatMessage roomless = message;
    roomless.roomId.reset();
    test::waitForTask(actions->retryVideoAnalysis(roomless, calls));
    EXPECT_EQ(applied.size(), 1);
}

TEST(BubbleMediaActions, ShapeReportsUploadPauseAndRetryKeepTheirFlags)
{
    test::FakeClock clock;
    int rebuilds = 0;
    auto actions = std::make_shared<BubbleMediaActions>([&rebuilds] { ++rebuilds; });
    actions->reportAspectRatio(1.3333);
    actions->reportAspectRatio(1.335);
    actions->reportAspectRatio(0);
    EXPECT_EQ(actions->videoAspectRatio(), std::optional<double>(1.3333));
    EXPECT_EQ(rebuilds, 1);

    MessageMediaCalls calls;
    QStringList reset;
    int woken = 0;
    calls.resetUpload = [&reset](QString id) -> QCoro::Task<void> {
        reset.append(id);
        co_return;
    };
    calls.wakeOutbox = [&woken] { ++woken; };
    actions->pauseUpload();
    EXPECT_TRUE(actions->uploadPaused());
    actions->retryUpload(QStringLiteral("m1"), calls);
    actions->retryUpload(QStringLiteral("m1"), calls); // one retry at a time
    EXPECT_TRUE(actions->retryingUpload());
    EXPECT_FALSE(actions->uploadPaused());
    ASSERT_TRUE(test::pumpUntil([&] { return woken == 1; }));
    EXPECT_EQ(reset, QStringList{QStringLiteral("m1")});
    clock.advanceMs(BubbleMediaActions::kRetryUploadSettleMs - 1);
    EXPECT_TRUE(actions->retryingUpload());
    clock.advanceMs(1);
    EXPECT_FALSE(actions->retryingUpload());

    // A failing queue reset is swallowed; the flag still clears.
    calls.resetUpload = [](QString) -> QCoro::Task<void> {
        throw std::runtime_error("database closed");
        co_return;
    };
    actions->retryUpload(QStringLiteral("m1"), calls);
    clock.advanceMs(BubbleMediaActions::kRetryUploadSettleMs);
    EXPECT_FALSE(actions->retryingUpload());
    EXPECT_EQ(woken, 1);

    // Another message bound starts over.
    actions->pauseUpload();
    actions->reset();
    EXPECT_FALSE(actions->uploadPaused());
    EXPECT_EQ(actions->videoAspectRatio(), std::nullopt);
}

} // namespace
} // namespace tolvik
