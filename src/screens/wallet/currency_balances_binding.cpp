#include "screens/wallet/currency_balances_binding.h"

#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/wallet/currency_notifier.h"
#include "widgets/wallet/currency_balances_card.h"

namespace tolvik {

CurrencyBalancesCard* makeCurrencyBalancesCard(StateContainer& state, QWidget* parent)
{
    auto* card = new CurrencyBalancesCard(parent);
    listen(
        state.read(currencyBalancesProvider), card,
        [card](const CurrencyBalancesLoad& load) {
            if (load.loading)
                card->setLoading();
            else if (load.failure)
                card->setFailure(*load.failure);
            else
                card->setBalances(load.balances);
        },
        true);
    return card;
}

} // namespace tolvik
