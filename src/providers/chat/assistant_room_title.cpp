#include "providers/chat/assistant_room_title.h"

#include "providers/assistant/assistant_home_room.h"
#include "providers/assistant/own_assistant_participant.h"
#include "providers/chat/open_room_views.h"

#include <algorithm>

namespace tolvik {

const FamilyProvider<ComputedNotifier<std::optional<QString>>, QString> ownAssistantRoomTitleProvider{
    "ownAssistantRoomTitleProvider", [](StateContainer& c, const QString& roomId) {
        return ComputedNotifier<std::optional<QString>>::create(c, [roomId](Watch& w) -> std::optional<QString> {
            const std::optional<ChatParticipant>& assistant = w.watch(ownAssistantParticipantProvider);
            if (!assistant || roomId.isEmpty())
                return std::nullopt;
            const std::optional<ChatRoom>& home = w.watch(assistantHomeRoomProvider);
            const std::optional<QString>& remembered = w.watch(rememberedAssistantHomeIdProvider);
            if ((home && home->id == roomId) || remembered == roomId)
                return assistant->name;
            // The viewer's own room with the assistant: nobody else in it.
            const std::optional<QString>& viewer = w.watch(chatViewerIdProvider);
            const QList<ChatParticipant>& roster = w.watch(chatParticipantsByRoomProvider(roomId));
            const bool seated = std::any_of(roster.cbegin(), roster.cend(),
                                            [&](const ChatParticipant& p) { return p.id == assistant->id; });
            const bool onlyViewer = std::all_of(roster.cbegin(), roster.cend(), [&](const ChatParticipant& p) {
                return p.id == assistant->id || (viewer && p.id == *viewer);
            });
            if (seated && onlyViewer && viewer)
                return assistant->name;
            return std::nullopt;
        });
    }};

} // namespace tolvik
