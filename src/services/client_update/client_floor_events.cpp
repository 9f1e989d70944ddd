#include "services/client_update/client_floor_events.h"

#include "services/gateway/chat_inbox_router.h"
#include "utils/json/json.h"

namespace tolvik {

ClientFloorEvents& ClientFloorEvents::instance()
{
    static ClientFloorEvents* events = [] {
        auto* created = new ClientFloorEvents();
        QObject::connect(&ChatInboxRouter::instance(), &ChatInboxRouter::clientFloor, created,
                         [created](const InboxEvent& event) { created->publish(event.data); });
        return created;
    }();
    return *events;
}

void ClientFloorEvents::publish(const Json& data)
{
    Q_EMIT floorEvent(data);
}

} // namespace tolvik
