#include "widgets/chat/room_chrome/header_count_button.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "models/chat/rooms/room_header_rules.h"
#include "widgets/ui/controls/app_button.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

QFont headerCountBadgeFont()
{
    return AppleTypography::role(AppleTypography::bold(), 10).toFont();
}

} // namespace

HeaderCountBadge::HeaderCountBadge(qint64 count, QColor color, std::optional<QColor> textColor, QWidget* parent)
    : QWidget(parent), _count(count), _color(std::move(color)), _textColor(std::move(textColor))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
    resize(sizeHint());
}

QString HeaderCountBadge::text() const
{
    return headerCountText(_count);
}

QColor HeaderCountBadge::textColor() const
{
    return _textColor ? *_textColor : AppleColors::onAccent(_color);
}

void HeaderCountBadge::setCount(qint64 count)
{
    if (count == _count)
        return;
    _count = count;
    resize(sizeHint());
    updateGeometry();
    update();
}

QSize HeaderCountBadge::sizeHint() const
{
    const QFontMetricsF metrics(headerCountBadgeFont());
    const double textWidth = metrics.horizontalAdvance(text());
    // Padding 4 by 1 inside a 1-point border; line height 1.1.
    const double lineHeight = 1.1 * metrics.height();
    const int width = static_cast<int>(std::ceil(std::max(16.0, textWidth + 8 + 2)));
    const int height = static_cast<int>(std::ceil(std::max(14.0, lineHeight + 2 + 2)));
    return {width, height};
}

void HeaderCountBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = box.height() / 2;
    painter.setPen(QPen(currentTokens().color(ColorRole::Surface), 1));
    painter.setBrush(_color);
    painter.drawRoundedRect(box, radius, radius);
    painter.setFont(headerCountBadgeFont());
    painter.setPen(textColor());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

HeaderCountIconButton::HeaderCountIconButton(HeaderCountIconButtonConfig config, QWidget* parent)
    : QWidget(parent), _config(std::move(config))
{
    _button = new AppIconButton(_config.icon, _config.tooltip, this);
    _button->setBoxSize(_config.boxSize);
    _button->setIconSize(_config.iconSize);
    if (_config.selected)
        _button->setTinted(true);
    if (_config.spokenLabel)
        _button->setAccessibleName(*_config.spokenLabel);
    connect(_button, &AppInteraction::tapped, this, &HeaderCountIconButton::pressed);
    if (_config.count >= 1) {
        const QColor color = _config.badgeColor.value_or(currentTokens().color(ColorRole::Accent));
        _badge = new HeaderCountBadge(_config.count, color, _config.badgeTextColor, this);
    }
    placeBadge();
}

void HeaderCountIconButton::setConfig(HeaderCountIconButtonConfig config)
{
    // A header sets its buttons again on every room it shows: an equal config repaints nothing.
    if (config == _config)
        return;
    const bool sameBadge = config.badgeColor == _config.badgeColor && config.badgeTextColor == _config.badgeTextColor;
    _config = std::move(config);
    _button->setIcon(_config.icon);
    _button->setBoxSize(_config.boxSize);
    _button->setIconSize(_config.iconSize);
    _button->setTinted(_config.selected);
    _button->setTooltip(_config.tooltip);
    // A spoken label replaces the name the tooltip gives; without one the tooltip is the name.
    const QString spoken = _config.spokenLabel.value_or(_config.tooltip);
    if (_button->accessibleName() != spoken)
        _button->setAccessibleName(spoken);
    if (_config.count >= 1 && _badge && sameBadge) {
        _badge->setCount(_config.count);
    } else {
        delete _badge;
        _badge = nullptr;
        if (_config.count >= 1) {
            const QColor color = _config.badgeColor.value_or(currentTokens().color(ColorRole::Accent));
            _badge = new HeaderCountBadge(_config.count, color, _config.badgeTextColor, this);
            _badge->show();
        }
    }
    placeBadge();
}

void HeaderCountIconButton::resizeEvent(QResizeEvent*)
{
    placeBadge();
}

void HeaderCountIconButton::placeBadge()
{
    // The pill starts past the icon's centre on its top edge; the control
    // widens by whatever of a long pill hangs over the button's right edge.
    const QSize box = _button->sizeHint();
    _button->setGeometry(QRect(QPoint(0, 0), box));
    if (!_badge) {
        setFixedSize(box);
        return;
    }
    const QSize size = _badge->sizeHint();
    const int left = box.width() / 2 + 2;
    setFixedSize(std::max(box.width(), left + size.width()), box.height());
    _badge->setGeometry(left, 0, size.width(), size.height());
    _badge->raise();
}

} // namespace tolvik
