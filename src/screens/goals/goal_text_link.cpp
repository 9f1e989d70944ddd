#include "screens/goals/goal_text_link.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/theme_controller.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tolvik {

GoalTextLink::GoalTextLink(QString text, const TextStyle& style, QWidget* parent)
    : AppInteraction(parent), _text(std::move(text)), _font(style.toFont())
{
    setAccessibleName(_text);
    setTouchTarget(false);
}

QSize GoalTextLink::contentSize() const
{
    const QFontMetricsF metrics(_font);
    return QSize(int(std::ceil(metrics.horizontalAdvance(_text))), int(std::ceil(metrics.height())));
}

void GoalTextLink::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    QFont font = _font;
    font.setUnderline(state.hot() || state.focused);
    painter.setFont(font);
    painter.setPen(AppleColors::getPrimary(currentTokens().brightness));
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, _text);
}

} // namespace tolvik
