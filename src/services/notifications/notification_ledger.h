#pragma once

#include <qcoro/qcorotask.h>

#include <QMap>
#include <QString>

#include <memory>

namespace tolvik {

class HostChannels;

using LedgerEntries = QMap<QString, qint64>; // alert id -> claimed at, ms since the epoch

struct LedgerDecision
{
    bool claimed = false;
    LedgerEntries entries;
};

// Where a user's ledger record lives.
class NotificationLedgerBackend
{
public:
    virtual ~NotificationLedgerBackend() = default;
    // Throws when the record cannot be read or holds a value that is not a number.
    [[nodiscard]] virtual QCoro::Task<LedgerEntries> readAll() = 0;
    [[nodiscard]] virtual QCoro::Task<void> writeAll(LedgerEntries entries) = 0;
    // Read, decide and write as one step; the default reads, then writes.
    [[nodiscard]] virtual QCoro::Task<bool> claim(QString alertId, qint64 nowMs);
};

// The record kept by the host over "tolvik/notification_ledger".
class MethodChannelLedgerBackend final : public NotificationLedgerBackend
{
public:
    explicit MethodChannelLedgerBackend(QString userId, HostChannels* channels = nullptr);

    QCoro::Task<LedgerEntries> readAll() override;
    QCoro::Task<void> writeAll(LedgerEntries entries) override;
    // The host's locked "claim" where it has one, else read then write.
    QCoro::Task<bool> claim(QString alertId, qint64 nowMs) override;

    const QString& userId() const { return _userId; }

private:
    HostChannels& channels() const;

    QString _userId;
    HostChannels* _channels;
};

// Which alerts this user was already shown by some process of the app: a path
// that shows an alert claims it first; a claim holds for 600,000 ms.
class NotificationLedger
{
public:
    static constexpr qint64 kWindowMs = 600'000;

    static NotificationLedger forUser(const QString& userId, HostChannels* channels = nullptr);
    explicit NotificationLedger(std::shared_ptr<NotificationLedgerBackend> backend);

    // True when this caller may show the alert; true as well when the ledger
    // cannot be consulted, so a broken ledger duplicates rather than loses.
    [[nodiscard]] QCoro::Task<bool> tryClaim(QString alertId);
    // Claimed within the window; false on any failure. Never claims.
    [[nodiscard]] QCoro::Task<bool> wasClaimed(QString alertId);
    // Reads the record once and drops the answer.
    [[nodiscard]] QCoro::Task<void> primeUser();

    static LedgerDecision decideClaim(const LedgerEntries& entries, const QString& alertId, qint64 nowMs);
    static bool decideWasClaimed(const LedgerEntries& entries, const QString& alertId, qint64 nowMs);

private:
    std::shared_ptr<NotificationLedgerBackend> _backend;
};

} // namespace tolvik
