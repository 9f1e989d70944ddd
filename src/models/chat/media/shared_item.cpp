#include "models/chat/media/shared_item.h"

#include "core/chat/chat_wire_readers.h"
#include "core/links/internal_links.h"
#include "models/chat/messages/chat_message.h"
#include "utils/format/locale_format.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <QHash>

namespace tolvik {
namespace {

std::optional<Instant> sharedItemTime(const Json& object, std::string_view key)
{
    const auto text = JsonRead::text(object, key);
    return text ? parseIsoLenient(*text) : std::nullopt;
}

// A finite number, truncated; 0 otherwise.
qint64 sharedItemCount(const Json& object, std::string_view key)
{
    return readInt(object, key).value_or(0);
}

std::optional<SharedItemType> sharedItemTypeFrom(const std::optional<QString>& name)
{
    if (name == QLatin1String("task"))
        return SharedItemType::task;
    if (name == QLatin1String("document"))
        return SharedItemType::document;
    if (name == QLatin1String("meeting"))
        return SharedItemType::meeting;
    return std::nullopt;
}

void readSharedItemBase(SharedItemBase& base, const Json& value, const QString& id)
{
    base.id = id;
    base.title = JsonRead::text(value, "title").value_or(QString());
    base.roomId = readString(value, {"room_id"});
}

std::optional<ThreadRowChip> sharedTaskStatusChip(const std::optional<QString>& status)
{
    static const QHash<QString, ThreadRowChip> chips{
        {QStringLiteral("backlog"), {QStringLiteral("Backlog"), QStringLiteral("neutral")}},
        {QStringLiteral("todo"), {QStringLiteral("To do"), QStringLiteral("neutral")}},
        {QStringLiteral("in_progress"), {QStringLiteral("In progress"), QStringLiteral("running")}},
        {QStringLiteral("testing"), {QStringLiteral("Testing"), QStringLiteral("running")}},
        {QStringLiteral("done"), {QStringLiteral("Done"), QStringLiteral("success")}},
        {QStringLiteral("cancelled"), {QStringLiteral("Cancelled"), QStringLiteral("neutral")}},
    };
    if (!status)
        return std::nullopt;
    const auto chip = chips.constFind(*status);
    return chip == chips.constEnd() ? std::nullopt : std::optional<ThreadRowChip>(*chip);
}

std::optional<ThreadRowChip> sharedTaskChip(const SharedTask& task, Instant now)
{
    const bool settled = task.status == QLatin1String("done") || task.status == QLatin1String("cancelled");
    if (!settled && task.blocked)
        return ThreadRowChip{QStringLiteral("Blocked"), QStringLiteral("failure")};
    if (!settled && task.dueDate && *task.dueDate < now)
        return ThreadRowChip{QStringLiteral("Overdue"), QStringLiteral("failure")};
    return sharedTaskStatusChip(task.status);
}

ThreadRowRing sharedTaskRing(const SharedTask& task)
{
    if (task.status == QLatin1String("done"))
        return ThreadRowState{QStringLiteral("done")};
    if (task.subtasksTotal < 1)
        return ThreadRowState{QStringLiteral("idle")};
    return ThreadRowProgress{task.subtasksDone, task.subtasksTotal};
}

QString sharedTaskProgressLine(const SharedTask& task, const QString& noun)
{
    if (task.subtasksTotal < 1)
        return {};
    return QStringLiteral("%1/%2 ").arg(task.subtasksDone).arg(task.subtasksTotal) + noun;
}

QString sharedTaskDayLine(const SharedTask& task, const QString& lead)
{
    return task.dueDate ? lead + formatDate(*task.dueDate, QStringLiteral("MMMd")) : QString();
}

SharedItemRow sharedTaskRow(const SharedTask& task, Instant now)
{
    SharedItemRow row;
    row.ring = sharedTaskRing(task);
    if (task.isGoal) {
        if (task.status == QLatin1String("done"))
            row.chip = sharedTaskStatusChip(task.status);
        row.lines = {sharedTaskProgressLine(task, QStringLiteral("tasks")),
                     sharedTaskDayLine(task, QStringLiteral("Target "))};
        row.kind = ThreadRowKind::goal;
        return row;
    }
    row.chip = sharedTaskChip(task, now);
    row.lines = {sharedTaskProgressLine(task, QStringLiteral("subtasks")),
                 sharedTaskDayLine(task, QStringLiteral("Due "))};
    row.kind = ThreadRowKind::task;
    return row;
}

SharedItemRow sharedDocumentRow(const SharedDocument& document, Instant now, const TimeDistanceText& timeDistance)
{
    SharedItemRow row;
    switch (document.kind) {
    case SharedDocumentKind::folder:
        row.kind = ThreadRowKind::folder;
        row.lines = {document.docsCount ? QString::number(*document.docsCount) +
                                              (*document.docsCount == 1 ? QStringLiteral(" doc") : QStringLiteral(" docs"))
                                        : QString()};
        return row;
    case SharedDocumentKind::process:
        row.kind = ThreadRowKind::process;
        row.lines = {document.description.value_or(QString())};
        return row;
    case SharedDocumentKind::doc:
        break;
    }
    row.kind = ThreadRowKind::doc;
    const QString edited =
        document.updatedAt && timeDistance ? QStringLiteral("Edited ") + timeDistance(*document.updatedAt, now) : QString();
    QString comments;
    if (document.openComments >= 1) {
        comments = QString::number(document.openComments) +
            (document.openComments == 1 ? QStringLiteral(" open comment") : QStringLiteral(" open comments"));
    }
    row.lines = {edited, comments};
    return row;
}

Json sharedItemOptionalJson(const std::optional<QString>& text)
{
    return text ? Json(text->toStdString()) : Json(nullptr);
}

Json sharedItemOptionalJson(const std::optional<Instant>& time)
{
    return time ? Json(formatWireTime(*time).toStdString()) : Json(nullptr);
}

} // namespace

QString sharedItemTypeName(SharedItemType type)
{
    switch (type) {
    case SharedItemType::task: return QStringLiteral("task");
    case SharedItemType::document: return QStringLiteral("document");
    case SharedItemType::meeting: return QStringLiteral("meeting");
    }
    return QStringLiteral("task");
}

const SharedItemBase& sharedItemBase(const SharedItem& item)
{
    return std::visit([](const auto& kind) -> const SharedItemBase& { return kind; }, item);
}

std::optional<SharedItem> parseSharedItem(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto id = readString(value, {"id"});
    const auto type = sharedItemTypeFrom(JsonRead::text(value, "type"));
    if (!id || !type)
        return std::nullopt;
    switch (*type) {
    case SharedItemType::task: {
        SharedTask task;
        readSharedItemBase(task, value, *id);
        task.isGoal = JsonRead::text(value, "kind") == QLatin1String("goal");
        task.status = readString(value, {"status"});
        task.dueDate = sharedItemTime(value, "due_date");
        task.blocked = JsonRead::boolean(value, "blocked") == true;
        task.subtasksDone = sharedItemCount(value, "subtasks_done");
        task.subtasksTotal = sharedItemCount(value, "subtasks_total");
        return task;
    }
    case SharedItemType::document: {
        SharedDocument document;
        readSharedItemBase(document, value, *id);
        const auto kind = JsonRead::text(value, "kind");
        document.kind = kind == QLatin1String("folder") ? SharedDocumentKind::folder
            : kind == QLatin1String("process")         ? SharedDocumentKind::process
                                                        : SharedDocumentKind::doc;
        document.updatedAt = sharedItemTime(value, "updated_at");
        document.openComments = sharedItemCount(value, "open_comments");
        document.docsCount = JsonRead::truncatedInteger(value, "docs_count");
        document.description = readString(value, {"description"});
        return document;
    }
    case SharedItemType::meeting: {
        SharedMeeting meeting;
        readSharedItemBase(meeting, value, *id);
        meeting.title = readString(value, {"title"}).value_or(QStringLiteral("Meeting"));
        meeting.rowId = readString(value, {"row_id"});
        meeting.scheduledStartAt = sharedItemTime(value, "scheduled_start_at");
        meeting.scheduledEndAt = sharedItemTime(value, "scheduled_end_at");
        meeting.status = readString(value, {"status"});
        meeting.meetingLink = readString(value, {"meeting_link"});
        meeting.meetingCode = readString(value, {"meeting_code"});
        meeting.organizerId = readString(value, {"organizer_id"});
        for (const QString& invitee : JsonRead::stringList(value, "invitee_ids")) {
            if (!invitee.isEmpty())
                meeting.inviteeIds << invitee;
        }
        meeting.externalLink = readString(value, {"external_link"});
        meeting.service = readString(value, {"service"});
        meeting.emailInviteeCount = sharedItemCount(value, "email_invitee_count");
        meeting.bouncedInviteCount = JsonRead::truncatedInteger(value, "bounced_invite_count");
        return meeting;
    }
    }
    return std::nullopt;
}

std::optional<SharedItemRef> sharedItemOf(const ChatMessage& message)
{
    const Json* shared = message.metadata ? JsonRead::object(*message.metadata, "shared_item") : nullptr;
    if (!shared)
        return std::nullopt;
    const auto type = sharedItemTypeFrom(JsonRead::text(*shared, "type"));
    const auto id = readString(*shared, {"id"});
    if (!type || !id)
        return std::nullopt;
    return SharedItemRef{*id, *type};
}

QString sharedItemKey(const SharedItemRef& ref)
{
    return sharedItemTypeName(ref.type) + QLatin1Char(':') + ref.id;
}

std::optional<bool> sharedItemStandsAlone(const ChatMessage& message, const SharedItemRef& ref)
{
    if (message.content.trimmed().isEmpty())
        return true;
    const auto link = soleInternalReference(message.content);
    if (!link)
        return false;
    switch (link->kind) {
    case InternalLinkKind::Task: return ref.type == SharedItemType::task && link->id == ref.id;
    case InternalLinkKind::Document: return ref.type == SharedItemType::document && link->id == ref.id;
    case InternalLinkKind::Meeting:
    case InternalLinkKind::CallInvite: return ref.type == SharedItemType::meeting;
    case InternalLinkKind::Share: return true;
    }
    return std::nullopt;
}

SharedItemRow sharedItemRow(const SharedItem& item, Instant now, const TimeDistanceText& timeDistance)
{
    if (const auto* task = std::get_if<SharedTask>(&item))
        return sharedTaskRow(*task, now);
    if (const auto* document = std::get_if<SharedDocument>(&item))
        return sharedDocumentRow(*document, now, timeDistance);
    SharedItemRow meeting;
    meeting.kind = ThreadRowKind::meeting;
    return meeting;
}

ChatMessage meetingRowMessage(const SharedMeeting& meeting)
{
    ChatMessage message;
    message.id = meeting.rowId.value_or(QStringLiteral("meeting:") + meeting.id);
    message.roomId = meeting.roomId;
    message.content = meeting.title;
    message.messageType = MessageType::call;
    message.senderId = meeting.organizerId.value_or(QString());
    message.createdAt = Instant::fromMicros(0);
    message.callType = CallType::video;
    Json inviteeIds = Json::array();
    for (const QString& invitee : meeting.inviteeIds)
        inviteeIds.push_back(invitee.toStdString());
    message.aiContext = Json{
        {"kind", "meeting"},
        {"scheduled_call_id", meeting.id.toStdString()},
        {"title", meeting.title.toStdString()},
        {"scheduled_start_at", sharedItemOptionalJson(meeting.scheduledStartAt)},
        {"scheduled_end_at", sharedItemOptionalJson(meeting.scheduledEndAt)},
        {"meeting_link", sharedItemOptionalJson(meeting.meetingLink)},
        {"meeting_code", sharedItemOptionalJson(meeting.meetingCode)},
        {"external_link", sharedItemOptionalJson(meeting.externalLink)},
        {"service", sharedItemOptionalJson(meeting.service)},
        {"meeting_status", sharedItemOptionalJson(meeting.status)},
        {"invitee_ids", inviteeIds},
    };
    return message;
}

} // namespace tolvik
