#include "models/notifications/notification_target.h"

#include "core/computers/terminal_routes.h"
#include "core/dashboard/pulse_routes.h"
#include "core/links/internal_links.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {

namespace {

std::optional<QString> notificationTargetText(const Json& data, std::string_view key)
{
    std::optional<QString> value = JsonRead::text(data, key);
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}

Json notificationTargetJson(const std::optional<QString>& value)
{
    return value ? Json(value->toStdString()) : Json(nullptr);
}

} // namespace

NotificationTarget NotificationTarget::fromData(const Json& data)
{
    return {notificationTargetText(data, "target_type"), notificationTargetText(data, "target_id"),
            notificationTargetText(data, "workspace_id")};
}

Json NotificationTarget::toData() const
{
    Json out = Json::object();
    out["target_type"] = notificationTargetJson(targetType);
    out["target_id"] = notificationTargetJson(targetId);
    out["workspace_id"] = notificationTargetJson(workspaceId);
    return out;
}

std::optional<std::pair<QString, QString>> NotificationTarget::splitTaskTerminalId(const QString& id)
{
    const qsizetype at = id.lastIndexOf(QLatin1Char(':'));
    if (at <= 0 || at == id.size() - 1)
        return std::nullopt;
    return std::make_pair(id.left(at), id.mid(at + 1));
}

std::optional<QString> NotificationTarget::route() const
{
    const QString type = targetType.value_or(QString());
    if (type == u"skill_pack" || type == u"settings_ai" || type == u"workspace_ai_limit" || type == u"server_workspaces")
        return QStringLiteral("/settings");
    if (!targetId)
        return std::nullopt;
    const QString& id = *targetId;
    if (type == u"task")
        return taskRoute(id);
    if (type == u"goal")
        return codeRoute(QStringLiteral("/goals"), id);
    if (type == u"document")
        return documentRoute(id);
    if (type == u"team")
        return codeRoute(QStringLiteral("/teams"), id);
    if (type == u"terminal" || type == u"execution_request")
        return runTerminalPath(id);
    if (type == u"task_terminal") {
        const auto split = splitTaskTerminalId(id);
        if (!split)
            return std::nullopt;
        return taskTerminalPath(split->first, split->second);
    }
    if (type == u"community_post")
        return pulseRoute(id);
    return std::nullopt;
}

bool NotificationTarget::followsWorkspace() const
{
    static const QStringList types{QStringLiteral("task"),          QStringLiteral("goal"),
                                   QStringLiteral("document"),      QStringLiteral("team"),
                                   QStringLiteral("terminal"),      QStringLiteral("task_terminal"),
                                   QStringLiteral("execution_request"), QStringLiteral("community_post"),
                                   QStringLiteral("workspace_ai_limit")};
    return targetType && types.contains(*targetType);
}

} // namespace tolvik
