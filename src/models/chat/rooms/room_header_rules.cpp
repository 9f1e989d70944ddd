#include "models/chat/rooms/room_header_rules.h"

#include "core/chat/pending_room_ids.h"
#include "models/chat/rooms/chat_audience.h"
#include "models/chat/rooms/chat_room.h"

#include <QRegularExpression>

#include <algorithm>

namespace tolvik {

bool isPlaceholderMemberName(const QString& name)
{
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("\\+?[0-9]+")));
    return name.startsWith(QLatin1Char('+')) || name.contains(QLatin1Char('@')) || digits.match(name).hasMatch();
}

QString summarizeMemberNames(const QStringList& names)
{
    constexpr qsizetype kMaxChars = 80;
    QStringList kept;
    for (const QString& raw : names) {
        const QString name = raw.trimmed();
        if (!name.isEmpty() && !isPlaceholderMemberName(name))
            kept.append(name);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    QStringList shown;
    qsizetype length = 0;
    for (const QString& name : kept) {
        const qsizetype next = length + (shown.isEmpty() ? 0 : 2) + name.size();
        if (!shown.isEmpty() && next > kMaxChars)
            break;
        shown.append(name);
        length = next;
    }
    QString text = shown.join(QStringLiteral(", "));
    if (shown.size() < kept.size())
        text += QStringLiteral(", +") + QString::number(kept.size() - shown.size());
    return text;
}

QString headerCountText(qint64 count)
{
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

QString embedMembersText(qint64 members)
{
    return members == 1 ? QStringLiteral("1 person") : QString::number(members) + QStringLiteral(" people");
}

bool headerOffersCall(const ChatRoom& room, bool loaded, const QList<ChatParticipant>& participants,
                      const std::optional<QString>& viewerId)
{
    if (room.externalSource || room.type == ChatRoomType::embed)
        return false;
    return !loaded || !otherPeople(participants, viewerId).isEmpty();
}

bool headerIsLocalPlaceholder(const ChatRoom& room)
{
    return room.id.startsWith(QLatin1String(kPendingStandaloneRoomPrefix));
}

bool headerShowsThreadTitle(const ChatRoom& room)
{
    return room.parentRoomId.has_value() || headerIsLocalPlaceholder(room);
}

} // namespace tolvik
