#include "services/wallet/currency_service.h"

#include "models/common/record_json.h"
#include "services/session/session_service.h"

namespace tolvik {

namespace {

Json walletTextOrNull(const std::optional<QString>& value)
{
    return value ? Json(value->toStdString()) : Json(nullptr);
}

} // namespace

CurrencyService& CurrencyService::of(AccountSession& session)
{
    return sessionService<CurrencyService>(session, [](AccountSession& owner) {
        return std::make_unique<CurrencyService>(owner.credentials().currentToken);
    });
}

QCoro::Task<WalletSnapshot> CurrencyService::getWallet(std::optional<QString> teamId)
{
    Json query = Json::object();
    if (teamId)
        query["team_id"] = teamId->toStdString();
    const Json answer = jsonObject(co_await _client.get(QStringLiteral("/wallet/balances"), std::move(query)));
    co_return WalletSnapshot::fromJson(answer);
}

QCoro::Task<WalletActivityPage> CurrencyService::getActivity(QString view, std::optional<QString> teamId,
                                                             std::optional<QString> cursor)
{
    Json query{{"view", view.toStdString()},
               {"team_id", walletTextOrNull(teamId)},
               {"limit", kActivityPageSize},
               {"cursor", walletTextOrNull(cursor)}};
    const Json answer = jsonObject(co_await _client.get(QStringLiteral("/wallet/activity"), std::move(query)));
    co_return WalletActivityPage::fromJson(answer);
}

QCoro::Task<qint64> CurrencyService::claimWelcome()
{
    const Json answer = jsonObject(co_await _client.post(QStringLiteral("/wallet/welcome")));
    if (!record_json::flagOr(answer, "claimed", false))
        co_return 0;
    co_return record_json::wholeNumber(answer, "amount");
}

QCoro::Task<ExchangeResult> CurrencyService::exchange(qint64 amount, QString fromCurrency, QString toCurrency,
                                                      QString idempotencyKey)
{
    Json body{{"from_currency", fromCurrency.toStdString()},
              {"to_currency", toCurrency.toStdString()},
              {"amount", amount},
              {"idempotency_key", idempotencyKey.toStdString()}};
    const Json answer = jsonObject(co_await _client.post(QStringLiteral("/wallet/exchange"), std::move(body)));
    co_return ExchangeResult::fromJson(answer);
}

QCoro::Task<TransferResult> CurrencyService::transfer(qint64 amount, QString currency, QString idempotencyKey,
                                                      std::optional<QString> note, QString recipientUserId,
                                                      std::optional<QString> teamId)
{
    Json body{{"recipient_user_id", recipientUserId.toStdString()},
              {"currency", currency.toStdString()},
              {"amount", amount},
              {"note", walletTextOrNull(note)},
              {"team_id", walletTextOrNull(teamId)},
              {"idempotency_key", idempotencyKey.toStdString()}};
    const Json answer = jsonObject(co_await _client.post(QStringLiteral("/wallet/transfers"), std::move(body)));
    co_return TransferResult::fromJson(answer);
}

QCoro::Task<AwardResult> CurrencyService::award(qint64 amount, QString currency, QString idempotencyKey,
                                                std::optional<QString> note, QString recipientUserId,
                                                std::optional<QString> taskId, QString teamId)
{
    Json body{{"team_id", teamId.toStdString()},
              {"recipient_user_id", recipientUserId.toStdString()},
              {"currency", currency.toStdString()},
              {"amount", amount},
              {"note", walletTextOrNull(note)},
              {"task_id", walletTextOrNull(taskId)},
              {"idempotency_key", idempotencyKey.toStdString()}};
    const Json answer = jsonObject(co_await _client.post(QStringLiteral("/wallet/awards"), std::move(body)));
    co_return AwardResult::fromJson(answer);
}

QCoro::Task<QString> CurrencyService::undoAward(QString transactionId)
{
    const QString path = QStringLiteral("/wallet/awards/") + BackendJsonClient::pathPart(transactionId)
                         + QStringLiteral("/undo");
    Json note{{"note", nullptr}};
    const Json answer = jsonObject(co_await _client.post(path, std::move(note)));
    co_return record_json::requiredText(answer, "reversal_id");
}

} // namespace tolvik
