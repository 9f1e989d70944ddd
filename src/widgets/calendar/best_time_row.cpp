#include "widgets/calendar/best_time_row.h"

#include "core/calendar/scheduling_labels.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"

#include <QFontMetricsF>
#include <QPainter>

namespace tolvik {

BestTimeRow::BestTimeRow(AvailabilitySlot slot, QString note, bool selected, bool tappable, bool compact, QWidget* parent)
    : AppInteraction(parent)
    , _slot(std::move(slot))
    , _note(std::move(note))
    , _selected(selected)
    , _compact(compact)
    , _day(dayMonthLabel(_slot.start))
    , _range(timeRangeLabel(_slot.start, _slot.end))
{
    setObjectName(QStringLiteral("bestTimeRow"));
    setTouchTarget(false);
    setFillWidth(true);
    setShrinkable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setInteractionEnabled(tappable);
    setAccessibleName(announcement());
    setAccessibleDescription(selected ? QStringLiteral("button, selected") : QStringLiteral("button"));
}

QString BestTimeRow::announcement() const
{
    return _day + QStringLiteral(", ") + _range + QStringLiteral(", ") + _note;
}

QSize BestTimeRow::contentSize() const
{
    return QSize(200, _compact ? 36 : 48);
}

void BestTimeRow::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    const double border = tokens.spacing.borderWidthThin;
    const double radius = tokens.spacing.inputBorderRadius;
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor onPrimary = tokens.color(ColorRole::OnAccent);
    const QColor fill = _selected ? tokens.colors.mePrimary : tokens.ink(state.hot() && isInteractive() ? 10 : 5);
    const QColor stroke = _selected ? tokens.colors.mePrimary : tokens.ink(10);
    painter.setPen(QPen(stroke, border));
    painter.setBrush(fill);
    painter.drawRoundedRect(box.adjusted(border / 2, border / 2, -border / 2, -border / 2), radius, radius);

    const QColor dayInk = _selected ? onPrimary : tokens.ink(90);
    const QColor rangeInk = _selected ? onPrimary : tokens.ink(60);
    TextStyle day = AppleTypography::captionStyle().withWeight(AppleTypography::semibold());
    day.size = _compact ? 10 : 13;
    TextStyle range = AppleTypography::captionStyle();
    if (_compact)
        range.size = 13;
    const QFont noteFont = AppleTypography::captionStyle().withWeight(AppleTypography::medium()).toFont();
    const QRectF inner = box.adjusted(12, 0, -12, 0);
    const QFontMetricsF noteMetrics(noteFont);
    const double noteWidth = std::min(noteMetrics.horizontalAdvance(_note), inner.width() * 0.45);
    const QRectF noteBox(inner.right() - noteWidth, inner.top(), noteWidth, inner.height());
    const QRectF textBox(inner.left(), inner.top(), inner.width() - noteWidth - 8, inner.height());
    if (_compact) {
        const QFontMetricsF dayMetrics(day.toFont());
        const double dayWidth = dayMetrics.horizontalAdvance(_day);
        painter.setFont(day.toFont());
        painter.setPen(dayInk);
        painter.drawText(QRectF(textBox.left(), textBox.top(), dayWidth, textBox.height()), Qt::AlignVCenter, _day);
        const QRectF rangeBox(textBox.left() + dayWidth + 6, textBox.top(), std::max(0.0, textBox.width() - dayWidth - 6),
                              textBox.height());
        painter.setFont(range.toFont());
        painter.setPen(rangeInk);
        painter.drawText(rangeBox, Qt::AlignVCenter,
                         QFontMetricsF(range.toFont()).elidedText(_range, Qt::ElideRight, rangeBox.width()));
    } else {
        const QFontMetricsF dayMetrics(day.toFont());
        const QFontMetricsF rangeMetrics(range.toFont());
        const double total = dayMetrics.height() + 2 + rangeMetrics.height();
        const double top = textBox.top() + (textBox.height() - total) / 2;
        painter.setFont(day.toFont());
        painter.setPen(dayInk);
        painter.drawText(QRectF(textBox.left(), top, textBox.width(), dayMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         dayMetrics.elidedText(_day, Qt::ElideRight, textBox.width()));
        painter.setFont(range.toFont());
        painter.setPen(rangeInk);
        painter.drawText(QRectF(textBox.left(), top + dayMetrics.height() + 2, textBox.width(), rangeMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, rangeMetrics.elidedText(_range, Qt::ElideRight, textBox.width()));
    }
    painter.setFont(noteFont);
    painter.setPen(_selected ? onPrimary : tokens.ink(90));
    painter.drawText(noteBox, Qt::AlignRight | Qt::AlignVCenter, noteMetrics.elidedText(_note, Qt::ElideRight, noteBox.width()));
}

} // namespace tolvik
