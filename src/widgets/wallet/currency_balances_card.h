#pragma once

#include <QWidget>

namespace tolvik {

// The user's balance per currency. Balances are not read yet: the card says so.
class CurrencyBalancesCard : public QWidget
{
public:
    explicit CurrencyBalancesCard(QWidget* parent = nullptr);
};

} // namespace tolvik
