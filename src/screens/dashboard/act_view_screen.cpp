#include "screens/dashboard/act_view_screen.h"

#include "widgets/ui/controls/app_empty_state.h"

#include <QVBoxLayout>

namespace tolvik {

ActViewScreen::ActViewScreen(StateContainer&, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("actViewScreen"));
    auto* column = new QVBoxLayout(this);
    auto* empty = new AppEmptyState(QStringLiteral("Review is not available yet"), AppEmptyStateVariant::list, this);
    empty->setMessage(QStringLiteral("The tasks and documents the assistant made will show here for review."));
    column->addWidget(empty, 0, Qt::AlignCenter);
}

} // namespace tolvik
