#include "widgets/knowledge/inline_podcast_player.h"
#include "widgets/knowledge/inline_video_player.h"

#include "support/pump_until.h"
#include "utils/async/completer.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

// A player the test drives: it records what it was asked and reports what the test says.
class FakePlayer final : public KnowledgeMediaPlayer
{
public:
    void setSource(const QUrl& source) override { sources << source; }
    void play() override
    {
        ++plays;
        if (playFails)
            return;
        playing = true;
        Q_EMIT playingChanged(true);
    }
    void pause() override
    {
        ++pauses;
        playing = false;
        Q_EMIT playingChanged(false);
    }
    void seek(qint64 ms) override
    {
        seeks << ms;
        at = ms;
    }
    bool isLoaded() const override { return isOpen; }
    bool isPlaying() const override { return playing; }
    qint64 position() const override { return at; }
    qint64 duration() const override { return length; }

    void open()
    {
        isOpen = true;
        Q_EMIT loaded();
    }
    void move(qint64 ms)
    {
        at = ms;
        Q_EMIT positionChanged(ms);
    }
    void finish()
    {
        at = length;
        playing = false;
        Q_EMIT positionChanged(at);
        Q_EMIT playingChanged(false);
        Q_EMIT ended();
    }

    QList<QUrl> sources;
    QList<qint64> seeks;
    int plays = 0;
    int pauses = 0;
    bool playing = false;
    bool isOpen = false;
    bool playFails = false;
    qint64 at = 0;
    qint64 length = 0;
};

// Hands out fake players and keeps sight of them.
struct FakePlayers
{
    KnowledgeMediaPlayers factory()
    {
        return [this](bool video) {
            auto* player = new FakePlayer;
            made.append(player);
            videos.append(video);
            return KnowledgeMediaPlayerPtr(player);
        };
    }
    FakePlayer* last() const { return made.isEmpty() ? nullptr : made.last().data(); }
    QList<QPointer<FakePlayer>> made;
    QList<bool> videos;
};

KnowledgeItem episode(std::optional<QString> url)
{
    KnowledgeItem item;
    item.id = QStringLiteral("podcast_555");
    item.type = KnowledgeContentType::podcasts;
    item.title = QStringLiteral("Shipping calmly");
    item.sourceName = QStringLiteral("Build Talk");
    item.duration = QStringLiteral("30 min");
    item.url = std::move(url);
    return item;
}

const Instant kNow = Instant::fromSeconds(1798617600);

TEST(KnowledgePlayerTextTest, AudioLinksDurationsAndSliderValues)
{
    const std::vector<std::pair<QString, bool>> links{
        {"https://pods.example/555.MP3", true},          {"https://pods.example/555.m4a?x=1", true},
        {"https://pods.example/a.ogg", true},            {"https://pods.example/enclosure/7", true},
        {"https://traffic.libsyn.com/show/ep1", true},  {"https://dts.podtrac.com/redirect.mp3/x", true},
        {"https://pods.example/episodes/shipping", false}, {"https://pods.example/mp3-guide", false},
    };
    for (const auto& [link, audio] : links)
        EXPECT_EQ(isKnowledgeAudioUrl(link), audio) << link.toStdString();
    EXPECT_FALSE(isKnowledgeAudioUrl(std::nullopt));

    EXPECT_EQ(podcastDurationText((3600 + 5 * 60) * 1000LL), QStringLiteral("1h 5m"));
    EXPECT_EQ(podcastDurationText((59 * 60 + 7) * 1000LL), QStringLiteral("59:07"));
    EXPECT_EQ(podcastDurationText(0), QStringLiteral("00:00"));
    EXPECT_EQ(videoDurationText(65 * 60 * 1000LL), QStringLiteral("1:05:00"));
    EXPECT_EQ(videoDurationText(65 * 1000LL), QStringLiteral("01:05"));
    EXPECT_EQ(videoDurationText(10 * 3600 * 1000LL + 999), QStringLiteral("10:00:00"));

    EXPECT_DOUBLE_EQ(knowledgeSliderValue(500, 0), 0);
    EXPECT_DOUBLE_EQ(knowledgeSliderValue(250, 1000), 0.25);
    EXPECT_DOUBLE_EQ(knowledgeSliderValue(2000, 1000), 1);
}

TEST(InlinePodcastPlayerTest, AnAudioLinkPlaysInPlaceAndTheSliderFollowsUntilTheEnd)
{
    FakePlayers players;
    InlinePodcastPlayer player(episode(QStringLiteral("https://pods.example/555.MP3")), kNow, players.factory(), {});
    QSignalSpy opens(&player, &InlinePodcastPlayer::openRequested);
    EXPECT_FALSE(player.sliderShown());
    EXPECT_EQ(player.totalText(), QStringLiteral("--:--"));

    player.togglePlay();
    FakePlayer* audio = players.last();
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(players.videos, QList<bool>{false});
    EXPECT_EQ(audio->sources, QList<QUrl>{QUrl(QStringLiteral("https://pods.example/555.MP3"))});
    EXPECT_TRUE(player.isPlaying());
    EXPECT_FALSE(player.isLoading());
    EXPECT_TRUE(player.sliderShown());
    EXPECT_EQ(opens.count(), 0);

    audio->length = 1830000;
    Q_EMIT audio->durationChanged(audio->length);
    audio->move(61000);
    EXPECT_EQ(player.positionText(), QStringLiteral("01:01"));
    EXPECT_EQ(player.totalText(), QStringLiteral("30:30"));

    // Paused past zero: the slider stays. Seeking cuts the fraction off.
    player.togglePlay();
    EXPECT_EQ(audio->pauses, 1);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_TRUE(player.sliderShown());
    player.seekTo(0.33333);
    EXPECT_EQ(audio->seeks, QList<qint64>{609993});

    // Played again: the same player, no second source. At the end the play mark returns.
    player.togglePlay();
    EXPECT_EQ(players.made.size(), 1);
    EXPECT_EQ(audio->sources.size(), 1);
    audio->finish();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.position(), 0);
    EXPECT_FALSE(player.sliderShown());
}

TEST(InlinePodcastPlayerTest, AnEpisodePageOpensTheViewerAndNoLinkDoesNothing)
{
    FakePlayers players;
    InlinePodcastPlayer page(episode(QStringLiteral("https://pods.example/episodes/shipping")), kNow, players.factory(), {});
    QSignalSpy opens(&page, &InlinePodcastPlayer::openRequested);
    page.togglePlay();
    ASSERT_EQ(opens.count(), 1);
    EXPECT_EQ(opens.at(0).at(0).value<KnowledgeItem>().id, QStringLiteral("podcast_555"));
    EXPECT_TRUE(players.made.isEmpty());

    InlinePodcastPlayer bare(episode(std::nullopt), kNow, players.factory(), {});
    QSignalSpy bareOpens(&bare, &InlinePodcastPlayer::openRequested);
    EXPECT_EQ(bare.artwork()->findChild<QWidget*>(QStringLiteral("podcastPlayLayer")), nullptr);
    bare.togglePlay();
    EXPECT_EQ(bareOpens.count(), 0);
    EXPECT_TRUE(players.made.isEmpty());
}

TEST(InlinePodcastPlayerTest, ASourceThatFailsIsKeptAndLaterTapsOnlyResume)
{
    FakePlayers players;
    InlinePodcastPlayer player(episode(QStringLiteral("https://pods.example/555.mp3")), kNow, players.factory(), {});
    player.togglePlay();
    FakePlayer* audio = players.last();
    ASSERT_NE(audio, nullptr);
    audio->playing = false;
    Q_EMIT audio->playingChanged(false);
    Q_EMIT audio->failed(QStringLiteral("404"));
    EXPECT_FALSE(player.isLoading());
    EXPECT_FALSE(player.isPlaying());

    audio->playFails = true;
    player.togglePlay();
    EXPECT_EQ(players.made.size(), 1);
    EXPECT_EQ(audio->sources.size(), 1);
    EXPECT_EQ(audio->plays, 2);
    EXPECT_FALSE(player.isLoading());
}

KnowledgeItem video(std::optional<QString> url)
{
    KnowledgeItem item;
    item.id = QStringLiteral("video_dQw4w9WgXcQ");
    item.type = KnowledgeContentType::videos;
    item.title = QStringLiteral("Terminal tips");
    item.author = QStringLiteral("Shell Craft");
    item.duration = QStringLiteral("1:02:05");
    item.url = std::move(url);
    return item;
}

// Answers stream look-ups when the test says.
struct HeldStreams
{
    std::function<QCoro::Task<std::optional<QString>>(QString)> lookup()
    {
        return [this](QString id) -> QCoro::Task<std::optional<QString>> {
            asked << id;
            QCoro::Task<std::optional<QString>> waiting = answer.task();
            co_return co_await std::move(waiting);
        };
    }
    QStringList asked;
    Completer<std::optional<QString>> answer;
};

TEST(KnowledgeVideoTest, ThumbnailsComeFromTheItemElseTheSiteStill)
{
    KnowledgeItem item = video(QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"));
    EXPECT_EQ(videoThumbnailUrl(item, QStringLiteral("https://i.ytimg.com")),
              QStringLiteral("https://i.ytimg.com/vi/dQw4w9WgXcQ/hqdefault.jpg"));
    item.imageUrl = QStringLiteral("https://img.example/a.jpg");
    EXPECT_EQ(videoThumbnailUrl(item, QStringLiteral("https://i.ytimg.com")), QStringLiteral("https://img.example/a.jpg"));
    EXPECT_FALSE(videoThumbnailUrl(video(QStringLiteral("https://example.com/page")), QStringLiteral("https://i.ytimg.com")));
}

TEST(InlineVideoPlayerTest, ALinkWithoutAVideoIdFailsAtOnceWithoutARequest)
{
    FakePlayers players;
    HeldStreams streams;
    InlineVideoPlayer player(video(QStringLiteral("https://example.com/page")), kNow,
                             {streams.lookup(), players.factory(), {}, QStringLiteral("https://i.ytimg.com")});
    player.tapPoster();
    EXPECT_TRUE(player.hasFailed());
    EXPECT_FALSE(player.isLoading());
    EXPECT_TRUE(streams.asked.isEmpty());
    EXPECT_TRUE(players.made.isEmpty());
    EXPECT_TRUE(player.posterShown());
}

TEST(InlineVideoPlayerTest, PlaysTheResolvedStreamAndHidesTheControlsAfterAWhile)
{
    FakePlayers players;
    HeldStreams streams;
    InlineVideoPlayer player(video(QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ")), kNow,
                             {streams.lookup(), players.factory(), {}, QStringLiteral("https://i.ytimg.com")});
    player.tapPoster();
    EXPECT_TRUE(player.isLoading());
    player.tapPoster(); // a second tap on the spinner does nothing
    EXPECT_EQ(streams.asked, QStringList{QStringLiteral("dQw4w9WgXcQ")});

    streams.answer.complete(QStringLiteral("https://media.example/v-720.mp4"));
    ASSERT_TRUE(test::pumpUntil([&] { return players.last() != nullptr; }));
    FakePlayer* controller = players.last();
    EXPECT_EQ(players.videos, QList<bool>{true});
    EXPECT_EQ(controller->sources, QList<QUrl>{QUrl(QStringLiteral("https://media.example/v-720.mp4"))});
    EXPECT_TRUE(player.posterShown()); // until the stream opens
    controller->length = 90000;
    controller->open();
    ASSERT_TRUE(test::pumpUntil([&] { return !player.posterShown(); }));
    EXPECT_EQ(player.controller(), controller);
    EXPECT_FALSE(player.isLoading());
    EXPECT_TRUE(player.isPlaying());
    EXPECT_TRUE(player.controlsVisible());
    EXPECT_TRUE(player.hideTimer().isActive());
    EXPECT_EQ(player.hideTimer().interval(), 3000);
    player.hideTimer().start(0);
    EXPECT_TRUE(test::pumpUntil([&] { return !player.controlsVisible(); }));
    player.hideTimer().setInterval(3000);

    // Paused, the controls stay until tapped away.
    player.toggleControls();
    player.togglePlayPause();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_TRUE(player.controlsVisible());
    EXPECT_FALSE(player.hideTimer().isActive());

    // Played to the end: the controls show with the play mark; the next play starts over.
    player.togglePlayPause();
    controller->finish();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_TRUE(player.controlsVisible());
    player.togglePlayPause();
    EXPECT_EQ(controller->seeks, QList<qint64>{0});
    EXPECT_TRUE(player.isPlaying());

    player.seekTo(0.5000061);
    EXPECT_EQ(controller->seeks.last(), 45001);
}

TEST(InlineVideoPlayerTest, NoStreamOrAStreamThatCannotOpenShowsTapToRetryAndATapStartsOver)
{
    FakePlayers players;
    auto streams = std::make_unique<HeldStreams>();
    InlineVideoPlayer player(video(QStringLiteral("https://youtu.be/dQw4w9WgXcQ")), kNow,
                             {[&streams](QString id) { return streams->lookup()(std::move(id)); }, players.factory(), {},
                              QStringLiteral("https://i.ytimg.com")});
    player.tapPoster();
    streams->answer.complete(std::nullopt);
    ASSERT_TRUE(test::pumpUntil([&] { return player.hasFailed(); }));
    EXPECT_FALSE(player.isLoading());
    EXPECT_TRUE(players.made.isEmpty());

    streams = std::make_unique<HeldStreams>();
    player.tapPoster();
    EXPECT_FALSE(player.hasFailed());
    EXPECT_TRUE(player.isLoading());
    streams->answer.complete(QStringLiteral("https://media.example/v.mp4"));
    ASSERT_TRUE(test::pumpUntil([&] { return players.last() != nullptr; }));
    Q_EMIT players.last()->failed(QStringLiteral("unsupported"));
    ASSERT_TRUE(test::pumpUntil([&] { return player.hasFailed(); }));
    EXPECT_TRUE(player.posterShown());
    EXPECT_EQ(player.controller(), nullptr);
    EXPECT_TRUE(test::pumpUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return players.made.last().isNull();
    })); // the failed player went
}

TEST(InlineVideoPlayerTest, APlayerRemovedWhileResolvingLetsTheLateStreamGo)
{
    FakePlayers players;
    HeldStreams streams;
    auto player = std::make_unique<InlineVideoPlayer>(
        video(QStringLiteral("https://youtu.be/dQw4w9WgXcQ")), kNow,
        InlineVideoDeps{streams.lookup(), players.factory(), {}, QStringLiteral("https://i.ytimg.com")});
    player->tapPoster();
    player.reset();
    streams.answer.complete(QStringLiteral("https://media.example/v.mp4"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(players.made.isEmpty());
}

} // namespace
} // namespace tolvik
