#include "widgets/people/alert_picture_avatar.h"

#include "core/theme/apple_colors.h"
#include "core/theme/theme_controller.h"
#include "widgets/people/initial_avatar.h"
#include "widgets/people/person_avatar.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace tolvik {

namespace {
constexpr double kAlertPictureBox = 41.6;
constexpr double kAlertBadgeSide = 16.8;
constexpr double kAlertBadgeInset = 1.6;

void paintRoundedLogo(QPainter& painter, const QRectF& rect, double radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(rect, radius, radius);
    painter.setClipPath(clip);
    const int side = static_cast<int>(std::ceil(rect.width() * painter.device()->devicePixelRatioF()));
    painter.drawPixmap(rect, AlertPictureAvatar::logo(side), QRectF());
    painter.restore();
}

// The logo badge: drawn above the picture, so it is a child of its own.
class AlertPictureBadge : public QWidget
{
public:
    explicit AlertPictureBadge(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("alertPictureBadge"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(0, 0, parent->width(), parent->height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double at = kAlertPictureBox - kAlertBadgeSide;
        const QRectF square(at, at, kAlertBadgeSide, kAlertBadgeSide);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppleColors::getSystemBackground(currentTokens().brightness));
        painter.drawRoundedRect(square, 4.368, 4.368);
        paintRoundedLogo(painter, square.adjusted(kAlertBadgeInset, kAlertBadgeInset, -kAlertBadgeInset, -kAlertBadgeInset),
                         3.696);
    }
};
} // namespace

AlertPictureConfig alertPictureConfigOf(const AlertFrame& frame)
{
    return {frame.pictureUrl, frame.pictureName, frame.pictureKey, frame.personId().value_or(QString()),
            frame.showsNobody()};
}

QPixmap AlertPictureAvatar::logo(int side)
{
    side = std::max(1, side);
    QPixmap asset(QStringLiteral(":/assets/logo_padded.png"));
    if (!asset.isNull())
        return asset.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Stand-in until the logo is bundled: the accent square with the initial.
    QPixmap drawn(side, side);
    drawn.fill(AppleColors::getPrimary(currentTokens().brightness));
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setPixelSize(std::max(1, side * 6 / 10));
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(AppleColors::onAccent(AppleColors::getPrimary(currentTokens().brightness)));
    painter.drawText(QRect(0, 0, side, side), Qt::AlignCenter, QStringLiteral("T"));
    return drawn;
}

AlertPictureAvatar::AlertPictureAvatar(AlertPictureConfig config, QWidget* parent)
    : QWidget(parent), _config(std::move(config))
{
    setObjectName(QStringLiteral("alertPictureAvatar"));
    setFixedSize(static_cast<int>(std::ceil(kAlertPictureBox)), static_cast<int>(std::ceil(kAlertPictureBox)));
    setAccessibleName(_config.showsNobody ? QString() : _config.senderName);
    repaintOnThemeChange(this);
    if (_config.showsNobody)
        return;
    if (!_config.personId.isEmpty()) {
        PersonAvatarConfig avatar;
        avatar.name = _config.senderName;
        avatar.id = _config.personId;
        avatar.avatarUrl = _config.pictureUrl;
        avatar.size = PersonAvatarSize::md;
        avatar.diameter = 40;
        _picture = new PersonAvatar(avatar, this);
    } else {
        const QColor colour = alertPictureColor(_config.senderId.isEmpty() ? _config.senderName : _config.senderId);
        _picture = new InitialAvatar({40, _config.senderName, colour, AppleColors::onAccent(colour), _config.pictureUrl, true},
                                     this);
    }
    _picture->move(0, 0);
    _badge = new AlertPictureBadge(this);
    _badge->raise();
}

AlertPictureAvatar::~AlertPictureAvatar() = default;

void AlertPictureAvatar::paintEvent(QPaintEvent*)
{
    if (!_config.showsNobody)
        return;
    QPainter painter(this);
    paintRoundedLogo(painter, QRectF(0, 0, 40, 40), 8.8);
}

} // namespace tolvik
