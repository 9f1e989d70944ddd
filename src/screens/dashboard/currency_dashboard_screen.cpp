#include "screens/dashboard/currency_dashboard_screen.h"

#include "widgets/ui/controls/app_empty_state.h"

#include <QVBoxLayout>

namespace tolvik {

CurrencyDashboardScreen::CurrencyDashboardScreen(StateContainer&, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("currencyDashboardScreen"));
    auto* column = new QVBoxLayout(this);
    auto* empty = new AppEmptyState(QStringLiteral("Currency is not available yet"), AppEmptyStateVariant::list, this);
    empty->setMessage(QStringLiteral("Your balances and their history will show here."));
    column->addWidget(empty, 0, Qt::AlignCenter);
}

} // namespace tolvik
