#include "providers/chat/holder/chat_panes.h"

#include "providers/chat/holder/chat_required.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/features/workspace_source.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/chat/chat_service.h"
#include "services/session/account_session.h"

namespace tolvik {

namespace {

template <typename T>
auto chatPanesValue(T initial)
{
    return [initial](StateContainer&) { return std::make_unique<ValueNotifier<T>>(initial); };
}

} // namespace

const Provider<ValueNotifier<ChatPane>> chatPaneProvider{"chatPaneProvider", chatPanesValue(ChatPane::primary)};
const Provider<ValueNotifier<std::optional<ChatRoom>>> secondaryChatNodeProvider{
    "secondaryChatNodeProvider", chatPanesValue(std::optional<ChatRoom>{})};
const Provider<ValueNotifier<bool>> threadsDirectoryOpenProvider{"threadsDirectoryOpenProvider",
                                                                 chatPanesValue(false)};
const Provider<ValueNotifier<std::optional<QString>>> roomLinkedColumnHiddenProvider{
    "roomLinkedColumnHiddenProvider", chatPanesValue(std::optional<QString>{})};
const Provider<ValueNotifier<bool>> chatRailSummonedProvider{"chatRailSummonedProvider", chatPanesValue(false)};
const Provider<ValueNotifier<std::optional<QString>>> expandedThreadRootProvider{
    "expandedThreadRootProvider", chatPanesValue(std::optional<QString>{})};
const Provider<ValueNotifier<std::optional<ChatRoom>>> railDraftNodeProvider{
    "railDraftNodeProvider", chatPanesValue(std::optional<ChatRoom>{})};
const Provider<ValueNotifier<std::optional<ChatRoom>>> autoOpenThreadProvider{
    "autoOpenThreadProvider", chatPanesValue(std::optional<ChatRoom>{})};

void resetRoomPanes(StateContainer& container)
{
    container.read(roomLinkedColumnHiddenProvider).setState(std::nullopt);
    container.read(threadsDirectoryOpenProvider).setState(false);
    container.read(secondaryChatNodeProvider).setState(std::nullopt);
}

void summonChatRail(StateContainer& container)
{
    container.read(chatRailSummonedProvider).setState(true);
}

void dismissChatRail(StateContainer& container)
{
    container.read(chatRailSummonedProvider).setState(false);
}

void clearPanesForSignOut(StateContainer& container)
{
    container.read(secondaryChatNodeProvider).setState(std::nullopt);
    container.read(railDraftNodeProvider).setState(std::nullopt);
}

std::optional<ChatRoom> takeAutoOpenThread(StateContainer& container)
{
    auto& slot = container.read(autoOpenThreadProvider);
    std::optional<ChatRoom> request = slot.state();
    if (request)
        slot.setState(std::nullopt);
    return request;
}

namespace {

bool chatPanesIsThread(const ChatRoom& room)
{
    return room.parentRoomId.has_value();
}

// A map made from the thread rooms alone, kept while changes name only rooms that neither are nor
// were threads: an arrival in a top-level room walks none of the thousands of others.
template <typename V>
struct ChatPanesThreadsMemo
{
    quint64 source = 0; // RoomsNotifier::identity()
    quint64 revision = 0;
    QSet<QString> threadIds;
    V value;
};

template <typename V, typename Make>
V chatPanesThreadsMemoized(ChatPanesThreadsMemo<V>& memo, Watch& w, const Make& make)
{
    const RoomsState& state = w.watch(roomsNotifierProvider);
    const RoomsNotifier& source = w.container().read(roomsNotifierProvider);
    if (!roomsChangesMissPicked(source, memo.source, memo.revision, state.chatRooms, memo.threadIds, chatPanesIsThread)) {
        const QList<ChatRoomList::Item>& rooms = state.chatRooms.items();
        QSet<QString> threadIds;
        for (const ChatRoomList::Item& room : rooms) {
            if (chatPanesIsThread(*room))
                threadIds.insert(room->id);
        }
        memo = ChatPanesThreadsMemo<V>{source.identity(), 0, std::move(threadIds), make(rooms)};
    }
    memo.revision = source.revision();
    return memo.value;
}

} // namespace

const Computed<RoomsByMessage> threadsBySourceMessageProvider{
    "threadsBySourceMessageProvider", [memo = ChatPanesThreadsMemo<RoomsByMessage>()](Watch& w) mutable {
        return chatPanesThreadsMemoized(memo, w, [](const auto& rooms) { return threadsBySourceMessage(rooms); });
    }};
const Computed<ThreadsByParent> threadsByParentRoomProvider{
    "threadsByParentRoomProvider", [memo = ChatPanesThreadsMemo<ThreadsByParent>()](Watch& w) mutable {
        return chatPanesThreadsMemoized(memo, w, [](const auto& rooms) { return threadsByParent(rooms); });
    }};
const Computed<RoomsByMessage> asidesByMessageProvider{
    "asidesByMessageProvider", [memo = ChatPanesThreadsMemo<RoomsByMessage>()](Watch& w) mutable {
        return chatPanesThreadsMemoized(memo, w, [](const auto& rooms) { return asidesByMessage(rooms); });
    }};

const FamilyProvider<ValueNotifier<bool>, QString> typingStatusProvider{
    "typingStatusProvider", [](StateContainer&, const QString&) { return std::make_unique<ValueNotifier<bool>>(false); }};

RoomWorkNotifier::RoomWorkNotifier(StateContainer& container, QString roomId, ChatService* service)
    : _roomId(std::move(roomId)), _service(service)
{
    listen(container.read(signedInUserIdProvider), this, [this](const std::optional<QString>&) { reload(); });
    reload();
}

QCoro::Task<RoomWork> RoomWorkNotifier::load()
{
    if (!_service)
        throw NotSignedInException();
    co_return co_await _service->getRoomWork(_roomId);
}

const FamilyProvider<RoomWorkNotifier, QString> roomWorkProvider{
    "roomWorkProvider",
    [](StateContainer& container, const QString& roomId) {
        AccountSession* session = sessionOf(container);
        return std::make_unique<RoomWorkNotifier>(container, roomId, session ? &session->chat() : nullptr);
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
