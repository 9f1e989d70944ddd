#include "widgets/chat_media/media_playback.h"

#include "utils/async/cpu_pool.h"
#include "utils/time/clock.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#ifdef TOLVIK_HAS_CAMERA
#include <QAudioOutput>
#include <QMediaFormat>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>
#endif

#include <unistd.h>

namespace tolvik {

namespace {

// GStreamer's "playbin" lives in its base plugins' libgstplayback.so.
bool mediaPlaybackGstreamerPlaybinInstalled()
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

bool mediaPlaybackPulseSocketAt(const QString& folder)
{
    return !folder.isEmpty() && QFileInfo::exists(QDir(folder).filePath(QStringLiteral("pulse/native")));
}

// Qt reaches sound devices through PulseAudio (or PipeWire's stand-in for it).
bool mediaPlaybackSoundServerRuns()
{
    if (qEnvironmentVariableIsSet("PULSE_SERVER"))
        return true;
    return mediaPlaybackPulseSocketAt(qEnvironmentVariable("XDG_RUNTIME_DIR"))
        || mediaPlaybackPulseSocketAt(QStringLiteral("/run/user/%1").arg(::getuid()))
        || mediaPlaybackPulseSocketAt(QStringLiteral("/var/run"));
}

} // namespace

void selectUsableMediaBackend()
{
    static const bool chosen = [] {
        if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND") && !mediaPlaybackGstreamerPlaybinInstalled())
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        return true;
    }();
    Q_UNUSED(chosen);
}

bool audioOutputAvailable()
{
    const QByteArray forced = qgetenv("TOLVIK_AUDIO_OUTPUT");
    if (!forced.isEmpty())
        return forced != "0";
    return mediaPlaybackSoundServerRuns();
}

bool audioInputAvailable()
{
    const QByteArray forced = qgetenv("TOLVIK_AUDIO_INPUT");
    if (!forced.isEmpty())
        return forced != "0";
    return mediaPlaybackSoundServerRuns();
}

bool mediaDecodingAvailable()
{
#ifdef TOLVIK_HAS_CAMERA
    selectUsableMediaBackend();
    // Without decoders the GStreamer backend cannot even build a player (it blocks), so ask first.
    static const bool available = !QMediaFormat().supportedFileFormats(QMediaFormat::Decode).isEmpty();
    return available;
#else
    return false;
#endif
}

namespace {

// Once per process, on the first pool thread that asks; another asking meanwhile waits here, on
// the pool too. The backend and its registry load with the format list; a player of each output
// brings in the rest a player is built from. Nothing is played, so the player goes at once, here.
void mediaBackendStartHere()
{
    static const bool started = [] {
#ifdef TOLVIK_HAS_CAMERA
        if (!mediaDecodingAvailable())
            return false;
        QVideoSink sink; // outlives the player
        QMediaPlayer player;
        player.setVideoOutput(&sink);
        if (audioOutputAvailable()) {
            QAudioOutput audio;
            player.setAudioOutput(&audio);
            player.setAudioOutput(nullptr);
        }
        return true;
#else
        return false;
#endif
    }();
    Q_UNUSED(started);
}

} // namespace

QCoro::Task<void> startMediaBackend()
{
    // Before another thread reads the environment.
    selectUsableMediaBackend();
    auto started = runOnPool([] { mediaBackendStartHere(); });
    co_await std::move(started);
}

struct MediaPlayback::Parts
{
    TimerHandle loadLimit; // running from setSource until loaded or failed
#ifdef TOLVIK_HAS_CAMERA
    QMediaPlayer* player = nullptr; // deleted later, never from inside its own signals
    QAudioOutput* audio = nullptr;  // the player's child
    QVideoSink* sink = nullptr;     // the player's child
#endif
};

void MediaPlaybackDisposer::operator()(MediaPlayback* playback) const
{
    if (!playback)
        return;
    // Nothing it still has queued reaches the owner that let it go.
    QObject::disconnect(playback, nullptr, nullptr, nullptr);
    ++playback->_generation;
    playback->deleteLater();
}

MediaPlaybackPtr MediaPlayback::create(MediaPlaybackKind kind)
{
    return MediaPlaybackPtr(new MediaPlayback(kind));
}

MediaPlayback::MediaPlayback(MediaPlaybackKind kind) : _parts(std::make_unique<Parts>()), _kind(kind)
{
#ifdef TOLVIK_HAS_CAMERA
    if (!mediaDecodingAvailable())
        return;
    auto* player = new QMediaPlayer;
    _parts->player = player;
    if (audioOutputAvailable()) {
        _parts->audio = new QAudioOutput(player);
        player->setAudioOutput(_parts->audio);
    }
    if (kind == MediaPlaybackKind::video) {
        _parts->sink = new QVideoSink(player);
        player->setVideoOutput(_parts->sink);
        // Frames come from the backend's streaming thread: queued by the connection.
        connect(_parts->sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            const QImage image = frame.toImage();
            if (!image.isNull())
                Q_EMIT frameChanged(image);
        });
    }
    // Every report arrives on a later turn, outside the backend's own delivery;
    // one about a source replaced meanwhile is dropped.
    connect(player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        const quint64 generation = _generation;
        QMetaObject::invokeMethod(this, [this, generation, status] {
            if (generation == _generation)
                onStatus(int(status));
        }, Qt::QueuedConnection);
    });
    connect(player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& text) {
        const quint64 generation = _generation;
        QMetaObject::invokeMethod(this, [this, generation, text] {
            if (generation == _generation)
                fail(text.isEmpty() ? QStringLiteral("the media cannot be played") : text);
        }, Qt::QueuedConnection);
    });
    connect(player, &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState state) {
        Q_EMIT stateChanged(state == QMediaPlayer::PlayingState  ? MediaPlaybackState::playing
                            : state == QMediaPlayer::PausedState ? MediaPlaybackState::paused
                                                                 : MediaPlaybackState::stopped);
    }, Qt::QueuedConnection);
    connect(player, &QMediaPlayer::positionChanged, this, &MediaPlayback::positionChanged, Qt::QueuedConnection);
    connect(player, &QMediaPlayer::durationChanged, this, &MediaPlayback::durationChanged, Qt::QueuedConnection);
#endif
}

MediaPlayback::~MediaPlayback()
{
    _parts->loadLimit.cancel();
#ifdef TOLVIK_HAS_CAMERA
    if (QMediaPlayer* player = _parts->player) {
        QObject::disconnect(player, nullptr, this, nullptr);
        if (_parts->sink)
            QObject::disconnect(_parts->sink, nullptr, this, nullptr);
        player->stop();
        // The backend may still be inside one of its handlers for this player.
        player->deleteLater();
    }
#endif
}

void MediaPlayback::setSource(const QUrl& source)
{
    ++_generation;
    _source = source;
    _loaded = false;
    _failed = false;
    _atEnd = false;
    _failure.clear();
    _parts->loadLimit.cancel();
#ifdef TOLVIK_HAS_CAMERA
    if (!_parts->player) {
        failLater(QStringLiteral("this system decodes no media"));
        return;
    }
    if (_kind == MediaPlaybackKind::audio && !_parts->audio) {
        failLater(QStringLiteral("there is no audio device to play on"));
        return;
    }
    limitLoad();
    _parts->player->setSource(source);
#else
    failLater(QStringLiteral("this build plays no media"));
#endif
}

void MediaPlayback::play()
{
#ifdef TOLVIK_HAS_CAMERA
    if (_parts->player && !_failed) {
        _atEnd = false;
        _parts->player->play();
    }
#endif
}

void MediaPlayback::pause()
{
#ifdef TOLVIK_HAS_CAMERA
    if (_parts->player && !_failed)
        _parts->player->pause();
#endif
}

void MediaPlayback::stop()
{
#ifdef TOLVIK_HAS_CAMERA
    if (_parts->player)
        _parts->player->stop();
#endif
}

void MediaPlayback::setPosition(qint64 ms)
{
#ifdef TOLVIK_HAS_CAMERA
    if (_parts->player && !_failed) {
        _atEnd = false;
        _parts->player->setPosition(ms);
    }
#else
    Q_UNUSED(ms);
#endif
}

void MediaPlayback::setLooping(bool looping)
{
#ifdef TOLVIK_HAS_CAMERA
    if (_parts->player)
        _parts->player->setLoops(looping ? QMediaPlayer::Infinite : 1);
#else
    Q_UNUSED(looping);
#endif
}

void MediaPlayback::setVolume(float volume)
{
#ifdef TOLVIK_HAS_CAMERA
    if (_parts->audio)
        _parts->audio->setVolume(volume);
#else
    Q_UNUSED(volume);
#endif
}

bool MediaPlayback::atEnd() const
{
#ifdef TOLVIK_HAS_CAMERA
    if (_parts->player && !_failed && _parts->player->mediaStatus() == QMediaPlayer::EndOfMedia)
        return true;
#endif
    return _atEnd;
}

bool MediaPlayback::isPlaying() const
{
#ifdef TOLVIK_HAS_CAMERA
    return _parts->player && !_failed && _parts->player->playbackState() == QMediaPlayer::PlayingState;
#else
    return false;
#endif
}

qint64 MediaPlayback::duration() const
{
#ifdef TOLVIK_HAS_CAMERA
    return _parts->player && !_failed ? std::max<qint64>(0, _parts->player->duration()) : 0;
#else
    return 0;
#endif
}

QSize MediaPlayback::resolution() const
{
#ifdef TOLVIK_HAS_CAMERA
    if (_parts->player)
        return _parts->player->metaData().value(QMediaMetaData::Resolution).toSize();
#endif
    return {};
}

void MediaPlayback::onStatus(int status)
{
#ifdef TOLVIK_HAS_CAMERA
    switch (QMediaPlayer::MediaStatus(status)) {
    case QMediaPlayer::InvalidMedia:
        fail(_parts->player && !_parts->player->errorString().isEmpty() ? _parts->player->errorString()
                                                                         : QStringLiteral("the media cannot be played"));
        return;
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
        markLoaded();
        return;
    case QMediaPlayer::EndOfMedia:
        if (_failed)
            return;
        _atEnd = true;
        markLoaded();
        if (!_failed)
            Q_EMIT ended();
        return;
    default:
        return;
    }
#else
    Q_UNUSED(status);
#endif
}

void MediaPlayback::markLoaded()
{
    if (_loaded || _failed)
        return;
#ifdef TOLVIK_HAS_CAMERA
    // Some backends load a file without a single stream they can play.
    QMediaPlayer* player = _parts->player;
    const bool playable = player && (_kind == MediaPlaybackKind::video ? player->hasVideo() : player->hasAudio());
    if (!playable) {
        fail(QStringLiteral("This file contains no playable streams."));
        return;
    }
#endif
    _loaded = true;
    _parts->loadLimit.cancel();
    Q_EMIT loaded();
}

void MediaPlayback::fail(const QString& reason)
{
    if (_failed)
        return;
    _failed = true;
    _failure = reason;
    _parts->loadLimit.cancel();
#ifdef TOLVIK_HAS_CAMERA
    if (_parts->player)
        _parts->player->stop();
#endif
    Q_EMIT failed(reason);
}

void MediaPlayback::failLater(const QString& reason)
{
    QPointer<MediaPlayback> self(this);
    const quint64 generation = _generation;
    QTimer::singleShot(0, this, [self, generation, reason] {
        if (self && self->_generation == generation)
            self->fail(reason);
    });
}

void MediaPlayback::limitLoad()
{
    QPointer<MediaPlayback> self(this);
    const quint64 generation = _generation;
    _parts->loadLimit = Scheduler::instance().singleShot(kLoadLimitMs, [self, generation] {
        if (self && self->_generation == generation && !self->_loaded)
            self->fail(QStringLiteral("the media did not load in time"));
    });
}

} // namespace tolvik
