#pragma once

#include "models/library/library_doc_node.h"
#include "models/library/library_node.h"
#include "models/library/library_records.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// One loaded level of the tree.
struct TreeLevel
{
    QList<LibraryNodeRef> items;
    std::optional<QString> nextCursor;
    bool loading = false;
    bool failed = false;
    // The last read got no answer: what the level holds (from the cache) stands, without a failure.
    bool offline = false;
    // Neither the server nor the cache ever gave this level, and the last read got no answer.
    bool neverAnswered = false;

    // Nothing to show yet and the backend away: the level's content is not known, not empty.
    bool notLoadedOffline() const { return neverAnswered && !loading && items.isEmpty(); }
    // Keeps the cursor.
    TreeLevel copyWith(std::optional<QList<LibraryNodeRef>> newItems, std::optional<bool> newLoading = std::nullopt,
                       std::optional<bool> newFailed = std::nullopt) const;
    bool contains(const QString& nodeId) const;
    bool operator==(const TreeLevel&) const = default;
};

// Level key -> level, in insertion order (a replaced level keeps its place).
class LibraryLevels
{
public:
    bool isEmpty() const { return _keys.isEmpty(); }
    qsizetype size() const { return _keys.size(); }
    const QStringList& keys() const { return _keys; }
    bool contains(const QString& key) const { return _levels.contains(key); }
    // nullptr when the level is not loaded.
    const TreeLevel* find(const QString& key) const;
    // The empty level when it is not loaded.
    TreeLevel value(const QString& key) const;
    void insert(const QString& key, TreeLevel level);
    void remove(const QString& key);

    bool operator==(const LibraryLevels& other) const { return _keys == other._keys && _levels == other._levels; }

private:
    QStringList _keys;
    QHash<QString, TreeLevel> _levels;
};

// The cached form of every level: {"items": [node JSON], "next_cursor"}; the flags are not kept.
QMap<QString, QString> encodeLibraryLevels(const LibraryLevels& levels);
// A cached level read back; none unless the text is a JSON object. Rows that cannot be read are
// skipped.
std::optional<TreeLevel> decodeLibraryLevel(const QString& text);

// Level keys and row ids.
namespace library_keys {
// "root:" and the lens name.
QString rootLevelKey(LibraryLens lens);
// "p:" and the parent id (a page id, or a section or room node id).
QString childLevelKey(const QString& parentId);
// "p:section:meetings", with "?source=" and the source unless it is "all" (or none).
QString meetingsLevelKey(const std::optional<QString>& source = std::nullopt);
QString recordingsLevelKey();
QString roomsLevelKey();
// "doc:" and the page id: the tree's row id of a page.
QString docNodeId(const QString& documentId);
// The parent id of a "p:" key (up to "?source="); none for a top level.
std::optional<QString> parentOfLevelKey(const QString& key);

// What fetches a level: its lens, parent and meeting source.
struct LevelRequest
{
    LibraryLens lens = LibraryLens::wiki;
    std::optional<QString> parentId;
    std::optional<QString> meetingSource;
    bool operator==(const LevelRequest&) const = default;
};
LevelRequest levelRequest(const QString& key);
} // namespace library_keys

// The latest request to reveal a row's children; the sequence grows with each request.
struct LibraryExpandRequest
{
    QString id;
    int seq = 0;
    bool operator==(const LibraryExpandRequest&) const = default;
};

// The library tree of one user in one workspace.
struct LibraryTreeData
{
    LibraryLevels levels;
    QSet<QString> pending; // node ids with a write in flight
    QStringList labels;    // the workspace's labels, most recent first
    std::optional<LibraryExpandRequest> expandRequest;

    // The first page row of that id, levels in order; none when no loaded level holds it.
    std::optional<LibraryDocNode> findDocument(const QString& id) const;
    // Every collection of the loaded levels that is neither deleted nor locked, once per id,
    // by lower-cased title.
    QList<LibraryDocNode> knownCollections() const;
    // Page id -> titles of its ancestors, the top one first, for pages listed under a page.
    QHash<QString, QStringList> breadcrumbs() const;

    bool operator==(const LibraryTreeData&) const = default;
};

} // namespace tolvik
