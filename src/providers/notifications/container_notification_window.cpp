#include "providers/notifications/container_notification_window.h"

#include "providers/auth/auth_notifier.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/chat/sends/own_reads.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/chat/chat_service.h"
#include "services/session/account_session.h"

namespace tolvik {

NotificationWindow::~NotificationWindow() = default;

ContainerNotificationWindow::ContainerNotificationWindow(StateContainer& container)
    : _container(&container)
{
}

ContainerNotificationWindow::~ContainerNotificationWindow() = default;

std::optional<ChatRoom> ContainerNotificationWindow::listedRoom(const QString& roomId)
{
    for (const ChatRoom& room : container().read(roomsNotifierProvider).state().chatRooms) {
        if (room.id == roomId)
            return room;
    }
    return std::nullopt;
}

void ContainerNotificationWindow::addRoom(const ChatRoom& room)
{
    container().read(roomsNotifierProvider).addRoom(room);
}

void ContainerNotificationWindow::replaceRoom(const ChatRoom& room)
{
    container().read(roomsNotifierProvider).updateRoomBy(room.id, [room](const ChatRoom&) { return room; });
}

QCoro::Task<std::optional<ChatRoom>> ContainerNotificationWindow::fetchRoom(QString roomId)
{
    // A tap may come while the window is signed out: there is no room to fetch then.
    AccountSession* session = sessionOf(container());
    if (!session)
        co_return std::nullopt;
    co_return co_await session->chat().getChatRoom(std::move(roomId));
}

std::function<bool()> ContainerNotificationWindow::accountCheck()
{
    return tolvik::accountCheck(container());
}

QString ContainerNotificationWindow::activeWorkspace()
{
    return container().read(workspaceProvider).mode();
}

void ContainerNotificationWindow::setActiveFeature(const QString& feature, std::optional<QString> subFeature)
{
    container().read(navigationProvider).setActiveFeature(feature, std::move(subFeature));
}

void ContainerNotificationWindow::setSettingsAnchor(const QString& anchor, const QString& section)
{
    container().read(settingsAnchorProvider).set(SettingsAnchor{anchor, section});
}

bool ContainerNotificationWindow::followWorkspaceOf(const std::optional<QString>& workspaceId)
{
    return container().read(workspaceProvider).followWorkspaceOf(workspaceId);
}

void ContainerNotificationWindow::refreshWorkspaceScoped()
{
    tolvik::refreshWorkspaceScoped(container());
}

void ContainerNotificationWindow::prepareChatFromPush(const QString& roomId, const std::optional<QString>& teamHint,
                                                      const ChatTapMessage& message)
{
    RoomOpening::PushMessage push;
    push.content = message.content;
    push.messageId = message.messageId;
    push.senderActorKind = message.senderActorKind;
    push.senderAvatar = message.senderAvatar;
    push.senderId = message.senderId;
    push.senderName = message.senderName;
    ChatNotifier::of(container()).opening().prepareChatFromPush(roomId, teamHint, push);
    // The room scrolls to the message the notification told of once it shows it, as a search hit's does.
    if (message.messageId && !message.messageId->isEmpty())
        container().read(jumpToMessageProvider).setState(JumpToMessageTarget{roomId, *message.messageId});
}

QCoro::Task<void> ContainerNotificationWindow::hydrateChatFromDB(QString roomId)
{
    co_await ChatNotifier::of(container()).boot().hydrateChatFromDB(std::move(roomId));
}

QCoro::Task<void> ContainerNotificationWindow::selectChatFromPush(QString roomId, std::optional<QString> hintTeamId)
{
    RoomOpening::SelectChatOptions options;
    options.hintTeamId = std::move(hintTeamId);
    co_await ChatNotifier::of(container()).opening().selectChat(std::move(roomId), std::move(options));
}

int ContainerNotificationWindow::activeMessageCount()
{
    return int(container().read(activeMessagesProvider).state().items.size());
}

ChatLoadState ContainerNotificationWindow::loadState()
{
    return ChatNotifier::of(container()).state().loadState;
}

std::optional<QString> ContainerNotificationWindow::selectedChatId()
{
    const std::optional<ChatRoom>& selected = ChatNotifier::of(container()).state().selectedChat;
    return selected ? std::optional<QString>(selected->id) : std::nullopt;
}

std::function<void()> ContainerNotificationWindow::watchSelectedChat(
    std::function<void(const std::optional<QString>&)> onChange)
{
    ChatNotifier& chat = ChatNotifier::of(container());
    QPointer<ChatNotifier> holder(&chat);
    const QMetaObject::Connection connection = QObject::connect(&chat, &StateNotifierBase::changed, &chat, [holder, onChange] {
        if (!holder)
            return;
        const std::optional<ChatRoom>& selected = holder->state().selectedChat;
        onChange(selected ? std::optional<QString>(selected->id) : std::nullopt);
    });
    return [connection] { QObject::disconnect(connection); };
}

void ContainerNotificationWindow::setExpandedThreadRoot(const QString& roomId)
{
    container().read(expandedThreadRootProvider).setState(std::optional<QString>(roomId));
}

QCoro::Task<bool> ContainerNotificationWindow::markRoomAsRead(QString roomId, SendPermit permit)
{
    AccountSession* session = sessionOf(container());
    if (!session)
        co_return false;
    co_return co_await session->chat().markRoomAsRead(std::move(roomId), std::move(permit));
}

QCoro::Task<bool> ContainerNotificationWindow::markRoomReadLocally(QString roomId, QString forUser)
{
    co_await ChatNotifier::of(container()).reads().own().markRoomReadLocally(std::move(roomId), std::move(forUser));
    co_return true;
}

} // namespace tolvik
