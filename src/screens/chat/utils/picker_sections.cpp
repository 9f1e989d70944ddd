#include "screens/chat/utils/picker_sections.h"

#include "models/chat/thread_titles.h"

namespace tolvik {

bool nameMatchesQuery(const QString& name, const QString& query)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return true;
    return name.toLower().contains(needle);
}

QString sectionKeyForRoom(const QSet<QString>& workspaceTeamIds, const QSet<QString>& personalTeamIds,
                          const std::optional<QString>& teamId)
{
    if (!teamId || personalTeamIds.contains(*teamId))
        return QString::fromLatin1(kPersonalPickerSection);
    if (workspaceTeamIds.contains(*teamId))
        return *teamId;
    return QString::fromLatin1(kOtherPickerSection);
}

QStringList orderSectionKeys(const QSet<QString>& presentKeys, const QStringList& workspaceOrder,
                             const QString& activeWorkspace)
{
    const QString personal = QString::fromLatin1(kPersonalPickerSection);
    const QString other = QString::fromLatin1(kOtherPickerSection);
    QStringList keys;
    if (presentKeys.contains(personal))
        keys.append(personal);
    for (const QString& id : workspaceOrder) {
        if (presentKeys.contains(id) && !keys.contains(id))
            keys.append(id);
    }
    if (presentKeys.contains(other))
        keys.append(other);
    const QString active = activeWorkspace == QLatin1String("personal") ? personal : activeWorkspace;
    const qsizetype at = keys.indexOf(active);
    if (at > 0)
        keys.move(at, 0);
    return keys;
}

std::optional<PickerThreadNesting> nestPickerThreads(const QString& roomName, const QString& query,
                                                     const QList<ChatRoom>& threads, bool toggled)
{
    const bool searching = !query.trimmed().isEmpty();
    QList<ChatRoom> matching;
    if (searching) {
        for (const ChatRoom& thread : threads) {
            if (nameMatchesQuery(threadListTitle(thread), query))
                matching.append(thread);
        }
        if (matching.isEmpty() && !nameMatchesQuery(roomName, query))
            return std::nullopt;
    }
    PickerThreadNesting nesting;
    nesting.threads = threads;
    nesting.showThreads = !threads.isEmpty() && (!matching.isEmpty() != toggled);
    if (nesting.showThreads)
        nesting.visibleThreads = matching.isEmpty() ? threads : matching;
    return nesting;
}

} // namespace tolvik
