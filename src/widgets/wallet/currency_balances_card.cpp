#include "widgets/wallet/currency_balances_card.h"

#include "widgets/settings/settings_card.h"

#include <QVBoxLayout>

namespace tolvik {

CurrencyBalancesCard::CurrencyBalancesCard(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("currency-balances-card"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(settingsNoteCard(QStringLiteral("No balances yet."), this));
}

} // namespace tolvik
