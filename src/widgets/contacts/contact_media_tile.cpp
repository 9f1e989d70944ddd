#include "widgets/contacts/contact_media_tile.h"

#include "core/theme/theme_controller.h"
#include "models/chat/media/chat_media_url.h"
#include "widgets/people/avatar_image.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/picture_rect.h"

#include <QPainter>
#include <QPainterPath>
#include <QUrl>

namespace tolvik {

namespace {

constexpr char32_t kContactMediaImageGlyph = 0xE0F6; // image
constexpr char32_t kContactMediaVideoGlyph = 0xE1A5; // video
constexpr char32_t kContactMediaPlayGlyph = 0xE13C;  // play

} // namespace

ContactMediaTile::ContactMediaTile(const ChatMediaItem& item, QWidget* parent)
    : QWidget(parent), _source(new AvatarImageSource(this)), _video(item.type == ChatMediaType::video)
{
    setObjectName(QStringLiteral("contactSheetMedia_") + item.messageId);
    setCursor(Qt::PointingHandCursor);
    setMinimumSize(40, 40);
    const QUrl url(item.url);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        _loading = true;
        connect(_source, &AvatarImageSource::changed, this, [this] {
            _loading = false;
            update();
        });
        _source->setUrl(item.url);
    } else if (item.isMine && isLocalDeviceMediaPath(item.url)) {
        _local = QPixmap(url.isLocalFile() ? url.toLocalFile() : item.url);
    }
}

bool ContactMediaTile::showsPicture() const
{
    return !_local.isNull() || _source->hasPhoto();
}

void ContactMediaTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTokens& tokens = currentTokens();
    const QRectF box(rect());
    QPainterPath clip;
    clip.addRoundedRect(box, 6, 6);
    painter.setClipPath(clip);
    painter.fillRect(box, tokens.ink(8));
    const QPixmap& picture = _local.isNull() ? _source->pixmap() : _local;
    if (!picture.isNull()) {
        painter.drawPixmap(pictureRect(picture.size(), box), picture, QRectF(picture.rect()));
    } else if (_loading) {
        paintAppGlyph(painter, box, _video ? kContactMediaVideoGlyph : kContactMediaImageGlyph, 20, tokens.ink(25));
    } else {
        paintAppGlyph(painter, box, kContactMediaImageGlyph, 20, tokens.ink(40));
    }
    if (_video) {
        // A play mark in a translucent dark circle tells a video from a photo.
        const QRectF circle(box.center().x() - 14, box.center().y() - 14, 28, 28);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 115));
        painter.drawEllipse(circle);
        paintAppGlyph(painter, circle, kContactMediaPlayGlyph, 14, QColor(255, 255, 255));
    }
}

void ContactMediaTile::mouseReleaseEvent(QMouseEvent*)
{
    if (onTap)
        onTap();
}

} // namespace tolvik
