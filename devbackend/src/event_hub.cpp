#include "event_hub.h"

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
    if (_delivery)
        _delivery->deliverToUser(userId, inboxTopic(userId), entry);
    return id;
}

void EventHub::publishLiveToUser(const QString& userId, const QString& type, const QString& scope, const Json& data)
{
    if (_delivery)
        _delivery->deliverToUser(userId, inboxTopic(userId), Json{{"type", toStd(type)}, {"scope", toStd(scope)}, {"data", data}});
}

void EventHub::publishTopic(const QString& topic, const QString& type, const QString& scope, const Json& data)
{
    if (_delivery)
        _delivery->deliverToTopic(topic, Json{{"type", toStd(type)}, {"scope", toStd(scope)}, {"data", data}});
}

} // namespace tolvik::devbackend
