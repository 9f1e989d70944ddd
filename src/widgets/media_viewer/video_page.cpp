#include "widgets/media_viewer/video_page.h"

#include "models/chat/chat_media_url.h"
#include "services/chat/signed_media_url_service.h"
#include "services/media/stable_key_cache_manager.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <QFileInfo>
#include <QNetworkInformation>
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

namespace {

bool videoPageDeviceOnline()
{
    const QNetworkInformation* info = QNetworkInformation::instance();
    return !info || info->reachability() != QNetworkInformation::Reachability::Disconnected;
}

} // namespace

QCoro::Task<std::optional<QUrl>> resolveVideoPageSource(VideoPageSource source, VideoPageDeps deps)
{
    if (isLocalDeviceMediaPath(source.url)) {
        // Someone else's message must not make this app play a file of this machine.
        if (!source.ownMessage)
            co_return std::nullopt;
        const QString path = source.url.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)
                                 ? QUrl(source.url).toLocalFile()
                                 : source.url;
        if (!QFileInfo(path).isFile())
            co_return std::nullopt;
        co_return QUrl::fromLocalFile(path);
    }
    const std::optional<QString> address =
        source.ownMessage ? chatMediaUrl(source.url) : receivedMediaUrl(Json(source.url.toStdString()));
    if (!address)
        co_return std::nullopt;
    const QUrl remote(*address);
    const QString scheme = remote.scheme().toLower();
    if (remote.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        co_return std::nullopt;
    StableKeyCacheManager& cache = deps.fileCache ? *deps.fileCache : ChatFileCacheManager::instance();
    if (const std::optional<CachedMediaFile> cached = cache.getFileFromCache(*address))
        co_return QUrl::fromLocalFile(cached->path);
    const bool online = deps.online ? deps.online() : videoPageDeviceOnline();
    if (!online)
        co_return std::nullopt;
    if (source.messageId.isEmpty())
        co_return remote;
    SignedMediaUrlService& signer = deps.signer ? *deps.signer : SignedMediaUrlService::instance();
    SignedMediaResolveOptions options;
    options.sentBySignedInUser = source.ownMessage;
    const std::optional<QString> signedUrl = co_await signer.resolve(source.messageId, *address, options);
    if (!signedUrl)
        co_return std::nullopt;
    co_return QUrl(*signedUrl);
}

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
        url = co_await resolveVideoPageSource(std::move(source), std::move(deps));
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
