#include "services/notifications/notification_ledger.h"

#include "platform/host_channels.h"
#include "utils/time/clock.h"

#include <nlohmann/json.hpp>

#include <QLoggingCategory>

namespace tolvik {

Q_LOGGING_CATEGORY(lcNotificationLedger, "tolvik.notifications.ledger")

namespace {

const QString kNotificationLedgerChannel = QStringLiteral("tolvik/notification_ledger");

void notificationLedgerLog(const char* what, const std::exception& error)
{
    qCDebug(lcNotificationLedger) << what << error.what();
}

Json notificationLedgerArgs(const QString& userId)
{
    Json args = Json::object();
    args["userId"] = userId.toStdString();
    return args;
}

qint64 notificationLedgerNow()
{
    return Clock::instance().now().millis();
}

} // namespace

QCoro::Task<bool> NotificationLedgerBackend::claim(QString alertId, qint64 nowMs)
{
    const LedgerDecision decision = NotificationLedger::decideClaim(co_await readAll(), alertId, nowMs);
    if (decision.claimed)
        co_await writeAll(decision.entries);
    co_return decision.claimed;
}

MethodChannelLedgerBackend::MethodChannelLedgerBackend(QString userId, HostChannels* channels)
    : _userId(std::move(userId)), _channels(channels)
{
}

HostChannels& MethodChannelLedgerBackend::channels() const
{
    return _channels ? *_channels : HostChannels::instance();
}

QCoro::Task<LedgerEntries> MethodChannelLedgerBackend::readAll()
{
    const Json answer =
        co_await channels().invoke(kNotificationLedgerChannel, QStringLiteral("readAll"), notificationLedgerArgs(_userId));
    LedgerEntries entries;
    if (answer.is_null())
        co_return entries;
    if (!answer.is_object())
        throw HostChannelError(QStringLiteral("ledger_unreadable"), QStringLiteral("ledger record is not a map"));
    for (const auto& [id, at] : answer.items()) {
        if (!at.is_number())
            throw HostChannelError(QStringLiteral("ledger_unreadable"), QStringLiteral("ledger value is not a number"));
        entries.insert(QString::fromStdString(id), at.is_number_integer() ? at.get<qint64>() : qint64(at.get<double>()));
    }
    co_return entries;
}

QCoro::Task<void> MethodChannelLedgerBackend::writeAll(LedgerEntries entries)
{
    Json map = Json::object();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        map[it.key().toStdString()] = it.value();
    Json args = notificationLedgerArgs(_userId);
    args["map"] = map;
    co_await channels().invoke(kNotificationLedgerChannel, QStringLiteral("writeAll"), args);
}

QCoro::Task<bool> MethodChannelLedgerBackend::claim(QString alertId, qint64 nowMs)
{
    std::optional<bool> claimed;
    try {
        Json args = notificationLedgerArgs(_userId);
        args["alertId"] = alertId.toStdString();
        const Json answer = co_await channels().invoke(kNotificationLedgerChannel, QStringLiteral("claim"), args);
        if (answer.is_boolean())
            claimed = answer.get<bool>();
    } catch (const HostChannelNotImplementedError&) {
    }
    if (claimed)
        co_return *claimed;
    co_return co_await NotificationLedgerBackend::claim(alertId, nowMs);
}

NotificationLedger NotificationLedger::forUser(const QString& userId, HostChannels* channels)
{
    return NotificationLedger(std::make_shared<MethodChannelLedgerBackend>(userId, channels));
}

NotificationLedger::NotificationLedger(std::shared_ptr<NotificationLedgerBackend> backend) : _backend(std::move(backend))
{
}

LedgerDecision NotificationLedger::decideClaim(const LedgerEntries& entries, const QString& alertId, qint64 nowMs)
{
    LedgerDecision decision;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        // An entry dated in the future counts as young.
        if (nowMs - it.value() < kWindowMs)
            decision.entries.insert(it.key(), it.value());
    }
    if (decision.entries.contains(alertId))
        return decision;
    decision.entries.insert(alertId, nowMs);
    decision.claimed = true;
    return decision;
}

bool NotificationLedger::decideWasClaimed(const LedgerEntries& entries, const QString& alertId, qint64 nowMs)
{
    const auto it = entries.constFind(alertId);
    return it != entries.cend() && nowMs - it.value() <= kWindowMs - 1;
}

QCoro::Task<bool> NotificationLedger::tryClaim(QString alertId)
{
    try {
        co_return co_await _backend->claim(alertId, notificationLedgerNow());
    } catch (const std::exception& error) {
        notificationLedgerLog("claim not checked:", error);
    }
    co_return true;
}

QCoro::Task<bool> NotificationLedger::wasClaimed(QString alertId)
{
    try {
        co_return decideWasClaimed(co_await _backend->readAll(), alertId, notificationLedgerNow());
    } catch (const std::exception& error) {
        notificationLedgerLog("claims unreadable:", error);
    }
    co_return false;
}

QCoro::Task<void> NotificationLedger::primeUser()
{
    try {
        co_await _backend->readAll();
    } catch (const std::exception&) {
    }
}

} // namespace tolvik
