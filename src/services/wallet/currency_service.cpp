#include "services/wallet/currency_service.h"

namespace tolvik {

QCoro::Task<Json> CurrencyService::getWallet(std::optional<QString> teamId)
{
    Json query = Json::object();
    if (teamId)
        query["team_id"] = teamId->toStdString();
    Json wallet = co_await _client.get(QStringLiteral("/wallet/balances"), std::move(query));
    co_return wallet;
}

} // namespace tolvik
