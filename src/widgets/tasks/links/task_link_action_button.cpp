#include "widgets/tasks/links/task_link_action_button.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/tasks/records/task_link_option.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tolvik {

namespace task_link_action_detail {

QFont actionFont()
{
    return AppleTypography::role(AppleTypography::medium(), 12).toFont();
}

} // namespace task_link_action_detail

TaskLinkActionButton::TaskLinkActionButton(const QString& label, char32_t icon, bool primary, QWidget* parent)
    : AppInteraction(parent), _label(label), _icon(icon), _primary(primary),
      _spin(std::make_unique<SpinnerRotation>(this))
{
    setObjectName(QStringLiteral("taskLinkAction"));
    setAccessibleName(label);
    setFillWidth(true);
    setShrinkable(true);
    setTouchTarget(false);
}

TaskLinkActionButton::~TaskLinkActionButton() = default;

void TaskLinkActionButton::setRunning(bool running)
{
    if (_running == running)
        return;
    _running = running;
    setTapAvailable(!running);
    setAccessibleName(shownLabel());
    if (running)
        _spin->start();
    else
        _spin->stop();
    update();
}

QString TaskLinkActionButton::shownLabel() const
{
    return _running ? TaskLinkAction::kBusyLabel : _label;
}

QSize TaskLinkActionButton::contentSize() const
{
    const QFontMetricsF metrics(task_link_action_detail::actionFont());
    return QSize(int(std::ceil(metrics.horizontalAdvance(shownLabel()))) + 14 + 6 + 20, 36);
}

void TaskLinkActionButton::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(box, tokens.radii.medium, tokens.radii.medium);
    painter.fillPath(path, tokens.ink(state.hot() ? 10 : 5));
    const QColor ink = _primary ? tokens.color(ColorRole::Accent) : tokens.ink(80);
    const QFont font = task_link_action_detail::actionFont();
    const QFontMetricsF metrics(font);
    const QString text = shownLabel();
    const double textWidth = std::min(metrics.horizontalAdvance(text), box.width() - 14 - 6 - 16);
    const double left = box.center().x() - (14 + 6 + textWidth) / 2;
    const QRectF icon(left, box.center().y() - 7, 14, 14);
    if (_running)
        paintAppGlyph(painter, icon, glyphs::kLoader, 12, ink, _spin->degrees());
    else if (_icon)
        paintAppGlyph(painter, icon, _icon, 14, ink);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(icon.right() + 6, box.top(), textWidth + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(text, Qt::ElideRight, textWidth + 1));
}

} // namespace tolvik
