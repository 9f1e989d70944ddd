#include "widgets/media_viewer/video_page.h"

#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "widgets/chat/media/video_player_cache.h"
#include "widgets/chat_media/media_playback.h"

#include <QPainter>
#include <QPointer>


#include <exception>

namespace tolvik {

struct VideoPage::Player
{
    MediaPlaybackPtr playback = MediaPlayback::create(MediaPlaybackKind::video);
    TimerHandle deadline;
};

VideoPage::VideoPage(VideoPageSource source, std::shared_ptr<VideoSourceResolver> sources, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("viewerVideoPage"));
    spawn(start(std::move(source), std::move(sources)), "open a video page");
}

VideoPage::~VideoPage()
{
    if (_player)
        _player->deadline.cancel();
}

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
    self->_playing = url;
    self->startPlayer(*url, autoplay);
}

void VideoPage::startPlayer(const QUrl& url, bool autoplay)
{
    if (!videoDecodingAvailable()) {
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
    connect(playback, &MediaPlayback::loaded, this, [this] {
        if (_state == State::loading)
            setState(State::ready);
    });
    connect(playback, &MediaPlayback::failed, this, [this] { setState(State::failed); });
    QPointer<VideoPage> self(this);
    _player->deadline = Scheduler::instance().singleShot(kInitTimeoutMs, [self] {
        if (self && self->_state == State::loading)
            self->setState(State::failed);
    });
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

void VideoPage::setState(State state)
{
    if (_state == state)
        return;
    _state = state;
    if (_player) {
        _player->deadline.cancel();
        if (state == State::failed)
            _player->playback->stop();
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
