#include "widgets/chat/media/audio_message_playback.h"

#include "utils/async/spawn.h"
#include "widgets/chat/media/audio_message_widget.h"
#include "widgets/chat_media/audio_player.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(lcAudioPlayback, "tolvik.chat.audio")

const QString kAudioPlaybackFailedText = QStringLiteral("Couldn't play this audio. Try again in a moment.");

// Logged outside the coroutines: a category in a coroutine frame trips -Wsubobject-linkage.
void audioPlaybackNote(const char* what, const std::exception& error)
{
    qCDebug(lcAudioPlayback) << what << error.what();
}

// Told to the user on the item and in a snack bar; a machine without a sound
// device meets it on every tap, so it is no warning.
void audioPlaybackFailed(const std::exception& error)
{
    qCInfo(lcAudioPlayback).noquote() << "AudioMessageWidget: playback failed: " + QString::fromUtf8(error.what());
}

void audioPlaybackSnack(const AudioMessagePlayback::Snack& snack, const QString& text)
{
    if (!snack)
        return;
    SnackBarRequest request;
    request.text = text;
    request.durationMs = 4000;
    request.tone = SnackBarTone::failure;
    snack(request);
}

} // namespace

AudioMessagePlayback::AudioMessagePlayback(AudioMessageSource source, AudioMessagePlaybackDeps deps)
    : _source(std::move(source)), _deps(std::move(deps))
{
    if (!_deps.makePlayer)
        _deps.makePlayer = [] { return makePlatformAudioPlayer(); };
}

AudioPlayer& AudioMessagePlayback::player()
{
    // Made at the first play or length asked, never when a row is shown: a media
    // player (and the first one's media backend) costs a room's opening too much.
    if (_player)
        return *_player;
    _player = _deps.makePlayer();
    QPointer<AudioMessagePlayback> self(this);
    AudioPlayerListeners listeners;
    listeners.state = [self](AudioPlayerState state) {
        if (self)
            self->onPlayerState(state == AudioPlayerState::playing);
    };
    listeners.position = [self](qint64 ms) {
        if (!self)
            return;
        self->_position = ms;
        Q_EMIT self->changed();
    };
    listeners.duration = [self](qint64 ms) {
        if (!self)
            return;
        self->_duration = ms;
        Q_EMIT self->changed();
    };
    _player->setListeners(std::move(listeners));
    return *_player;
}

AudioMessagePlayback::~AudioMessagePlayback()
{
    releaseMediaSession();
    if (_deps.session)
        _deps.session->playbackStopped(this);
    _player.reset();
}

bool AudioMessagePlayback::isRemote() const
{
    return _source.audioUrl.startsWith(QLatin1String("http://")) || _source.audioUrl.startsWith(QLatin1String("https://"));
}

bool AudioMessagePlayback::playsMp3First() const
{
    return isRemote() && !_source.messageId.isEmpty()
        && _deps.audio && _deps.audio->needsMp3(_source.fileName, _source.audioUrl);
}

std::optional<QString> AudioMessagePlayback::localPath() const
{
    if (!_source.isMe)
        return std::nullopt;
    if (_source.audioUrl.startsWith(QLatin1String("file://")))
        return QUrl(_source.audioUrl).toLocalFile();
    return _source.audioUrl;
}

std::optional<QString> AudioMessagePlayback::cachedAudioPath(const QString& address)
{
    try {
        if (_deps.audio)
            return _deps.audio->cachedFile(address);
    } catch (const std::exception& error) {
        audioPlaybackNote("audio cache lookup failed:", error);
    }
    return std::nullopt;
}

QCoro::Task<QString> AudioMessagePlayback::signedUrl(QString address)
{
    if (_source.messageId.isEmpty())
        co_return address;
    if (!_deps.audio)
        throw std::runtime_error("No signer for the account's media");
    const std::shared_ptr<VoiceNoteAudio> audio = _deps.audio;
    const std::optional<QString> resolved = co_await audio->signedAddress(_source.messageId, address);
    co_return resolved.value_or(address);
}

QCoro::Task<QUrl> AudioMessagePlayback::mp3Source()
{
    QPointer<AudioMessagePlayback> self(this);
    _mp3Tried = true;
    if (!_deps.audio)
        throw std::runtime_error("No MP3 versions for the account's media");
    const std::shared_ptr<VoiceNoteAudio> audio = _deps.audio;
    const QString messageId = _source.messageId;
    if (const std::optional<QString> cached = audio->mp3Copy(messageId))
        co_return QUrl::fromLocalFile(*cached);
    setPreparing(true);
    QString path;
    try {
        path = co_await audio->mp3Path(messageId);
    } catch (...) {
        if (self)
            self->setPreparing(false);
        throw;
    }
    if (!self)
        throw std::runtime_error("The view was closed");
    setPreparing(false);
    co_return QUrl::fromLocalFile(path);
}

QCoro::Task<QUrl> AudioMessagePlayback::remoteSource()
{
    QPointer<AudioMessagePlayback> self(this);
    if (playsMp3First()) {
        const QUrl mp3 = co_await mp3Source();
        co_return mp3;
    }
    const QString address = _source.audioUrl;
    if (const std::optional<QString> cached = cachedAudioPath(address))
        co_return QUrl::fromLocalFile(*cached);
    const std::shared_ptr<VoiceNoteAudio> audio = _deps.audio;
    if (!audio || !audio->hasCache())
        throw std::runtime_error("No audio cache for the account's media");
    setPreparing(true);
    const QString signedAddress = co_await signedUrl(address);
    if (!self)
        throw std::runtime_error("The view was closed");
    bool downloaded = false;
    try {
        co_await audio->download(signedAddress);
        downloaded = true;
    } catch (const std::exception& error) {
        // Streaming the signed address still plays it.
        audioPlaybackNote("audio cache download failed:", error);
    }
    if (!self)
        throw std::runtime_error("The view was closed");
    const std::optional<QString> cached = downloaded ? cachedAudioPath(address) : std::nullopt;
    setPreparing(false);
    co_return cached ? QUrl::fromLocalFile(*cached) : QUrl(signedAddress);
}

QCoro::Task<void> AudioMessagePlayback::play(QUrl source)
{
    QPointer<AudioMessagePlayback> self(this);
    holdMediaSession();
    const std::optional<double> pending = _pendingSeekRatio;
    std::optional<qint64> start;
    if (pending && _duration >= 1)
        start = audioPositionForRatio(_duration, *pending);
    co_await player().play(source, start);
    if (!self)
        co_return;
    _pendingSeekRatio.reset();
    if (pending && !start) {
        if (const std::optional<qint64> length = player().duration(); length && *length >= 1)
            player().seek(audioPositionForRatio(*length, *pending));
    }
    Q_EMIT changed();
}

QCoro::Task<void> AudioMessagePlayback::togglePlayPause(Snack snack)
{
    if (_isPlaying) {
        _player->pause();
        co_return;
    }
    QPointer<AudioMessagePlayback> self(this);
    if (_cannotPlay) {
        _cannotPlay = false;
        Q_EMIT changed();
    }
    try {
        if (isRemote()) {
            const QUrl source = co_await remoteSource();
            if (!self)
                co_return;
            bool fallBack = false;
            try {
                co_await play(source);
            } catch (const std::exception& error) {
                if (!self || !canFallBackToMp3() || _mp3Tried)
                    throw;
                audioPlaybackNote("playing the MP3 version after:", error);
                fallBack = true;
            }
            if (fallBack) {
                const QUrl mp3 = co_await mp3Source();
                if (!self)
                    co_return;
                co_await play(mp3);
            }
        } else {
            const std::optional<QString> path = localPath();
            if (!path || path->isEmpty() || !QFileInfo(*path).isFile()) {
                audioPlaybackSnack(snack, QStringLiteral("Audio file not found or has been deleted"));
                co_return;
            }
            co_await play(QUrl::fromLocalFile(*path));
        }
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        releaseMediaSession();
        _isPreparing = false;
        audioPlaybackFailed(error);
        _cannotPlay = true;
        Q_EMIT changed();
        audioPlaybackSnack(snack, kAudioPlaybackFailedText);
    }
}

void AudioMessagePlayback::fetchLengthOnce()
{
    if (_lengthAsked)
        return;
    _lengthAsked = true;
    spawn(prefetchDuration(), "audio message duration");
}

QCoro::Task<void> AudioMessagePlayback::prefetchDuration()
{
    QPointer<AudioMessagePlayback> self(this);
    try {
        QUrl source;
        if (playsMp3First()) {
            const std::optional<QString> cached =
                _deps.audio ? _deps.audio->mp3Copy(_source.messageId) : std::nullopt;
            if (!cached)
                co_return; // learnt when the user plays
            source = QUrl::fromLocalFile(*cached);
        } else if (isRemote()) {
            if (const std::optional<QString> cached = cachedAudioPath(_source.audioUrl)) {
                source = QUrl::fromLocalFile(*cached);
            } else {
                const QString signedAddress = co_await signedUrl(_source.audioUrl);
                if (!self)
                    co_return;
                source = QUrl(signedAddress);
            }
        } else {
            const std::optional<QString> path = localPath();
            if (!path || path->isEmpty() || !QFileInfo(*path).isFile())
                co_return;
            source = QUrl::fromLocalFile(*path);
        }
        const std::optional<qint64> length = co_await player().load(source);
        if (!self || !length)
            co_return;
        // Playback may have reported the length already.
        if (_duration < 1) {
            _duration = *length;
            Q_EMIT changed();
        }
    } catch (const std::exception& error) {
        audioPlaybackNote("no length before playback:", error);
    }
}

void AudioMessagePlayback::seekToRatio(double ratio)
{
    ratio = std::clamp(ratio, 0.0, 1.0);
    if (_isPlaying && _duration >= 1) {
        player().seek(audioPositionForRatio(_duration, ratio));
        return;
    }
    _pendingSeekRatio = ratio;
    if (_duration >= 1)
        _position = audioPositionForRatio(_duration, ratio);
    Q_EMIT changed();
}

void AudioMessagePlayback::holdMediaSession()
{
    if (_holdsSession || !_deps.session || _deps.session->callHoldsAudio())
        return;
    try {
        player().useChatMessageContext();
    } catch (const std::exception& error) {
        audioPlaybackNote("audio context refused:", error);
        return;
    }
    _holdsSession = _deps.session->acquire();
}

void AudioMessagePlayback::releaseMediaSession()
{
    if (!_holdsSession)
        return;
    _holdsSession = false;
    if (_deps.session)
        _deps.session->release();
}

void AudioMessagePlayback::onPlayerState(bool playing)
{
    if (!playing) {
        releaseMediaSession();
        if (_deps.session)
            _deps.session->playbackStopped(this);
    }
    _isPlaying = playing;
    if (playing) {
        QPointer<AudioMessagePlayback> self(this);
        if (_deps.session)
            _deps.session->playbackStarted(this, [self] {
                if (self && self->_isPlaying)
                    self->_player->pause();
            });
    }
    Q_EMIT changed();
}

void AudioMessagePlayback::setPreparing(bool preparing)
{
    _isPreparing = preparing;
    Q_EMIT changed();
}

AudioMessagePlaybacks::AudioMessagePlaybacks(AudioMessagePlaybackDeps defaults)
    : _defaults(std::move(defaults)), _turn(std::make_unique<QObject>())
{
}

AudioMessagePlaybacks::~AudioMessagePlaybacks()
{
    _turn.reset();
    _lingering.clear();
}

void AudioMessagePlaybacks::letGo(std::shared_ptr<AudioMessagePlayback> playback)
{
    if (!playback)
        return;
    const bool posted = !_lingering.empty();
    _lingering.push_back(std::move(playback));
    if (posted)
        return;
    // The playbacks end in a slot of their own, never inside Qt's handling of the
    // event queue (a player's end posts to that queue).
    QTimer::singleShot(0, _turn.get(), [this] {
        std::vector<std::shared_ptr<AudioMessagePlayback>> ending = std::move(_lingering);
        _lingering.clear();
    });
}

std::shared_ptr<AudioMessagePlayback> AudioMessagePlaybacks::take(const AudioMessageSource& source,
                                                                  const AudioMessagePlaybackDeps& deps)
{
    // One address of one message is one playback; a message whose address
    // changed (its upload finished) starts afresh.
    const QString key = source.messageId + QLatin1Char('\n') + source.audioUrl;
    if (std::shared_ptr<AudioMessagePlayback> live = _live.value(key).lock())
        return live;
    AudioMessagePlaybackDeps used = deps;
    if (!used.makePlayer)
        used.makePlayer = _defaults.makePlayer;
    used.audio = used.audio ? used.audio : _defaults.audio;
    used.session = used.session ? used.session : _defaults.session;
    auto playback = std::make_shared<AudioMessagePlayback>(source, std::move(used));
    _live.insert(key, playback);
    // Gone ones leave their keys; sweep them as new ones come.
    for (auto it = _live.begin(); it != _live.end();)
        it = it->expired() ? _live.erase(it) : std::next(it);
    return playback;
}

int AudioMessagePlaybacks::liveCount() const
{
    int count = 0;
    for (const std::weak_ptr<AudioMessagePlayback>& live : _live)
        count += live.expired() ? 0 : 1;
    return count;
}

} // namespace tolvik
