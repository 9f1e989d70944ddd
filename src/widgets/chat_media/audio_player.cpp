#include "widgets/chat_media/audio_player.h"

#include <stdexcept>

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#ifdef TOLVIK_HAS_CAMERA
#include "utils/async/next_emission.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPointer>

#include <chrono>
#endif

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

#ifdef TOLVIK_HAS_CAMERA

// A source that never loads counts as failed after this long.
constexpr std::chrono::milliseconds kQtAudioPlayerLoadTimeout{15000};

class QtAudioPlayer final : public AudioPlayer
{
public:
    QtAudioPlayer()
    {
        _player.setAudioOutput(&_output);
        QObject::connect(&_player, &QMediaPlayer::playbackStateChanged, &_player,
                         [this](QMediaPlayer::PlaybackState state) {
            if (state == QMediaPlayer::PlayingState)
                reportState(AudioPlayerState::playing);
            else if (state == QMediaPlayer::PausedState)
                reportState(AudioPlayerState::paused);
            else if (_player.mediaStatus() == QMediaPlayer::EndOfMedia)
                reportState(AudioPlayerState::completed);
            else
                reportState(AudioPlayerState::idle);
        });
        QObject::connect(&_player, &QMediaPlayer::positionChanged, &_player,
                         [this](qint64 ms) { reportPosition(ms); });
        QObject::connect(&_player, &QMediaPlayer::durationChanged, &_player, [this](qint64 ms) {
            if (ms > 0)
                reportDuration(ms);
        });
    }

    ~QtAudioPlayer() override
    {
        // Stopping on destruction must not report to a view that is going.
        QObject::disconnect(&_player, nullptr, nullptr, nullptr);
    }

    QCoro::Task<std::optional<qint64>> load(QUrl source) override
    {
        co_await loaded(source);
        const qint64 ms = _player.duration();
        co_return ms > 0 ? std::optional<qint64>(ms) : std::nullopt;
    }

    QCoro::Task<void> play(QUrl source, std::optional<qint64> startMs) override
    {
        const bool same = source == _player.source() && _player.mediaStatus() != QMediaPlayer::InvalidMedia;
        if (!same)
            co_await loaded(source);
        if (startMs)
            _player.setPosition(*startMs);
        else if (_player.mediaStatus() == QMediaPlayer::EndOfMedia)
            _player.setPosition(0);
        _player.play();
    }

    void pause() override { _player.pause(); }
    void seek(qint64 ms) override { _player.setPosition(ms); }
    std::optional<qint64> duration() const override
    {
        const qint64 ms = _player.duration();
        return ms > 0 ? std::optional<qint64>(ms) : std::nullopt;
    }
    // Linux has no audio categories; the output is the default device at full volume.
    void useChatMessageContext() override { _output.setVolume(1.0f); }

private:
    // Sets the source and waits until it is loaded; throws when it is not.
    QCoro::Task<void> loaded(QUrl source)
    {
        QPointer<QMediaPlayer> player(&_player);
        _player.setSource(source);
        for (;;) {
            const QMediaPlayer::MediaStatus status = _player.mediaStatus();
            if (_player.error() != QMediaPlayer::NoError || status == QMediaPlayer::InvalidMedia)
                throw std::runtime_error(_player.errorString().isEmpty() ? std::string("The audio cannot be played")
                                                                          : _player.errorString().toStdString());
            if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia
                || status == QMediaPlayer::BufferingMedia || status == QMediaPlayer::EndOfMedia)
                co_return;
            const bool changed = co_await nextEmission(&_player, &QMediaPlayer::mediaStatusChanged,
                                                       int(kQtAudioPlayerLoadTimeout.count()));
            if (!player)
                throw std::runtime_error("The player was released");
            if (!changed)
                throw std::runtime_error("The audio did not load in time");
        }
    }

    QMediaPlayer _player;
    QAudioOutput _output;
};

#else

// Where the build has no Qt Multimedia: every source fails to load.
class UnavailableAudioPlayer final : public AudioPlayer
{
public:
    QCoro::Task<std::optional<qint64>> load(QUrl) override
    {
        throw std::runtime_error("Audio playback is unavailable");
        co_return std::nullopt;
    }
    QCoro::Task<void> play(QUrl, std::optional<qint64>) override
    {
        throw std::runtime_error("Audio playback is unavailable");
        co_return;
    }
    void pause() override {}
    void seek(qint64) override {}
    std::optional<qint64> duration() const override { return std::nullopt; }
    void useChatMessageContext() override {}
};

#endif

} // namespace

namespace {

// GStreamer's "playbin" lives in its base plugins' libgstplayback.so.
bool gstreamerPlaybackInstalled()
{
    QStringList folders;
    for (const char* variable : {"GST_PLUGIN_SYSTEM_PATH_1_0", "GST_PLUGIN_SYSTEM_PATH", "GST_PLUGIN_PATH_1_0",
                                 "GST_PLUGIN_PATH"})
        folders += qEnvironmentVariable(variable).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    folders += {QStringLiteral("/usr/lib/x86_64-linux-gnu/gstreamer-1.0"),
                QStringLiteral("/usr/lib/aarch64-linux-gnu/gstreamer-1.0"), QStringLiteral("/usr/lib64/gstreamer-1.0"),
                QStringLiteral("/usr/lib/gstreamer-1.0"), QStringLiteral("/usr/local/lib/gstreamer-1.0")};
    for (const QString& folder : folders) {
        if (QFileInfo::exists(QDir(folder).filePath(QStringLiteral("libgstplayback.so"))))
            return true;
    }
    return false;
}

} // namespace

void selectUsableMediaBackend()
{
    static const bool chosen = [] {
        if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND") && !gstreamerPlaybackInstalled())
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        return true;
    }();
    Q_UNUSED(chosen);
}

std::unique_ptr<AudioPlayer> makePlatformAudioPlayer()
{
#ifdef TOLVIK_HAS_CAMERA
    selectUsableMediaBackend();
    return std::make_unique<QtAudioPlayer>();
#else
    return std::make_unique<UnavailableAudioPlayer>();
#endif
}

} // namespace tolvik
