#include "screens/chat/chat_detail_screen.h"
#include "screens/chat/room_message_menus.h"
#include "providers/chat/media/chat_media_saves.h"

#include "models/chat/messages/message_handoff_rules.h"
#include "screens/chat/message_bubble_wiring.h"
#include "screens/chat/room_media_viewer.h"
#include "screens/chat/room_message_actions.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "screens/chat/views/threads/message_thread_actions.h"
#include "utils/async/spawn.h"
#include "widgets/chat/actions/message_options_sheet.h"
#include "screens/media_viewer/message_handoff_actions.h"

namespace tolvik {

void RoomMessageMenus::addHoverActions(MessageOptionsRequest& request)
{
    MessageOptionsActions& a = request.actions;
    const ChatMessage& message = request.message;
    QPointer<ChatDetailScreen> self(&_screen);
    a.saveToDevice = [self, state = &_s.state](const ChatMessage& m) {
        MessageHandoffEnv env;
        env.downloads = self ? ChatMediaSaves::of(*state) : std::nullopt;
        if (env.downloads)
            spawn(saveMessageToDevice(self, m, env), "save a message to the device");
    };
    // Album-wide actions report one summary for the whole album.
    const std::shared_ptr<ChatMessageActions> actions = _actions;
    a.downloadAlbum = [actions](const QList<ChatMessage>& album) {
        spawn(actions->downloadAlbum(album), "save an album to the device");
    };
    const bool embedRoom = request.inEmbedRoom;
    a.shareAlbum = [self, embedRoom](const QList<ChatMessage>& album) {
        if (self && !embedRoom)
            spawn(shareAlbum(self, album), "share an album");
    };
    if (a.star && a.unstar) {
        a.starAlbum = [actions](const QList<ChatMessage>& album, bool starIt) {
            spawn(actions->starAlbum(album, starIt), "star an album");
        };
    }
    if (a.deleteForEveryone) {
        a.deleteAlbumForEveryone = [actions](const QList<ChatMessage>& album) {
            spawn(actions->deleteAlbumForEveryone(album), "delete an album for everyone");
        };
    }
    if (!_screen.hasChatHolder())
        return;
    const RoomMediaActions room = roomMediaSetupFor(_s.state).actions;
    if (!a.forwardMessages)
        a.forwardMessages = room.forwardMessages;
    const MessageThreadActions thread(_s.state, QPointer<QWidget>(_screen.messageList()), message);
    if (const MessageThreadActions::Action move = thread.moveToThreadAction())
        a.moveToThread = [move](const ChatMessage&) { move(); };
    if (const MessageThreadActions::Action remove = thread.removeFromThreadAction())
        a.removeFromThread = [remove](const ChatMessage&) { remove(); };
    if (!a.askWendo) {
        if (std::optional<std::function<void()>> ask = askWendoAction(&_screen, _s.state, message, embedRoom, false))
            a.askWendo = [ask = *ask](const ChatMessage&) { ask(); };
    }
}

} // namespace tolvik
