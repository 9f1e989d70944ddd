#include "widgets/chat/media/image_message_content.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/media/mail_attachment.h"
#include "models/chat/messages/message_content_kind.h"
#include "models/chat/media/chat_picture_sizes.h"
#include "models/chat/media/chat_picture_store.h"
#include "utils/async/spawn.h"
#include "utils/format/chat_time_format.h"
#include "widgets/chat_media/chat_image_load.h"
#include "widgets/ui/controls/picture_rect.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

constexpr QRgb kImageTileDark = 0xFF202C33;
constexpr QRgb kImageReadTick = 0xFF53BDEB;
constexpr QRgb kImageUploadBlue = 0xFF0A84FF;
const QString kImagePlaceholderContent = QStringLiteral("📷 Image");

QFont imageContentFont(double pixelSize, int weight = QFont::Normal)
{
    QFont f = AppleTypography::role(AppleTypography::regular(), int(pixelSize)).toFont();
    f.setWeight(QFont::Weight(weight));
    return f;
}

QColor imageContentSurface()
{
    return currentTokens().ink(InkStep::ink08);
}

// The picture inside `box`: whole (contain) or filling it (cover).
void paintImageFitted(QPainter& painter, const QImage& image, const QRectF& box, bool cover)
{
    const QRectF target = pictureRect(image.size(), box, cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image, QRectF(image.rect()));
    painter.restore();
}

// A surface box with a centred image mark and a word under it.
void paintImageNotice(QPainter& painter, const QRectF& box, const QString& text)
{
    const AppTokens& t = currentTokens();
    painter.fillRect(box, imageContentSurface());
    const QColor ink = t.color(ColorRole::TextSecondary);
    const QFont font = imageContentFont(12);
    const double textH = QFontMetricsF(font).height();
    const double top = box.center().y() - (32 + 8 + textH) / 2;
    paintMessageMark(painter, QRectF(box.center().x() - 16, top, 32, 32), MessageMark::brokenImage, ink);
    painter.setPen(ink);
    painter.setFont(font);
    painter.drawText(QRectF(box.left(), top + 40, box.width(), textH), Qt::AlignCenter, text);
}

} // namespace

std::optional<ImageStatusMark> imageStatusOnMedia(StatusMark mark)
{
    const QColor white(Qt::white);
    switch (mark) {
    case StatusMark::none: return std::nullopt;
    case StatusMark::clock: return ImageStatusMark{MessageMark::clock, withOpacity(white, 0.7)};
    case StatusMark::failed: return ImageStatusMark{MessageMark::alertCircle, white};
    case StatusMark::sent: return ImageStatusMark{MessageMark::check, white};
    case StatusMark::delivered: return ImageStatusMark{MessageMark::doubleCheck, white};
    case StatusMark::read: return ImageStatusMark{MessageMark::doubleCheck, QColor::fromRgba(kImageReadTick)};
    }
    return std::nullopt;
}

QString albumSuccessLabel(const QString& verb, int done, int total, const QString& noun)
{
    if (done >= total)
        return verb + u' ' + QString::number(total) + u' ' + noun;
    return verb + u' ' + QString::number(done) + QStringLiteral(" of ") + QString::number(total);
}

// --- SizedImageContent ---

SizedImageContent::SizedImageContent(SizedImageOptions options) : _options(std::move(options))
{
    const QString url = _options.fileUrl;
    const bool remote = url.startsWith(QLatin1String("http"), Qt::CaseInsensitive);
    if (ChatPictureStore* pictures = _options.media.pictures.get(); pictures && remote && !_options.messageId.isEmpty())
        pictures->keep(url, _options.messageId);
    ChatPictureSizes* cache = _options.media.imageDimensions;
    const std::optional<QSizeF> known = cache ? cache->find(url) : std::nullopt;
    const bool measure = !known;
    if (known) {
        apply(*known);
    } else if (cache) {
        cache->ensureLoaded();
        if (const std::optional<QSizeF> stored = cache->find(url))
            apply(*stored);
    }
    _load = std::make_unique<ChatImageLoad>(
        ChatImageSource{url, _options.messageId, _options.ownMessage, _options.confirmed}, _options.media);
    QObject::connect(_load.get(), &ChatImageLoad::changed, [this, measure] {
        const QImage& image = _load->image();
        if (measure && _load->state() == ChatImageLoad::State::loaded) {
            const QSizeF natural = image.deviceIndependentSize();
            if (natural.width() > 0 && natural.height() > 0) {
                if (ChatPictureSizes* dimensions = _options.media.imageDimensions)
                    dimensions->remember(_options.fileUrl, natural);
                const std::optional<QSizeF> before = _resolved;
                apply(natural);
                if (before != _resolved)
                    notifySizeChanged();
            }
        }
        requestUpdate();
    });
}

SizedImageContent::~SizedImageContent() = default;

void SizedImageContent::apply(QSizeF natural)
{
    _resolved = ChatPictureSizes::scaleToFit(natural, _options.maxWidth, _options.maxHeight);
    tellOwner();
}

void SizedImageContent::tellOwner()
{
    // After the frame that shows the size; the timer dies with this view.
    QTimer::singleShot(0, this, [this] { Q_EMIT sizeResolved(displayedSize()); });
}

QSizeF SizedImageContent::displayedSize() const
{
    return _resolved ? *_resolved : ChatPictureSizes::placeholderSize(_options.maxWidth);
}

QSize SizedImageContent::layout(int)
{
    return size();
}

QSize SizedImageContent::size() const
{
    const QSizeF s = displayedSize();
    return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

void SizedImageContent::paint(QPainter& painter, QPoint origin) const
{
    const QRectF box(origin, displayedSize());
    painter.save();
    switch (_load->state()) {
    case ChatImageLoad::State::loading: painter.fillRect(box, imageContentSurface()); break;
    case ChatImageLoad::State::loaded: paintImageFitted(painter, _load->image(), box, false); break;
    case ChatImageLoad::State::failed:
        paintImageNotice(painter, box, QStringLiteral("Image failed to load"));
        break;
    }
    if (!_options.timeLabel.isEmpty()) {
        const QFont font = imageContentFont(10);
        const double stripH = 4 + std::max(14.0, QFontMetricsF(font).height()) + 4;
        const QRectF strip(box.left(), box.bottom() - stripH, box.width(), stripH);
        QLinearGradient shade(strip.topLeft(), strip.bottomLeft());
        shade.setColorAt(0, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(0, 0, 0, 178));
        painter.fillRect(strip, shade);
        double right = strip.right() - 8;
        if (_options.status) {
            paintMessageMark(painter, QRectF(right - 14, strip.center().y() - 7, 14, 14), _options.status->mark,
                             _options.status->color);
            right -= 14 + 2;
        }
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(strip.left() + 8, strip.top(), right - strip.left() - 8, stripH),
                         Qt::AlignRight | Qt::AlignVCenter, _options.timeLabel);
    }
    painter.restore();
}

QString SizedImageContent::accessibleText() const
{
    return QStringLiteral("Image");
}

// --- AlbumGrid ---

std::vector<AlbumTileRect> AlbumGrid::tileRects(int count, double width)
{
    const int shown = std::min(count, 4);
    const double w = (width - 2) / 2;
    const double h = shown == 2 ? 1.1 * w : w;
    std::vector<AlbumTileRect> tiles;
    if (shown < 2) {
        if (shown == 1)
            tiles.push_back({0, QRectF(0, 0, width, width), 0});
        return tiles;
    }
    if (shown == 2) {
        tiles.push_back({0, QRectF(0, 0, w, h), 0});
        tiles.push_back({1, QRectF(w + 2, 0, w, h), 0});
    } else if (shown == 3) {
        tiles.push_back({0, QRectF(0, 0, w, 2 * h + 2), 0});
        tiles.push_back({1, QRectF(w + 2, 0, w, h - 1), 0});
        tiles.push_back({2, QRectF(w + 2, h - 1 + 2, w, h - 1), 0});
    } else {
        tiles.push_back({0, QRectF(0, 0, w, h), 0});
        tiles.push_back({1, QRectF(w + 2, 0, w, h), 0});
        tiles.push_back({2, QRectF(0, h + 2, w, h), 0});
        tiles.push_back({3, QRectF(w + 2, h + 2, w, h), count > 4 ? count - 4 : 0});
    }
    return tiles;
}

QSizeF AlbumGrid::boxSize(int count, double width)
{
    QRectF united;
    for (const AlbumTileRect& tile : tileRects(count, width))
        united = united.united(tile.rect);
    return {width, united.height()};
}

AlbumGrid::AlbumGrid(QList<ChatMessage> messages, double width, bool ownMessages, const ChatMediaServices& media,
                     OnTap onTap)
    : _messages(std::move(messages)), _width(width), _onTap(std::move(onTap))
{
    _tiles = tileRects(int(_messages.size()), _width);
    for (const AlbumTileRect& tile : _tiles) {
        const ChatMessage& message = _messages[tile.index];
        if (!message.fileUrl || message.fileUrl->isEmpty()) {
            _loads.push_back(nullptr);
            continue;
        }
        auto load = std::make_unique<ChatImageLoad>(ChatImageSource{
            *message.fileUrl, message.id, ownMessages, message.status != MessageStatus::pending}, media);
        QObject::connect(load.get(), &ChatImageLoad::changed, [this] { requestUpdate(); });
        _loads.push_back(std::move(load));
    }
}

AlbumGrid::~AlbumGrid() = default;

QSize AlbumGrid::layout(int)
{
    return size();
}

QSize AlbumGrid::size() const
{
    const QSizeF box = boxSize(int(_messages.size()), _width);
    return {int(std::ceil(box.width())), int(std::ceil(box.height()))};
}

void AlbumGrid::paint(QPainter& painter, QPoint origin) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (std::size_t i = 0; i < _tiles.size(); ++i) {
        const AlbumTileRect& tile = _tiles[i];
        const QRectF box = tile.rect.translated(origin);
        painter.fillRect(box, QColor::fromRgba(kImageTileDark));
        const ChatImageLoad* load = _loads[i].get();
        const bool remote = load && load->source().url.startsWith(QLatin1String("http"), Qt::CaseInsensitive);
        if (load && load->state() == ChatImageLoad::State::loaded) {
            paintImageFitted(painter, load->image(), box, true);
        } else if (!load || (remote && load->state() == ChatImageLoad::State::failed)) {
            const double side = std::min(32.0, box.width() / 3);
            paintMessageMark(painter, QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side),
                             MessageMark::brokenImage, QColor(255, 255, 255, 97));
        }
        painter.setPen(QPen(QColor::fromRgba(0x14FFFFFF), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
        if (tile.hiddenCount > 0) {
            painter.fillRect(box, QColor::fromRgba(0x80000000));
            painter.setPen(Qt::white);
            painter.setFont(imageContentFont(28, QFont::DemiBold));
            painter.drawText(box, Qt::AlignCenter, QStringLiteral("+%1").arg(tile.hiddenCount));
        }
    }
    painter.restore();
}

int AlbumGrid::tileAt(QPoint local) const
{
    for (const AlbumTileRect& tile : _tiles)
        if (tile.rect.contains(local))
            return tile.index;
    return -1;
}

ContentPointerResult AlbumGrid::mouseMove(QPoint local)
{
    return {tileAt(local) >= 0, tileAt(local) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor};
}

ContentPointerResult AlbumGrid::mousePress(QPoint local, Qt::MouseButton button)
{
    _pressed = button == Qt::LeftButton ? tileAt(local) : -1;
    return {_pressed >= 0, Qt::PointingHandCursor};
}

ContentPointerResult AlbumGrid::mouseRelease(QPoint local, Qt::MouseButton button)
{
    const int pressed = std::exchange(_pressed, -1);
    if (button != Qt::LeftButton || pressed < 0 || tileAt(local) != pressed)
        return {};
    if (_onTap)
        _onTap(_messages[pressed], pressed);
    return {true, Qt::PointingHandCursor};
}

QString AlbumGrid::accessibleText() const
{
    return QStringLiteral("Album of %1 images").arg(_messages.size());
}

// --- ImageMessageContent ---

ImageMessageContent::ImageMessageContent(const MessageContentInput& input, std::unique_ptr<MessageContentView> caption)
    : _input(input), _hasCaption(hasCaption(input.message)), _isAlbum(input.albumMessages.size() >= 2),
      _caption(std::move(caption))
{
    if (_caption) {
        adopt(*_caption);
    }
    if (overlay() == Overlay::progress)
        _ring = startMediaUploadRing(_input.message.fileSize, [this] { requestUpdate(); });
}

ImageMessageContent::~ImageMessageContent() = default;

void ImageMessageContent::heldPartResized()
{
    rebuild(_width);
    notifySizeChanged();
}

bool ImageMessageContent::hasCaption(const ChatMessage& message)
{
    return !message.content.isEmpty() && message.content != kImagePlaceholderContent;
}

QSizeF ImageMessageContent::singleImageLimits(double maxWidth, int viewportWidth)
{
    const double w = maxWidth * (viewportWidth < 768 ? 0.8 : 0.84);
    return {w, std::clamp(2 * w, 200.0, 700.0)};
}

int ImageMessageContent::uploadAnimationMs(std::optional<qint64> fileSize)
{
    if (!fileSize || *fileSize < 1)
        return 4000;
    return int(std::lround(std::clamp(double(*fileSize) / 102400.0, 2.0, 8.0) * 1000));
}

MediaUploadOverlay mediaUploadOverlay(const MessageContentInput& input)
{
    // Only the viewer's own message has an upload to show, pause or retry.
    if (!input.isOwn || !isUploadingMedia(input.message))
        return MediaUploadOverlay::none;
    if (input.state.retryingUpload)
        return MediaUploadOverlay::retrying;
    if (input.state.online && !input.state.uploadPaused)
        return MediaUploadOverlay::progress;
    return MediaUploadOverlay::retry;
}

std::unique_ptr<QVariantAnimation> startMediaUploadRing(std::optional<qint64> fileSize, std::function<void()> onTick)
{
    auto ring = std::make_unique<QVariantAnimation>();
    ring->setStartValue(0.02);
    ring->setEndValue(0.92);
    ring->setDuration(ImageMessageContent::uploadAnimationMs(fileSize));
    ring->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(ring.get(), &QVariantAnimation::valueChanged, std::move(onTick));
    ring->start();
    return ring;
}

QRectF mediaUploadControlRect(const QRectF& media)
{
    const QPointF c = media.center();
    return {c.x() - 28, c.y() - 28, 56, 56};
}

void paintMediaRetryPill(QPainter& painter, const QPointF& centre)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = imageContentFont(13, QFont::DemiBold);
    const double textW = QFontMetricsF(font).horizontalAdvance(QStringLiteral("Retry"));
    const double pillW = 14 + 16 + 6 + textW + 14;
    const QRectF pill(centre.x() - pillW / 2, centre.y() - 16, pillW, 32);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 178));
    painter.drawRoundedRect(pill, 16, 16);
    paintMessageMark(painter, QRectF(pill.left() + 14, pill.center().y() - 8, 16, 16), MessageMark::retry, Qt::white);
    painter.setPen(Qt::white);
    painter.setFont(font);
    painter.drawText(QRectF(pill.left() + 36, pill.top(), textW + 1, pill.height()), Qt::AlignVCenter,
                     QStringLiteral("Retry"));
    painter.restore();
}

void paintMediaUploadOverlay(QPainter& painter, const QRectF& media, MediaUploadOverlay mode, double progress,
                             std::optional<qint64> fileSize)
{
    if (mode == MediaUploadOverlay::none)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(media, QColor(0, 0, 0, 102));
    const QRectF control = mediaUploadControlRect(media);
    const QRectF ring = control.adjusted(4, 4, -4, -4);
    if (mode == MediaUploadOverlay::retrying) {
        painter.setPen(QPen(QColor::fromRgba(kImageUploadBlue), 2.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(ring, 90 * 16, -270 * 16);
    } else if (mode == MediaUploadOverlay::progress) {
        painter.setPen(QPen(QColor(255, 255, 255, 46), 2.5));
        painter.drawEllipse(ring);
        painter.setPen(QPen(currentTokens().color(ColorRole::Accent), 2.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(ring, 90 * 16, -int(progress * 360 * 16));
        painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = control.center();
        painter.drawLine(c + QPointF(-6, -6), c + QPointF(6, 6));
        painter.drawLine(c + QPointF(6, -6), c + QPointF(-6, 6));
        if (fileSize && *fileSize > 0) {
            painter.setFont(imageContentFont(10, QFont::Medium));
            painter.drawText(QRectF(media.left(), control.bottom() + 6, media.width(), 14), Qt::AlignCenter,
                             mailAttachmentSizeText(*fileSize));
        }
    } else {
        paintMediaRetryPill(painter, control.center());
    }
    painter.restore();
}

ImageMessageContent::Overlay ImageMessageContent::overlay() const
{
    return _isAlbum ? Overlay::none : mediaUploadOverlay(_input);
}

void ImageMessageContent::rebuild(double width)
{
    _width = width;
    const double maxWidth = width > 0 && std::isfinite(width) ? width : 400;
    const ChatMessage& m = _input.message;
    const bool compact = _input.viewportWidth < 768;
    double mediaWidth = 0;
    double captionWidth = 0;
    if (_isAlbum) {
        const double albumWidth = compact ? maxWidth : std::clamp(maxWidth, 0.0, 420.0);
        if (!_album || _album->size().width() != int(std::ceil(albumWidth))) {
            const QList<ChatMessage> items = _input.albumMessages;
            const auto open = _input.actions.openMediaViewer;
            _album = std::make_unique<AlbumGrid>(items, albumWidth, _input.isOwn, _input.media,
                                                 [items, open](const ChatMessage&, int index) {
                                                     if (open)
                                                         open(items, index);
                                                 });
            adopt(*_album);
        }
        _mediaRect = QRectF(QPointF(0, 0), AlbumGrid::boxSize(int(_input.albumMessages.size()), albumWidth));
        mediaWidth = albumWidth;
        captionWidth = albumWidth;
    } else {
        const QSizeF limits = singleImageLimits(maxWidth, _input.viewportWidth);
        const double w = limits.width();
        const bool hasUrl = m.fileUrl && !m.fileUrl->isEmpty();
        if (hasUrl && (!_image || std::abs(_imageLimit - w) > 0.01)) {
            _imageLimit = w;
            SizedImageOptions options;
            options.fileUrl = *m.fileUrl;
            options.maxWidth = w;
            options.maxHeight = limits.height();
            options.messageId = m.id;
            options.confirmed = m.status != MessageStatus::pending;
            options.ownMessage = _input.isOwn;
            options.media = _input.media;
            if (!_hasCaption) {
                options.timeLabel = messageTimeOfDay(m.createdAt);
                options.status = imageStatusOnMedia(_input.statusMark);
            }
            _image = std::make_unique<SizedImageContent>(std::move(options));
            if (_hasCaption) {
                // The caption box follows the picture's width once it is known.
                QObject::connect(_image.get(), &SizedImageContent::sizeResolved, _image.get(),
                                 [alive = _alive.guard(), this](QSizeF size) {
                                     if (!alive || _renderedSize == size)
                                         return;
                                     _renderedSize = size;
                                     rebuild(_width);
                                     notifySizeChanged();
                                 });
            }
            adopt(*_image);
        }
        captionWidth = std::clamp(_renderedSize ? _renderedSize->width() : w, std::min(w, 220.0), w);
        const QSizeF imageSize = _image ? _image->displayedSize() : QSizeF(captionWidth, 150);
        mediaWidth = _hasCaption ? captionWidth : imageSize.width();
        const double left = _hasCaption ? std::max(0.0, (captionWidth - imageSize.width()) / 2) : 0;
        _mediaRect = QRectF(QPointF(left, 0), imageSize);
    }
    double height = _mediaRect.height();
    double fullWidth = std::max(mediaWidth, _mediaRect.right());
    _captionRect = QRectF();
    if (_hasCaption && _caption) {
        const QSize captionSize = _caption->layout(int(std::max(1.0, captionWidth - 24)));
        _captionRect = QRectF(12, height + 4, captionSize.width(), captionSize.height());
        height += 4 + captionSize.height() + 6;
        fullWidth = std::max(fullWidth, captionWidth);
    }
    _size = QSize(int(std::ceil(fullWidth)), int(std::ceil(height)));
}

QSize ImageMessageContent::layout(int width)
{
    rebuild(width);
    return _size;
}

QSize ImageMessageContent::size() const
{
    return _size;
}

QRectF ImageMessageContent::overlayControlRect() const
{
    return mediaUploadControlRect(_mediaRect);
}

void ImageMessageContent::paint(QPainter& painter, QPoint origin) const
{
    const QRectF media = _mediaRect.translated(origin);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(media, 6, 6);
    painter.setClipPath(clip);
    if (_album) {
        _album->paint(painter, media.topLeft().toPoint());
    } else if (_image) {
        _image->paint(painter, media.topLeft().toPoint());
    } else {
        // No address: a placeholder, and nothing to open.
        paintImageNotice(painter, media, QStringLiteral("Image"));
    }
    paintMediaUploadOverlay(painter, media, overlay(), _ring ? _ring->currentValue().toDouble() : 0.02,
                            _input.message.fileSize);
    painter.restore();
    if (_caption && _captionRect.isValid())
        _caption->paint(painter, (_captionRect.topLeft() + QPointF(origin)).toPoint());
}

ContentPointerResult ImageMessageContent::mouseMove(QPoint local)
{
    if (_captionRect.contains(local) && _caption)
        return _caption->mouseMove(local - _captionRect.topLeft().toPoint());
    if (_album && _mediaRect.contains(local))
        return _album->mouseMove(local - _mediaRect.topLeft().toPoint());
    if (_image && _mediaRect.contains(local))
        return {true, Qt::PointingHandCursor};
    return {};
}

ContentPointerResult ImageMessageContent::mousePress(QPoint local, Qt::MouseButton button)
{
    _pressedMedia = false;
    if (_captionRect.contains(local) && _caption)
        return _caption->mousePress(local - _captionRect.topLeft().toPoint(), button);
    if (!_mediaRect.contains(local) || button != Qt::LeftButton)
        return {};
    if (_album)
        return _album->mousePress(local - _mediaRect.topLeft().toPoint(), button);
    _pressedMedia = _image != nullptr;
    return {_pressedMedia, _pressedMedia ? Qt::PointingHandCursor : Qt::ArrowCursor};
}

ContentPointerResult ImageMessageContent::mouseRelease(QPoint local, Qt::MouseButton button)
{
    if (_captionRect.contains(local) && _caption)
        return _caption->mouseRelease(local - _captionRect.topLeft().toPoint(), button);
    if (_album)
        return _album->mouseRelease(local - _mediaRect.topLeft().toPoint(), button);
    const bool pressed = std::exchange(_pressedMedia, false);
    if (!pressed || !_mediaRect.contains(local) || button != Qt::LeftButton)
        return {};
    const Overlay mode = overlay();
    if (mode == Overlay::progress) {
        // The whole control pauses; the layer around it is not a button.
        if (overlayControlRect().contains(local) && _input.actions.pauseUpload)
            _input.actions.pauseUpload();
        return {true, Qt::PointingHandCursor};
    }
    if (mode == Overlay::retry) {
        if (overlayControlRect().contains(local) && _input.actions.retryUpload)
            _input.actions.retryUpload();
        return {true, Qt::PointingHandCursor};
    }
    if (_input.actions.openMediaViewer)
        _input.actions.openMediaViewer({_input.message}, 0);
    return {true, Qt::PointingHandCursor};
}

void ImageMessageContent::mouseLeave()
{
    _pressedMedia = false;
    if (_caption)
        _caption->mouseLeave();
    if (_album)
        _album->mouseLeave();
}

QString ImageMessageContent::accessibleText() const
{
    const QString media = _album ? _album->accessibleText() : QStringLiteral("Image");
    return _hasCaption && _caption ? media + QStringLiteral(", ") + _caption->accessibleText() : media;
}

} // namespace tolvik
