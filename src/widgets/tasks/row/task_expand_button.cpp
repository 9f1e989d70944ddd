#include "widgets/tasks/row/task_expand_button.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/tasks/row/task_badge_accessible.h"
#include "widgets/tasks/row/task_badge_paint.h"

#include <QPainter>
#include <QPainterPath>

namespace tolvik {

TaskExpandButton::TaskExpandButton(bool expanded, QWidget* parent)
    : AppInteraction(parent),
      _expanded(expanded),
      _turn([this] { update(); }),
      _glyphFont(taskBadgeIconFont(14)),
      _glyph(taskBadgeGlyphText(kGlyph))
{
    setObjectName(QStringLiteral("taskExpandButton"));
    _turn.jumpTo(expanded ? 1.0 : 0.0);
    connect(this, &AppInteraction::tapped, this, &TaskExpandButton::toggled);
    refreshTexts();
}

TaskExpandButton::~TaskExpandButton() = default;

void TaskExpandButton::setExpanded(bool expanded)
{
    if (_expanded == expanded)
        return;
    _expanded = expanded;
    _turn.animateTo(expanded ? 1.0 : 0.0, currentTokens().motion.fastMs);
    refreshTexts();
    update();
}

void TaskExpandButton::changeEvent(QEvent* event)
{
    AppInteraction::changeEvent(event);
    if (isTaskBadgeThemeEvent(event))
        update();
}

void TaskExpandButton::refreshTexts()
{
    const QString text = _expanded ? QStringLiteral("Collapse subtasks") : QStringLiteral("Expand subtasks");
    setToolTip(text);
    setAccessibleName(text);
    markTaskExpandable(this, _expanded);
}

void TaskExpandButton::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    const bool strong = state.hovered || state.pressed || state.focused;
    if (strong) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(box, tokens.radii.medium, tokens.radii.medium);
        painter.fillPath(path, tokens.ink(InkStep::ink10));
    }
    paintTaskBadgeGlyph(painter, box, _glyphFont, _glyph, tokens.ink(strong ? InkStep::ink60 : InkStep::ink30),
                        turnDegrees());
}

} // namespace tolvik
