#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// A row of the notification inbox, read the way the tray shows it.
namespace tray_row {
QString id(const Json& row);
// Read only when "is_read" is the value true.
bool isRead(const Json& row);
// "title", else "Notification".
QString title(const Json& row);
QString message(const Json& row);
QString type(const Json& row);
int unreadCount(const QList<Json>& rows);
// The same row marked read.
Json markedRead(const Json& row);
} // namespace tray_row

enum class TrashedItemKind { task, document, terminal };

// What a trash row puts back: a task, a document, or a terminal run of a task.
struct TrashNotification
{
    TrashedItemKind kind = TrashedItemKind::task;
    QString id;
    QString taskId; // only for a terminal

    static std::optional<TrashNotification> fromRow(const Json& row);
    bool operator==(const TrashNotification&) const = default;
};

// The task inbox as the backend answers it: its rows in order and how many are unread.
struct TaskInbox
{
    QList<Json> rows;
    int unreadCount = 0;
};

// An undo request the server put on a row. Only calls to the backend's own
// API paths are taken: the row comes from the network, so a path that could
// climb out of "/api/", name another host or smuggle a query is refused.
struct RestoreCall
{
    QString method;
    QString path;
    QList<QPair<QString, QString>> body;

    static std::optional<RestoreCall> fromRow(const Json& row);
    // The body as a JSON object of texts.
    Json bodyJson() const;
    bool operator==(const RestoreCall&) const = default;
};

// Whether `path` is a plain path below "/api/" (no "..", "//", scheme, query or fragment, also once decoded).
bool isSafeRestorePath(const QString& path);

// "just now", "5m", "3h", "2d" from "created_at" to `now`; empty when absent or unreadable.
QString traySinceText(const Json& createdAt, Instant now);

// The task inbox the tray shows and changes; each call fails soft (none or false).
struct NotificationTrayInbox
{
    std::function<QCoro::Task<std::optional<TaskInbox>>()> fetch;
    std::function<QCoro::Task<bool>(QString notificationId)> markAsRead;
    std::function<QCoro::Task<bool>()> markAllAsRead;
    std::function<QCoro::Task<bool>(QString notificationId)> remove;
    std::function<QCoro::Task<bool>(RestoreCall call)> runRestore;

    explicit operator bool() const { return fetch && markAsRead && markAllAsRead && remove && runRestore; }
};

// Calls back on each event until the function it answers is called.
using NotificationTrayHook = std::function<std::function<void()>(std::function<void()>)>;

// The pending workspace invitations the tray shows: the list as it stands and a hook told of its
// changes.
struct NotificationTrayInvites
{
    std::function<QList<Json>()> current;
    NotificationTrayHook onChange;

    explicit operator bool() const { return current && onChange; }
};

} // namespace tolvik
