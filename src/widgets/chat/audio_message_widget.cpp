#include "widgets/chat/audio_message_widget.h"

#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "services/chat/signed_media_url_service.h"
#include "services/media/chat_audio_mp3_service.h"
#include "services/media/chat_audio_session.h"
#include "services/media/stable_key_cache_manager.h"
#include "utils/async/spawn.h"
#include "widgets/chat/media_analysis_status.h"
#include "widgets/chat_media/audio_player.h"
#include "widgets/chat_media/audio_waveform.h"
#include "widgets/common/tabular_figures.h"
#include "widgets/people/person_avatar.h"
#include "widgets/ui/app_glyph.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(lcAudioMessage, "tolvik.chat.audio")

constexpr char32_t kAudioMessageMicGlyph = 0xE118;
constexpr char32_t kAudioMessagePlayGlyph = 0xE13C;
constexpr char32_t kAudioMessagePauseGlyph = 0xE12E;
constexpr char32_t kAudioMessageUploadGlyph = 0xE19E;
constexpr int kAudioMessageWidth = 280;
// A press that moves less than this is a tap, not a drag.
constexpr int kAudioMessageDragSlop = 4;

const QString kAudioMessageFailedText = QStringLiteral("Couldn't play this audio. Try again in a moment.");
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

// Logged outside the coroutines: a category in a coroutine frame trips -Wsubobject-linkage.
void audioMessageNote(const char* what, const std::exception& error)
{
    qCDebug(lcAudioMessage) << what << error.what();
}

// Told to the user on the item and in a snack bar; a machine without a sound
// device meets it on every tap, so it is no warning.
void audioMessagePlaybackFailed(const std::exception& error)
{
    qCInfo(lcAudioMessage).noquote() << "AudioMessageWidget: playback failed: " + QString::fromUtf8(error.what());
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

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
            return;
        const AudioMessageInputs& in = _owner->inputs();
        switch (_owner->centreButton()) {
        case AudioMessageWidget::CentreButton::spinner: return;
        case AudioMessageWidget::CentreButton::pauseUpload: in.onPauseUpload(); return;
        case AudioMessageWidget::CentreButton::retryUpload: in.onRetryUpload(); return;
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
    if (!_deps.makePlayer)
        _deps.makePlayer = [] { return makePlatformAudioPlayer(); };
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

    _player = _deps.makePlayer();
    std::weak_ptr<bool> alive = _alive;
    AudioPlayerListeners listeners;
    listeners.state = [this, alive](AudioPlayerState state) {
        if (alive.expired())
            return;
        onPlayerState(state == AudioPlayerState::playing);
    };
    listeners.position = [this, alive](qint64 ms) {
        if (alive.expired())
            return;
        _position = ms;
        refresh();
    };
    listeners.duration = [this, alive](qint64 ms) {
        if (alive.expired())
            return;
        _duration = ms;
        refresh();
    };
    _player->setListeners(std::move(listeners));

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
    QFont timeFont = AppleTypography::captionStyle().toFont();
    timeFont.setPixelSize(10);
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
            _in.onRetryTranscription, nullptr, this);
        status->setObjectName(QStringLiteral("audio_transcription_status"));
        column->addWidget(status);
    }

    applyColours();
    refresh();
    spawn(prefetchDuration(), "audio message duration");
}

AudioMessageWidget::~AudioMessageWidget()
{
    *_alive = false;
    _alive.reset();
    _pulse->stop();
    releaseMediaSession();
    ChatAudioSession& session = _deps.session ? *_deps.session : ChatAudioSession::instance();
    session.playbackStopped(this);
    _player.reset();
}

QSize AudioMessageWidget::sizeHint() const
{
    return {kAudioMessageWidth, QWidget::sizeHint().height()};
}

bool AudioMessageWidget::isRemote() const
{
    return _in.audioUrl.startsWith(QLatin1String("http://")) || _in.audioUrl.startsWith(QLatin1String("https://"));
}

bool AudioMessageWidget::playsMp3First() const
{
    return isRemote() && !_in.messageId.isEmpty() && ChatAudioMp3Service::needsMp3Transcode(_in.fileName, _in.audioUrl);
}

AudioMessageWidget::CentreButton AudioMessageWidget::centreButton() const
{
    if (_in.uploadRetrying || _isPreparing)
        return CentreButton::spinner;
    if (_in.uploadRunning && _in.onPauseUpload)
        return CentreButton::pauseUpload;
    if (_in.onRetryUpload)
        return CentreButton::retryUpload;
    return _isPlaying ? CentreButton::pause : CentreButton::play;
}

double AudioMessageWidget::progress() const
{
    if (_dragRatio)
        return *_dragRatio;
    if (!_isPlaying && _pendingSeekRatio)
        return *_pendingSeekRatio;
    if (_duration < 1)
        return 0.0;
    return std::clamp(double(_position) / double(_duration), 0.0, 1.0);
}

QString AudioMessageWidget::leftTime() const
{
    if (_cannotPlay && !_isPlaying && !_dragRatio)
        return kAudioMessageCannotPlayText;
    const qint64 shown = _dragRatio ? audioPositionForRatio(_duration, *_dragRatio) : _position;
    const bool elapsed = _isPlaying || _dragRatio || shown >= 1;
    return formatAudioClock(elapsed ? shown : _duration);
}

QString AudioMessageWidget::rightTime() const
{
    if (_cannotPlay && !_isPlaying && !_dragRatio)
        return {};
    const qint64 shown = _dragRatio ? audioPositionForRatio(_duration, *_dragRatio) : _position;
    const bool elapsed = _isPlaying || _dragRatio || shown >= 1;
    return elapsed ? QStringLiteral("-") + formatAudioClock(_duration - shown) : QString();
}

bool AudioMessageWidget::isPulsing() const
{
    return _pulse->state() == QAbstractAnimation::Running;
}

std::optional<QString> AudioMessageWidget::localPath() const
{
    // A file of this device is read only for the viewer's own message.
    if (!_in.isMe)
        return std::nullopt;
    if (_in.audioUrl.startsWith(QLatin1String("file://")))
        return QUrl(_in.audioUrl).toLocalFile();
    return _in.audioUrl;
}

std::optional<QString> AudioMessageWidget::cachedAudioPath(const QString& address)
{
    try {
        StableKeyCacheManager& cache = _deps.audioCache ? *_deps.audioCache : ChatAudioCacheManager::instance();
        const std::optional<CachedMediaFile> file = cache.getFileFromCache(address);
        if (file && QFileInfo::exists(file->path))
            return file->path;
    } catch (const std::exception& error) {
        audioMessageNote("audio cache lookup failed:", error);
    }
    return std::nullopt;
}

QCoro::Task<QString> AudioMessageWidget::signedUrl(QString address)
{
    if (_in.messageId.isEmpty())
        co_return address;
    SignedMediaUrlService& signer = _deps.signer ? *_deps.signer : SignedMediaUrlService::instance();
    const std::optional<QString> resolved = co_await signer.resolve(_in.messageId, address);
    co_return resolved.value_or(address);
}

QCoro::Task<QUrl> AudioMessageWidget::mp3Source()
{
    QPointer<AudioMessageWidget> self(this);
    _mp3Tried = true;
    ChatAudioMp3Service& mp3 = _deps.mp3 ? *_deps.mp3 : ChatAudioMp3Service::instance();
    const QString messageId = _in.messageId;
    if (const std::optional<QString> cached = mp3.cachedPath(messageId))
        co_return QUrl::fromLocalFile(*cached);
    setPreparing(true);
    QString path;
    try {
        path = co_await mp3.playablePath(messageId);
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

QCoro::Task<QUrl> AudioMessageWidget::remoteSource()
{
    QPointer<AudioMessageWidget> self(this);
    if (playsMp3First()) {
        const QUrl mp3 = co_await mp3Source();
        co_return mp3;
    }
    const QString address = _in.audioUrl;
    if (const std::optional<QString> cached = cachedAudioPath(address))
        co_return QUrl::fromLocalFile(*cached);
    setPreparing(true);
    StableKeyCacheManager* cache = _deps.audioCache ? _deps.audioCache : &ChatAudioCacheManager::instance();
    const QString signedAddress = co_await signedUrl(address);
    if (!self)
        throw std::runtime_error("The view was closed");
    bool downloaded = false;
    try {
        co_await cache->downloadFile(signedAddress);
        downloaded = true;
    } catch (const std::exception& error) {
        // Streaming the signed address still plays it.
        audioMessageNote("audio cache download failed:", error);
    }
    if (!self)
        throw std::runtime_error("The view was closed");
    const std::optional<QString> cached = downloaded ? cachedAudioPath(address) : std::nullopt;
    setPreparing(false);
    co_return cached ? QUrl::fromLocalFile(*cached) : QUrl(signedAddress);
}

QCoro::Task<void> AudioMessageWidget::play(QUrl source)
{
    QPointer<AudioMessageWidget> self(this);
    holdMediaSession();
    const std::optional<double> pending = _pendingSeekRatio;
    std::optional<qint64> start;
    if (pending && _duration >= 1)
        start = audioPositionForRatio(_duration, *pending);
    co_await _player->play(source, start);
    if (!self)
        co_return;
    _pendingSeekRatio.reset();
    if (pending && !start) {
        if (const std::optional<qint64> length = _player->duration(); length && *length >= 1)
            _player->seek(audioPositionForRatio(*length, *pending));
    }
    refresh();
}

QCoro::Task<void> AudioMessageWidget::togglePlayPause()
{
    if (_isPlaying) {
        _player->pause();
        co_return;
    }
    QPointer<AudioMessageWidget> self(this);
    if (_cannotPlay) {
        _cannotPlay = false;
        refresh();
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
                audioMessageNote("playing the MP3 version after:", error);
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
                showSnack(QStringLiteral("Audio file not found or has been deleted"));
                co_return;
            }
            co_await play(QUrl::fromLocalFile(*path));
        }
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        releaseMediaSession();
        setPreparing(false);
        audioMessagePlaybackFailed(error);
        _cannotPlay = true;
        refresh();
        showSnack(kAudioMessageFailedText);
    }
}

QCoro::Task<void> AudioMessageWidget::prefetchDuration()
{
    QPointer<AudioMessageWidget> self(this);
    try {
        QUrl source;
        if (playsMp3First()) {
            ChatAudioMp3Service& mp3 = _deps.mp3 ? *_deps.mp3 : ChatAudioMp3Service::instance();
            const std::optional<QString> cached = mp3.cachedPath(_in.messageId);
            if (!cached)
                co_return; // learnt when the user plays
            source = QUrl::fromLocalFile(*cached);
        } else if (isRemote()) {
            if (const std::optional<QString> cached = cachedAudioPath(_in.audioUrl)) {
                source = QUrl::fromLocalFile(*cached);
            } else {
                const QString signedAddress = co_await signedUrl(_in.audioUrl);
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
        const std::optional<qint64> length = co_await _player->load(source);
        if (!self || !length)
            co_return;
        // Playback may have reported the length already.
        if (_duration < 1) {
            _duration = *length;
            refresh();
        }
    } catch (const std::exception& error) {
        audioMessageNote("no length before playback:", error);
    }
}

void AudioMessageWidget::seekToRatio(double ratio)
{
    ratio = std::clamp(ratio, 0.0, 1.0);
    if (_isPlaying && _duration >= 1) {
        _player->seek(audioPositionForRatio(_duration, ratio));
        return;
    }
    _pendingSeekRatio = ratio;
    if (_duration >= 1)
        _position = audioPositionForRatio(_duration, ratio);
    refresh();
}

void AudioMessageWidget::onWaveformTap(double ratio)
{
    seekToRatio(ratio);
    const bool uploadControl = (_in.uploadRunning && _in.onPauseUpload) || _in.onRetryUpload;
    // The centre button cannot start playback while it shows the upload's control.
    if (uploadControl && !_isPlaying)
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

void AudioMessageWidget::holdMediaSession()
{
    ChatAudioSession& session = _deps.session ? *_deps.session : ChatAudioSession::instance();
    if (_holdsSession || session.callHoldsAudio())
        return;
    try {
        _player->useChatMessageContext();
    } catch (const std::exception& error) {
        audioMessageNote("audio context refused:", error);
        return;
    }
    _holdsSession = session.acquire();
}

void AudioMessageWidget::releaseMediaSession()
{
    if (!_holdsSession)
        return;
    _holdsSession = false;
    ChatAudioSession& session = _deps.session ? *_deps.session : ChatAudioSession::instance();
    session.release();
}

void AudioMessageWidget::onPlayerState(bool playing)
{
    ChatAudioSession& session = _deps.session ? *_deps.session : ChatAudioSession::instance();
    if (!playing) {
        releaseMediaSession();
        session.playbackStopped(this);
    }
    _isPlaying = playing;
    if (playing) {
        QPointer<AudioMessageWidget> self(this);
        session.playbackStarted(this, [self] {
            if (self && self->_isPlaying)
                self->_player->pause();
        });
        if (_pulse->state() != QAbstractAnimation::Running)
            _pulse->start();
    } else {
        _pulse->stop();
        _pulseScale = 1.0;
    }
    refresh();
}

void AudioMessageWidget::setPreparing(bool preparing)
{
    _isPreparing = preparing;
    refresh();
}

void AudioMessageWidget::showSnack(const QString& text)
{
    SnackBarRequest request;
    request.text = text;
    request.durationMs = 4000;
    request.tone = SnackBarTone::failure;
    if (_deps.showSnackBar) {
        _deps.showSnackBar(request);
        return;
    }
    if (SnackBarHost* host = SnackBarHost::forWidget(this))
        host->show(std::move(request));
}

void AudioMessageWidget::refresh()
{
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
