#include "widgets/feature_layout/panel_header_row.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/display/clamped_text.h"
#include "widgets/ui/controls/app_foundations.h"

#include <QHBoxLayout>
#include <QPainter>

namespace tolvik {

PanelHeaderRow::PanelHeaderRow(const QString& title, QWidget* afterTitle, QList<QWidget*> actions, bool banded,
                               QWidget* parent)
    : QWidget(parent), _banded(banded)
{
    setObjectName(QStringLiteral("panel-header"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(8);
    _title = new ClampedText(
        title, [] { return AppleTypography::subheadStyle().withWeight(600).toFont(); },
        [] { return currentTokens().ink(90); }, 1, this);
    _title->setObjectName(QStringLiteral("panel-header-title"));
    _title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(_title, 0, Qt::AlignVCenter);
    if (afterTitle)
        row->addWidget(afterTitle, 0, Qt::AlignVCenter);
    row->addStretch(1);
    _actionsLayout = new QHBoxLayout();
    _actionsLayout->setContentsMargins(0, 0, 0, 0);
    _actionsLayout->setSpacing(4);
    row->addLayout(_actionsLayout);
    setActions(std::move(actions));
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
}

void PanelHeaderRow::setBanded(bool banded)
{
    if (banded == _banded)
        return;
    _banded = banded;
    update();
}

void PanelHeaderRow::setTitle(const QString& title)
{
    auto* row = static_cast<QHBoxLayout*>(layout());
    auto* next = new ClampedText(
        title, [] { return AppleTypography::subheadStyle().withWeight(600).toFont(); },
        [] { return currentTokens().ink(90); }, 1, this);
    next->setObjectName(QStringLiteral("panel-header-title"));
    delete row->replaceWidget(_title, next);
    delete _title;
    _title = next;
}

void PanelHeaderRow::setActions(QList<QWidget*> actions)
{
    for (QWidget* old : _actions) {
        _actionsLayout->removeWidget(old);
        if (!actions.contains(old))
            old->deleteLater();
    }
    _actions = std::move(actions);
    // The layout shows them, except those their owner hid on purpose.
    for (QWidget* w : _actions)
        _actionsLayout->addWidget(w, 0, Qt::AlignVCenter);
}

void PanelHeaderRow::paintEvent(QPaintEvent*)
{
    if (!_banded)
        return;
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.fillRect(rect(), tokens.colors.surfacePanel);
    const double line = appPaneBorderWidth(devicePixelRatioF(), tokens.spacing.borderWidthHairline);
    painter.fillRect(QRectF(0, height() - line, width(), line), tokens.colors.separator);
}

} // namespace tolvik
