#include "widgets/calendar/slot_cell.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace tolvik {

namespace {

QColor slotCellAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

} // namespace

CalendarSlotPaint CalendarSlotPaint::of(const AppTokens& tokens, std::optional<SlotState> state, bool selected,
                                        bool disabled)
{
    if (selected)
        return {tokens.colors.mePrimary, tokens.color(ColorRole::OnAccent), tokens.colors.mePrimary, false};
    if (disabled || !state)
        return {Qt::transparent, tokens.ink(40), tokens.ink(8), true};
    switch (*state) {
    case SlotState::open:
        return {slotCellAlpha(tokens.colors.success, 0.16), tokens.colors.success, Qt::transparent, false};
    case SlotState::partlyOpen:
        return {slotCellAlpha(tokens.colors.warning, 0.16), tokens.colors.warning, Qt::transparent, false};
    case SlotState::organizerBusy:
        return {tokens.ink(5), tokens.ink(40), tokens.ink(15), true};
    case SlotState::unknown:
        break;
    }
    return {tokens.ink(5), tokens.ink(50), tokens.ink(10), false};
}

void paintDashedRoundedRect(QPainter& painter, const QRectF& box, const QColor& color, double width, double radius)
{
    QPainterPath path;
    path.addRoundedRect(box.adjusted(width / 2, width / 2, -width / 2, -width / 2), radius, radius);
    QPen pen(color, width);
    pen.setCapStyle(Qt::FlatCap);
    // The pattern is in stroke widths: 3 points on, 2 off.
    pen.setDashPattern({3.0 / width, 2.0 / width});
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(pen);
    painter.drawPath(path);
    painter.restore();
}

SlotCell::SlotCell(QWidget* parent) : AppInteraction(parent)
{
    setTouchTarget(false);
    setFillWidth(true);
    setShrinkable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SlotCell::setCell(CalendarSlotPaint paint, QString text, QString secondLine, int height, std::optional<double> radius,
                       bool tappable)
{
    _paint = std::move(paint);
    _text = std::move(text);
    _second = std::move(secondLine);
    _height = height;
    _radius = radius;
    setInteractionEnabled(tappable);
    setCursorOverride(tappable ? std::optional<Qt::CursorShape>() : std::optional<Qt::CursorShape>(Qt::ArrowCursor));
    setToolTip(_second.isEmpty() ? _tip : QString());
    updateGeometry();
    update();
}

void SlotCell::setTip(const QString& tip)
{
    _tip = tip;
    setToolTip(_second.isEmpty() ? _tip : QString());
}

QSize SlotCell::contentSize() const
{
    return QSize(24, _height);
}

void SlotCell::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    const double border = tokens.spacing.borderWidthThin;
    const double radius = _radius.value_or(tokens.spacing.inputBorderRadius * 0.6);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = _paint.fill;
    if (state.hot() && isInteractive()) {
        // Blended under ink 10: the hover darkens whatever the state's fill is.
        const QColor over = tokens.ink(10);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, radius, radius);
        fill = over;
    }
    const QRectF inner = box.adjusted(border / 2, border / 2, -border / 2, -border / 2);
    painter.setBrush(fill);
    painter.setPen(_paint.dashed || _paint.border.alpha() == 0 ? QPen(Qt::NoPen) : QPen(_paint.border, border));
    painter.drawRoundedRect(inner, radius, radius);
    if (_paint.dashed)
        paintDashedRoundedRect(painter, box, _paint.border, border, radius);
    if (_text.isEmpty())
        return;
    TextStyle first = AppleTypography::captionStyle().withWeight(AppleTypography::semibold()).withLineHeight(1);
    first.size = _second.isEmpty() ? 10 : 13;
    painter.setPen(_paint.ink);
    painter.setFont(first.toFont());
    if (_second.isEmpty()) {
        painter.drawText(box, Qt::AlignCenter, _text);
        return;
    }
    TextStyle second = AppleTypography::captionStyle().withWeight(AppleTypography::regular()).withLineHeight(1);
    second.size = 10;
    const double firstHeight = QFontMetricsF(first.toFont()).height();
    const QFont secondFont = second.toFont();
    const QFontMetricsF secondMetrics(secondFont);
    const double total = firstHeight + 2 + secondMetrics.height();
    const double top = box.top() + (box.height() - total) / 2;
    painter.drawText(QRectF(box.left(), top, box.width(), firstHeight), Qt::AlignCenter, _text);
    painter.setFont(secondFont);
    const QString elided = secondMetrics.elidedText(_second, Qt::ElideRight, box.width() - 8);
    painter.drawText(QRectF(box.left(), top + firstHeight + 2, box.width(), secondMetrics.height()), Qt::AlignCenter, elided);
}

} // namespace tolvik
