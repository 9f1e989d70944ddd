#include "providers/notifications/notification_target_opener.h"

#include "providers/notifications/notification_handler_service.h"

#include <functional>

namespace tolvik {

QCoro::Task<bool> NotificationTargetOpener::open(NotificationTarget target, OpenOptions options)
{
    co_return co_await open(NotificationHandlerService::instance(), std::move(target), std::move(options));
}

QCoro::Task<bool> NotificationTargetOpener::open(NotificationHandlerService& handler, NotificationTarget target,
                                                 OpenOptions options)
{
    std::optional<QString> roomId = options.roomId && !options.roomId->isEmpty() ? options.roomId : std::nullopt;
    const std::optional<QString> messageId =
        options.messageId && !options.messageId->isEmpty() ? options.messageId : std::nullopt;
    const QString type = target.targetType.value_or(QString());
    const std::optional<QString>& targetId = target.targetId;

    // Before the room: an approval that also names a room opens the dashboard.
    if (type == u"approval" && targetId) {
        const std::function<QCoro::Task<bool>()> approve = [&handler] { return handler.handleApprovalNotificationTap(); };
        co_return co_await handler.trackEntry(options.point, EntryTarget::approval, approve);
    }
    if (!roomId && type == u"room")
        roomId = targetId;
    if (roomId) {
        Json data = options.chatData.is_object() ? options.chatData : Json::object();
        data["type"] = "chat_message";
        data["room_id"] = roomId->toStdString();
        if (messageId)
            data["message_id"] = messageId->toStdString();
        co_return co_await handler.handleChatNotificationTap(std::move(data), nullptr, options.point);
    }
    if (type == u"invite" && targetId) {
        std::optional<QString> teamId;
        const auto team = options.chatData.is_object() ? options.chatData.find("team_id") : options.chatData.end();
        if (team != options.chatData.end() && team->is_string() && !team->get<std::string>().empty())
            teamId = QString::fromStdString(team->get<std::string>());
        const QString invitationId = *targetId;
        const std::function<QCoro::Task<bool>()> invite = [&handler, invitationId, teamId] {
            return handler.handleTeamInviteTap(invitationId, teamId);
        };
        co_return co_await handler.trackEntry(options.point, EntryTarget::teamInvite, invite);
    }
    if (type == u"meeting" && targetId) {
        const QString meetingId = *targetId;
        const std::function<QCoro::Task<bool>()> meeting = [&handler, meetingId] {
            return handler.handleMeetingReminderTap(meetingId);
        };
        co_return co_await handler.trackEntry(options.point, EntryTarget::meeting, meeting);
    }
    const std::optional<QString> route = target.route();
    if (!route) {
        handler.openNotificationTray();
        co_return true;
    }
    const bool isTask = type == u"task" || type == u"terminal" || type == u"task_terminal";
    std::optional<NotificationHandlerService::SettingsAnchorTarget> anchor;
    if (type == u"workspace_ai_limit")
        anchor = NotificationHandlerService::SettingsAnchorTarget{QStringLiteral("ai-limit"), QStringLiteral("customize")};
    else if (type == u"server_workspaces")
        anchor = NotificationHandlerService::SettingsAnchorTarget{QStringLiteral("workspaces"), QStringLiteral("server")};
    const bool follows = target.followsWorkspace();
    const EntryPoint point = options.point;
    const QString path = *route;
    const std::optional<QString> workspaceId = target.workspaceId;
    const std::function<QCoro::Task<bool>()> openRoute = [&handler, path, follows, point, anchor, workspaceId] {
        return handler.openTargetRoute(path, follows, point, anchor, workspaceId);
    };
    co_return co_await handler.trackEntry(point, isTask ? EntryTarget::task : EntryTarget::route, openRoute);
}

} // namespace tolvik
