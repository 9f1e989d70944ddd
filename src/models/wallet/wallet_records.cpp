#include "models/wallet/wallet_records.h"

#include "core/formatting/tracked_time_format.h"
#include "models/common/record_json.h"
#include "models/wallet/currency_keys.h"
#include "models/wallet/money_format.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <QLoggingCategory>

#include <cmath>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(lcWalletRecords, "tolvik.wallet.records")

namespace rj = record_json;

// A required whole number: any JSON number by its whole part.
qint64 walletRequiredWhole(const Json& json, std::string_view key)
{
    const std::optional<qint64> value = rj::optionalWholeNumber(json, key);
    if (!value)
        throw RecordFormatError(std::string(key) + ": required number is missing");
    return *value;
}

std::optional<QString> walletNameOrNone(const Json& json, std::string_view key)
{
    std::optional<QString> name = rj::optionalText(json, key);
    if (name && name->trimmed().isEmpty())
        return std::nullopt;
    return name;
}

Json walletOptionalNumber(const std::optional<double>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

Json walletOptionalWhole(const std::optional<qint64>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

// The short title: the first `limit` characters and "..." when longer.
QString walletTruncate(const QString& text, qsizetype limit)
{
    return text.size() > limit ? text.left(limit) + QStringLiteral("...") : text;
}

// 1.5 -> "1.5", 1.25 -> "1.25", 2.0 -> "2".
QString walletMultiplierText(double value)
{
    const double rounded = std::round(value * 100.0) / 100.0;
    QString text = QString::number(rounded, 'f', 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

} // namespace

ExchangeRate ExchangeRate::fromJson(const Json& json)
{
    rj::requireObject(json);
    ExchangeRate rate;
    rate.fromCurrency = rj::requiredText(json, "from_currency");
    rate.toCurrency = rj::requiredText(json, "to_currency");
    rate.fromAmount = walletRequiredWhole(json, "from_amount");
    rate.toAmount = walletRequiredWhole(json, "to_amount");
    return rate;
}

Json ExchangeRate::toJson() const
{
    return Json{{"from_currency", fromCurrency}, {"to_currency", toCurrency}, {"from_amount", fromAmount},
                {"to_amount", toAmount}};
}

WalletSnapshot WalletSnapshot::fromJson(const Json& json)
{
    rj::requireObject(json);
    WalletSnapshot snapshot;
    for (const QString& key : CurrencyKeys::all())
        snapshot.balances.set(key, 0);
    for (const Json& entry : JsonRead::objectList(json, "balances")) {
        const std::optional<QString> currency = JsonRead::text(entry, "currency");
        if (!currency)
            continue;
        if (JsonRead::number(entry, "balance")) {
            if (const std::optional<qint64> balance = JsonRead::truncatedInteger(entry, "balance"))
                snapshot.balances.set(*currency, *balance);
            else
                qCDebug(lcWalletRecords) << "skipped a balance out of range:" << *currency;
        }
        const std::optional<qint64> pending = JsonRead::truncatedInteger(entry, "pending");
        if (pending && *pending > 0)
            snapshot.pending.set(*currency, *pending);
    }
    for (const Json& entry : JsonRead::objectList(json, "tokens")) {
        try {
            snapshot.tokens.append(GovernanceToken::fromJson(entry));
        } catch (const RecordFormatError& error) {
            qCDebug(lcWalletRecords) << "skipped a token:" << error.what();
        }
    }
    for (const Json& entry : JsonRead::objectList(json, "exchange_rates")) {
        try {
            snapshot.exchangeRates.append(ExchangeRate::fromJson(entry));
        } catch (const RecordFormatError& error) {
            // One incomplete rate must not make the whole wallet unreadable.
            qCDebug(lcWalletRecords) << "skipped an exchange rate:" << error.what();
        }
    }
    snapshot.welcomeClaimed = JsonRead::boolean(json, "welcome_claimed").value_or(true);
    snapshot.canAward = JsonRead::boolean(json, "can_award").value_or(false);
    snapshot.canManageToken = JsonRead::boolean(json, "can_manage_token").value_or(false);
    return snapshot;
}

Json WalletSnapshot::toJson() const
{
    Json balanceList = Json::array();
    for (const CurrencyAmounts::Entry& entry : balances)
        balanceList.push_back(
            Json{{"currency", entry.key}, {"balance", entry.amount}, {"pending", pending.value(entry.key)}});
    // A key that is only pending (a token not yet held) keeps its amount in the cached form.
    for (const CurrencyAmounts::Entry& entry : pending)
        if (!balances.contains(entry.key))
            balanceList.push_back(Json{{"currency", entry.key}, {"pending", entry.amount}});
    Json tokenList = Json::array();
    for (const GovernanceToken& token : tokens)
        tokenList.push_back(token.toJson());
    Json rateList = Json::array();
    for (const ExchangeRate& rate : exchangeRates)
        rateList.push_back(rate.toJson());
    return Json{{"balances", std::move(balanceList)}, {"tokens", std::move(tokenList)},
                {"exchange_rates", std::move(rateList)}, {"welcome_claimed", welcomeClaimed},
                {"can_award", canAward}, {"can_manage_token", canManageToken}};
}

WalletSnapshot WalletSnapshot::copyWith(std::optional<CurrencyAmounts> newBalances,
                                        std::optional<QList<GovernanceToken>> newTokens,
                                        std::optional<bool> newWelcomeClaimed) const
{
    WalletSnapshot next = *this;
    if (newBalances)
        next.balances = std::move(*newBalances);
    if (newTokens)
        next.tokens = std::move(*newTokens);
    if (newWelcomeClaimed)
        next.welcomeClaimed = *newWelcomeClaimed;
    return next;
}

std::optional<GovernanceToken> WalletSnapshot::tokenOf(const std::optional<QString>& teamId) const
{
    if (!teamId)
        return std::nullopt;
    for (const GovernanceToken& token : tokens)
        if (token.teamId == teamId)
            return token;
    return std::nullopt;
}

std::optional<ExchangeRate> WalletSnapshot::rate(const QString& from, const QString& to) const
{
    for (const ExchangeRate& rate : exchangeRates)
        if (rate.fromCurrency == from && rate.toCurrency == to)
            return rate;
    return std::nullopt;
}

std::optional<QString> WalletSnapshot::transferTeamId(const QString& currency,
                                                      const std::optional<QString>& fallback) const
{
    for (const GovernanceToken& token : tokens)
        if (token.tokenKey == currency)
            return token.teamId ? token.teamId : fallback;
    return fallback;
}

CurrencyTransaction CurrencyTransaction::fromJson(const Json& json)
{
    rj::requireObject(json);
    CurrencyTransaction row;
    row.id = rj::requiredText(json, "id");
    row.currency = rj::requiredText(json, "currency");
    row.amount = walletRequiredWhole(json, "amount");
    row.reason = rj::textOr(json, "reason", QString());
    row.taskId = rj::optionalText(json, "task_id");
    row.taskTitle = rj::optionalText(json, "task_title");
    const std::optional<Instant> created = parseIsoLenient(rj::requiredText(json, "created_at"));
    if (!created)
        throw RecordFormatError("created_at: not an ISO-8601 time");
    row.createdAt = *created;
    row.userId = rj::optionalText(json, "user_id");
    row.teamId = rj::optionalText(json, "team_id");
    row.actorId = rj::optionalText(json, "actor_id");
    row.onBehalfOfUserId = rj::optionalText(json, "on_behalf_of_user_id");
    row.counterpartyUserId = rj::optionalText(json, "counterparty_user_id");
    row.counterpartyName = walletNameOrNone(json, "counterparty_name");
    row.actorName = walletNameOrNone(json, "actor_name");
    row.undoBlocked = rj::optionalText(json, "undo_blocked");
    row.note = rj::optionalText(json, "note");
    row.reversesId = rj::optionalText(json, "reverses_id");
    row.reversedById = rj::optionalText(json, "reversed_by_id");
    row.hourlyRate = rj::optionalDecimal(json, "hourly_rate");
    row.minutes = rj::optionalWholeNumber(json, "minutes");
    row.multiplier = rj::optionalDecimal(json, "multiplier");
    return row;
}

Json CurrencyTransaction::toJson() const
{
    using rj::textOrNull;
    // Ledgers run to thousands of rows: members go straight into the object, each key once, without
    // the initializer list's pairs or the object's search for an existing key.
    Json out(Json::value_t::object);
    Json::object_t& members = out.get_ref<Json::object_t&>();
    members.reserve(21);
    const auto put = [&members](const char* key, Json value) { members.emplace_back(key, std::move(value)); };
    put("id", Json(id));
    put("currency", Json(currency));
    put("amount", Json(amount));
    put("reason", Json(reason));
    put("task_id", textOrNull(taskId));
    put("task_title", textOrNull(taskTitle));
    put("created_at", Json(formatWireTime(createdAt)));
    put("user_id", textOrNull(userId));
    put("team_id", textOrNull(teamId));
    put("actor_id", textOrNull(actorId));
    put("on_behalf_of_user_id", textOrNull(onBehalfOfUserId));
    put("counterparty_user_id", textOrNull(counterpartyUserId));
    put("counterparty_name", textOrNull(counterpartyName));
    put("actor_name", textOrNull(actorName));
    put("undo_blocked", textOrNull(undoBlocked));
    put("note", textOrNull(note));
    put("reverses_id", textOrNull(reversesId));
    put("reversed_by_id", textOrNull(reversedById));
    put("hourly_rate", walletOptionalNumber(hourlyRate));
    put("minutes", walletOptionalWhole(minutes));
    put("multiplier", walletOptionalNumber(multiplier));
    return out;
}

CurrencyTransaction CurrencyTransaction::copyWith(std::optional<std::optional<QString>> newReversedById,
                                                  std::optional<std::optional<QString>> newUndoBlocked) const
{
    CurrencyTransaction next = *this;
    if (newReversedById)
        next.reversedById = *newReversedById;
    if (newUndoBlocked)
        next.undoBlocked = *newUndoBlocked;
    return next;
}

QString CurrencyTransaction::reasonDisplay() const
{
    const std::optional<QString> title =
        taskTitle && !taskTitle->isEmpty() ? std::optional<QString>(walletTruncate(*taskTitle, 40)) : std::nullopt;
    const auto titled = [&title](const char* with, const char* without) {
        return title ? QString::fromUtf8(with) + *title : QString::fromUtf8(without);
    };
    const bool sent = amount < 0;
    const QString& r = reason;
    if (r.isEmpty())
        return QStringLiteral("Transaction");
    if (r == u"exchange_out")
        return QStringLiteral("Exchanged out");
    if (r == u"exchange_in")
        return QStringLiteral("Exchanged in");
    if (r == u"initial_credit_grant")
        return QStringLiteral("Welcome bonus");
    if (r == u"marketplace_purchase")
        return QStringLiteral("Marketplace purchase");
    if (r == u"gov_transfer") {
        if (counterpartyName)
            return (sent ? QStringLiteral("Sent to ") : QStringLiteral("Received from ")) + *counterpartyName;
        return sent ? QStringLiteral("Token sent") : QStringLiteral("Token received");
    }
    if (r == u"transfer" || r == u"token_transfer_out" || r == u"token_transfer_in") {
        if (counterpartyName)
            return (sent ? QStringLiteral("Sent to ") : QStringLiteral("Received from ")) + *counterpartyName;
        return sent ? QStringLiteral("Sent") : QStringLiteral("Received");
    }
    if (r == u"award") {
        if (actorName)
            return QStringLiteral("Award from ") + *actorName;
        return titled("Award for ", "Award");
    }
    if (r == u"award_reversed")
        return QStringLiteral("Award undone");
    if (r == u"gov_mint")
        return QStringLiteral("Tokens minted");
    if (r == u"manual") {
        if (taskTitle && !taskTitle->isEmpty())
            return QStringLiteral("Manual: ") + walletTruncate(*taskTitle, 35);
        return QStringLiteral("Manual adjustment");
    }
    if (r == u"parent_mission_completion")
        return QStringLiteral("Parent mission completed");
    if (r == u"message_reward")
        return titled("Message: ", "A useful message");
    if (r == u"document_reward")
        return titled("Document: ", "A document for the team");
    if (r == u"link_share_reward")
        return titled("Shared link: ", "Shared a link");
    if (r == u"bug_report_reward")
        return titled("Report: ", "Bug report or feedback");
    if (r == u"tracked_time_settlement")
        return titled("Time on: ", "Tracked time");
    if (r == u"task_input_cost")
        return titled("Cost: ", "Task cost");
    if (r == u"task_completion" || r == u"task_output_reward")
        return titled("Completed: ", "Completed a task");
    if (r == u"task_output_reward_revoked")
        return titled("Completion reversed: ", "Completion reversed");
    if (r == u"peer_review_confirmation")
        return titled("Confirmed: ", "Confirmed a review");
    if (r == u"bounty_payment")
        return titled("Bounty paid: ", "Bounty paid");
    if (r == u"bounty_reward")
        return titled("Bounty: ", "Bounty earned");
    if (r == u"tool_install")
        return titled("Installed: ", "Tool installed");
    QString words = r;
    words.replace(QLatin1Char('_'), QLatin1Char(' '));
    words[0] = words[0].toUpper();
    return words;
}

bool CurrencyTransaction::isTaskRelated() const
{
    if (reason == u"task_completion" || reason == u"task_output_reward" || reason == u"tracked_time_settlement"
        || reason == u"parent_mission_completion")
        return true;
    return reason == u"manual" && taskId && !taskId->isEmpty();
}

bool CurrencyTransaction::isUndoableAward() const
{
    return reason == u"award" && !reversedById;
}

std::optional<QString> CurrencyTransaction::undoBlockedReason() const
{
    if (reason != u"award")
        return std::nullopt;
    if (reversedById)
        return QStringLiteral("already_undone");
    return undoBlocked;
}

std::optional<QString> CurrencyTransaction::settlementDetail() const
{
    if (reason != u"tracked_time_settlement" || !minutes || !hourlyRate)
        return std::nullopt;
    QString text = formatTrackedDuration(*minutes) + QStringLiteral(" at ") + formatRate(*hourlyRate);
    if (multiplier && *multiplier != 1.0)
        text += QStringLiteral(" × ") + walletMultiplierText(*multiplier);
    return text;
}

WalletActivityPage WalletActivityPage::fromJson(const Json& json)
{
    rj::requireObject(json);
    WalletActivityPage page;
    for (const Json& entry : JsonRead::objectList(json, "items")) {
        try {
            page.items.append(CurrencyTransaction::fromJson(entry));
        } catch (const RecordFormatError& error) {
            // One bad row must not empty the whole ledger page.
            qCDebug(lcWalletRecords) << "skipped a transaction:" << error.what();
        }
    }
    page.nextCursor = JsonRead::text(json, "next_cursor");
    return page;
}

Json WalletActivityPage::toJson() const
{
    Json list = Json::array();
    for (const CurrencyTransaction& row : items)
        list.push_back(row.toJson());
    return Json{{"items", std::move(list)}, {"next_cursor", rj::textOrNull(nextCursor)}};
}

AwardResult AwardResult::fromJson(const Json& json)
{
    rj::requireObject(json);
    AwardResult result;
    result.transactionId = rj::requiredText(json, "transaction_id");
    result.recipientUserId = rj::requiredText(json, "recipient_user_id");
    result.currency = rj::requiredText(json, "currency");
    result.amount = walletRequiredWhole(json, "amount");
    rj::flagOr(json, "replayed", false);
    return result;
}

ExchangeResult ExchangeResult::fromJson(const Json& json)
{
    rj::requireObject(json);
    ExchangeResult result;
    result.spent = walletRequiredWhole(json, "spent");
    result.spentCurrency = rj::requiredText(json, "spent_currency");
    result.received = walletRequiredWhole(json, "received");
    result.receivedCurrency = rj::requiredText(json, "received_currency");
    if (const Json* balances = JsonRead::object(json, "balances"))
        for (auto it = balances->begin(); it != balances->end(); ++it)
            if (const std::optional<qint64> amount = JsonRead::truncatedInteger(it.value()))
                result.balances.set(QString::fromStdString(it.key()), *amount);
    result.replayed = rj::flagOr(json, "replayed", false);
    return result;
}

TransferResult TransferResult::fromJson(const Json& json)
{
    rj::requireObject(json);
    rj::requiredText(json, "debit_id");
    rj::requiredText(json, "credit_id");
    rj::requiredText(json, "currency");
    walletRequiredWhole(json, "amount");
    TransferResult result;
    result.balanceAfter = walletRequiredWhole(json, "balance_after");
    result.replayed = rj::flagOr(json, "replayed", false);
    return result;
}

} // namespace tolvik
