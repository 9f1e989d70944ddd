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

class AudioMessagePlayback;
class AudioMessagePlaybacks;
class AudioPlayer;
class VoiceNoteAudio;
class VoiceNoteFocus;
class WhileShown;

// What one voice or audio message plays and shows; fixed per widget.
struct AudioMessageInputs
{
    // "http(s)://" (remote), "file://" or a bare path (local).
    QString audioUrl;
    bool isTranscribing = false;
    bool transcriptionFailed = false;
    // Asks for the transcription again; none: the failure is said without a retry.
    std::function<QCoro::Task<void>()> retryTranscription;
    bool isMe = false;
    // The ink of the own bubble when the row draws one: the player then takes
    // the bubble's colours. Absent: the theme's, as for others' messages.
    std::optional<QColor> ownBubbleInk;
    QString senderAvatarUrl;
    QString senderId;
    QString senderName;
    // The viewer's own recording still uploads from its local file.
    bool uploadRunning = false;
    // The centre button offers to try the upload again, or (while it runs) to pause it;
    // a tap is sent as uploadRetryRequested or uploadPauseRequested.
    bool retryUploadOffered = false;
    bool pauseUploadOffered = false;
    bool uploadRetrying = false;
    // Signs remote addresses and names the MP3 version.
    QString messageId;
    // Its extension tells whether the audio needs the MP3 version.
    QString fileName;
    // The length the message carries, shown until the audio tells its own (0: none).
    qint64 durationMs = 0;
};

// What the widget works with: remote audio needs the account's voice notes (it fails without
// them); without an audio focus the note plays without holding the device's audio.
struct AudioMessageDeps
{
    std::function<std::unique_ptr<AudioPlayer>()> makePlayer;
    std::shared_ptr<VoiceNoteAudio> audio;
    VoiceNoteFocus* session = nullptr;
    // Absent: the window's snack bar host.
    std::function<void(const SnackBarRequest&)> showSnackBar;
    // The transcript's playbacks, shared by the widgets of one message; none:
    // the widget's playback is its own and goes with it.
    std::shared_ptr<AudioMessagePlaybacks> playbacks;
};

// Length × ratio (clamped to 0..1), rounded to a whole millisecond.
qint64 audioPositionForRatio(qint64 lengthMs, double ratio);
// "mm:ss", minutes within the hour.
QString formatAudioClock(qint64 ms);

// Plays one voice or audio message in its bubble: the sender's avatar with a
// microphone badge, the centre button (play and pause, or the upload's
// controls), a seekable waveform, the times, and the transcription's status.
// Remote audio comes from the audio cache, else the signed address; Opus, Ogg
// and WebM play as the server's MP3 version. What plays and what the item
// says of it is the message's playback, which a rebuilt row takes over.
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
    bool canFallBackToMp3() const;

    // The centre button's action, and the waveform's (ratio of its width).
    [[nodiscard]] QCoro::Task<void> togglePlayPause();
    void seekToRatio(double ratio);
    void onWaveformTap(double ratio);
    void dragWaveform(double ratio);
    void endWaveformDrag(bool seek);

    // What plays; shared with the message's other widgets.
    const AudioMessagePlayback* playback() const { return _playback.get(); }
    bool isPlaying() const;
    bool isPreparing() const;
    bool holdsSession() const;
    bool mp3Tried() const;
    // The last play failed; the item says so until the next tap.
    bool cannotPlay() const;
    qint64 position() const;
    qint64 duration() const;
    std::optional<double> pendingSeekRatio() const;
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

Q_SIGNALS:
    void uploadRetryRequested();
    void uploadPauseRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    std::function<void(const SnackBarRequest&)> snackSink();
    void refresh();
    void applyColours();

    AudioMessageInputs _in;
    AudioMessageDeps _deps;
    std::shared_ptr<AudioMessagePlayback> _playback;
    std::optional<double> _dragRatio;
    QList<double> _bars;
    double _pulseScale = 1.0;
    QVariantAnimation* _pulse = nullptr;
    WhileShown* _pulseLoop = nullptr;
    QWidget* _button = nullptr;
    QWidget* _waveform = nullptr;
    QLabel* _left = nullptr;
    QLabel* _right = nullptr;
};

} // namespace tolvik
