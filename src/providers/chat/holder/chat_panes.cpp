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

const Computed<RoomsByMessage> threadsBySourceMessageProvider{
    "threadsBySourceMessageProvider",
    [](Watch& w) { return threadsBySourceMessage(w.watch(roomsNotifierProvider).chatRooms.items()); }};
const Computed<ThreadsByParent> threadsByParentRoomProvider{
    "threadsByParentRoomProvider", [](Watch& w) { return threadsByParent(w.watch(roomsNotifierProvider).chatRooms.items()); }};
const Computed<RoomsByMessage> asidesByMessageProvider{
    "asidesByMessageProvider", [](Watch& w) { return asidesByMessage(w.watch(roomsNotifierProvider).chatRooms.items()); }};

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
