#include "services/client_update/client_floor_events.h"

#include "services/gateway/chat_gateway.h"
#include "utils/json/json.h"

namespace tolvik {

ClientFloorEvents& ClientFloorEvents::instance()
{
    static ClientFloorEvents* events = new ClientFloorEvents();
    return *events;
}

void ClientFloorEvents::publish(const Json& data)
{
    Q_EMIT floorEvent(data);
}

std::function<void()> ClientFloorEvents::listenOn(ChatGateway& gateway)
{
    return gateway.listenTopic(QString::fromLatin1(kTopic),
                               [](const QString& type, const QString&, const Json& data) {
                                   if (type == QLatin1String(kEventType))
                                       ClientFloorEvents::instance().publish(data);
                               });
}

} // namespace tolvik
