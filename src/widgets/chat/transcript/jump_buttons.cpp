#include "widgets/chat/transcript/jump_buttons.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tolvik {

namespace {

constexpr int kJumpShadowMargin = 4;
constexpr int kJumpPillHeight = 36;

QFont jumpButtonsBadgeFont()
{
    QFont font = AppleTypography::role(700, 11).toFont();
    font.setPixelSize(11);
    return font;
}

// A soft shadow under a rounded shape: a few widening, fading outlines.
void jumpButtonsShadow(QPainter& painter, const QRectF& shape, double radius)
{
    painter.setPen(Qt::NoPen);
    for (int i = 3; i >= 1; --i) {
        painter.setBrush(QColor(0, 0, 0, 12));
        const QRectF spread = shape.adjusted(-i, -i + 2, i, i + 2);
        painter.drawRoundedRect(spread, radius + i, radius + i);
    }
}

QSizeF jumpButtonsBadgeSize(int count)
{
    const QFontMetrics metrics(jumpButtonsBadgeFont());
    const double height = metrics.height() + 4;
    const double width = std::max(height, double(metrics.horizontalAdvance(QString::number(count))) + 10);
    return {width, height};
}

void jumpButtonsBadge(QPainter& painter, const QRectF& where, int count, const QColor& fill, const QColor& ink,
                      const QColor& border)
{
    painter.setPen(QPen(border, 1.5));
    painter.setBrush(fill);
    painter.drawRoundedRect(where, where.height() / 2, where.height() / 2);
    painter.setFont(jumpButtonsBadgeFont());
    painter.setPen(ink);
    painter.drawText(where, Qt::AlignCenter, QString::number(count));
}

} // namespace

CountedJumpButton::CountedJumpButton(const QString& name, const QString& tooltip, QWidget* parent)
    : AppInteraction(parent)
{
    setObjectName(name);
    setToolTip(tooltip);
    setCursorOverride(Qt::PointingHandCursor);
}

void CountedJumpButton::setCount(int count)
{
    if (_count == count)
        return;
    _count = count;
    updateGeometry();
    update();
}

ChatJumpButton::ChatJumpButton(QWidget* parent)
    : CountedJumpButton(QStringLiteral("chatJumpButton"), QStringLiteral("Scroll to the newest message"), parent)
{
}

QSize ChatJumpButton::contentSize() const
{
    const int side = kDiameter + 2 * kJumpShadowMargin;
    return {side, side};
}

void ChatJumpButton::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(box.left() + kJumpShadowMargin, box.top() + kJumpShadowMargin, kDiameter, kDiameter);
    jumpButtonsShadow(painter, circle, kDiameter / 2.0);
    QColor surface = tokens.color(ColorRole::Surface);
    if (state.hot())
        surface = surface.darker(state.pressed ? 112 : 105);
    painter.setPen(QPen(tokens.color(ColorRole::Border), 1));
    painter.setBrush(surface);
    painter.drawEllipse(circle);

    // The down arrow, 20 px, in the middle.
    const QPointF centre = circle.center();
    QPainterPath arrow;
    arrow.moveTo(centre + QPointF(0, -7));
    arrow.lineTo(centre + QPointF(0, 7));
    arrow.moveTo(centre + QPointF(-6, 1));
    arrow.lineTo(centre + QPointF(0, 7));
    arrow.lineTo(centre + QPointF(6, 1));
    painter.setPen(QPen(tokens.color(ColorRole::TextPrimary), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(arrow);

    if (count() > 0) {
        const QSizeF badge = jumpButtonsBadgeSize(count());
        const QRectF where(circle.left() - kBadgeOverlap + 2, circle.top() - kBadgeOverlap + 2, badge.width(),
                           badge.height());
        jumpButtonsBadge(painter, where.translated(std::max(0.0, box.left() - where.left()),
                                                   std::max(0.0, box.top() - where.top())),
                         count(), tokens.color(ColorRole::Accent), tokens.color(ColorRole::OnAccent),
                         tokens.color(ColorRole::Surface));
    }
}

MentionJumpButton::MentionJumpButton(QWidget* parent)
    : CountedJumpButton(QStringLiteral("mentionJumpButton"), QStringLiteral("Jump to the next mention"), parent)
{
}

QSize MentionJumpButton::contentSize() const
{
    const QSizeF badge = jumpButtonsBadgeSize(count());
    const int width = 12 + 16 + 6 + int(badge.width()) + 12;
    return {width + 2 * kJumpShadowMargin, kJumpPillHeight + 2 * kJumpShadowMargin};
}

void MentionJumpButton::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = box.adjusted(kJumpShadowMargin, kJumpShadowMargin, -kJumpShadowMargin, -kJumpShadowMargin);
    jumpButtonsShadow(painter, pill, pill.height() / 2);
    QColor fill = tokens.color(ColorRole::Accent);
    if (state.hot())
        fill = fill.darker(state.pressed ? 115 : 107);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);

    const QColor ink = tokens.color(ColorRole::OnAccent);
    QFont at = AppleTypography::role(700, 16).toFont();
    at.setPixelSize(16);
    painter.setFont(at);
    painter.setPen(ink);
    const QRectF atBox(pill.left() + 12, pill.top(), 16, pill.height());
    painter.drawText(atBox, Qt::AlignCenter, QStringLiteral("@"));

    // The chip with the count: the pill's ink on a lighter wash of it.
    const QSizeF badge = jumpButtonsBadgeSize(count());
    const QRectF chip(atBox.right() + 6, pill.center().y() - badge.height() / 2, badge.width(), badge.height());
    QColor wash = ink;
    wash.setAlphaF(0.25);
    painter.setBrush(wash);
    painter.drawRoundedRect(chip, chip.height() / 2, chip.height() / 2);
    painter.setFont(jumpButtonsBadgeFont());
    painter.setPen(ink);
    painter.drawText(chip, Qt::AlignCenter, QString::number(count()));
}

} // namespace tolvik
