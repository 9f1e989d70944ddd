#include "models/tasks/list/duplicate_task_titles.h"

#include "utils/time/iso_time.h"

#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <vector>

namespace tolvik {

namespace {

QString duplicateTitlesNormalised(const QString& title)
{
    return title.trimmed().toLower();
}

} // namespace

std::optional<QString> firstDuplicateTopLevelTitle(const QList<Task>& tasks, const QStringList& candidates)
{
    QSet<QString> topLevel;
    for (const Task& task : tasks) {
        if (task->parentLinkIds.isEmpty())
            topLevel.insert(duplicateTitlesNormalised(task->title));
    }
    for (const QString& candidate : candidates) {
        const QString normalised = duplicateTitlesNormalised(candidate);
        if (!normalised.isEmpty() && topLevel.contains(normalised))
            return candidate;
    }
    return std::nullopt;
}

QString duplicateTaskKey(const QString& title)
{
    return duplicateTitlesNormalised(title);
}

int duplicateTaskCompleteness(const Task& task)
{
    return (task->priority != TaskPriority::none ? 1 : 0) + (task->dueDate ? 1 : 0)
           + (task->description.trimmed().isEmpty() ? 0 : 1);
}

namespace {

// FNV-1a over UTF-16 units.
constexpr quint64 kDuplicateHashSeed = 14695981039346656037ull;
constexpr quint64 kDuplicateHashPrime = 1099511628211ull;

quint64 duplicateUnitsHash(const QChar* begin, const QChar* end)
{
    quint64 hash = kDuplicateHashSeed;
    for (const QChar* at = begin; at != end; ++at) {
        hash ^= at->unicode();
        hash *= kDuplicateHashPrime;
    }
    return hash;
}

// The hash of duplicateTaskKey(title) (0 for an empty key), without making the key when the title
// is plain ASCII: the store's titles are keyed without an allocation each.
quint64 duplicateKeyHash(const QString& title)
{
    const QChar* begin = title.constData();
    const QChar* end = begin + title.size();
    bool ascii = true;
    for (const QChar* at = begin; at != end; ++at)
        if (at->unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (!ascii) {
        const QString key = duplicateTitlesNormalised(title);
        return key.isEmpty() ? 0 : duplicateUnitsHash(key.constData(), key.constData() + key.size());
    }
    while (begin != end && begin->isSpace())
        ++begin;
    while (end != begin && (end - 1)->isSpace())
        --end;
    if (begin == end)
        return 0;
    quint64 hash = kDuplicateHashSeed;
    for (const QChar* at = begin; at != end; ++at) {
        char16_t unit = at->unicode();
        if (unit >= u'A' && unit <= u'Z')
            unit = char16_t(unit + 32);
        hash ^= unit;
        hash *= kDuplicateHashPrime;
    }
    return hash == 0 ? 1 : hash;
}

} // namespace

QList<DuplicateTaskGroup> findDuplicateTaskGroups(const QList<Task>& tasks)
{
    // Keyed by a hash first; only tasks whose hash repeats get their key made and compared.
    struct Hashed
    {
        quint64 hash;
        qsizetype index;
    };
    std::vector<Hashed> hashed;
    hashed.reserve(size_t(tasks.size()));
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const Task& task = tasks[i];
        if (!task->parentLinkIds.isEmpty() || task->deletedAt)
            continue;
        if (const quint64 hash = duplicateKeyHash(task->title))
            hashed.push_back({hash, i});
    }
    std::sort(hashed.begin(), hashed.end(), [](const Hashed& a, const Hashed& b) {
        return a.hash != b.hash ? a.hash < b.hash : a.index < b.index;
    });

    struct Found
    {
        qsizetype firstIndex;
        QList<Task> members; // in store order
    };
    std::vector<Found> found;
    for (size_t run = 0; run < hashed.size();) {
        size_t next = run + 1;
        while (next < hashed.size() && hashed[next].hash == hashed[run].hash)
            ++next;
        if (next - run >= 2) {
            // Equal hashes, most likely one key: split by the real key, in store order.
            QList<QString> keys;
            std::vector<Found> split;
            for (size_t at = run; at < next; ++at) {
                const QString key = duplicateTitlesNormalised(tasks[hashed[at].index]->title);
                const qsizetype slot = keys.indexOf(key);
                if (slot < 0) {
                    keys.append(key);
                    split.push_back({hashed[at].index, {tasks[hashed[at].index]}});
                } else {
                    split[size_t(slot)].members.append(tasks[hashed[at].index]);
                }
            }
            for (Found& one : split)
                if (one.members.size() >= 2)
                    found.push_back(std::move(one));
        }
        run = next;
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.members.size() != b.members.size())
            return a.members.size() > b.members.size();
        return a.firstIndex < b.firstIndex;
    });

    QList<DuplicateTaskGroup> groups;
    groups.reserve(qsizetype(found.size()));
    for (Found& one : found) {
        std::stable_sort(one.members.begin(), one.members.end(), [](const Task& a, const Task& b) {
            const int scoreA = duplicateTaskCompleteness(a);
            const int scoreB = duplicateTaskCompleteness(b);
            if (scoreA != scoreB)
                return scoreA > scoreB;
            return a->createdAt < b->createdAt;
        });
        DuplicateTaskGroup group;
        group.title = one.members.first()->title;
        group.keepId = one.members.first()->id;
        group.tasks = std::move(one.members);
        groups.append(std::move(group));
    }
    return groups;
}

QString duplicateTaskMeta(const Task& task)
{
    QStringList parts{QLocale::c().toString(toLocalDateTime(task->createdAt), QStringLiteral("MMM d, yyyy"))};
    if (!task->description.trimmed().isEmpty())
        parts << QStringLiteral("has notes");
    const qint64 subtasks = task->subtaskCount.value_or(0);
    if (subtasks > 0)
        parts << QString::number(subtasks) + (subtasks == 1 ? QStringLiteral(" subtask") : QStringLiteral(" subtasks"));
    return parts.join(QStringLiteral(" \u00B7 "));
}

} // namespace tolvik
