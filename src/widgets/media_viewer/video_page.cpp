#include "widgets/media_viewer/video_page.h"

#include "core/theme/apple_typography.h"
#include "utils/async/spawn.h"
#include "widgets/chat_media/media_playback.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <exception>

namespace tolvik {

struct VideoPage::Player
{
    MediaPlaybackPtr playback = MediaPlayback::create(MediaPlaybackKind::video); // fails at its own load limit
};

VideoPage::VideoPage(VideoPageSource source, std::shared_ptr<VideoSourceResolver> sources, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("viewerVideoPage"));
    spawn(start(std::move(source), std::move(sources)), "open a video page");
}

VideoPage::~VideoPage() = default;

QCoro::Task<void> VideoPage::start(VideoPageSource source, std::shared_ptr<VideoSourceResolver> sources)
{
    QPointer<VideoPage> self(this);
    const bool autoplay = source.autoplay;
    std::optional<QUrl> url;
    try {
        if (sources)
            url = co_await sources->resolve(source);
        if (url)
            url = co_await sources->onDisk(*url, std::move(source));
    } catch (const std::exception&) {
        url = std::nullopt; // an unreachable signer reads as a video that cannot be had
    }
    // A page closed meanwhile drops the answer.
    if (!self)
        co_return;
    if (!url) {
        self->setState(State::failed);
        co_return;
    }
    // The process's first player would start the media backend here on the main thread.
    co_await startMediaBackend();
    if (!self)
        co_return;
    self->_playing = url;
    self->startPlayer(*url, autoplay);
}

void VideoPage::startPlayer(const QUrl& url, bool autoplay)
{
    if (!mediaDecodingAvailable()) {
        setState(State::failed); // no decoder: building a player would block
        return;
    }
    _player = std::make_unique<Player>();
    MediaPlayback* playback = _player->playback.get();
    playback->setLooping(true);
    connect(playback, &MediaPlayback::frameChanged, this, [this](const QImage& frame) {
        _frame = frame;
        update();
    });
    connect(playback, &MediaPlayback::loaded, this, [this, autoplay] {
        if (_state != State::loading)
            return;
        // Paused, the player still shows its first frame under the play mark.
        if (!autoplay)
            _player->playback->pause();
        setState(State::ready);
    });
    connect(playback, &MediaPlayback::stateChanged, this, [this] { update(); });
    connect(playback, &MediaPlayback::positionChanged, this, [this](qint64 ms) {
        _position = ms;
        update();
    });
    connect(playback, &MediaPlayback::durationChanged, this, [this](qint64 ms) {
        _duration = ms;
        update();
    });
    connect(playback, &MediaPlayback::failed, this, [this] { setState(State::failed); });
    playback->setSource(url);
    if (autoplay)
        playback->play();
}

bool VideoPage::isPlaying() const
{
    return _player && _player->playback->isPlaying();
}

void VideoPage::setPlaying(bool playing)
{
    if (!_player || _state != State::ready)
        return;
    if (playing)
        _player->playback->play();
    else
        _player->playback->pause();
}

void VideoPage::togglePlay()
{
    if (!_player || _state != State::ready)
        return;
    setPlaying(!isPlaying());
    update();
}

VideoPage::Look VideoPage::lookFor(State state, bool playing)
{
    Look look;
    switch (state) {
    case State::loading:
        look.ring = true;
        break;
    case State::failed:
        look.unavailable = true;
        break;
    case State::ready:
        look.playMark = !playing;
        look.controls = true;
        break;
    }
    return look;
}

QString VideoPage::formatTime(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QRectF VideoPage::controlBar() const
{
    return QRectF(12, height() - 16 - 32, std::max(0, width() - 24), 32);
}

QRectF VideoPage::playButton() const
{
    const QRectF bar = controlBar();
    return QRectF(bar.left() + 12, bar.top() + 6, 20, 20);
}

QRectF VideoPage::progressTrack() const
{
    const QRectF bar = controlBar();
    const QFontMetricsF metrics(font());
    const qreal timeWidth = metrics.horizontalAdvance(QStringLiteral("00:00"));
    const qreal left = playButton().right() + 10 + timeWidth + 8;
    const qreal right = bar.right() - 12 - timeWidth - 8;
    return QRectF(left, bar.center().y() - 2, std::max<qreal>(0, right - left), 4);
}

void VideoPage::mousePressEvent(QMouseEvent* event)
{
    // The bar keeps its taps; elsewhere the viewer still sees the tap (its chrome).
    if (lookFor(_state, isPlaying()).controls && controlBar().contains(event->position())) {
        event->accept();
        if (playButton().adjusted(-6, -6, 6, 6).contains(event->position())) {
            togglePlay();
        } else if (const QRectF track = progressTrack().adjusted(0, -8, 0, 8);
                   track.contains(event->position()) && _duration > 0 && _player) {
            const qreal share = (event->position().x() - track.left()) / std::max<qreal>(1, track.width());
            _player->playback->setPosition(qint64(std::clamp<qreal>(share, 0, 1) * qreal(_duration)));
        }
        return;
    }
    togglePlay();
    event->ignore();
}

void VideoPage::setState(State state)
{
    if (_state == state)
        return;
    _state = state;
    if (_player && state == State::failed)
        _player->playback->stop();
    update();
    Q_EMIT stateChanged();
}

void VideoPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::black);
    const Look shown = look();
    const QPointF centre = QRectF(rect()).center();
    if (shown.ring) {
        painter.setPen(QPen(Qt::white, 2.5));
        painter.drawArc(QRectF(centre.x() - 14, centre.y() - 14, 28, 28), 90 * 16, -270 * 16);
        return;
    }
    if (shown.unavailable) {
        painter.setPen(QColor(255, 255, 255, 138));
        QFont font = painter.font();
        font.setPixelSize(32);
        painter.setFont(font);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("⊘"));
        return;
    }
    if (!_frame.isNull()) {
        const QSizeF size = QSizeF(_frame.size()).scaled(QSizeF(rect().size()), Qt::KeepAspectRatio);
        const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, _frame);
    }
    if (shown.playMark) {
        QPainterPath triangle;
        triangle.moveTo(centre.x() - 10, centre.y() - 16);
        triangle.lineTo(centre.x() + 16, centre.y());
        triangle.lineTo(centre.x() - 10, centre.y() + 16);
        triangle.closeSubpath();
        painter.fillPath(triangle, QColor(255, 255, 255, 178));
    }
    if (!shown.controls)
        return;
    const QRectF bar = controlBar();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 115));
    painter.drawRoundedRect(bar, bar.height() / 2, bar.height() / 2);
    const QRectF button = playButton();
    painter.setBrush(Qt::white);
    if (isPlaying()) {
        painter.drawRect(QRectF(button.left() + 4, button.top() + 3, 4, 14));
        painter.drawRect(QRectF(button.left() + 12, button.top() + 3, 4, 14));
    } else {
        QPainterPath play;
        play.moveTo(button.left() + 5, button.top() + 3);
        play.lineTo(button.right() - 3, button.center().y());
        play.lineTo(button.left() + 5, button.bottom() - 3);
        play.closeSubpath();
        painter.fillPath(play, Qt::white);
    }
    const QRectF track = progressTrack();
    painter.setBrush(QColor(255, 255, 255, 61));
    painter.drawRoundedRect(track, 2, 2);
    if (_duration > 0) {
        const qreal played = std::clamp<qreal>(qreal(_position) / qreal(_duration), 0, 1);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * played, track.height()), 2, 2);
    }
    QFont small = AppleTypography::role(AppleTypography::regular(), 12).toFont();
    painter.setFont(small);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(button.right() + 10, bar.top(), track.left() - 8 - button.right() - 10, bar.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, formatTime(_position));
    painter.drawText(QRectF(track.right() + 8, bar.top(), bar.right() - 12 - track.right() - 8, bar.height()),
                     Qt::AlignVCenter | Qt::AlignRight, formatTime(_duration));
}

} // namespace tolvik
