#include "models/chat/threads/thread_share_rules.h"

#include "models/chat/rooms/chat_room.h"
#include "utils/json/json_read.h"
#include "utils/paths/url_parts.h"

#include <QRegularExpression>

#include <algorithm>

namespace tolvik {

namespace {

QString threadShareCount(qint64 count, const QString& one, const QString& many)
{
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}

} // namespace

bool threadIsSeparate(const ChatRoom& thread)
{
    return thread.parentRoomId.has_value() && !thread.inheritsMembership;
}

QString threadShareTitle(const QString& heldTitle)
{
    return heldTitle == QLatin1String("Thread") ? QStringLiteral("Untitled") : heldTitle;
}

QString threadShareParentTitle(const ChatRoom& thread, const std::optional<QString>& assistantTitle,
                               const std::optional<ChatRoom>& parent, const QString& fallback)
{
    if (!thread.parentRoomId)
        return fallback;
    QString title;
    if (assistantTitle)
        title = *assistantTitle;
    else if (parent && parent->name)
        title = *parent->name;
    title = title.trimmed();
    return title.isEmpty() ? fallback : title;
}

QString threadSharePath(const ChatRoom& thread)
{
    const std::optional<QString> root = thread.rootRoomId ? thread.rootRoomId : thread.parentRoomId;
    if (!root || root->isEmpty() || *root == thread.id)
        return QStringLiteral("/app/chat/") + encodeLinkId(thread.id);
    return QStringLiteral("/app/chat/") + encodeLinkId(*root) + QStringLiteral("?thread=") + encodeLinkId(thread.id);
}

std::optional<QString> threadShareTeamId(const ChatRoom& thread, const std::optional<QString>& personalTeamId)
{
    if (thread.teamId && personalTeamId && *thread.teamId == *personalTeamId)
        return std::nullopt;
    return thread.teamId;
}

QString threadShareReason(const QString& failureText)
{
    QString text = failureText;
    const qsizetype at = text.indexOf(QLatin1String("Exception: "));
    if (at >= 0)
        text.remove(at, 11);
    text = text.trimmed();
    return text.isEmpty() ? QStringLiteral("Couldn't share this. Nothing was changed.") : text;
}

QString threadSharedSentence(const Json& answer)
{
    const qint64 granted = JsonRead::integer(answer, "actors_granted").value_or(0);
    if (granted <= 0)
        return QStringLiteral("Shared. Everyone there already had access.");
    return QStringLiteral("Shared with ") + QString::number(granted) + QStringLiteral(" more ")
           + (granted == 1 ? QStringLiteral("person") : QStringLiteral("people")) + QLatin1Char('.');
}

QString threadUnsharedSentence(qsizetype removed)
{
    if (removed <= 0)
        return QStringLiteral("Unshared. Everyone there still has access another way.");
    return QStringLiteral("Unshared. ") + threadShareCount(removed, QStringLiteral("person"), QStringLiteral("people"))
           + QStringLiteral(" can no longer see it.");
}

bool threadShareIsEmail(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return pattern.match(text).hasMatch();
}

QList<Json> threadShareListedPlacements(const QList<Json>& placements)
{
    QList<Json> listed;
    for (const Json& placement : placements) {
        if (JsonRead::text(placement, "placement_kind") != QLatin1String("origin"))
            listed.append(placement);
    }
    return listed;
}

QString threadSharePlacementTitle(const Json& placement, const QList<ChatRoom>& rooms)
{
    const std::optional<QString> container = JsonRead::text(placement, "container_room_id");
    if (container) {
        for (const ChatRoom& room : rooms) {
            if (room.id == *container && room.name && !room.name->isEmpty())
                return *room.name;
        }
    }
    return QStringLiteral("A chat you're not in");
}

bool threadShareViewerMayAdd(const QList<ChatParticipant>& participants, const std::optional<QString>& viewerId)
{
    if (!viewerId)
        return false;
    for (const ChatParticipant& participant : participants) {
        if (participant.id == *viewerId)
            return !participant.isExternalMember() && participant.accessLevel != QLatin1String("view");
    }
    return false;
}

QList<ChatParticipant> threadShareSeatOrder(const QList<ChatParticipant>& participants,
                                            const std::optional<QString>& viewerId,
                                            const std::optional<QString>& ownAssistantId)
{
    const auto rank = [&](const ChatParticipant& participant) {
        if (viewerId && participant.id == *viewerId)
            return 0;
        if (!participant.isAgent())
            return 1;
        if (ownAssistantId && participant.id == *ownAssistantId)
            return 2;
        return 3;
    };
    QList<ChatParticipant> ordered = participants;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const ChatParticipant& a, const ChatParticipant& b) { return rank(a) < rank(b); });
    return ordered;
}

QList<ChatRoom> threadShareChatOffers(const QList<ChatRoom>& rooms, const ChatRoom& thread, const QString& needle)
{
    const std::optional<QString> root = thread.rootRoomId ? thread.rootRoomId : thread.parentRoomId;
    QList<ChatRoom> offers;
    for (const ChatRoom& room : rooms) {
        if (room.parentRoomId || (root && room.id == *root) || room.type == ChatRoomType::assistant)
            continue;
        if (room.name.value_or(QString()).toLower().contains(needle))
            offers.append(room);
    }
    return offers;
}

std::optional<QString> threadShareAddressOffer(const QString& needle, bool separate, const QList<User>& listed)
{
    if (!separate || !threadShareIsEmail(needle))
        return std::nullopt;
    for (const User& user : listed) {
        if (user.email.toLower() == needle)
            return std::nullopt;
    }
    return needle;
}

QString threadShareNameOf(const User& user)
{
    return user.displayName.isEmpty() ? user.email : user.displayName;
}

} // namespace tolvik
