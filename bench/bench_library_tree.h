#pragma once

#include "models/library/library_doc_node.h"
#include "models/library/library_tree_data.h"
#include "models/library/library_view.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace tolvik::bench {

// A wiki of kLevels loaded levels of kPerLevel pages, four wide: level m > 0 is the child level of
// row (m - 1) % 4 of level (m - 1) / 4, and every tenth level has more to load. Every parent is
// expanded, then rows from the tenth on, kExpanded ids in all. `dress` gives a page what its bench
// shows beyond its id, title, kind and whether it has children.
struct BenchLibraryTree
{
    static constexpr int kLevels = 200;
    static constexpr int kPerLevel = 50;
    static constexpr int kExpanded = 2000;

    static QString idOf(int level, int row) { return QStringLiteral("page-%1-%2").arg(level).arg(row); }

    LibraryLevels levels;
    QSet<QString> expanded;
    QString root = library_keys::rootLevelKey(LibraryLens::wiki);

    explicit BenchLibraryTree(const std::function<void(LibraryDocNode& page, int row)>& dress)
    {
        QSet<QString> parents;
        for (int m = 1; m < kLevels; ++m)
            parents.insert(idOf((m - 1) / 4, (m - 1) % 4));
        for (int m = 0; m < kLevels; ++m) {
            TreeLevel level;
            for (int j = 0; j < kPerLevel; ++j) {
                LibraryDocNode node;
                node.id = idOf(m, j);
                node.title = QStringLiteral("Page %1 of %2").arg(j).arg(m);
                node.kind = j % 5 ? std::optional<QString>() : QStringLiteral("collection");
                dress(node, j);
                node.hasChildren = parents.contains(node.id);
                level.items.append(node);
            }
            level.nextCursor = m % 10 ? std::optional<QString>() : QStringLiteral("50");
            const QString key = m == 0 ? root : library_keys::childLevelKey(idOf((m - 1) / 4, (m - 1) % 4));
            levels.insert(key, std::move(level));
        }
        for (const QString& parent : parents)
            expanded.insert(library_keys::docNodeId(parent));
        for (int n = 0; expanded.size() < kExpanded; ++n)
            expanded.insert(library_keys::docNodeId(idOf(n % kLevels, 10 + n / kLevels)));
    }
};

} // namespace tolvik::bench
