#pragma once

#include "models/wallet/wallet_records.h"
#include "services/backend/backend_json_client.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace tolvik {

class AccountSession;

// The wallet endpoints of the product backend: balances, the activity ledger, the welcome bonus,
// exchanges, transfers, awards and their undo. Stateless; checks no balance or rate (the backend
// decides) and retries nothing itself. Every failure is the request path's, unchanged; an answer
// of the wrong shape fails with JsonFormatError or RecordFormatError.
class CurrencyService
{
protected:
    // Signed out: for fakes that answer themselves.
    CurrencyService() = default;

public:
    // The account's.
    static CurrencyService& of(AccountSession& session);
    explicit CurrencyService(AccessTokenSource tokens) : _client(std::move(tokens)) {}
    explicit CurrencyService(BackendJsonClient client) : _client(std::move(client)) {}
    virtual ~CurrencyService() = default;

    static constexpr int kActivityPageSize = 50;

    // GET "/wallet/balances"; no workspace sends no "team_id".
    [[nodiscard]] virtual QCoro::Task<WalletSnapshot> getWallet(std::optional<QString> teamId);
    // GET "/wallet/activity": "view" ("mine" or "team_awards"), "team_id", "limit" 50, "cursor".
    [[nodiscard]] virtual QCoro::Task<WalletActivityPage> getActivity(QString view = QStringLiteral("mine"),
                                                                      std::optional<QString> teamId = {},
                                                                      std::optional<QString> cursor = {});
    // POST "/wallet/welcome": the amount granted, 0 when it was already claimed.
    [[nodiscard]] virtual QCoro::Task<qint64> claimWelcome();
    [[nodiscard]] virtual QCoro::Task<ExchangeResult> exchange(qint64 amount, QString fromCurrency, QString toCurrency,
                                                               QString idempotencyKey);
    [[nodiscard]] virtual QCoro::Task<TransferResult> transfer(qint64 amount, QString currency, QString idempotencyKey,
                                                               std::optional<QString> note, QString recipientUserId,
                                                               std::optional<QString> teamId);
    [[nodiscard]] virtual QCoro::Task<AwardResult> award(qint64 amount, QString currency, QString idempotencyKey,
                                                         std::optional<QString> note, QString recipientUserId,
                                                         std::optional<QString> taskId, QString teamId);
    // POST "/wallet/awards/{id}/undo"; the id of the reversing transaction. A bad id fails before
    // anything is sent.
    [[nodiscard]] virtual QCoro::Task<QString> undoAward(QString transactionId);

private:
    BackendJsonClient _client = BackendJsonClient::signedOut();
};

} // namespace tolvik
