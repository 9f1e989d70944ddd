// Every room of the demo user's workspaces, opened from the chat list one after the other.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "dev_backend.h"
#include "providers/auth/auth_notifier.h"
#include "providers/state/state_container.h"
#include "store.h"

QCoro::Task<bool> journeyRooms(TourContext& context)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    const std::optional<tolvik::User> user = state->read(tolvik::authProvider).state().user;
    if (!user || !context.backend) {
        tourPrintError(QStringLiteral("rooms: nobody is signed in"));
        co_return false;
    }
    bool all = true;
    int opened = 0;
    for (const tolvik::devbackend::RoomRecord& room : context.backend->store().roomsOfUser(user->id)) {
        // A thread opens under its parent, not from the list.
        if (room.type == QLatin1String("thread")
            || context.backend->store().roomExtras(room.id).contains("parent_room_id"))
            continue;
        const QString capture = QStringLiteral("room-") + tourSlug(room.name.isEmpty() ? room.id : room.name);
        auto open = tourOpenRoom(context, room.id, room.teamId, capture);
        if (!co_await std::move(open))
            all = false;
        ++opened;
    }
    tourPrint(QStringLiteral("   opened %1 rooms").arg(opened));
    co_return all && opened > 0;
}
