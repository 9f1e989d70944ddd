#pragma once

#include <qcoro/qcorotask.h>

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>

#include <memory>

class QMediaPlayer;

namespace tolvik {

enum class MediaPlaybackKind { audio, video };
enum class MediaPlaybackState { stopped, playing, paused };

class MediaPlayback;

// Drops a playback: its signals stop at once, the player itself goes on a
// later event-loop turn. Qt's GStreamer backend goes on touching a player
// after the signal it is emitting returns, so deleting one from a slot (or
// from anything such a slot resumes) crashes.
struct MediaPlaybackDisposer
{
    void operator()(MediaPlayback* playback) const;
};
using MediaPlaybackPtr = std::unique_ptr<MediaPlayback, MediaPlaybackDisposer>;

// The one way this app makes a media player (voice notes, chat videos, the
// viewer's videos). Made here, the backend is chosen before the first Qt
// Multimedia object, a machine without an audio device gets a player without
// an audio output, and every report of the backend reaches the owner on a
// later event-loop turn, so an owner may react to a failure by dropping the
// playback. A playback that cannot play says so once through `failed`,
// and so does one whose load has not ended within kLoadLimitMs.
class MediaPlayback : public QObject
{
    Q_OBJECT

public:
    // On Scheduler::instance(): Qt's GStreamer backend can lose the error of a
    // file it cannot play and then stays loading for good.
    static constexpr int kLoadLimitMs = 15000;

    static MediaPlaybackPtr create(MediaPlaybackKind kind);

    ~MediaPlayback() override;

    // Loads the source; `loaded` or `failed` follows on a later turn, at the
    // latest kLoadLimitMs from now.
    void setSource(const QUrl& source);
    QUrl source() const { return _source; }
    void play();
    void pause();
    void stop();
    void setPosition(qint64 ms);
    void setLooping(bool looping);
    void setVolume(float volume);

    bool isLoaded() const { return _loaded; }
    bool hasFailed() const { return _failed; }
    bool atEnd() const;
    bool isPlaying() const;
    // 0 while unknown.
    qint64 duration() const;
    QSize resolution() const;
    QString failure() const { return _failure; }

Q_SIGNALS:
    void loaded();
    void failed(const QString& reason);
    void stateChanged(tolvik::MediaPlaybackState state);
    void ended();
    void positionChanged(qint64 ms);
    void durationChanged(qint64 ms);
    // Video only: the newest frame.
    void frameChanged(const QImage& frame);

private:
    explicit MediaPlayback(MediaPlaybackKind kind);
    void markLoaded();
    void fail(const QString& reason);
    void failLater(const QString& reason);
    void limitLoad();
    void onStatus(int status);

    struct Parts;
    friend struct MediaPlaybackDisposer;
    std::unique_ptr<Parts> _parts;
    MediaPlaybackKind _kind;
    QUrl _source;
    QString _failure;
    quint64 _generation = 0;
    bool _loaded = false;
    bool _failed = false;
    bool _atEnd = false;
};

// Before the first Qt Multimedia object: Qt's GStreamer backend crashes while
// building a player when GStreamer's playback plugins are not installed, so
// the FFmpeg backend is chosen then. A backend named in QT_MEDIA_BACKEND stays.
void selectUsableMediaBackend();

// Whether an audio server is there to play on (Qt plays through PulseAudio or
// PipeWire's stand-in for it). Asked without touching Qt's device list, which
// complains on every start where there is none. TOLVIK_AUDIO_OUTPUT=0 or 1
// overrides the answer.
bool audioOutputAvailable();

// Whether a sound server is there to record from, asked the same way: a
// machine without one gets no microphone, and Qt's device list is left alone.
// TOLVIK_AUDIO_INPUT=0 or 1 overrides the answer.
bool audioInputAvailable();

// Whether this build and system can decode any media file at all.
bool mediaDecodingAvailable();

// The process's first media start (the backend's plug-ins and GStreamer's registry: a quarter
// second, seconds where the registry is remade) on the CPU pool, so the thread that makes the
// first playback does not wait for it there. Finishes on the calling thread once the backend has
// started; later calls finish on the next turn. Call from the main thread.
[[nodiscard]] QCoro::Task<void> startMediaBackend();

} // namespace tolvik
