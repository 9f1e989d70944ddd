#pragma once

#include "services/backend/backend_json_client.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace tolvik {

// The wallet endpoints of the product backend. Only the balances are read so
// far; failures pass to the caller unchanged.
class CurrencyService
{
protected:
    // Signed out: for fakes that answer themselves.
    CurrencyService() = default;

public:
    explicit CurrencyService(AccessTokenSource tokens) : _client(std::move(tokens)) {}
    virtual ~CurrencyService() = default;


    // GET "/wallet/balances" for the workspace (none: the user's own view).
    [[nodiscard]] virtual QCoro::Task<Json> getWallet(std::optional<QString> teamId);

private:
    BackendJsonClient _client = BackendJsonClient::signedOut();
};

} // namespace tolvik
