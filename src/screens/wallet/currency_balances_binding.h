#pragma once

#include "widgets/wallet/currency_balances_card.h"

namespace tolvik {

class StateContainer;

// A balances card that follows the window's wallet balances.
CurrencyBalancesCard* makeCurrencyBalancesCard(StateContainer& state, QWidget* parent = nullptr);

} // namespace tolvik
