#pragma once

#include "models/library/library_node.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace tolvik {

class LibraryDocNode;
class LibraryLevels;
struct LibraryFilters;

// A page row of the flattened tree and the node it shows.
struct LibraryNodeRow
{
    int depth = 0;
    LibraryNodeRef node;
    bool expanded = false;
    // The page whose row this one hangs under; none at a top level and under sections and rooms.
    std::optional<QString> parentId;

    // "doc:" and the id for a page, the node's own id otherwise.
    QString nodeId() const;
    bool operator==(const LibraryNodeRow&) const = default;
};

enum class LibraryTail { loading, retry, more, offline };
// "LibraryTail." and the value's name.
QString libraryTailName(LibraryTail tail);

// The row after a level that is loading with nothing yet, failed, or has a further page.
struct LibraryTailRow
{
    int depth = 0; // the depth of the level's own rows
    QString levelKey;
    LibraryTail tail = LibraryTail::loading;
    bool operator==(const LibraryTailRow&) const = default;
};

using LibraryRow = std::variant<LibraryNodeRow, LibraryTailRow>;
int libraryRowDepth(const LibraryRow& row);

struct LibraryRows
{
    QList<LibraryRow> rows;
    // Every level key the walk reached, loaded or not, in the order reached.
    QStringList levelKeys;
    bool operator==(const LibraryRows&) const = default;
};

// The rows the sidebar draws: the root level and every open row's child level, depth first.
// Pure; linear in the nodes of the walked levels. `flat` (archive and trash) opens nothing.
LibraryRows flattenLibrary(const QSet<QString>& expanded, const LibraryFilters& filters, bool flat,
                           const LibraryLevels& levels, const QString& rootKey);

} // namespace tolvik
