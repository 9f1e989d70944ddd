#include "widgets/people/avatar_image.h"

#include "core/theme/apple_typography.h"
#include "utils/async/spawn.h"
#include "widgets/display/row_text_lines.h"
#include "widgets/people/person_directory.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

namespace tolvik {

AvatarImageSource::AvatarImageSource(QWidget* owner) : QObject(owner), _owner(owner)
{
    // Built before it is placed: the window's loader is known once the owner sits in one.
    _owner->installEventFilter(this);
}

AvatarImageSource::~AvatarImageSource() = default;

void AvatarImageSource::setUrl(const QString& url)
{
    if (url == _url)
        return;
    _url = url;
    ++_generation;
    const bool hadPhoto = !_pixmap.isNull();
    _pixmap = QPixmap();
    if (hadPhoto)
        Q_EMIT changed();
    _waiting = !url.trimmed().isEmpty();
    startFetch();
}

bool AvatarImageSource::eventFilter(QObject* watched, QEvent* event)
{
    if (_waiting && watched == _owner
        && (event->type() == QEvent::ParentChange || event->type() == QEvent::Polish || event->type() == QEvent::Show))
        startFetch();
    return QObject::eventFilter(watched, event);
}

void AvatarImageSource::startFetch()
{
    const PersonDirectory* directory = PersonDirectory::of(_owner);
    if (!_waiting || !directory || !directory->photoLoader())
        return;
    _waiting = false;
    spawn(fetch(directory->photoLoader(), _url, _generation), "avatar photo");
}

QCoro::Task<void> AvatarImageSource::fetch(PhotoLoaderFn load, QString url, quint64 generation)
{
    QPointer<AvatarImageSource> self(this);
    const std::optional<QByteArray> bytes = co_await load(std::move(url));
    if (!self || self->_generation != generation || !bytes)
        co_return;
    QPixmap pixmap;
    if (!pixmap.loadFromData(*bytes))
        co_return;
    self->_pixmap = pixmap;
    Q_EMIT self->changed();
}

QFont avatarDiscBaseFont(const QRectF& rect, double fontFactor)
{
    TextStyle style = AppleTypography::bodyStyle().withWeight(600).withLineHeight(1.0);
    style.size = std::max(1.0, fontFactor * rect.width());
    return style.toFont();
}

QFont avatarDiscFont(QFont font, const QRectF& rect, const QString& text)
{
    // Scale down until the text fits the disc's inner square.
    const double room = rect.width() * 0.9;
    const double wide = QFontMetricsF(font).horizontalAdvance(text);
    if (wide > room && wide > 0)
        font.setPixelSize(std::max(1, static_cast<int>(font.pixelSize() * room / wide)));
    return font;
}

void paintAvatarDisc(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& textColor,
                     const QString& text, double fontFactor)
{
    paintAvatarDisc(painter, rect, fill, textColor, text, avatarDiscFont(avatarDiscBaseFont(rect, fontFactor), rect, text),
                    nullptr);
}

void paintAvatarDisc(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& textColor,
                     const QString& text, const QFont& font, RowTextLines* lines)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(rect);
    painter.setFont(font);
    painter.setPen(textColor);
    drawRowText(lines, painter, rect, Qt::AlignCenter, text);
    painter.restore();
}

void paintAvatarPhoto(QPainter& painter, const QRectF& rect, const QPixmap& pixmap)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addEllipse(rect);
    painter.setClipPath(clip);
    // Cover: fill the circle, cropping the longer side around the centre.
    const QSizeF source = pixmap.size();
    const double scale = std::max(rect.width() / source.width(), rect.height() / source.height());
    const QSizeF shown(rect.width() / scale, rect.height() / scale);
    const QRectF sourceRect((source.width() - shown.width()) / 2, (source.height() - shown.height()) / 2,
                            shown.width(), shown.height());
    painter.drawPixmap(rect, pixmap, sourceRect);
    painter.restore();
}

} // namespace tolvik
