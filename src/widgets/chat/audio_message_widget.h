#pragma once

#include "widgets/common/snack_bar_host.h"

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QList>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVariantAnimation;

namespace tolvik {

class AudioPlayer;
class ChatAudioMp3Service;
class ChatAudioSession;
class SignedMediaUrlService;
class StableKeyCacheManager;

// What one voice or audio message plays and shows; fixed per widget.
struct AudioMessageInputs
{
    // "http(s)://" (remote), "file://" or a bare path (local).
    QString audioUrl;
    bool isTranscribing = false;
    bool transcriptionFailed = false;
    std::function<QCoro::Task<void>()> onRetryTranscription;
    bool isMe = false;
    // The ink of the own bubble when the row draws one: the player then takes
    // the bubble's colours. Absent: the theme's, as for others' messages.
    std::optional<QColor> ownBubbleInk;
    QString senderAvatarUrl;
    QString senderId;
    QString senderName;
    // The viewer's own recording still uploads from its local file.
    bool uploadRunning = false;
    std::function<void()> onRetryUpload;
    std::function<void()> onPauseUpload;
    bool uploadRetrying = false;
    // Signs remote addresses and names the MP3 version.
    QString messageId;
    // Its extension tells whether the audio needs the MP3 version.
    QString fileName;
};

// What the widget works with; each absent one is the process's.
struct AudioMessageDeps
{
    std::function<std::unique_ptr<AudioPlayer>()> makePlayer;
    SignedMediaUrlService* signer = nullptr;
    StableKeyCacheManager* audioCache = nullptr;
    ChatAudioMp3Service* mp3 = nullptr;
    ChatAudioSession* session = nullptr;
    // Absent: the window's snack bar host.
    std::function<void(const SnackBarRequest&)> showSnackBar;
};

// Length × ratio (clamped to 0..1), rounded to a whole millisecond.
qint64 audioPositionForRatio(qint64 lengthMs, double ratio);
// "mm:ss", minutes within the hour.
QString formatAudioClock(qint64 ms);

// Plays one voice or audio message in its bubble: the sender's avatar with a
// microphone badge, the centre button (play and pause, or the upload's
// controls), a seekable waveform, the times, and the transcription's status.
// Remote audio comes from the audio cache, else the signed address; Opus, Ogg
// and WebM play as the server's MP3 version.
class AudioMessageWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kAvatarSize = 40;
    static constexpr int kButtonSize = 40;
    static constexpr int kBadgeSize = 18;

    enum class CentreButton { spinner, pauseUpload, retryUpload, pause, play };

    explicit AudioMessageWidget(AudioMessageInputs inputs, AudioMessageDeps deps = {}, QWidget* parent = nullptr);
    ~AudioMessageWidget() override;

    const AudioMessageInputs& inputs() const { return _in; }
    bool isRemote() const;
    bool playsMp3First() const;
    bool canFallBackToMp3() const { return isRemote() && !_in.messageId.isEmpty(); }

    // The centre button's action, and the waveform's (ratio of its width).
    [[nodiscard]] QCoro::Task<void> togglePlayPause();
    void seekToRatio(double ratio);
    void onWaveformTap(double ratio);
    void dragWaveform(double ratio);
    void endWaveformDrag(bool seek);

    bool isPlaying() const { return _isPlaying; }
    bool isPreparing() const { return _isPreparing; }
    bool holdsSession() const { return _holdsSession; }
    bool mp3Tried() const { return _mp3Tried; }
    // The last play failed; the item says so until the next tap.
    bool cannotPlay() const { return _cannotPlay; }
    qint64 position() const { return _position; }
    qint64 duration() const { return _duration; }
    std::optional<double> pendingSeekRatio() const { return _pendingSeekRatio; }
    const QList<double>& waveformBars() const { return _bars; }
    CentreButton centreButton() const;
    // What the waveform and the times show now.
    double progress() const;
    QString leftTime() const;
    QString rightTime() const; // empty when there is none
    // The pulse while playing; 1.0 at rest.
    bool isPulsing() const;
    double buttonScale() const { return _pulseScale; }

    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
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
    void showSnack(const QString& text);
    void refresh();
    void applyColours();

    AudioMessageInputs _in;
    AudioMessageDeps _deps;
    std::unique_ptr<AudioPlayer> _player;
    bool _isPlaying = false;
    bool _isPreparing = false;
    qint64 _position = 0;
    qint64 _duration = 0;
    bool _mp3Tried = false;
    bool _cannotPlay = false;
    bool _holdsSession = false;
    std::optional<double> _dragRatio;
    std::optional<double> _pendingSeekRatio;
    QList<double> _bars;
    double _pulseScale = 1.0;
    QVariantAnimation* _pulse = nullptr;
    QWidget* _button = nullptr;
    QWidget* _waveform = nullptr;
    QLabel* _left = nullptr;
    QLabel* _right = nullptr;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace tolvik
