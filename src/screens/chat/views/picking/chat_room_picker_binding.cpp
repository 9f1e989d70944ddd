#include "screens/chat/views/picking/chat_room_picker_binding.h"

#include "providers/assistant/assistant_home_room.h"
#include "providers/assistant/own_assistant_participant.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/chat_room_display_name.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "widgets/chat/actions/chat_room_picker_list.h"

#include <QHash>
#include <QPointer>

namespace tolvik {

void bindChatRoomPickerNames(ChatRoomPickerList& list, StateContainer& state)
{
    QPointer<ChatRoomPickerList> target(&list);
    QPointer<StateContainer> from(&state);
    const auto rename = [target, from] {
        if (!target || !from)
            return;
        const std::optional<QString> me = from->read(chatViewerIdProvider).state();
        QHash<QString, QString> names;
        for (const ChatRoom& room : target->rooms())
            names.insert(room.id, chatRoomDisplayName(*from, room, me));
        target->setNames(std::move(names));
    };
    QObject::connect(&list, &ChatRoomPickerList::roomsChanged, &list, rename);
    // The names follow the signed-in user and the cached people.
    listen(state.read(chatViewerIdProvider), &list, [rename](const auto&) { rename(); });
    // The own assistant's room shows its current name: follow renames and a new home room.
    if (state.contains(chatProvider)) {
        listen(state.read(ownAssistantParticipantProvider), &list, [rename](const auto&) { rename(); });
        listen(state.read(assistantHomeRoomProvider), &list, [rename](const auto&) { rename(); });
        listen(state.read(rememberedAssistantHomeIdProvider), &list, [rename](const auto&) { rename(); });
    }
    rename();
}

} // namespace tolvik
