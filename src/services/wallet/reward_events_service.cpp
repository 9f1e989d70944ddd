#include "services/wallet/reward_events_service.h"

#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/inbox_events.h"
#include "services/session/session_service.h"
#include "utils/json/json_read.h"

namespace tolvik {

RewardEventsService& RewardEventsService::of(AccountSession& session)
{
    return sessionService<RewardEventsService>(
        session, [](AccountSession& owner) { return std::make_unique<RewardEventsService>(owner.inboxRouter()); });
}

RewardEventsService::RewardEventsService(ChatInboxRouter& router, QObject* parent) : QObject(parent), _router(router)
{
    connect(&router, &ChatInboxRouter::timeChanges, this, &RewardEventsService::onTimeEvent);
}

void RewardEventsService::start()
{
    _router.startForCurrentUser();
}

TimeChanged RewardEventsService::timeChangedOf(const InboxEvent& event)
{
    TimeChanged change;
    change.taskIds = JsonRead::stringList(event.data, "task_ids");
    change.readerOnly = JsonRead::boolean(event.data, "reader_only").value_or(false);
    change.ownTime = JsonRead::boolean(event.data, "own_time").value_or(!change.readerOnly);
    return change;
}

void RewardEventsService::onTimeEvent(const InboxEvent& event)
{
    // Only the routed user's own inbox speaks for them.
    if (!event.recipientId || event.recipientId != _router.userId())
        return;
    Q_EMIT timeChanges(timeChangedOf(event));
}

} // namespace tolvik
