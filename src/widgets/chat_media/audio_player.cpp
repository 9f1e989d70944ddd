#include "widgets/chat_media/audio_player.h"

#include "utils/async/alive_token.h"
#include "utils/async/async_errors.h"
#include "utils/async/completer.h"
#include "utils/async/with_timeout.h"
#include "widgets/chat_media/media_playback.h"

#include <QPointer>

#include <chrono>
#include <exception>
#include <stdexcept>

namespace tolvik {

AudioPlayer::~AudioPlayer() = default;

void AudioPlayer::reportState(AudioPlayerState state) const
{
    if (_listeners.state)
        _listeners.state(state);
}

void AudioPlayer::reportPosition(qint64 ms) const
{
    if (_listeners.position)
        _listeners.position(ms);
}

void AudioPlayer::reportDuration(qint64 ms) const
{
    if (_listeners.duration)
        _listeners.duration(ms);
}

namespace {

// A source that never loads counts as failed after this long.
constexpr std::chrono::milliseconds kQtAudioPlayerLoadTimeout{15000};

// Its playback is made once the media backend has started off the main thread: the process's first
// would start it on the main thread, a quarter second and more at the first voice message played.
class QtAudioPlayer final : public AudioPlayer
{
public:
    QCoro::Task<std::optional<qint64>> load(QUrl source) override
    {
        co_await loaded(source);
        const qint64 ms = _playback->duration();
        co_return ms > 0 ? std::optional<qint64>(ms) : std::nullopt;
    }

    QCoro::Task<void> play(QUrl source, std::optional<qint64> startMs) override
    {
        const bool same =
            _playback && source == _playback->source() && _playback->isLoaded() && !_playback->hasFailed();
        if (!same)
            co_await loaded(source);
        if (startMs)
            _playback->setPosition(*startMs);
        else if (_playback->atEnd())
            _playback->setPosition(0);
        _playing = true;
        _playback->play();
    }

    void pause() override
    {
        if (_playback)
            _playback->pause();
    }
    void seek(qint64 ms) override
    {
        if (_playback)
            _playback->setPosition(ms);
    }
    std::optional<qint64> duration() const override
    {
        const qint64 ms = _playback ? _playback->duration() : 0;
        return ms > 0 ? std::optional<qint64>(ms) : std::nullopt;
    }
    // Linux has no audio categories; the output is the default device at full volume.
    void useChatMessageContext() override
    {
        _fullVolume = true;
        if (_playback)
            _playback->setVolume(1.0f);
    }

private:
    void makePlayback()
    {
        _playback = MediaPlayback::create(MediaPlaybackKind::audio);
        MediaPlayback* playback = _playback.get();
        if (_fullVolume)
            playback->setVolume(1.0f);
        QObject::connect(playback, &MediaPlayback::stateChanged, playback, [this](MediaPlaybackState state) {
            if (state == MediaPlaybackState::playing)
                reportState(AudioPlayerState::playing);
            else if (state == MediaPlaybackState::paused)
                reportState(AudioPlayerState::paused);
            else if (_playback->atEnd())
                reportState(AudioPlayerState::completed);
            else
                reportState(AudioPlayerState::idle);
        });
        QObject::connect(playback, &MediaPlayback::ended, playback,
                         [this] { reportState(AudioPlayerState::completed); });
        // A failure while playing (the device went, a broken stream) ends the play.
        QObject::connect(playback, &MediaPlayback::failed, playback, [this] {
            if (_playing)
                reportState(AudioPlayerState::idle);
            _playing = false;
        });
        QObject::connect(playback, &MediaPlayback::positionChanged, playback,
                         [this](qint64 ms) { reportPosition(ms); });
        QObject::connect(playback, &MediaPlayback::durationChanged, playback, [this](qint64 ms) {
            if (ms > 0)
                reportDuration(ms);
        });
    }

    // Sets the source and waits until it is loaded; throws when it is not.
    QCoro::Task<void> loaded(QUrl source)
    {
        if (!_playback) {
            const AliveGuard alive = _alive.guard();
            co_await startMediaBackend();
            if (!alive)
                throw std::runtime_error("The player was released");
            if (!_playback)
                makePlayback();
        }
        QPointer<MediaPlayback> playback(_playback.get());
        Completer<void> done;
        const QMetaObject::Connection ok =
            QObject::connect(playback, &MediaPlayback::loaded, playback, [done]() mutable { done.complete(); });
        const QMetaObject::Connection failed = QObject::connect(
            playback, &MediaPlayback::failed, playback,
            [done](const QString& reason) mutable { done.fail(std::runtime_error(reason.toStdString())); });
        _playback->setSource(source);
        std::exception_ptr error;
        try {
            co_await withTimeout(done.task(), int(kQtAudioPlayerLoadTimeout.count()));
        } catch (const TimeoutError&) {
            error = std::make_exception_ptr(std::runtime_error("The audio did not load in time"));
        } catch (...) {
            error = std::current_exception();
        }
        QObject::disconnect(ok);
        QObject::disconnect(failed);
        if (!playback)
            throw std::runtime_error("The player was released");
        if (error)
            std::rethrow_exception(error);
    }

    MediaPlaybackPtr _playback; // made at the first load or play
    AliveToken _alive;
    bool _playing = false;
    bool _fullVolume = false;
};

} // namespace

std::unique_ptr<AudioPlayer> makePlatformAudioPlayer()
{
    return std::make_unique<QtAudioPlayer>();
}

} // namespace tolvik
