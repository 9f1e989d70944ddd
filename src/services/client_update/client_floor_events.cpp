#include "services/client_update/client_floor_events.h"

#include "services/gateway/chat_inbox_router.h"
#include "utils/json/json.h"

namespace tolvik {

ClientFloorEvents::ClientFloorEvents(ChatInboxRouter& router, QObject* parent)
    : QObject(parent)
{
    QObject::connect(&router, &ChatInboxRouter::clientFloor, this, [this](const InboxEvent& event) { publish(event.data); });
}

void ClientFloorEvents::publish(const Json& data)
{
    Q_EMIT floorEvent(data);
}

} // namespace tolvik
