#include "providers/chat/room_info_reads.h"

#include "services/chat/chat_service.h"
#include "utils/json/json.h"

namespace tolvik {

namespace {

template <typename F>
std::unique_ptr<ValueNotifier<std::shared_ptr<const F>>> roomInfoReadHolder(F read)
{
    return std::make_unique<ValueNotifier<std::shared_ptr<const F>>>(std::make_shared<const F>(std::move(read)));
}

} // namespace

const Provider<ValueNotifier<std::shared_ptr<const RoomMediaReader>>> roomMediaReaderProvider{
    "roomMediaReaderProvider", [](StateContainer&) {
        return roomInfoReadHolder<RoomMediaReader>([](QString roomId) -> QCoro::Task<RoomMediaRowLists> {
            RoomMedia media = co_await ChatService::instance().getRoomMedia(std::move(roomId));
            co_return RoomMediaRowLists{std::move(media.files), std::move(media.texts)};
        });
    }};

const Provider<ValueNotifier<std::shared_ptr<const StarredRowsReader>>> starredRowsReaderProvider{
    "starredRowsReaderProvider", [](StateContainer&) {
        return roomInfoReadHolder<StarredRowsReader>([](QString roomId) -> QCoro::Task<std::vector<Json>> {
            co_return co_await ChatService::instance().getStarredMessages(std::move(roomId));
        });
    }};

const Provider<ValueNotifier<std::shared_ptr<const CommonGroupsReader>>> commonGroupsReaderProvider{
    "commonGroupsReaderProvider", [](StateContainer&) {
        return roomInfoReadHolder<CommonGroupsReader>([](QString userId) -> QCoro::Task<std::vector<Json>> {
            const QList<Json> rooms = co_await ChatService::instance().getCommonGroups(std::move(userId));
            co_return std::vector<Json>(rooms.cbegin(), rooms.cend());
        });
    }};

} // namespace tolvik
