#include "models/linked_work_views/linked_work_view.h"

#include "models/agents/agent_activity.h"
#include "models/chat/threads/thread_derivations.h"
#include "utils/time/iso_time.h"

#include <QDate>
#include <QLocale>
#include <QSet>

#include <algorithm>

namespace tolvik {

namespace {

bool linkedViewIsTopLevel(const ChatRoom& room)
{
    return !room.parentRoomId || room.parentRoomId->isEmpty();
}

// Order of the call-record roles and their labels; -1 for any other role.
int linkedViewCallRoleRank(const std::optional<QString>& role)
{
    if (!role)
        return -1;
    if (*role == QLatin1String("notes"))
        return 0;
    if (*role == QLatin1String("transcript"))
        return 1;
    if (*role == QLatin1String("notepad"))
        return 2;
    return -1;
}

QString linkedViewCallRoleLabel(int rank)
{
    switch (rank) {
    case 0:
        return QStringLiteral("Full notes");
    case 1:
        return QStringLiteral("Full transcript");
    default:
        return QStringLiteral("Notepad");
    }
}

QString linkedViewOr(const QString& text, const char* fallback)
{
    return text.isEmpty() ? QString::fromLatin1(fallback) : text;
}

std::optional<QString> linkedViewShortCallDate(const std::optional<QString>& callAt)
{
    if (!callAt)
        return std::nullopt;
    const std::optional<Instant> at = parseIsoLenient(*callAt);
    if (!at)
        return std::nullopt;
    return QLocale().toString(toLocalDateTime(*at), QStringLiteral("MMM d"));
}

LinkedTaskRow linkedViewTaskRow(const LinkedWorkItem& item, bool withDetail)
{
    LinkedTaskRow row;
    row.id = item.id;
    row.title = linkedViewOr(item.title, "Untitled task");
    row.status = taskStatusFromString(item.status.value_or(QStringLiteral("todo")));
    if (withDetail)
        row.detail = linkedTaskDetail(item.assigneeName, item.dueDate);
    return row;
}

QList<LinkedPageRow> linkedViewPlainPages(const QList<LinkedWorkItem>& pages)
{
    QList<LinkedPageRow> rows;
    rows.reserve(pages.size());
    for (const LinkedWorkItem& page : pages)
        rows.append(LinkedPageRow{page.id, std::nullopt, linkedViewOr(page.title, "Untitled document")});
    return rows;
}

const ChatRoom* linkedViewRoomWithId(const QList<ChatRoom>& rooms, const QString& id)
{
    for (const ChatRoom& room : rooms)
        if (room.id == id)
            return &room;
    return nullptr;
}

} // namespace

std::optional<ChatRoom> taskRoomOf(const QList<ChatRoom>& rooms, const QString& taskId,
                                   const std::optional<QString>& roomId)
{
    if (roomId) {
        if (const ChatRoom* room = linkedViewRoomWithId(rooms, *roomId))
            return *room;
    }
    for (const ChatRoom& room : rooms)
        if (room.taskId && *room.taskId == taskId && linkedViewIsTopLevel(room))
            return room;
    return std::nullopt;
}

std::optional<ChatRoom> documentRoomOf(const QList<ChatRoom>& rooms, const QString& documentId)
{
    for (const ChatRoom& room : rooms)
        if (room.documentId && *room.documentId == documentId && linkedViewIsTopLevel(room))
            return room;
    return std::nullopt;
}

std::optional<ChatRoom> linkedTaskRoom(const QList<ChatRoom>& rooms, const QString& taskId,
                                       const std::optional<TaskLinkedFacts>& facts)
{
    if (facts && !facts->following)
        return std::nullopt;
    return taskRoomOf(rooms, taskId, facts ? facts->roomId : std::nullopt);
}

std::optional<QString> linkedTaskDetail(const std::optional<QString>& assigneeName,
                                        const std::optional<QString>& dueDate)
{
    QStringList parts;
    if (assigneeName)
        parts.append(*assigneeName);
    if (dueDate && dueDate->size() > 9) {
        const QDate date = QDate::fromString(dueDate->left(10), Qt::ISODate);
        if (date.isValid())
            parts.append(QStringLiteral("due ") + QLocale().toString(date, QStringLiteral("d MMM")));
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

QList<LinkedPageRow> roomPageRows(const QList<LinkedWorkItem>& documents)
{
    QList<const LinkedWorkItem*> records;
    QList<const LinkedWorkItem*> others;
    for (const LinkedWorkItem& document : documents)
        (linkedViewCallRoleRank(document.callRole) >= 0 ? records : others).append(&document);
    std::stable_sort(records.begin(), records.end(), [](const LinkedWorkItem* a, const LinkedWorkItem* b) {
        const QString at = a->callAt.value_or(QString());
        const QString bt = b->callAt.value_or(QString());
        if (at != bt)
            return at > bt;
        return linkedViewCallRoleRank(a->callRole) < linkedViewCallRoleRank(b->callRole);
    });
    QSet<QString> callTimes;
    for (const LinkedWorkItem* record : records)
        callTimes.insert(record->callAt.value_or(QString()));
    const bool dated = callTimes.size() >= 2;

    QList<LinkedPageRow> rows;
    rows.reserve(documents.size());
    for (const LinkedWorkItem* record : records)
        rows.append(LinkedPageRow{record->id, dated ? linkedViewShortCallDate(record->callAt) : std::nullopt,
                                  linkedViewCallRoleLabel(linkedViewCallRoleRank(record->callRole))});
    for (const LinkedWorkItem* other : others)
        rows.append(LinkedPageRow{other->id, std::nullopt, linkedViewOr(other->title, "Untitled document")});
    return rows;
}

QList<ChatRoom> orderConversations(const QList<ChatRoom>& rooms,
                                   const std::function<std::optional<AgentPhase>(const QString& roomId)>& phaseOf)
{
    struct Ranked
    {
        int rank;
        Instant activity;
        qsizetype index;
    };
    QList<Ranked> ranked;
    ranked.reserve(rooms.size());
    for (qsizetype i = 0; i < rooms.size(); ++i) {
        const ChatRoom& room = rooms.at(i);
        const std::optional<AgentPhase> phase = phaseOf ? phaseOf(room.id) : std::nullopt;
        int rank = 4;
        if (phase == AgentPhase::needsYou)
            rank = 0;
        else if (phase == AgentPhase::working || phase == AgentPhase::thinking)
            rank = 1;
        else if (room.unreadMentionCount >= 1)
            rank = 2;
        else if (room.unreadCount >= 1)
            rank = 3;
        ranked.append(Ranked{rank, room.lastMessageAt.value_or(room.createdAt), i});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        return b.activity < a.activity;
    });
    QList<ChatRoom> ordered;
    ordered.reserve(rooms.size());
    for (const Ranked& entry : ranked)
        ordered.append(rooms.at(entry.index));
    return ordered;
}

LinkedWorkView roomLinkedWorkView(const QList<ChatRoom>& rooms, const QString& roomId,
                                  LinkedSnapshotRead<RoomLinkedWork> tasks,
                                  LinkedSnapshotRead<RoomLinkedWork> documents)
{
    LinkedWorkView view;
    // A list that could not be loaded shows its retry line rather than an empty section.
    view.failed = (tasks.failed && !tasks.data) || (documents.failed && !documents.data);
    view.threads = threadsUnder(rooms, roomId);
    if (tasks.data) {
        for (const LinkedWorkItem& item : tasks.data->items)
            if (!item.isDocument())
                view.tasks.append(linkedViewTaskRow(item, false));
        view.tasksHaveMore = tasks.data->hasMore;
    }
    if (documents.data) {
        view.pages = roomPageRows(documents.data->documents());
        view.pagesHaveMore = documents.data->hasMore;
    }
    view.conversationsTitle = QStringLiteral("Active threads");
    view.tasksTitle = QStringLiteral("Tasks");
    view.pagesTitle = QStringLiteral("Documents");
    view.emptyText = QStringLiteral("No threads yet. Start one from any message.");
    return view;
}

LinkedWorkView taskLinkedWorkView(const QList<ChatRoom>& rooms, const std::optional<ChatRoom>& room,
                                  const std::optional<TaskLinkedFacts>& facts, const RoomLinkedWork* documents,
                                  bool goalsAllowed)
{
    LinkedWorkView view;
    view.loading = !facts;
    const QString title = facts ? facts->title.trimmed() : QString();
    if (facts && goalsAllowed)
        view.goals = facts->goals;
    PinnedConversation pinned;
    pinned.room = room;
    pinned.roomId = room ? std::optional<QString>(room->id) : std::nullopt;
    pinned.title = linkedViewOr(title, "Untitled") + QStringLiteral(" · discussion");
    view.pinned = std::move(pinned);
    if (room)
        view.threads = threadsUnder(rooms, room->id);
    if (documents) {
        view.pages = linkedViewPlainPages(documents->documents());
        view.pagesHaveMore = documents->hasMore;
    }
    view.conversationsTitle = QStringLiteral("Conversations");
    view.tasksTitle = QStringLiteral("Tasks");
    view.pagesTitle = QStringLiteral("Linked pages");
    return view;
}

LinkedWorkView documentLinkedWorkView(const QList<ChatRoom>& rooms, const QString& documentId,
                                      const std::optional<QString>& title,
                                      LinkedSnapshotRead<DocumentLinkedWork> work, bool goalsAllowed)
{
    LinkedWorkView view;
    std::optional<ChatRoom> room = documentRoomOf(rooms, documentId);
    if (!room && work.data && work.data->roomId) {
        if (const ChatRoom* held = linkedViewRoomWithId(rooms, *work.data->roomId))
            room = *held;
    }
    view.loading = !work.data && !work.failed;
    view.failed = !work.data && work.failed;
    if (work.data && goalsAllowed)
        view.goals = work.data->goals;
    PinnedConversation pinned;
    pinned.room = room;
    pinned.roomId = room ? std::optional<QString>(room->id) : (work.data ? work.data->roomId : std::nullopt);
    // Unlike a task's, a page title keeps its spaces.
    const QString shown = title && !title->trimmed().isEmpty() ? *title : QStringLiteral("Untitled");
    pinned.title = shown + QStringLiteral(" · page discussion");
    view.pinned = std::move(pinned);
    if (room)
        view.threads = threadsUnder(rooms, room->id);
    if (work.data) {
        for (const LinkedWorkItem& item : work.data->tasks)
            view.tasks.append(linkedViewTaskRow(item, true));
        view.moreTasks = work.data->moreTasks;
        view.doneTasks = work.data->doneTaskCount;
        view.morePages = work.data->morePages;
        view.pages = linkedViewPlainPages(work.data->pages);
    }
    view.conversationsTitle = QStringLiteral("Conversations");
    view.tasksTitle = QStringLiteral("Tasks");
    view.pagesTitle = QStringLiteral("Linked pages");
    return view;
}

} // namespace tolvik
