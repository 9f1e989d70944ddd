#include "widgets/chat/media/video_player_cache.h"

#include "utils/async/completer.h"
#include "widgets/chat_media/media_playback.h"

#include <QPointer>
#include <QSize>

#include <algorithm>
#include <stdexcept>

namespace tolvik {

VideoPlayer::~VideoPlayer() = default;

namespace {

// A playback drawing into a sink; paused on its first frame once loaded. Its playback is made
// once the media backend has started off the main thread: the process's first one would start it
// on the main thread, a quarter second and more after a room with a video was drawn.
class VideoCacheMultimediaPlayer final : public VideoPlayer
{
public:
    QCoro::Task<void> initialize(QUrl source) override
    {
        const QPointer<VideoCacheMultimediaPlayer> self(this);
        co_await startMediaBackend();
        // Dropped meanwhile: a time-out let it go, nothing awaits it any more.
        if (!self)
            co_return;
        if (!mediaDecodingAvailable())
            throw std::runtime_error("this system decodes no video");
        if (!_playback)
            makePlayback();
        _playback->setSource(source);
        co_await _loaded.task();
        _initialized = true;
        // Paused, the pipeline still hands over its first frame.
        _playback->pause();
    }

    bool isInitialized() const override { return _initialized && _playback && !_playback->hasFailed(); }
    double aspectRatio() const override
    {
        QSize size = _frame.size();
        if (size.isEmpty() && _playback)
            size = _playback->resolution();
        return size.isEmpty() ? 0.0 : double(size.width()) / size.height();
    }
    bool isPlaying() const override { return _playback && _playback->isPlaying(); }
    void play() override
    {
        if (_playback)
            _playback->play();
    }
    void pause() override
    {
        if (_playback)
            _playback->pause();
    }
    void setLooping(bool looping) override
    {
        _looping = looping;
        if (_playback)
            _playback->setLooping(looping);
    }
    QImage currentFrame() const override { return _frame; }

private:
    void makePlayback()
    {
        _playback = MediaPlayback::create(MediaPlaybackKind::video);
        MediaPlayback* playback = _playback.get();
        playback->setLooping(_looping);
        connect(playback, &MediaPlayback::frameChanged, this, [this](const QImage& frame) {
            _frame = frame;
            Q_EMIT changed();
        });
        connect(playback, &MediaPlayback::stateChanged, this, [this] { Q_EMIT changed(); });
        // Completing resumes the loader at once, and it may drop this player: nothing after it.
        connect(playback, &MediaPlayback::loaded, this, [this] { _loaded.complete(); });
        connect(playback, &MediaPlayback::failed, this, [this](const QString& reason) {
            Q_EMIT changed();
            _loaded.fail(std::runtime_error(reason.toStdString()));
        });
    }

    MediaPlaybackPtr _playback;
    QImage _frame;
    Completer<void> _loaded;
    bool _initialized = false;
    bool _looping = false;
};

} // namespace

bool videoDecodingAvailable()
{
    return mediaDecodingAvailable();
}

std::unique_ptr<VideoPlayer> makeVideoPlayer()
{
    return std::make_unique<VideoCacheMultimediaPlayer>();
}

VideoControllerCache::~VideoControllerCache()
{
    clear();
}

VideoPlayer* VideoControllerCache::get(const QString& url)
{
    const auto it = std::find_if(_entries.begin(), _entries.end(), [&url](const Entry& e) { return e.url == url; });
    if (it == _entries.end())
        return nullptr;
    const Entry hit = *it;
    _entries.erase(it);
    _entries.push_back(hit);
    return hit.player;
}

void VideoControllerCache::put(const QString& url, std::unique_ptr<VideoPlayer> player)
{
    if (!player)
        return;
    VideoPlayer* kept = player.release();
    const auto it = std::find_if(_entries.begin(), _entries.end(), [&url](const Entry& e) { return e.url == url; });
    if (it != _entries.end()) {
        VideoPlayer* older = it->player;
        _entries.erase(it);
        if (older != kept)
            disposeIfUnused(older);
    }
    _entries.push_back({url, kept});
    while (int(_entries.size()) > kCapacity) {
        VideoPlayer* evicted = _entries.front().player;
        _entries.erase(_entries.begin());
        // Evicted players go even while shown; previews watch theirs and let go.
        _users.remove(evicted);
        delete evicted;
    }
}

bool VideoControllerCache::holds(const VideoPlayer* player) const
{
    return player
        && std::any_of(_entries.begin(), _entries.end(), [player](const Entry& e) { return e.player == player; });
}

QStringList VideoControllerCache::urls() const
{
    QStringList out;
    for (const Entry& e : _entries)
        out.append(e.url);
    return out;
}

void VideoControllerCache::use(VideoPlayer* player)
{
    if (player)
        ++_users[player];
}

void VideoControllerCache::release(VideoPlayer* player)
{
    if (!player)
        return;
    const auto it = _users.find(player);
    if (it != _users.end() && --it.value() <= 0)
        _users.erase(it);
    disposeIfUnused(player);
}

void VideoControllerCache::clear()
{
    std::vector<Entry> entries;
    entries.swap(_entries);
    for (const Entry& e : entries) {
        _users.remove(e.player);
        delete e.player;
    }
}

void VideoControllerCache::disposeIfUnused(VideoPlayer* player)
{
    if (player && !holds(player) && !_users.contains(player))
        delete player;
}

} // namespace tolvik
