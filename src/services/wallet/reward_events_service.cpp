#include "services/wallet/reward_events_service.h"

#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/inbox_events.h"
#include "services/session/session_service.h"
#include "utils/json/json_read.h"

namespace tolvik {

QString rewardKey(const QString& kind, const QString& sourceId)
{
    return kind + QLatin1Char(':') + sourceId;
}

namespace {

std::optional<QString> rewardOptionalText(const Json& data, std::string_view key)
{
    std::optional<QString> text = JsonRead::text(data, key);
    if (text && text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<RewardGranted> RewardGranted::fromData(const Json& data)
{
    const std::optional<QString> kind = JsonRead::text(data, "kind");
    const std::optional<QString> sourceId = JsonRead::text(data, "source_id");
    const Json* amounts = JsonRead::object(data, "amounts");
    if (!kind || kind->isEmpty() || !sourceId || sourceId->isEmpty() || !amounts || amounts->empty())
        return std::nullopt;
    RewardGranted reward;
    reward.kind = *kind;
    reward.sourceId = *sourceId;
    for (auto it = amounts->begin(); it != amounts->end(); ++it) {
        // Integers only: a fraction or a value past 64 bits drops the whole event, never rounds or wraps.
        const std::optional<qint64> amount = JsonRead::integer(it.value());
        if (it.key().empty() || !amount || *amount <= 0)
            return std::nullopt;
        reward.amounts.set(QString::fromStdString(it.key()), *amount);
    }
    reward.title = rewardOptionalText(data, "title");
    reward.detail = rewardOptionalText(data, "detail");
    if (const Json* labels = JsonRead::object(data, "labels"))
        for (auto it = labels->begin(); it != labels->end(); ++it) {
            const std::optional<QString> label = JsonRead::text(it.value());
            if (label && !label->trimmed().isEmpty())
                reward.labels.insert(QString::fromStdString(it.key()), *label);
        }
    return reward;
}

TimeChanged TimeChanged::fromData(const Json& data)
{
    TimeChanged change;
    change.taskIds = JsonRead::stringList(data, "task_ids");
    change.readerOnly = JsonRead::boolean(data, "reader_only").value_or(false);
    change.ownTime = JsonRead::boolean(data, "own_time").value_or(!change.readerOnly);
    return change;
}

RewardEventsService& RewardEventsService::of(AccountSession& session)
{
    return sessionService<RewardEventsService>(session, [](AccountSession& owner) {
        auto service = std::make_unique<RewardEventsService>(owner.inboxRouter());
        service->start(owner.userId());
        return service;
    });
}

RewardEventsService::RewardEventsService(ChatInboxRouter& router, QObject* parent) : QObject(parent), _router(router)
{
}

RewardEventsService::~RewardEventsService()
{
    stop();
}

void RewardEventsService::start(const QString& userId)
{
    if (_userId == userId)
        return;
    stop();
    _userId = userId;
    _router.start(userId);
    _walletStream = connect(&_router, &ChatInboxRouter::wallet, this, &RewardEventsService::onInbox);
    _timeStream = connect(&_router, &ChatInboxRouter::timeChanges, this, &RewardEventsService::onInbox);
}

void RewardEventsService::stop()
{
    disconnect(_walletStream);
    disconnect(_timeStream);
    _userId.reset();
}

TimeChanged RewardEventsService::timeChangedOf(const InboxEvent& event)
{
    return TimeChanged::fromData(event.data);
}

void RewardEventsService::onInbox(const InboxEvent& event)
{
    // Only the listened user's own inbox speaks for them.
    if (!event.recipientId || event.recipientId != _userId)
        return;
    route(event.kind, event.data);
}

void RewardEventsService::route(const QString& type, const Json& data)
{
    if (type == u"reward.granted") {
        if (std::optional<RewardGranted> reward = RewardGranted::fromData(data))
            Q_EMIT events(*reward);
    } else if (type == u"wallet.changed") {
        Q_EMIT walletChanges();
    } else if (type == u"time.changed") {
        Q_EMIT timeChanges(TimeChanged::fromData(data));
    }
}

} // namespace tolvik
