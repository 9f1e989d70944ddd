#include "providers/chat/rooms/room_info_reads.h"

#include "providers/session/account_session_provider.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/chat/chat_service.h"
#include "services/session/account_session.h"
#include "utils/json/json.h"

namespace tolvik {

namespace {

template <typename F>
std::unique_ptr<ValueNotifier<std::shared_ptr<const F>>> roomInfoReadHolder(F read)
{
    return std::make_unique<ValueNotifier<std::shared_ptr<const F>>>(std::make_shared<const F>(std::move(read)));
}

// The window's account's chat service; signed out every read fails as not signed in.
ChatService& roomInfoChatOf(ChatService* chat)
{
    if (!chat)
        throw NotSignedInException();
    return *chat;
}

ChatService* roomInfoChatServiceOf(StateContainer& container)
{
    AccountSession* session = sessionOf(container);
    return session ? &session->chat() : nullptr;
}

} // namespace

const Provider<ValueNotifier<std::shared_ptr<const RoomMediaReader>>> roomMediaReaderProvider{
    "roomMediaReaderProvider", [](StateContainer& c) {
        ChatService* chat = roomInfoChatServiceOf(c);
        return roomInfoReadHolder<RoomMediaReader>([chat](QString roomId) -> QCoro::Task<RoomMediaRowLists> {
            RoomMedia media = co_await roomInfoChatOf(chat).getRoomMedia(std::move(roomId));
            co_return RoomMediaRowLists{std::move(media.files), std::move(media.texts)};
        });
    }};

const Provider<ValueNotifier<std::shared_ptr<const StarredRowsReader>>> starredRowsReaderProvider{
    "starredRowsReaderProvider", [](StateContainer& c) {
        ChatService* chat = roomInfoChatServiceOf(c);
        return roomInfoReadHolder<StarredRowsReader>([chat](QString roomId) -> QCoro::Task<std::vector<Json>> {
            co_return co_await roomInfoChatOf(chat).getStarredMessages(std::move(roomId));
        });
    }};

const Provider<ValueNotifier<std::shared_ptr<const CommonGroupsReader>>> commonGroupsReaderProvider{
    "commonGroupsReaderProvider", [](StateContainer& c) {
        ChatService* chat = roomInfoChatServiceOf(c);
        return roomInfoReadHolder<CommonGroupsReader>([chat](QString userId) -> QCoro::Task<std::vector<Json>> {
            const QList<Json> rooms = co_await roomInfoChatOf(chat).getCommonGroups(std::move(userId));
            co_return std::vector<Json>(rooms.cbegin(), rooms.cend());
        });
    }};

} // namespace tolvik
