#pragma once

#include "providers/notifications/notification_window.h"

#include <QPointer>

namespace tolvik {

class StateContainer;

// The state half of a window for tap routing, over the window's container:
// the room list, the chat state, navigation and the workspace. The navigator
// and pages stay for the window to give.
class ContainerNotificationWindow : public NotificationWindow
{
public:
    explicit ContainerNotificationWindow(StateContainer& container);
    ~ContainerNotificationWindow() override;

    std::optional<ChatRoom> listedRoom(const QString& roomId) override;
    void addRoom(const ChatRoom& room) override;
    void replaceRoom(const ChatRoom& room) override;
    [[nodiscard]] QCoro::Task<std::optional<ChatRoom>> fetchRoom(QString roomId) override;
    std::function<bool()> accountCheck() override;
    QString activeWorkspace() override;
    void setActiveFeature(const QString& feature, std::optional<QString> subFeature = std::nullopt) override;
    void setSettingsAnchor(const QString& anchor, const QString& section) override;
    bool followWorkspaceOf(const std::optional<QString>& workspaceId) override;
    void refreshWorkspaceScoped() override;
    void prepareChatFromPush(const QString& roomId, const std::optional<QString>& teamHint,
                             const ChatTapMessage& message) override;
    [[nodiscard]] QCoro::Task<void> hydrateChatFromDB(QString roomId) override;
    [[nodiscard]] QCoro::Task<void> selectChatFromPush(QString roomId, std::optional<QString> hintTeamId) override;
    int activeMessageCount() override;
    ChatLoadState loadState() override;
    std::optional<QString> selectedChatId() override;
    std::function<void()> watchSelectedChat(std::function<void(const std::optional<QString>&)> onChange) override;
    void setExpandedThreadRoot(const QString& roomId) override;
    [[nodiscard]] QCoro::Task<bool> markRoomAsRead(QString roomId, SendPermit permit) override;
    [[nodiscard]] QCoro::Task<bool> markRoomReadLocally(QString roomId, QString forUser) override;

protected:
    StateContainer& container() const { return *_container; }

private:
    StateContainer* _container;
};

} // namespace tolvik
