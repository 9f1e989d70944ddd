#pragma once

#include "models/chat/media/voice_note_audio.h"
#include "widgets/common/snack_bar_host.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvik {

class AudioPlayer;

// Where one voice message's audio comes from.
struct AudioMessageSource
{
    // "http(s)://" (remote), "file://" or a bare path (local).
    QString audioUrl;
    // Signs remote addresses and names the MP3 version.
    QString messageId;
    // Its extension tells whether the audio needs the MP3 version.
    QString fileName;
    // A file of this device is read only for the viewer's own message.
    bool isMe = false;
};

// What a playback works with: remote audio needs the account's voice notes (it fails without
// them); without an audio focus the note plays without holding the device's audio.
struct AudioMessagePlaybackDeps
{
    std::function<std::unique_ptr<AudioPlayer>()> makePlayer;
    std::shared_ptr<VoiceNoteAudio> audio;
    VoiceNoteFocus* session = nullptr;
};

// The playback of one voice message: its player and what the item shows of
// it (playing, the place, the length, a failed play). A row is rebuilt
// whenever anything about its message changes, and every widget that shows
// the message shares this, so the note plays on and a failure stays said.
// A flow started by a tap goes on while any widget still shows the message.
class AudioMessagePlayback : public QObject
{
    Q_OBJECT

public:
    using Snack = std::function<void(const SnackBarRequest&)>;

    AudioMessagePlayback(AudioMessageSource source, AudioMessagePlaybackDeps deps);
    ~AudioMessagePlayback() override;

    const AudioMessageSource& source() const { return _source; }
    bool isRemote() const;
    bool playsMp3First() const;
    bool canFallBackToMp3() const { return isRemote() && !_source.messageId.isEmpty(); }

    // Plays from where it stands, or pauses; a failure is said on the item and through `snack`.
    [[nodiscard]] QCoro::Task<void> togglePlayPause(Snack snack);
    void seekToRatio(double ratio);
    // Learns the length before the first play, once.
    void fetchLengthOnce();

    bool isPlaying() const { return _isPlaying; }
    bool isPreparing() const { return _isPreparing; }
    bool holdsSession() const { return _holdsSession; }
    bool mp3Tried() const { return _mp3Tried; }
    bool cannotPlay() const { return _cannotPlay; }
    qint64 position() const { return _position; }
    qint64 duration() const { return _duration; }
    std::optional<double> pendingSeekRatio() const { return _pendingSeekRatio; }

Q_SIGNALS:
    void changed();

private:
    // The player, made at its first use.
    AudioPlayer& player();
    [[nodiscard]] QCoro::Task<void> prefetchDuration();
    [[nodiscard]] QCoro::Task<QUrl> remoteSource();
    [[nodiscard]] QCoro::Task<QUrl> mp3Source();
    [[nodiscard]] QCoro::Task<QString> signedUrl(QString address);
    [[nodiscard]] QCoro::Task<void> play(QUrl source);
    std::optional<QString> cachedAudioPath(const QString& address);
    std::optional<QString> localPath() const;
    void holdMediaSession();
    void releaseMediaSession();
    void onPlayerState(bool playing);
    void setPreparing(bool preparing);

    AudioMessageSource _source;
    AudioMessagePlaybackDeps _deps;
    std::unique_ptr<AudioPlayer> _player;
    bool _isPlaying = false;
    bool _isPreparing = false;
    qint64 _position = 0;
    qint64 _duration = 0;
    bool _mp3Tried = false;
    bool _cannotPlay = false;
    bool _holdsSession = false;
    bool _lengthAsked = false;
    std::optional<double> _pendingSeekRatio;
};

// The playbacks of the voice messages a transcript shows, by message (and
// address): a widget of a message takes the playback another widget of it
// holds. A playback lives while a widget holds it, and one turn of the event
// loop past the last, so a row rebuilt in place keeps it.
class AudioMessagePlaybacks
{
public:
    // What the playbacks work with where a widget names none (tests, galleries).
    explicit AudioMessagePlaybacks(AudioMessagePlaybackDeps defaults = {});
    ~AudioMessagePlaybacks();
    AudioMessagePlaybacks(const AudioMessagePlaybacks&) = delete;
    AudioMessagePlaybacks& operator=(const AudioMessagePlaybacks&) = delete;

    std::shared_ptr<AudioMessagePlayback> take(const AudioMessageSource& source, const AudioMessagePlaybackDeps& deps);
    // A widget lets its playback go: kept until the event loop comes round.
    void letGo(std::shared_ptr<AudioMessagePlayback> playback);
    // Held by a widget, or let go this turn.
    int liveCount() const;

private:
    AudioMessagePlaybackDeps _defaults;
    QHash<QString, std::weak_ptr<AudioMessagePlayback>> _live;
    std::vector<std::shared_ptr<AudioMessagePlayback>> _lingering;
    // Posts the end of the turn; going with the set, it takes that post with it.
    std::unique_ptr<QObject> _turn;
};

} // namespace tolvik
