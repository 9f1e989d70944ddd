#include "widgets/chat/media/video_preview.h"

#include "models/chat/media/chat_media_url.h"
#include "utils/async/spawn.h"
#include "utils/async/with_timeout.h"
#include "utils/json/json.h"
#include "widgets/chat/media/image_message_content.h"
#include "widgets/ui/controls/picture_rect.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <exception>
#include <memory>

#include <stdexcept>

namespace tolvik {

namespace {

VideoSourceResolver& videoPreviewSources(const VideoPreviewDeps& deps)
{
    if (!deps.source)
        throw std::runtime_error("No videos for the account's media");
    return *deps.source;
}

// The stored address a remote file is cached under, as the source resolution reads it.
QString videoPreviewCacheAddress(const VideoPreviewInputs& in)
{
    const std::optional<QString> address =
        in.ownMessage ? chatMediaUrl(in.fileUrl) : receivedMediaUrl(Json(in.fileUrl.toStdString()));
    return address.value_or(in.fileUrl);
}

} // namespace

VideoPreview::VideoPreview(VideoPreviewInputs inputs, VideoPreviewDeps deps, QObject* parent)
    : QObject(parent), _inputs(std::move(inputs)), _deps(std::move(deps))
{
    start();
}

VideoPreview::~VideoPreview()
{
    ++_run;
    releaseController();
}

VideoControllerCache& VideoPreview::cache() const
{
    return *_deps.cache;
}

void VideoPreview::setInputs(VideoPreviewInputs inputs)
{
    const bool restart = inputs.fileUrl != _inputs.fileUrl || inputs.isSent != _inputs.isSent;
    _inputs = std::move(inputs);
    if (!restart)
        return;
    releaseController();
    _initialized = false;
    _hasError = false;
    _isPlaying = false;
    _ratioReported = false;
    start();
    Q_EMIT changed();
}

VideoPreview::Look VideoPreview::look() const
{
    if (_hasError)
        return Look::error;
    return _initialized && _controller ? Look::ready : Look::loading;
}

bool VideoPreview::showsPlayBadge() const
{
    if (look() == Look::error)
        return false;
    return !_inputs.isVideoNote || look() != Look::ready || !_isPlaying;
}

void VideoPreview::togglePlay()
{
    if (!_controller)
        return;
    if (_controller->isPlaying())
        _controller->pause();
    else
        _controller->play();
    onControllerValue();
}

void VideoPreview::retry()
{
    if (!_hasError)
        return;
    _hasError = false;
    Q_EMIT changed();
    start();
}

void VideoPreview::start()
{
    if (_inputs.fileUrl.isEmpty())
        return;
    const quint64 run = ++_run;
    if (!_deps.cache || (!_inputs.ownMessage && isLocalDeviceMediaPath(_inputs.fileUrl))) {
        // Another sender naming a file of this device: neither read nor shown from a player that did.
        releaseController();
        fail(run);
        return;
    }
    // Without waiting: a cached, initialised player is shown at once.
    VideoControllerCache& shared = cache();
    if (VideoPlayer* cached = shared.get(_inputs.fileUrl); cached && cached->isInitialized()) {
        releaseController();
        adopt(cached);
        return;
    }
    spawn(initialize(QPointer<VideoPreview>(this), run, _inputs, _deps), "load a video preview");
}

QCoro::Task<void> VideoPreview::initialize(QPointer<VideoPreview> self, quint64 run, VideoPreviewInputs in,
                                           VideoPreviewDeps deps)
{
    VideoControllerCache* shared = deps.cache;
    self->releaseController();
    std::optional<QUrl> source;
    bool remote = false;
    try {
        VideoPageSource page{in.fileUrl, in.messageId, in.ownMessage, false};
        if (!isLocalDeviceMediaPath(in.fileUrl) && !in.isSent) {
            // Not confirmed yet: only a copy on disk may be shown; else it keeps loading.
            const std::optional<QString> cached = videoPreviewSources(deps).cachedFile(videoPreviewCacheAddress(in));
            if (!cached)
                co_return;
            source = QUrl::fromLocalFile(*cached);
        } else {
            source = co_await videoPreviewSources(deps).resolve(page);
            remote = source && !source->isLocalFile();
        }
    } catch (const std::exception&) {
        source = std::nullopt; // a signer that failed reads as a video that cannot be had
    }
    if (!self || self->_run != run)
        co_return;
    if (!source) {
        self->fail(run);
        co_return;
    }
    if (remote) {
        VideoPageSource page{in.fileUrl, in.messageId, in.ownMessage, false};
        source = co_await deps.source->onDisk(*source, page);
        if (!self || self->_run != run)
            co_return;
        if (!source) {
            self->fail(run);
            co_return;
        }
    }
    std::unique_ptr<VideoPlayer> player = deps.makePlayer ? deps.makePlayer() : shared->makePlayer();
    try {
        co_await withTimeout(player->initialize(*source), kInitTimeoutMs);
    } catch (...) {
        // Refused, unreadable or too slow: the preview offers Retry.
        if (self)
            self->fail(run);
        co_return;
    }
    VideoPlayer* ready = player.get();
    shared->put(in.fileUrl, std::move(player));
    // An eviction by the same put, or a newer run: the player is the cache's (or gone).
    if (!self || self->_run != run || !shared->holds(ready))
        co_return;
    self->adopt(ready);
}

void VideoPreview::adopt(VideoPlayer* player)
{
    _controller = player;
    cache().use(player);
    if (_inputs.isVideoNote)
        player->setLooping(true);
    _listening = connect(player, &VideoPlayer::changed, this, &VideoPreview::onControllerValue);
    _gone = connect(player, &QObject::destroyed, this, [this] {
        // Evicted while shown: this preview never touches it again and shows the loading look.
        QObject::disconnect(_listening);
        _initialized = false;
        _isPlaying = false;
        Q_EMIT changed();
    });
    _initialized = true;
    _isPlaying = _inputs.isVideoNote && player->isPlaying();
    Q_EMIT changed();
    reportAspectRatio();
}

void VideoPreview::releaseController()
{
    QObject::disconnect(_listening);
    QObject::disconnect(_gone);
    VideoPlayer* player = _controller;
    _controller = nullptr;
    if (player) {
        if (_inputs.isVideoNote && player->isPlaying())
            player->pause();
        cache().release(player);
    }
}

void VideoPreview::onControllerValue()
{
    const bool playing = _controller && _controller->isPlaying();
    if (_inputs.isVideoNote && playing != _isPlaying)
        _isPlaying = playing;
    reportAspectRatio();
    Q_EMIT changed();
}

void VideoPreview::reportAspectRatio()
{
    if (_inputs.isVideoNote || _ratioReported || !_controller)
        return;
    const double ratio = _controller->aspectRatio();
    if (!std::isfinite(ratio) || ratio <= 0)
        return;
    _ratioReported = true;
    Q_EMIT aspectRatioKnown(ratio);
}

void VideoPreview::fail(quint64 run)
{
    if (run != _run)
        return;
    _hasError = true;
    _initialized = false;
    Q_EMIT changed();
}

void paintVideoPlayBadge(QPainter& painter, const QPointF& centre)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 115));
    painter.drawEllipse(centre, 28, 28);
    // A 32-point play mark, its weight nudged right of the centre.
    QPainterPath play;
    play.moveTo(centre + QPointF(-9, -13));
    play.lineTo(centre + QPointF(14, 0));
    play.lineTo(centre + QPointF(-9, 13));
    play.closeSubpath();
    painter.setBrush(Qt::white);
    painter.drawPath(play);
    painter.restore();
}

void VideoPreview::paint(QPainter& painter, const QRectF& box, const QColor& background) const
{
    painter.fillRect(box, background);
    if (look() == Look::error) {
        paintMediaRetryPill(painter, box.center());
        return;
    }
    if (look() == Look::ready) {
        const QImage frame = _controller->currentFrame();
        if (!frame.isNull()) {
            // Covers the box: a note's circle crops it, an ordinary box has the video's own shape.
            painter.save();
            painter.setClipRect(box, Qt::IntersectClip);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(pictureRect(frame.size(), box), frame, QRectF(frame.rect()));
            painter.restore();
        }
    }
    if (showsPlayBadge())
        paintVideoPlayBadge(painter, box.center());
}

} // namespace tolvik
