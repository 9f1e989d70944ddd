#include "models/chat/threads/thread_row.h"

#include "core/chat/thread_reference.h"
#include "core/text/display_names.h"
#include "models/agents/agent_delegation.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/rooms/embed_room_records.h"
#include "models/chat/messages/message_placements.h"

#include <QSet>

namespace tolvik {

QString threadKindIcon(ThreadRowKind kind)
{
    switch (kind) {
    case ThreadRowKind::agent: return QStringLiteral("bot");
    case ThreadRowKind::approval: return QStringLiteral("shield-check");
    case ThreadRowKind::callEnded:
    case ThreadRowKind::callLive: return QStringLiteral("phone");
    case ThreadRowKind::callMissed: return QStringLiteral("phone-missed");
    case ThreadRowKind::doc: return QStringLiteral("file-text");
    case ThreadRowKind::docComment:
    case ThreadRowKind::people: return QStringLiteral("message-circle");
    case ThreadRowKind::email: return QStringLiteral("mail");
    case ThreadRowKind::folder: return QStringLiteral("folder");
    case ThreadRowKind::goal: return QStringLiteral("target");
    case ThreadRowKind::meeting: return QStringLiteral("calendar");
    case ThreadRowKind::pr: return QStringLiteral("git-pull-request");
    case ThreadRowKind::process: return QStringLiteral("workflow");
    case ThreadRowKind::record: return QStringLiteral("database");
    case ThreadRowKind::release: return QStringLiteral("rocket");
    case ThreadRowKind::run: return QStringLiteral("play");
    case ThreadRowKind::shared: return QStringLiteral("share-2");
    case ThreadRowKind::task: return QStringLiteral("check-square");
    }
    return QStringLiteral("message-circle");
}

ThreadRowKind threadGlyphKind(const ChatMessage& message, const std::optional<ThreadReference>& reference,
                              const std::optional<QString>& homeLabel)
{
    if (AgentDelegation::fromMetadata(message.metadata ? &*message.metadata : nullptr))
        return ThreadRowKind::agent;
    if ((reference && reference->kind == ThreadReferenceKind::share) || homeLabel)
        return ThreadRowKind::shared;
    if (!message.senderExternalIdentityId && !message.isMailMessage())
        return ThreadRowKind::people;
    return ThreadRowKind::email;
}

std::optional<ThreadRowChip> recordChip(const std::optional<EmbedRecordStatus>& status)
{
    if (!status)
        return std::nullopt;
    static const QHash<QString, QString> tones{
        {QStringLiteral("neutral"), QStringLiteral("neutral")}, {QStringLiteral("info"), QStringLiteral("running")},
        {QStringLiteral("success"), QStringLiteral("success")}, {QStringLiteral("warning"), QStringLiteral("warning")},
        {QStringLiteral("danger"), QStringLiteral("failure")},
    };
    return ThreadRowChip{status->label, tones.value(status->tone, QStringLiteral("neutral"))};
}

namespace {

struct ThreadRowDelegationLook
{
    ThreadRowChip chip;
    QString ring;
};

std::optional<ThreadRowDelegationLook> threadRowDelegationLook(const std::optional<AgentDelegation>& delegation)
{
    if (!delegation || !delegation->status)
        return std::nullopt;
    static const QHash<QString, ThreadRowDelegationLook> looks{
        {QStringLiteral("running"), {{QStringLiteral("Running"), QStringLiteral("running")}, QStringLiteral("working")}},
        {QStringLiteral("completed"), {{QStringLiteral("Done"), QStringLiteral("success")}, QStringLiteral("done")}},
        {QStringLiteral("failed"), {{QStringLiteral("Failed"), QStringLiteral("failure")}, QStringLiteral("idle")}},
        {QStringLiteral("timed_out"), {{QStringLiteral("Timed out"), QStringLiteral("failure")}, QStringLiteral("idle")}},
        {QStringLiteral("cancelled"), {{QStringLiteral("Stopped"), QStringLiteral("neutral")}, QStringLiteral("idle")}},
    };
    const auto look = looks.constFind(*delegation->status);
    if (look == looks.constEnd())
        return std::nullopt;
    return *look;
}

} // namespace

ThreadRowSignal threadRowSignal(const std::optional<AgentDelegation>& delegation, const ThreadRowStatus& status)
{
    const auto* agent = std::get_if<ThreadRowAgentStatus>(&status);
    if (agent && agent->activity.phase == AgentPhase::needsYou)
        return {ThreadRowChip{QStringLiteral("Needs you"), QStringLiteral("needs-you")},
                ThreadRowState{QStringLiteral("needs-you")}};
    const auto look = threadRowDelegationLook(delegation);
    ThreadRowSignal out;
    if (look)
        out.chip = look->chip;
    if (agent)
        out.ring = ThreadRowState{QStringLiteral("working")};
    else if (look)
        out.ring = ThreadRowState{look->ring};
    return out;
}

ThreadRowStatus threadRowStatus(const std::optional<AgentActivity>& activity,
                                const std::optional<AgentDelegation>& delegation,
                                const std::optional<ThreadReplySummary>& lastReply, const QStringList& typingNames)
{
    if (!typingNames.isEmpty()) {
        QStringList firstNames;
        for (const QString& name : typingNames)
            firstNames << firstNameOf(name);
        return ThreadRowTypingStatus{chatTypingText(firstNames)};
    }
    if (activity)
        return ThreadRowAgentStatus{*activity};
    if (delegation && delegation->status == QLatin1String("running")) {
        const QString name = delegation->agentType ? agentTypeLabel(*delegation->agentType) : QStringLiteral("An agent");
        return ThreadRowAgentStatus{AgentActivity{{AgentActivityMember{false, name}}, AgentPhase::working}};
    }
    if (lastReply)
        return ThreadRowReplyStatus{*lastReply};
    return ThreadRowEmptyStatus{};
}

QString threadRootIdOf(const RoomsById& rooms, const QString& roomId)
{
    auto room = rooms.constFind(roomId);
    if (room == rooms.constEnd())
        return roomId;
    if (room->rootRoomId)
        return *room->rootRoomId;
    QSet<QString> visited{roomId};
    while (room->parentRoomId) {
        const QString& parentId = *room->parentRoomId;
        // A loop of parent links ends at the last room before it repeats.
        if (visited.contains(parentId))
            break;
        const auto parent = rooms.constFind(parentId);
        if (parent == rooms.constEnd())
            return parentId;
        visited.insert(parentId);
        room = parent;
    }
    return room->id;
}

std::optional<QString> threadHomeLabel(const RoomsById& rooms, const ChatRoom& thread,
                                       const std::optional<QString>& currentRoomId)
{
    const QString topId = thread.rootRoomId
        ? *thread.rootRoomId
        : threadRootIdOf(rooms, thread.parentRoomId.value_or(thread.id));
    const auto top = rooms.constFind(topId);
    if (top == rooms.constEnd() || top->parentRoomId || top->type == ChatRoomType::direct)
        return std::nullopt;
    if (!currentRoomId || threadRootIdOf(rooms, *currentRoomId) == topId)
        return std::nullopt;
    const QString name = top->name.value_or(QString()).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return QLatin1Char('#') + name;
}

QString threadRowLabel(bool isPrivate, qint64 mentionCount, std::optional<qint64> replyCount, const QString& title,
                       qint64 unreadCount)
{
    QStringList parts{QStringLiteral("Open thread ") + title};
    if (isPrivate)
        parts << QStringLiteral("private");
    if (const auto replies = replyCountLabel(replyCount))
        parts << *replies;
    if (unreadCount > 0)
        parts << QString::number(unreadCount) + QStringLiteral(" unread");
    if (mentionCount > 0)
        parts << QString::number(mentionCount) + (mentionCount == 1 ? QStringLiteral(" mention") : QStringLiteral(" mentions"));
    return parts.join(QStringLiteral(", "));
}

} // namespace tolvik
