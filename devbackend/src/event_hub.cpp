#include "event_hub.h"

#include "contract_record.h"
#include "store.h"
#include "utils/time/clock.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

QString inboxTopic(const QString& userId)
{
    return QStringLiteral("user:") + userId + QStringLiteral(":inbox");
}

QString EventHub::publishInbox(const QString& userId, const QString& type, const QString& scope, const Json& data)
{
    Json entry = {{"type", toStd(type)}, {"scope", toStd(scope)}, {"data", data}};
    const QString id = _store.appendInbox(userId, entry, Clock::instance().now().millis());
    entry["inbox_id"] = toStd(id);
    note(QStringLiteral("user:") + userId, type, scope, true);
    if (_delivery)
        _delivery->deliverToUser(userId, inboxTopic(userId), entry);
    return id;
}

void EventHub::note(const QString& target, const QString& type, const QString& scope, bool stored)
{
    if (_contract)
        _contract->addEvent(ContractEvent{type, scope, target, stored});
}

void EventHub::publishLiveToUser(const QString& userId, const QString& type, const QString& scope, const Json& data)
{
    note(QStringLiteral("user:") + userId, type, scope, false);
    if (_delivery)
        _delivery->deliverToUser(userId, inboxTopic(userId), Json{{"type", toStd(type)}, {"scope", toStd(scope)}, {"data", data}});
}

void EventHub::publishTopic(const QString& topic, const QString& type, const QString& scope, const Json& data)
{
    note(topic, type, scope, false);
    if (_delivery)
        _delivery->deliverToTopic(topic, Json{{"type", toStd(type)}, {"scope", toStd(scope)}, {"data", data}});
}

} // namespace tolvik::devbackend
