#include "providers/chat/holder/chat_notifier.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_room_store.h"
#include "providers/chat/threads/thread_starter.h"
#include "services/api/api_service.h"
#include "utils/async/spawn.h"

namespace tolvik {

ThreadStarter& ChatNotifier::threadStarter()
{
    if (_threadStarter)
        return *_threadStarter;
    ThreadStarterHost host;
    host.signedInUserId = [this] { return signedInUserId(); };
    host.startThread = [api = _api](StartThreadRequest request) { return api->startThread(std::move(request)); };
    host.startStandaloneThread = [api = _api](StandaloneThreadRequest request) {
        return api->startStandaloneThread(std::move(request));
    };
    host.chatService = _chatService;
    host.saveRoom = [db = _chatDb](const ChatRoom& room) {
        // The list already shows the room; a failed save is only logged.
        spawn(db->rooms().saveChatRooms({room}), "chat.threads save created room");
    };
    host.reloadRoomList = [this] { spawn(loadChatRooms(), "chat.threads room list"); };
    _threadStarter = std::make_shared<ThreadStarter>(container(), std::move(host));
    return *_threadStarter;
}

} // namespace tolvik
