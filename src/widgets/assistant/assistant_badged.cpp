#include "widgets/assistant/assistant_badged.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/assistant/assistant_avatar.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tolvik {

namespace {

// The surface-coloured disc the badge's assistant avatar sits in, 1 point
// wider on every side so it reads apart from the avatar below.
class AssistantBadgeRing : public QWidget
{
public:
    explicit AssistantBadgeRing(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(currentTokens().color(ColorRole::Surface));
        painter.drawEllipse(QRectF(rect()));
    }
};

} // namespace

double AssistantBadged::badgeSizeFor(double size)
{
    return std::clamp(size * 0.45, 10.0, 16.0);
}

AssistantBadged::AssistantBadged(QWidget* child, int size, bool badged, QWidget* parent)
    : QWidget(parent), _child(child), _size(size), _badged(badged)
{
    setObjectName(QStringLiteral("assistant-badged"));
    setFixedSize(sizeHint());
    if (_child) {
        _child->setParent(this);
        _child->setGeometry(0, 0, size, size);
        _child->show();
    }
    if (!_badged)
        return;
    setAccessibleName(QStringLiteral("with their Wendo"));
    const int diameter = static_cast<int>(std::lround(badgeSize()));
    const int overhang = static_cast<int>(std::lround(badgeSize() / 5));
    auto* ring = new AssistantBadgeRing(this);
    ring->setObjectName(QStringLiteral("assistant-badge"));
    // The avatar's right and bottom edges sit `overhang` past the child's; the ring 1 point beyond.
    const int avatarLeft = size + overhang - diameter;
    ring->setGeometry(avatarLeft - 1, avatarLeft - 1, diameter + 2, diameter + 2);
    auto* avatar = new AssistantAvatar(diameter, std::nullopt, std::nullopt, ring);
    avatar->setGeometry(1, 1, diameter, diameter);
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    ring->raise();
    _badge = ring;
}

double AssistantBadged::badgeSize() const
{
    return badgeSizeFor(_size);
}

QSize AssistantBadged::sizeHint() const
{
    if (!_badged)
        return {_size, _size};
    // Room for the overhang and the ring's extra point, so nothing is clipped.
    const int extra = static_cast<int>(std::lround(badgeSize() / 5)) + 1;
    return {_size + extra, _size + extra};
}

} // namespace tolvik
