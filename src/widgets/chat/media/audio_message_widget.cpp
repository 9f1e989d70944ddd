#include "widgets/chat/media/audio_message_widget.h"

#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "widgets/chat/media/audio_message_playback.h"
#include "widgets/chat/media/media_analysis_status.h"
#include "widgets/chat_media/audio_waveform.h"
#include "widgets/common/tabular_figures.h"
#include "widgets/people/person_avatar.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/while_shown.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

constexpr char32_t kAudioMessageMicGlyph = 0xE118;
constexpr char32_t kAudioMessagePlayGlyph = 0xE13C;
constexpr char32_t kAudioMessagePauseGlyph = 0xE12E;
constexpr char32_t kAudioMessageUploadGlyph = 0xE19E;
constexpr int kAudioMessageWidth = 280;
// A press that moves less than this is a tap, not a drag.
constexpr int kAudioMessageDragSlop = 4;

// Where the length stood, until the next tap tries again.
const QString kAudioMessageCannotPlayText = QStringLiteral("Can't play this audio");

struct AudioMessageColours
{
    QColor active;
    QColor inactive;
    QColor buttonBackground;
    QColor labels;
};

AudioMessageColours audioMessageColours(const AudioMessageInputs& in)
{
    const AppTokens& tokens = currentTokens();
    if (in.isMe && in.ownBubbleInk) {
        const QColor base = *in.ownBubbleInk;
        return {tokens.isDark() ? withOpacity(base, 0.7) : base, withOpacity(base, 0.25), withOpacity(base, 0.2),
                withOpacity(base, 0.8)};
    }
    const QColor primary = tokens.colors.mePrimary;
    return {primary, withOpacity(primary, 0.15), withOpacity(primary, 0.12), tokens.colors.secondaryLabel};
}

// The played part of a drag or tap at `x` of a `width`-wide row.
double audioMessageRatioAt(double x, double width)
{
    return width <= 0 ? 0.0 : std::clamp(x / width, 0.0, 1.0);
}

} // namespace

// The round button in the middle: play, pause, a spinner or the upload's control.
class AudioMessageCentreButton final : public QWidget
{
public:
    explicit AudioMessageCentreButton(AudioMessageWidget* owner)
        : QWidget(owner), _owner(owner), _spin(this)
    {
        setObjectName(QStringLiteral("audio_centre_button"));
        setFixedSize(AudioMessageWidget::kButtonSize, AudioMessageWidget::kButtonSize);
        _swap = new QVariantAnimation(this);
        _swap->setDuration(250);
        _swap->setStartValue(0.0);
        _swap->setEndValue(1.0);
        connect(_swap, &QVariantAnimation::valueChanged, this, [this] { update(); });
        sync();
    }

    // Follows the owner's state: spinner, icon change, pointer.
    void sync()
    {
        const AudioMessageWidget::CentreButton mode = _owner->centreButton();
        if (mode == AudioMessageWidget::CentreButton::spinner)
            _spin.start();
        else
            _spin.stop();
        if (_shown && *_shown != mode && isPlayPause(mode) && isPlayPause(*_shown))
            _swap->start();
        _shown = mode;
        setCursor(mode == AudioMessageWidget::CentreButton::spinner ? Qt::ArrowCursor : Qt::PointingHandCursor);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AudioMessageColours colours = audioMessageColours(_owner->inputs());
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        painter.translate(centre);
        painter.scale(_owner->buttonScale(), _owner->buttonScale());
        painter.translate(-centre);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colours.buttonBackground);
        painter.drawEllipse(QRectF(rect()));
        const AudioMessageWidget::CentreButton mode = _owner->centreButton();
        if (mode == AudioMessageWidget::CentreButton::spinner) {
            QPen pen(colours.active, 2.5);
            pen.setCapStyle(Qt::RoundCap);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            const QRectF arc = QRectF(rect()).adjusted(11.25, 11.25, -11.25, -11.25);
            painter.drawArc(arc, int(-_spin.degrees() * 16), 270 * 16);
            return;
        }
        char32_t glyph = kAudioMessagePlayGlyph;
        if (mode == AudioMessageWidget::CentreButton::pauseUpload)
            glyph = glyphs::kX;
        else if (mode == AudioMessageWidget::CentreButton::retryUpload)
            glyph = kAudioMessageUploadGlyph;
        else if (mode == AudioMessageWidget::CentreButton::pause)
            glyph = kAudioMessagePauseGlyph;
        const double t = _swap->state() == QAbstractAnimation::Running ? _swap->currentValue().toDouble() : 1.0;
        painter.setOpacity(t);
        paintAppGlyph(painter, QRectF(rect()), glyph, 20 * (0.6 + 0.4 * t), colours.active);
    }

    // The press is the button's: passed on, the row would take it as the start of a long press
    // and open its menu while the release plays.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            event->accept();
        else
            QWidget::mousePressEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
            return;
        switch (_owner->centreButton()) {
        case AudioMessageWidget::CentreButton::spinner: return;
        case AudioMessageWidget::CentreButton::pauseUpload: Q_EMIT _owner->uploadPauseRequested(); return;
        case AudioMessageWidget::CentreButton::retryUpload: Q_EMIT _owner->uploadRetryRequested(); return;
        case AudioMessageWidget::CentreButton::pause:
        case AudioMessageWidget::CentreButton::play: spawn(_owner->togglePlayPause(), "audio message play"); return;
        }
    }

private:
    static bool isPlayPause(AudioMessageWidget::CentreButton mode)
    {
        return mode == AudioMessageWidget::CentreButton::play || mode == AudioMessageWidget::CentreButton::pause;
    }

    AudioMessageWidget* _owner;
    SpinnerRotation _spin;
    QVariantAnimation* _swap;
    std::optional<AudioMessageWidget::CentreButton> _shown;
};

// The bar row that seeks: a tap jumps, a horizontal drag scrubs.
class AudioMessageWaveformView final : public QWidget
{
public:
    explicit AudioMessageWaveformView(AudioMessageWidget* owner)
        : QWidget(owner), _owner(owner)
    {
        setObjectName(QStringLiteral("audio_waveform"));
        setFixedHeight(audio_waveform::kHeight);
        setMinimumWidth(40);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AudioMessageColours colours = audioMessageColours(_owner->inputs());
        QPainter painter(this);
        audio_waveform::paint(painter, QRectF(rect()), _owner->waveformBars(), _owner->progress(), colours.active,
                              colours.inactive);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        _pressX = event->position().x();
        _dragging = false;
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!_pressX)
            return;
        const double x = event->position().x();
        if (!_dragging && std::abs(x - *_pressX) < kAudioMessageDragSlop)
            return;
        _dragging = true;
        _owner->dragWaveform(audioMessageRatioAt(x, width()));
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (!_pressX || event->button() != Qt::LeftButton)
            return;
        _pressX.reset();
        const double ratio = audioMessageRatioAt(event->position().x(), width());
        if (_dragging) {
            _dragging = false;
            _owner->dragWaveform(ratio);
            _owner->endWaveformDrag(true);
        } else {
            _owner->onWaveformTap(ratio);
        }
    }

    void changeEvent(QEvent* event) override
    {
        // A drag cut short (the view hidden or disabled) seeks nowhere.
        if (event->type() == QEvent::EnabledChange && _dragging) {
            _dragging = false;
            _pressX.reset();
            _owner->endWaveformDrag(false);
        }
        QWidget::changeEvent(event);
    }

private:
    AudioMessageWidget* _owner;
    std::optional<double> _pressX;
    bool _dragging = false;
};

namespace {

// The success-coloured microphone badge at the avatar's lower right.
class AudioMessageMicBadge final : public QWidget
{
public:
    explicit AudioMessageMicBadge(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("audio_mic_badge"));
        setFixedSize(AudioMessageWidget::kBadgeSize, AudioMessageWidget::kBadgeSize);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(tokens.colors.popover, 1.5));
        painter.setBrush(tokens.colors.success);
        painter.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
        paintAppGlyph(painter, QRectF(rect()), kAudioMessageMicGlyph, 12, AppleColors::onAccent(tokens.colors.success));
    }
};

} // namespace

qint64 audioPositionForRatio(qint64 lengthMs, double ratio)
{
    return qint64(std::llround(std::clamp(ratio, 0.0, 1.0) * double(lengthMs)));
}

QString formatAudioClock(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2")
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

AudioMessageWidget::AudioMessageWidget(AudioMessageInputs inputs, AudioMessageDeps deps, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs)), _deps(std::move(deps))
{
    setObjectName(QStringLiteral("audio_message"));
    setAccessibleName(QStringLiteral("Voice message"));
    // One width whether or not a status line wraps under the player.
    setMaximumWidth(kAudioMessageWidth);
    _bars = audio_waveform::barsForAddress(_in.audioUrl);

    _pulse = new QVariantAnimation(this);
    _pulse->setDuration(2400); // 1200 ms out, 1200 ms back
    _pulse->setStartValue(1.0);
    _pulse->setKeyValueAt(0.5, 1.12);
    _pulse->setEndValue(1.0);
    _pulse->setEasingCurve(QEasingCurve::InOutSine);
    _pulse->setLoopCount(-1);
    connect(_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _pulseScale = value.toDouble();
        if (_button)
            _button->update();
    });
    // Playback goes on in a room scrolled away or left; the pulse does not.
    _pulseLoop = new WhileShown(this, _pulse, false);

    AudioMessageSource source{_in.audioUrl, _in.messageId, _in.fileName, _in.isMe};
    AudioMessagePlaybackDeps playbackDeps{_deps.makePlayer, _deps.audio, _deps.session};
    _playback = _deps.playbacks ? _deps.playbacks->take(source, playbackDeps)
                                : std::make_shared<AudioMessagePlayback>(std::move(source), std::move(playbackDeps));
    connect(_playback.get(), &AudioMessagePlayback::changed, this, &AudioMessageWidget::refresh);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    auto* avatarBox = new QWidget(this);
    avatarBox->setObjectName(QStringLiteral("audio_sender_avatar"));
    const int badgeOverhang = 2;
    avatarBox->setFixedSize(kAvatarSize + badgeOverhang, kAvatarSize + badgeOverhang);
    PersonAvatarConfig avatar;
    avatar.name = _in.senderName;
    avatar.id = _in.senderId;
    avatar.avatarUrl = _in.senderAvatarUrl;
    avatar.size = PersonAvatarSize::lg;
    avatar.diameter = kAvatarSize;
    auto* person = new PersonAvatar(std::move(avatar), avatarBox);
    person->setGeometry(0, 0, kAvatarSize, kAvatarSize);
    auto* badge = new AudioMessageMicBadge(avatarBox);
    badge->move(kAvatarSize + badgeOverhang - kBadgeSize, kAvatarSize + badgeOverhang - kBadgeSize);
    row->addWidget(avatarBox, 0, Qt::AlignVCenter);

    _button = new AudioMessageCentreButton(this);
    row->addWidget(_button, 0, Qt::AlignVCenter);

    auto* track = new QVBoxLayout;
    track->setContentsMargins(0, 0, 0, 0);
    track->setSpacing(4);
    _waveform = new AudioMessageWaveformView(this);
    track->addWidget(_waveform);
    auto* times = new QHBoxLayout;
    times->setContentsMargins(0, 0, 0, 0);
    QFont timeFont = AppleTypography::role(AppleTypography::captionStyle().weight, 10).toFont();
    _left = new TabularFigureLabel(this);
    _left->setObjectName(QStringLiteral("audio_time_left"));
    _right = new TabularFigureLabel(this);
    _right->setObjectName(QStringLiteral("audio_time_right"));
    for (QLabel* label : {_left, _right}) {
        label->setTextFormat(Qt::PlainText);
        label->setFont(timeFont);
    }
    times->addWidget(_left);
    times->addStretch(1);
    times->addWidget(_right);
    track->addLayout(times);
    row->addLayout(track, 1);
    column->addLayout(row);

    if (_in.isTranscribing || _in.transcriptionFailed) {
        column->addSpacing(8);
        auto* status = new MediaAnalysisStatus(
            _in.isTranscribing, _in.transcriptionFailed,
            MediaAnalysisLabels{QStringLiteral("Transcribing audio..."), QStringLiteral("Couldn't transcribe")},
            _in.retryTranscription, nullptr, this);
        status->setObjectName(QStringLiteral("audio_transcription_status"));
        column->addWidget(status);
    }

    applyColours();
    refresh();
    // A length the message carries is shown until a play tells the exact one; only a note
    // without one loads its audio (a player) to learn it.
    if (_in.durationMs < 1)
        _playback->fetchLengthOnce();
}

AudioMessageWidget::~AudioMessageWidget()
{
    _pulse->stop();
    disconnect(_playback.get(), nullptr, this, nullptr);
    // A row rebuilt in place drops its widget before or after making the next
    // one: the shared playback waits a turn for it.
    if (_deps.playbacks)
        _deps.playbacks->letGo(std::move(_playback));
}

QSize AudioMessageWidget::sizeHint() const
{
    return {kAudioMessageWidth, QWidget::sizeHint().height()};
}

bool AudioMessageWidget::isRemote() const
{
    return _playback->isRemote();
}

bool AudioMessageWidget::playsMp3First() const
{
    return _playback->playsMp3First();
}

bool AudioMessageWidget::canFallBackToMp3() const
{
    return _playback->canFallBackToMp3();
}

bool AudioMessageWidget::isPlaying() const
{
    return _playback->isPlaying();
}

bool AudioMessageWidget::isPreparing() const
{
    return _playback->isPreparing();
}

bool AudioMessageWidget::holdsSession() const
{
    return _playback->holdsSession();
}

bool AudioMessageWidget::mp3Tried() const
{
    return _playback->mp3Tried();
}

bool AudioMessageWidget::cannotPlay() const
{
    return _playback->cannotPlay();
}

qint64 AudioMessageWidget::position() const
{
    return _playback->position();
}

qint64 AudioMessageWidget::duration() const
{
    // Without a device the audio never tells its length: the message's stands.
    const qint64 heard = _playback->duration();
    return heard >= 1 ? heard : _in.durationMs;
}

std::optional<double> AudioMessageWidget::pendingSeekRatio() const
{
    return _playback->pendingSeekRatio();
}

AudioMessageWidget::CentreButton AudioMessageWidget::centreButton() const
{
    if (_in.uploadRetrying || isPreparing())
        return CentreButton::spinner;
    if (_in.uploadRunning && _in.pauseUploadOffered)
        return CentreButton::pauseUpload;
    if (_in.retryUploadOffered)
        return CentreButton::retryUpload;
    return isPlaying() ? CentreButton::pause : CentreButton::play;
}

double AudioMessageWidget::progress() const
{
    if (_dragRatio)
        return *_dragRatio;
    if (!isPlaying() && pendingSeekRatio())
        return *pendingSeekRatio();
    if (duration() < 1)
        return 0.0;
    return std::clamp(double(position()) / double(duration()), 0.0, 1.0);
}

QString AudioMessageWidget::leftTime() const
{
    if (cannotPlay() && !isPlaying() && !_dragRatio)
        return kAudioMessageCannotPlayText;
    const qint64 shown = _dragRatio ? audioPositionForRatio(duration(), *_dragRatio) : position();
    const bool elapsed = isPlaying() || _dragRatio || shown >= 1;
    return formatAudioClock(elapsed ? shown : duration());
}

QString AudioMessageWidget::rightTime() const
{
    if (cannotPlay() && !isPlaying() && !_dragRatio)
        return {};
    const qint64 shown = _dragRatio ? audioPositionForRatio(duration(), *_dragRatio) : position();
    const bool elapsed = isPlaying() || _dragRatio || shown >= 1;
    return elapsed ? QStringLiteral("-") + formatAudioClock(duration() - shown) : QString();
}

bool AudioMessageWidget::isPulsing() const
{
    return _pulse->state() == QAbstractAnimation::Running;
}

std::function<void(const SnackBarRequest&)> AudioMessageWidget::snackSink()
{
    if (_deps.showSnackBar)
        return _deps.showSnackBar;
    QPointer<SnackBarHost> host(SnackBarHost::forWidget(this));
    return [host](const SnackBarRequest& request) {
        if (host)
            host->show(request);
    };
}

QCoro::Task<void> AudioMessageWidget::togglePlayPause()
{
    // The playback's own: it goes on while the message is shown, whatever
    // happens to this widget.
    return _playback->togglePlayPause(snackSink());
}

void AudioMessageWidget::seekToRatio(double ratio)
{
    _playback->seekToRatio(ratio);
}

void AudioMessageWidget::onWaveformTap(double ratio)
{
    seekToRatio(ratio);
    const bool uploadControl = (_in.uploadRunning && _in.pauseUploadOffered) || _in.retryUploadOffered;
    // The centre button cannot start playback while it shows the upload's control.
    if (uploadControl && !isPlaying())
        spawn(togglePlayPause(), "audio message play");
}

void AudioMessageWidget::dragWaveform(double ratio)
{
    _dragRatio = std::clamp(ratio, 0.0, 1.0);
    refresh();
}

void AudioMessageWidget::endWaveformDrag(bool seek)
{
    const std::optional<double> last = _dragRatio;
    _dragRatio.reset();
    if (seek && last)
        seekToRatio(*last);
    else
        refresh();
}

void AudioMessageWidget::refresh()
{
    const bool playing = _playback->isPlaying();
    if (!playing && _pulseLoop->isWanted())
        _pulseScale = 1.0;
    _pulseLoop->setWanted(playing);
    if (_left) {
        _left->setText(leftTime());
        _right->setText(rightTime());
    }
    if (_button)
        static_cast<AudioMessageCentreButton*>(_button)->sync();
    if (_waveform)
        _waveform->update();
}

void AudioMessageWidget::applyColours()
{
    const AudioMessageColours colours = audioMessageColours(_in);
    for (QLabel* label : {_left, _right}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colours.labels);
        label->setPalette(palette);
    }
    update();
}

void AudioMessageWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyColours();
    QWidget::changeEvent(event);
}

} // namespace tolvik
