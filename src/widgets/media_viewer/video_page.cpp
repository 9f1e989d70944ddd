#include "widgets/media_viewer/video_page.h"

#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "widgets/chat/video_player_cache.h"

#include <QPainter>
#include <QPointer>

#ifdef TOLVIK_HAS_CAMERA
#include <QAudioOutput>
#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>
#endif

#include <exception>

namespace tolvik {

struct VideoPage::Player
{
#ifdef TOLVIK_HAS_CAMERA
    QMediaPlayer player;
    QAudioOutput audio;
    QVideoSink sink;
#endif
    TimerHandle deadline;
};

VideoPage::VideoPage(VideoPageSource source, VideoPageDeps deps, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("viewerVideoPage"));
    spawn(start(std::move(source), std::move(deps)), "open a video page");
}

VideoPage::~VideoPage()
{
    if (_player)
        _player->deadline.cancel();
}

QCoro::Task<void> VideoPage::start(VideoPageSource source, VideoPageDeps deps)
{
    QPointer<VideoPage> self(this);
    const bool autoplay = source.autoplay;
    std::optional<QUrl> url;
    try {
        url = co_await resolveVideoPageSource(source, deps);
        if (url)
            url = co_await videoSourceOnDisk(*url, std::move(source), std::move(deps));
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
    self->_playing = url;
    self->startPlayer(*url, autoplay);
}

void VideoPage::startPlayer(const QUrl& url, bool autoplay)
{
#ifdef TOLVIK_HAS_CAMERA
    if (!videoDecodingAvailable()) {
        setState(State::failed); // no decoder: building a player would block
        return;
    }
    _player = std::make_unique<Player>();
    QMediaPlayer& player = _player->player;
    player.setAudioOutput(&_player->audio);
    player.setVideoOutput(&_player->sink);
    player.setLoops(QMediaPlayer::Infinite);
    connect(&_player->sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        _frame = frame.toImage();
        update();
    });
    connect(&player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (_state != State::loading)
            return;
        if (status == QMediaPlayer::InvalidMedia) {
            setState(State::failed);
        } else if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia
                   || status == QMediaPlayer::BufferingMedia) {
            setState(State::ready);
        }
    });
    connect(&player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString&) {
        setState(State::failed);
    });
    QPointer<VideoPage> self(this);
    _player->deadline = Scheduler::instance().singleShot(kInitTimeoutMs, [self] {
        if (self && self->_state == State::loading)
            self->setState(State::failed);
    });
    player.setSource(url);
    if (autoplay)
        player.play();
#else
    Q_UNUSED(url);
    Q_UNUSED(autoplay);
    setState(State::failed); // this build plays no video
#endif
}

bool VideoPage::isPlaying() const
{
#ifdef TOLVIK_HAS_CAMERA
    return _player && _player->player.playbackState() == QMediaPlayer::PlayingState;
#else
    return false;
#endif
}

void VideoPage::setPlaying(bool playing)
{
#ifdef TOLVIK_HAS_CAMERA
    if (!_player || _state != State::ready)
        return;
    if (playing)
        _player->player.play();
    else
        _player->player.pause();
#else
    Q_UNUSED(playing);
#endif
}

void VideoPage::setState(State state)
{
    if (_state == state)
        return;
    _state = state;
    if (_player) {
        _player->deadline.cancel();
#ifdef TOLVIK_HAS_CAMERA
        if (state == State::failed)
            _player->player.stop();
#endif
    }
    update();
    Q_EMIT stateChanged();
}

void VideoPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (_state == State::ready && !_frame.isNull()) {
        const QSizeF size = QSizeF(_frame.size()).scaled(QSizeF(rect().size()), Qt::KeepAspectRatio);
        const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, _frame);
        return;
    }
    painter.setPen(QColor(255, 255, 255, _state == State::failed ? 138 : 200));
    QFont font = painter.font();
    font.setPixelSize(_state == State::failed ? 48 : 40);
    painter.setFont(font);
    painter.drawText(rect(), Qt::AlignCenter, _state == State::failed ? QStringLiteral("⊘") : QStringLiteral("◌"));
}

} // namespace tolvik
