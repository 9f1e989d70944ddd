#include "models/notifications/notification_tray_rows.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <QUrl>

namespace tolvik {

namespace tray_row {

QString id(const Json& row)
{
    return JsonRead::text(row, "id").value_or(QString());
}

bool isRead(const Json& row)
{
    return JsonRead::boolean(row, "is_read").value_or(false);
}

QString title(const Json& row)
{
    return JsonRead::text(row, "title").value_or(QStringLiteral("Notification"));
}

QString message(const Json& row)
{
    return JsonRead::text(row, "message").value_or(QString());
}

QString type(const Json& row)
{
    return JsonRead::text(row, "notification_type").value_or(QString());
}

int unreadCount(const QList<Json>& rows)
{
    int count = 0;
    for (const Json& row : rows) {
        if (!isRead(row))
            ++count;
    }
    return count;
}

Json markedRead(const Json& row)
{
    Json copy = row.is_object() ? row : Json::object();
    copy["is_read"] = true;
    return copy;
}

} // namespace tray_row

std::optional<TrashNotification> TrashNotification::fromRow(const Json& row)
{
    const QString type = tray_row::type(row);
    const QString reference = JsonRead::text(row, "reference_id").value_or(QString());
    const std::optional<QString> taskId = JsonRead::text(row, "task_id");
    TrashNotification trash;
    if (type == QLatin1String("task_trashed")) {
        trash.kind = TrashedItemKind::task;
        trash.id = taskId ? *taskId : reference;
    } else if (type == QLatin1String("document_trashed")) {
        trash.kind = TrashedItemKind::document;
        trash.id = reference;
    } else if (type == QLatin1String("terminal_removed")) {
        trash.kind = TrashedItemKind::terminal;
        trash.id = reference;
        trash.taskId = taskId.value_or(QString());
        if (trash.taskId.isEmpty())
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (trash.id.isEmpty())
        return std::nullopt;
    return trash;
}

bool isSafeRestorePath(const QString& path)
{
    auto climbs = [](const QString& text) {
        // ".." as a whole segment climbs; inside a name ("a..b") it does not, but nothing of ours needs it.
        return text.contains(QLatin1String("..")) || text.contains(QLatin1String("//")) || text.contains(QLatin1Char('\\'))
            || text.contains(QLatin1String(":/"));
    };
    if (!path.startsWith(QLatin1String("/api/")) || climbs(path))
        return false;
    for (const QChar c : path) {
        if (c.unicode() < 0x21 || c.unicode() >= 0x7F || c == QLatin1Char('?') || c == QLatin1Char('#'))
            return false;
    }
    // Encoded forms ("%2e%2e", "%2f%2f") must not say what the plain form may not.
    return !climbs(QUrl::fromPercentEncoding(path.toUtf8()));
}

std::optional<RestoreCall> RestoreCall::fromRow(const Json& row)
{
    const Json* restore = JsonRead::object(row, "restore");
    if (!restore)
        return std::nullopt;
    const std::optional<QString> command = JsonRead::text(*restore, "command");
    const std::optional<QString> method = JsonRead::text(*restore, "method");
    const std::optional<QString> path = JsonRead::text(*restore, "path");
    if (!command || !method || !path || !path->startsWith(QLatin1String("/api/")))
        return std::nullopt;
    const QString verb = method->toUpper();
    if (verb != QLatin1String("POST") && verb != QLatin1String("PUT") && verb != QLatin1String("PATCH")
        && verb != QLatin1String("DELETE"))
        return std::nullopt;
    if (!isSafeRestorePath(*path))
        return std::nullopt;
    RestoreCall call;
    call.method = verb;
    call.path = *path;
    if (const Json* body = JsonRead::object(*restore, "body")) {
        for (auto it = body->begin(); it != body->end(); ++it) {
            const QString value = it.value().is_string() ? QString::fromStdString(it.value().get<std::string>())
                                                         : displayText(it.value());
            call.body.append({QString::fromStdString(it.key()), value});
        }
    }
    return call;
}

Json RestoreCall::bodyJson() const
{
    Json json = Json::object();
    for (const auto& [key, value] : body)
        json[key.toStdString()] = value.toStdString();
    return json;
}

QString traySinceText(const Json& createdAt, Instant now)
{
    const std::optional<QString> text = JsonRead::text(createdAt);
    if (!text)
        return {};
    const std::optional<Instant> at = parseIsoLenient(*text);
    if (!at)
        return {};
    const qint64 seconds = (now.micros() - at->micros()) / 1000000;
    if (seconds < 60)
        return QStringLiteral("just now");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QLatin1Char('m');
    if (seconds < 86400)
        return QString::number(seconds / 3600) + QLatin1Char('h');
    return QString::number(seconds / 86400) + QLatin1Char('d');
}

} // namespace tolvik
