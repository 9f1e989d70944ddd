#include "models/library/library_rows.h"

#include "models/library/library_doc_node.h"
#include "models/library/library_tree_data.h"
#include "models/library/library_view.h"

namespace tolvik {

namespace {

// One walk of the tree: the rows and keys it appends to, and what it reads.
class LibraryWalk
{
public:
    LibraryWalk(const QSet<QString>& expanded, const LibraryFilters& filters, bool flat, const LibraryLevels& levels)
        : _expanded(expanded), _filters(filters), _flat(flat), _levels(levels)
    {
    }

    void walk(const QString& key, int depth, const QSet<QString>& ancestors, const std::optional<QString>& parentId,
              const QSet<QString>& openGroups = {})
    {
        if (!_seenKeys.contains(key)) {
            _seenKeys.insert(key);
            out.levelKeys.append(key);
        }
        const TreeLevel* level = _levels.find(key);
        if (!level) {
            out.rows.append(LibraryTailRow{depth, key, LibraryTail::loading});
            return;
        }
        items(level->items, depth, ancestors, parentId, openGroups);
        tail(key, *level, depth);
    }

    LibraryRows out;

private:
    void items(const QList<LibraryNodeRef>& nodes, int depth, const QSet<QString>& ancestors,
               const std::optional<QString>& parentId, const QSet<QString>& openGroups)
    {
        // A level that lists one id several times (outside input too) opens it at its first listing
        // only: every repeat would walk the same subtree again, and repeats nest into a blow-up.
        QSet<QString> openedHere;
        for (const LibraryNodeRef& node : nodes) {
            const auto* document = node.as<LibraryDocNode>();
            if (document && !matchesLibraryFilters(*document, _filters))
                continue;
            // Only a row that may open needs its display id (most rows are leaves).
            const bool mayOpen = !_flat && node.hasChildren() && !(document && document->locked)
                                 && !(document && ancestors.contains(document->id));
            const QString displayId = !mayOpen ? QString() : document ? library_keys::docNodeId(document->id) : node.id();
            // A section or room listed inside itself (the server's answer is outside input) is not
            // opened again on that path, or the walk would never end.
            const bool expanded = mayOpen && !(!document && openGroups.contains(displayId)) && _expanded.contains(displayId)
                                  && !openedHere.contains(displayId);
            out.rows.append(LibraryNodeRow{depth, node, expanded, parentId});
            if (!expanded)
                continue;
            openedHere.insert(displayId);
            if (document) {
                // Only descending into a page copies the path.
                QSet<QString> below = ancestors;
                below.insert(document->id);
                walk(library_keys::childLevelKey(document->id), depth + 1, below, document->id, openGroups);
            } else if (displayId.startsWith(QLatin1String("section:")) || displayId.startsWith(QLatin1String("room:"))) {
                QSet<QString> groups = openGroups;
                groups.insert(displayId);
                walk(library_keys::childLevelKey(displayId), depth + 1, ancestors, std::nullopt, groups);
            }
        }
    }

    void tail(const QString& key, const TreeLevel& level, int depth)
    {
        if (level.loading && level.items.isEmpty())
            out.rows.append(LibraryTailRow{depth, key, LibraryTail::loading});
        else if (level.notLoadedOffline())
            out.rows.append(LibraryTailRow{depth, key, LibraryTail::offline});
        else if (level.failed)
            out.rows.append(LibraryTailRow{depth, key, LibraryTail::retry});
        else if (level.nextCursor && !level.loading)
            out.rows.append(LibraryTailRow{depth, key, LibraryTail::more});
    }

    const QSet<QString>& _expanded;
    const LibraryFilters& _filters;
    bool _flat;
    const LibraryLevels& _levels;
    QSet<QString> _seenKeys;
};

} // namespace

QString LibraryNodeRow::nodeId() const
{
    if (const auto* document = node.as<LibraryDocNode>())
        return library_keys::docNodeId(document->id);
    return node.id();
}

QString libraryTailName(LibraryTail tail)
{
    switch (tail) {
    case LibraryTail::loading:
        return QStringLiteral("LibraryTail.loading");
    case LibraryTail::retry:
        return QStringLiteral("LibraryTail.retry");
    case LibraryTail::more:
        return QStringLiteral("LibraryTail.more");
    case LibraryTail::offline:
        return QStringLiteral("LibraryTail.offline");
    }
    return {};
}

int libraryRowDepth(const LibraryRow& row)
{
    return std::visit([](const auto& typed) { return typed.depth; }, row);
}

LibraryRows flattenLibrary(const QSet<QString>& expanded, const LibraryFilters& filters, bool flat,
                           const LibraryLevels& levels, const QString& rootKey)
{
    LibraryWalk walk(expanded, filters, flat, levels);
    walk.walk(rootKey, 0, {}, std::nullopt);
    return std::move(walk.out);
}

} // namespace tolvik
