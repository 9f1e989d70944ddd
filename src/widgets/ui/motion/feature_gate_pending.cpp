#include "widgets/ui/motion/feature_gate_pending.h"

#include "widgets/ui/motion/skeleton.h"

#include <QStackedLayout>
#include <QVBoxLayout>

namespace tolvik {

namespace {

QWidget* makeGateSkeleton()
{
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("feature-gate-skeleton"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
    layout->addWidget(new BalanceCardSkeleton);
    layout->addSpacing(12);
    for (int i = 0; i < 3; ++i)
        layout->addWidget(new SkeletonListTile(40, 64));
    layout->addStretch(1);
    return column;
}

} // namespace

FeatureGatePending::FeatureGatePending(QWidget* child, bool settled, QWidget* parent)
    : QWidget(parent), _stack(new QStackedLayout(this)), _child(child), _skeleton(makeGateSkeleton())
{
    setObjectName(QStringLiteral("feature-gate-pending"));
    _stack->setContentsMargins(0, 0, 0, 0);
    _stack->addWidget(_skeleton);
    if (_child)
        _stack->addWidget(_child);
    _settled = !settled; // force the first apply
    setSettled(settled);
}

void FeatureGatePending::setSettled(bool settled)
{
    if (_settled == settled)
        return;
    _settled = settled;
    _stack->setCurrentWidget(_settled && _child ? _child : _skeleton);
}

} // namespace tolvik
