#pragma once

#include "services/chat/send_permit.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

struct ChatRoom;

enum class ChatLoadState;

// The window's navigator as tap routing holds it across waits: it stops being
// mounted once the page it belonged to is gone.
struct NavigatorContext
{
    QPointer<QObject> owner;
    bool mounted() const { return !owner.isNull(); }
};

// A sender's details that came with a chat notification, shown at once.
struct ChatTapMessage
{
    std::optional<QString> messageId;
    std::optional<QString> content;
    std::optional<QString> senderId;
    std::optional<QString> senderActorKind;
    std::optional<QString> senderName;
    std::optional<QString> senderAvatar;
};

// What tap routing needs of one window: its navigator and pages, and the
// state it opens chats and routes through. The main window installs its own;
// tests use a fake.
class NotificationWindow
{
public:
    virtual ~NotificationWindow();

    // --- the navigator and pages
    // None while the window has no navigator.
    virtual std::optional<NavigatorContext> navigatorContext() = 0;
    // The window's width in points.
    virtual int windowWidth() const = 0;
    virtual void go(const QString& route) = 0;
    virtual bool isChatDetailShowing(const QString& roomId) = 0;
    virtual void openChatDetail(const NavigatorContext& context, const QString& roomId) = 0;
    [[nodiscard]] virtual QCoro::Task<void> showTeamInvite(NavigatorContext context, QString invitationId,
                                                           std::optional<QString> teamId) = 0;
    [[nodiscard]] virtual QCoro::Task<void> openMeetingDetails(NavigatorContext context, QString meetingId,
                                                               bool asPage) = 0;

    // --- the window's state
    virtual std::optional<ChatRoom> listedRoom(const QString& roomId) = 0;
    virtual void addRoom(const ChatRoom& room) = 0;
    virtual void replaceRoom(const ChatRoom& room) = 0;
    // The backend's record of the room; none when it has none. May throw.
    [[nodiscard]] virtual QCoro::Task<std::optional<ChatRoom>> fetchRoom(QString roomId) = 0;
    // Answers later whether the same account is still signed in.
    virtual std::function<bool()> accountCheck() = 0;
    virtual QString activeWorkspace() = 0;
    virtual void setActiveFeature(const QString& feature, std::optional<QString> subFeature = std::nullopt) = 0;
    virtual void setSettingsAnchor(const QString& anchor, const QString& section) = 0;
    // True when it switched to the workspace.
    virtual bool followWorkspaceOf(const std::optional<QString>& workspaceId) = 0;
    virtual void refreshWorkspaceScoped() = 0;
    virtual void prepareChatFromPush(const QString& roomId, const std::optional<QString>& teamHint,
                                     const ChatTapMessage& message) = 0;
    [[nodiscard]] virtual QCoro::Task<void> hydrateChatFromDB(QString roomId) = 0;
    [[nodiscard]] virtual QCoro::Task<void> selectChatFromPush(QString roomId, std::optional<QString> hintTeamId) = 0;
    virtual int activeMessageCount() = 0;
    virtual ChatLoadState loadState() = 0;
    virtual std::optional<QString> selectedChatId() = 0;
    // Calls `onChange` with the selected chat's id on every change; the answer unsubscribes.
    virtual std::function<void()> watchSelectedChat(std::function<void(const std::optional<QString>&)> onChange) = 0;
    virtual void setExpandedThreadRoot(const QString& roomId) = 0;
    // Fails only with SendWithheldException.
    [[nodiscard]] virtual QCoro::Task<bool> markRoomAsRead(QString roomId, SendPermit permit) = 0;
    // False when the window holds no live chat state.
    [[nodiscard]] virtual QCoro::Task<bool> markRoomReadLocally(QString roomId, QString forUser) = 0;
};

} // namespace tolvik
