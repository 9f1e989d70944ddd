#include "models/library/library_move_targets.h"

#include "models/library/library_doc_node.h"
#include "models/library/library_tree_data.h"

#include <algorithm>

namespace tolvik {

LibraryMoveTargets libraryMoveTargets(const LibraryTreeData& tree, const QStringList& movedIds, bool alsoAdd,
                                      const QString& query)
{
    const QString wanted = query.trimmed().toLower();
    const QHash<QString, QStringList> paths = tree.breadcrumbs();
    struct Keyed
    {
        QString sortKey;
        LibraryMoveTarget target;
    };
    QList<Keyed> keyed;
    for (const LibraryDocNode& collection : tree.knownCollections()) {
        if (movedIds.contains(collection.id))
            continue;
        LibraryMoveTarget target{collection.id, collection.title, paths.value(collection.id)};
        QString sortKey = (QStringList(target.path) << collection.title).join(QChar(0));
        if (target.title.isEmpty())
            target.title = QStringLiteral("Untitled");
        keyed.append({std::move(sortKey), std::move(target)});
    }
    // Plain code-unit order: capitals before small letters.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.sortKey < b.sortKey; });

    LibraryMoveTargets out;
    out.offerTop = !alsoAdd && wanted.isEmpty();
    for (Keyed& entry : keyed) {
        if (!wanted.isEmpty()) {
            const QString haystack = (QStringList(entry.target.path) << entry.target.title).join(QLatin1Char(' ')).toLower();
            if (!haystack.contains(wanted))
                continue;
        }
        out.collections.append(std::move(entry.target));
    }
    return out;
}

} // namespace tolvik
