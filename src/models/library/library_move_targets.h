#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

struct LibraryTreeData;

// Where the move panel sent pages: a collection, or none for the top of the library.
struct LibraryDestination
{
    std::optional<QString> id;
    bool operator==(const LibraryDestination&) const = default;
};

// A place the move panel offers: a loaded collection with its ancestors' titles, top first.
struct LibraryMoveTarget
{
    QString id;
    QString title; // "Untitled" for an empty title
    QStringList path;
    bool operator==(const LibraryMoveTarget&) const = default;
};

struct LibraryMoveTargets
{
    // "Top of the Library": only when moving (not also adding) and nothing is typed.
    bool offerTop = false;
    QList<LibraryMoveTarget> collections;
    bool operator==(const LibraryMoveTargets&) const = default;
};

// The loaded collections (never locked or deleted) minus the pages being moved (their
// descendants stay), ordered by path then title in code-unit order, kept when their path and
// title contain the trimmed query ignoring case.
LibraryMoveTargets libraryMoveTargets(const LibraryTreeData& tree, const QStringList& movedIds, bool alsoAdd,
                                      const QString& query);

} // namespace tolvik
