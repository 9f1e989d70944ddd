#pragma once

#include "models/wallet/currency_amounts.h"
#include "models/wallet/governance_token.h"
#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// `fromAmount` units of `fromCurrency` buy `toAmount` units of `toCurrency`.
struct ExchangeRate
{
    QString fromCurrency;
    QString toCurrency;
    qint64 fromAmount = 0;
    qint64 toAmount = 0;

    // Throws RecordFormatError unless both keys are texts and both amounts numbers.
    static ExchangeRate fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const ExchangeRate&) const = default;
};

// The signed-in user's wallet as seen from one workspace. Its JSON form is the balances
// endpoint's answer and, unchanged, the cached payload.
struct WalletSnapshot
{
    CurrencyAmounts balances; // the six fixed keys first (when read), then tokens in answer order
    CurrencyAmounts pending;  // only keys with an unverified amount above 0
    QList<GovernanceToken> tokens;
    QList<ExchangeRate> exchangeRates;
    bool welcomeClaimed = true;
    bool canAward = false;
    bool canManageToken = false;

    // Throws RecordFormatError unless an object. A balance, token or rate that cannot be read is
    // skipped (and logged) so one bad element does not hide the rest of the wallet.
    static WalletSnapshot fromJson(const Json& json);
    Json toJson() const;

    WalletSnapshot copyWith(std::optional<CurrencyAmounts> balances = {}, std::optional<QList<GovernanceToken>> tokens = {},
                            std::optional<bool> welcomeClaimed = {}) const;

    // The first token of that workspace; none for no id or no match.
    std::optional<GovernanceToken> tokenOf(const std::optional<QString>& teamId) const;
    // The first rate of exactly that pair (no inverse, no chain).
    std::optional<ExchangeRate> rate(const QString& from, const QString& to) const;
    // The workspace a transfer of `currency` is booked in: a token's own, else `fallback`.
    std::optional<QString> transferTeamId(const QString& currency, const std::optional<QString>& fallback) const;

    bool operator==(const WalletSnapshot&) const = default;
};

// One row of a ledger.
struct CurrencyTransaction
{
    QString id;
    QString currency;
    qint64 amount = 0; // negative leaves the holder
    QString reason;
    std::optional<QString> taskId;
    std::optional<QString> taskTitle;
    Instant createdAt;
    std::optional<QString> userId;
    std::optional<QString> teamId;
    std::optional<QString> actorId;
    std::optional<QString> onBehalfOfUserId;
    std::optional<QString> counterpartyUserId;
    std::optional<QString> counterpartyName; // blank reads as none
    std::optional<QString> actorName;        // blank reads as none
    std::optional<QString> undoBlocked;
    std::optional<QString> note;
    std::optional<QString> reversesId;
    std::optional<QString> reversedById;
    std::optional<double> hourlyRate;
    std::optional<qint64> minutes;
    std::optional<double> multiplier;

    // Throws RecordFormatError for a missing "id", "currency", "amount" or "created_at", an
    // unreadable time, or a member of the wrong type.
    static CurrencyTransaction fromJson(const Json& json);
    // Every key, absent values as null.
    Json toJson() const;
    CurrencyTransaction copyWith(std::optional<std::optional<QString>> reversedById = {},
                                 std::optional<std::optional<QString>> undoBlocked = {}) const;

    // The sentence shown for the row.
    QString reasonDisplay() const;
    bool isTaskRelated() const;
    bool isUndoableAward() const;
    // None unless an award; "already_undone" once reversed; else the backend's reason.
    std::optional<QString> undoBlockedReason() const;
    // "2h 5m at C 40/h × 1.5" for a tracked-time settlement with minutes and a rate; else none.
    std::optional<QString> settlementDetail() const;

    bool operator==(const CurrencyTransaction&) const = default;
};

// One page of the activity ledger.
struct WalletActivityPage
{
    QList<CurrencyTransaction> items;
    std::optional<QString> nextCursor; // none: no further page

    // Throws RecordFormatError unless an object; an unreadable transaction is skipped (and
    // logged), the others kept.
    static WalletActivityPage fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const WalletActivityPage&) const = default;
};

struct AwardResult
{
    QString transactionId;
    QString recipientUserId;
    QString currency;
    qint64 amount = 0;

    static AwardResult fromJson(const Json& json);
    bool operator==(const AwardResult&) const = default;
};

struct ExchangeResult
{
    qint64 spent = 0;
    QString spentCurrency;
    qint64 received = 0;
    QString receivedCurrency;
    CurrencyAmounts balances;
    bool replayed = false;

    static ExchangeResult fromJson(const Json& json);
    bool operator==(const ExchangeResult&) const = default;
};

struct TransferResult
{
    qint64 balanceAfter = 0;
    bool replayed = false;

    // Also requires "debit_id", "credit_id", "currency" (texts) and "amount" (a number).
    static TransferResult fromJson(const Json& json);
    bool operator==(const TransferResult&) const = default;
};

} // namespace tolvik
