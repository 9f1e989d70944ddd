#include "screens/chat/utils/picker_sections.h"

#include "models/chat/rooms/chat_room.h"
#include "models/chat/threads/thread_titles.h"

namespace tolvik {

namespace {

// The needle is trimmed and lower-cased once per search, not per name.
bool pickerNameContains(const QString& name, const QString& needle)
{
    return needle.isEmpty() || name.contains(needle, Qt::CaseInsensitive);
}

} // namespace

bool nameMatchesQuery(const QString& name, const QString& query)
{
    return pickerNameContains(name, query.trimmed().toLower());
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

QStringList pickerThreadTitles(const QList<ChatRoom>& threads)
{
    QStringList titles;
    titles.reserve(threads.size());
    for (const ChatRoom& thread : threads)
        titles.append(threadListTitle(thread));
    return titles;
}

std::optional<PickerThreadNesting> nestPickerThreads(const QString& roomName, const QString& query,
                                                     const QList<ChatRoom>& threads, bool toggled,
                                                     const QStringList* titles)
{
    const bool titled = titles && titles->size() == threads.size();
    const QString needle = query.trimmed().toLower();
    const bool searching = !needle.isEmpty();
    QList<ChatRoom> matching;
    if (searching) {
        for (qsizetype i = 0; i < threads.size(); ++i) {
            const ChatRoom& thread = threads.at(i);
            if (pickerNameContains(titled ? titles->at(i) : threadListTitle(thread), needle))
                matching.append(thread);
        }
        if (matching.isEmpty() && !pickerNameContains(roomName, needle))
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
