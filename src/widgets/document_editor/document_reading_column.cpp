#include "widgets/document_editor/document_reading_column.h"

#include "utils/json/json.h"
#include "widgets/ui/controls/app_badge.h"

#include <QHBoxLayout>
#include <QResizeEvent>

#include <algorithm>

namespace tolvik {

DocumentReadingColumn::DocumentReadingColumn(QWidget* child, QMargins insets, QWidget* parent)
    : QWidget(parent), _child(child), _insets(insets)
{
    setObjectName(QStringLiteral("document-reading-column"));
    if (_child)
        _child->setParent(this);
    place();
}

int DocumentReadingColumn::gutterFor(int width)
{
    return width >= kWideFrom ? kWideGutter : kNarrowGutter;
}

QMargins DocumentReadingColumn::insetsFor(int width)
{
    const int side = width > kMaxWidth ? (width - kMaxWidth) / 2 : 0;
    const int gutter = gutterFor(width);
    return {side + gutter, 16, side + gutter, 16};
}

void DocumentReadingColumn::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void DocumentReadingColumn::place()
{
    if (!_child)
        return;
    const int gutter = gutterFor(width());
    const int columnWidth = std::min(width(), kMaxWidth);
    const int left = (width() - columnWidth) / 2;
    const QRect column(left + _insets.left() + gutter, _insets.top(),
                       std::max(0, columnWidth - _insets.left() - _insets.right() - 2 * gutter),
                       std::max(0, height() - _insets.top() - _insets.bottom()));
    _child->setGeometry(column);
}

std::optional<QString> planStateLabel(const Json& metadata)
{
    if (!metadata.is_object())
        return std::nullopt;
    const auto plan = metadata.find("plan");
    if (plan == metadata.end() || !plan->is_object())
        return std::nullopt;
    const auto state = plan->find("state");
    if (state == plan->end() || !state->is_string())
        return std::nullopt;
    const std::string& value = state->get_ref<const std::string&>();
    if (value == "draft")
        return QStringLiteral("Plan \u00b7 draft");
    if (value == "approved")
        return QStringLiteral("Plan \u00b7 approved");
    if (value == "not_approved")
        return QStringLiteral("Plan \u00b7 not approved");
    return std::nullopt;
}

PlanStateBadge::PlanStateBadge(const Json& metadata, QWidget* parent) : QWidget(parent), _label(planStateLabel(metadata))
{
    setObjectName(QStringLiteral("plan-state-badge"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    if (!_label) {
        setFixedSize(0, 0);
        return;
    }
    AppBadgeConfig config;
    config.label = *_label;
    config.variant = AppBadgeVariant::status;
    config.size = AppBadgeSize::sm;
    _badge = new AppBadge(std::move(config), this);
    row->addWidget(_badge);
}

QSize PlanStateBadge::sizeHint() const
{
    return _badge ? _badge->sizeHint() : QSize(0, 0);
}

} // namespace tolvik
