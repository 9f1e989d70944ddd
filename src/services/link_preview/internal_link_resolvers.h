#pragma once

#include "models/chat/links/internal_link_preview.h"
#include "models/documents/document.h"
#include "models/meetings/scheduled_call.h"
#include "models/tasks/records/task.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// What the window already holds, asked before the backend for an in-app
// link's preview. Any of them may be empty: that source is skipped.
struct InternalLinkLocalSources
{
    // The tasks loaded in the current workspace.
    std::function<QList<Task>()> loadedTasks;
    // One task from the backend; none for a task that is gone or refused. Never throws.
    std::function<QCoro::Task<std::optional<Task>>(QString id)> fetchTask;
    // The document of an id as the window reads it; none when unknown or not readable.
    std::function<QCoro::Task<std::optional<Document>>(QString id)> readDocument;
    // The user's upcoming meetings, and the time their cards are told against.
    std::function<QList<ScheduledCall>()> upcomingMeetings;
    std::function<Instant()> now;
};

// A task's card: its status label, the priority and due-date badges, its people.
InternalLinkPreview taskToPreview(const Task& task);
// A document's card: its content's first 140 characters as the second line.
InternalLinkPreview documentToPreview(const Document& document);
// "now", "in 5m" / "5m ago", hours, days, then the date and time.
QString relativeMeetingTime(Instant start, Instant now);
// A meeting's card under its code: when it starts and its status, its participant count.
InternalLinkPreview meetingToPreview(const ScheduledCall& meeting, const QString& code, Instant now);
// The upcoming meeting whose code is this one's (meetings are addressed by id).
std::optional<InternalLinkPreview> resolveMeeting(const QString& code, const QList<ScheduledCall>& upcoming, Instant now);
// The loaded task of the id, else the fetched one.
[[nodiscard]] QCoro::Task<std::optional<InternalLinkPreview>> resolveTask(
    QString id, QList<Task> loaded, std::function<QCoro::Task<std::optional<Task>>(QString id)> fetch);

} // namespace tolvik
