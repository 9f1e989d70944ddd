#include "widgets/people/avatar_image.h"

#include "core/theme/apple_typography.h"
#include "utils/async/spawn.h"
#include "widgets/display/row_text_lines.h"
#include "widgets/people/person_directory.h"

#include <QCache>
#include <QHash>
#include <QEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPaintDevice>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <memory>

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

namespace {

// Fitting measures the text; the same few initials fill the avatars of a room and of the next.
struct AvatarDiscFontKey
{
    QString text;
    double width = 0;
    QFont base;

    bool operator==(const AvatarDiscFontKey&) const = default;
};

size_t qHash(const AvatarDiscFontKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.width, key.base);
}

constexpr qsizetype kAvatarDiscFontsKept = 256;

} // namespace

QFont avatarDiscFont(QFont font, const QRectF& rect, const QString& text)
{
    // Per thread: avatars paint on the pool too. The base font names the pack's family, size
    // and weight, so another pack or size is another entry.
    thread_local QHash<AvatarDiscFontKey, QFont> fitted;
    AvatarDiscFontKey key{text, rect.width(), font};
    if (const auto it = fitted.constFind(key); it != fitted.constEnd())
        return *it;
    // Scale down until the text fits the disc's inner square.
    const double room = rect.width() * 0.9;
    const double wide = QFontMetricsF(font).horizontalAdvance(text);
    if (wide > room && wide > 0)
        font.setPixelSize(std::max(1, static_cast<int>(font.pixelSize() * room / wide)));
    if (fitted.size() >= kAvatarDiscFontsKept)
        fitted.clear();
    fitted.insert(std::move(key), font);
    return font;
}

void paintAvatarDisc(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& textColor,
                     const QString& text, double fontFactor)
{
    paintAvatarDisc(painter, rect, fill, textColor, text, avatarDiscFont(avatarDiscBaseFont(rect, fontFactor), rect, text),
                    nullptr);
}

namespace {

// Whole, in-range device pixels: only those discs are drawn from the cache.
std::optional<int> wholeDevicePixels(double value)
{
    const double rounded = std::round(value);
    if (std::abs(value - rounded) > 1e-6 || rounded < -(1 << 20) || rounded > (1 << 20))
        return std::nullopt;
    return int(rounded);
}

// About 40 discs of a 40-pixel avatar at twice the density.
constexpr qsizetype kDiscCacheBytes = 1 << 20;

} // namespace

void paintFilledDisc(QPainter& painter, const QRectF& rect, const QColor& fill)
{
    const QTransform& transform = painter.transform();
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QRectF device = transform.mapRect(rect);
    const std::optional<int> x = wholeDevicePixels(device.x() * dpr);
    const std::optional<int> y = wholeDevicePixels(device.y() * dpr);
    const std::optional<int> w = wholeDevicePixels(rect.width() * dpr);
    const std::optional<int> h = wholeDevicePixels(rect.height() * dpr);
    const bool cacheable = transform.type() <= QTransform::TxTranslate && x && y && w && h && *w > 0 && *h > 0
        && *w <= 512 && *h <= 512 && dpr > 0 && dpr <= 8;
    if (!cacheable) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(rect);
        painter.restore();
        return;
    }
    // Per thread: avatars are painted into images on the pool too.
    thread_local QCache<quint64, QImage> discs(kDiscCacheBytes);
    const quint64 key = (quint64(fill.rgba()) << 32) | (quint64(*w) << 20) | (quint64(*h) << 8) | quint64(qRound(dpr * 16));
    QImage* disc = discs.object(key);
    if (!disc) {
        auto drawn = std::make_unique<QImage>(QSize(*w, *h), QImage::Format_ARGB32_Premultiplied);
        drawn->fill(Qt::transparent);
        drawn->setDevicePixelRatio(dpr);
        {
            QPainter discPainter(drawn.get());
            discPainter.setRenderHint(QPainter::Antialiasing);
            discPainter.setPen(Qt::NoPen);
            discPainter.setBrush(fill);
            discPainter.drawEllipse(QRectF(0, 0, rect.width(), rect.height()));
        }
        disc = drawn.get();
        if (!discs.insert(key, drawn.release(), qsizetype(*w) * *h * 4))
            return; // larger than the whole cache: cannot happen within the bounds above
    }
    painter.drawImage(rect.topLeft(), *disc);
}

void paintAvatarDisc(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& textColor,
                     const QString& text, const QFont& font, RowTextLines* lines)
{
    paintFilledDisc(painter, rect, fill);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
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
