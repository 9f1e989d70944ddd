#pragma once

#include "providers/chat/holder/chat_notifier.h"
#include "providers/notifications/notification_window.h"
#include "services/auth_http/send_withheld_exception.h"
#include "utils/time/clock.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace tolvik::test {

// A window for tap routing that records what it was asked and holds a small
// chat state: a room list, the selected room, its messages and load state.
class FakeNotificationWindow final : public NotificationWindow
{
public:
    FakeNotificationWindow() { mountNavigator(); }

    // --- scripted
    int width = 1200;
    bool accountStillSignedIn = true;
    QString workspace = QStringLiteral("personal");
    QHash<QString, ChatRoom> serverRooms;
    bool markReadAnswer = true;
    bool markReadWithholds = false;
    // Opening a chat throws, as a broken state holder would.
    bool prepareFails = false;
    // Messages the chat holds once a room is open.
    int messagesOnOpen = 0;
    ChatLoadState loadOnOpen = ChatLoadState::loadedNonEmpty;

    // --- recorded
    QList<ChatRoom> rooms;
    QStringList routes;
    QList<std::pair<QString, std::optional<QString>>> features;
    QList<std::pair<QString, QString>> anchors;
    QStringList prepared;
    QList<std::optional<QString>> preparedHints;
    QStringList chatDetailsOpened;
    QStringList chatDetailsShowing;
    QList<std::pair<QString, std::optional<QString>>> invites;
    QList<std::pair<QString, bool>> meetings;
    QList<std::optional<QString>> followed;
    int workspaceRefreshes = 0;
    std::optional<QString> expandedThreadRoot;
    QStringList markedRead;
    QList<std::pair<QString, QString>> markedLocally;

    std::optional<QString> selected;
    int messages = 0;
    ChatLoadState load = ChatLoadState::unknown;

    void mountNavigator() { _owner = std::make_unique<QObject>(); }
    void unmountNavigator() { _owner.reset(); }
    void select(const std::optional<QString>& roomId)
    {
        selected = roomId;
        for (const auto& watcher : _watchers)
            watcher.second(selected);
    }
    ChatRoom listed(const QString& id, const std::optional<QString>& parent = std::nullopt)
    {
        ChatRoom room;
        room.id = id;
        room.type = ChatRoomType::group;
        room.parentRoomId = parent;
        rooms.append(room);
        return room;
    }
    int watcherCount() const { return int(_watchers.size()); }

    std::optional<NavigatorContext> navigatorContext() override
    {
        if (!_owner)
            return std::nullopt;
        return NavigatorContext{QPointer<QObject>(_owner.get())};
    }
    int windowWidth() const override { return width; }
    void go(const QString& route) override { routes.append(route); }
    bool isChatDetailShowing(const QString& roomId) override { return chatDetailsShowing.contains(roomId); }
    void openChatDetail(const NavigatorContext&, const QString& roomId) override { chatDetailsOpened.append(roomId); }
    QCoro::Task<void> showTeamInvite(NavigatorContext, QString invitationId, std::optional<QString> teamId) override
    {
        invites.append({invitationId, teamId});
        co_return;
    }
    QCoro::Task<void> openMeetingDetails(NavigatorContext, QString meetingId, bool asPage) override
    {
        meetings.append({meetingId, asPage});
        co_return;
    }

    std::optional<ChatRoom> listedRoom(const QString& roomId) override
    {
        for (const ChatRoom& room : rooms) {
            if (room.id == roomId)
                return room;
        }
        return std::nullopt;
    }
    void addRoom(const ChatRoom& room) override { rooms.append(room); }
    void replaceRoom(const ChatRoom& room) override
    {
        for (ChatRoom& held : rooms) {
            if (held.id == room.id)
                held = room;
        }
    }
    QCoro::Task<std::optional<ChatRoom>> fetchRoom(QString roomId) override
    {
        const auto it = serverRooms.constFind(roomId);
        co_return it == serverRooms.cend() ? std::nullopt : std::optional<ChatRoom>(*it);
    }
    std::function<bool()> accountCheck() override
    {
        return [this] { return accountStillSignedIn; };
    }
    QString activeWorkspace() override { return workspace; }
    void setActiveFeature(const QString& feature, std::optional<QString> subFeature) override
    {
        features.append({feature, subFeature});
    }
    void setSettingsAnchor(const QString& anchor, const QString& section) override { anchors.append({anchor, section}); }
    bool followWorkspaceOf(const std::optional<QString>& workspaceId) override
    {
        followed.append(workspaceId);
        if (!workspaceId || *workspaceId == workspace)
            return false;
        workspace = *workspaceId;
        return true;
    }
    void refreshWorkspaceScoped() override { ++workspaceRefreshes; }
    void prepareChatFromPush(const QString& roomId, const std::optional<QString>& teamHint, const ChatTapMessage&) override
    {
        if (prepareFails)
            throw std::logic_error("chat state gone");
        prepared.append(roomId);
        preparedHints.append(teamHint);
        if (!listedRoom(roomId)) {
            ChatRoom placeholder;
            placeholder.id = roomId;
            rooms.append(placeholder);
        }
        messages = messagesOnOpen;
        load = loadOnOpen;
        select(roomId);
    }
    QCoro::Task<void> hydrateChatFromDB(QString) override { co_return; }
    QCoro::Task<void> selectChatFromPush(QString roomId, std::optional<QString>) override
    {
        select(roomId);
        co_return;
    }
    int activeMessageCount() override { return messages; }
    ChatLoadState loadState() override { return load; }
    std::optional<QString> selectedChatId() override { return selected; }
    std::function<void()> watchSelectedChat(std::function<void(const std::optional<QString>&)> onChange) override
    {
        const int id = ++_nextWatcher;
        _watchers.append({id, std::move(onChange)});
        return [this, id] { _watchers.removeIf([id](const auto& w) { return w.first == id; }); };
    }
    void setExpandedThreadRoot(const QString& roomId) override { expandedThreadRoot = roomId; }
    QCoro::Task<bool> markRoomAsRead(QString roomId, SendPermit) override
    {
        if (markReadWithholds)
            throw SendWithheldException();
        markedRead.append(roomId);
        co_return markReadAnswer;
    }
    QCoro::Task<bool> markRoomReadLocally(QString roomId, QString forUser) override
    {
        markedLocally.append({roomId, forUser});
        co_return true;
    }

private:
    std::unique_ptr<QObject> _owner;
    QList<std::pair<int, std::function<void(const std::optional<QString>&)>>> _watchers;
    int _nextWatcher = 0;
};

} // namespace tolvik::test
