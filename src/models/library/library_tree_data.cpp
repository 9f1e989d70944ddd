#include "models/library/library_tree_data.h"

#include "utils/json/json.h"
#include "utils/async/cpu_pool.h"
#include "utils/json/json_read.h"
#include "utils/json/json_writer.h"

#include <algorithm>
#include <vector>

namespace tolvik {

namespace {

const QString kRootPrefix = QStringLiteral("root:");
const QString kChildPrefix = QStringLiteral("p:");
const QString kSourceMark = QStringLiteral("?source=");

} // namespace

TreeLevel TreeLevel::copyWith(std::optional<QList<LibraryNodeRef>> newItems, std::optional<bool> newLoading,
                              std::optional<bool> newFailed) const
{
    TreeLevel copy = *this;
    if (newItems)
        copy.items = *std::move(newItems);
    if (newLoading)
        copy.loading = *newLoading;
    if (newFailed)
        copy.failed = *newFailed;
    return copy;
}

bool TreeLevel::contains(const QString& nodeId) const
{
    return std::any_of(items.cbegin(), items.cend(), [&](const LibraryNodeRef& node) { return node.id() == nodeId; });
}

const TreeLevel* LibraryLevels::find(const QString& key) const
{
    const auto it = _levels.constFind(key);
    return it == _levels.cend() ? nullptr : &it.value();
}

TreeLevel LibraryLevels::value(const QString& key) const
{
    const TreeLevel* level = find(key);
    return level ? *level : TreeLevel{};
}

void LibraryLevels::insert(const QString& key, TreeLevel level)
{
    if (!_levels.contains(key))
        _keys.append(key);
    _levels.insert(key, std::move(level));
}

void LibraryLevels::remove(const QString& key)
{
    if (_levels.remove(key) > 0)
        _keys.removeOne(key);
}

QMap<QString, QString> encodeLibraryLevels(const LibraryLevels& levels)
{
    // Levels are independent: a large tree is written by the CPU pool's threads side by side.
    const QStringList& keys = levels.keys();
    std::vector<QString> texts(static_cast<std::size_t>(keys.size()));
    runPartsOnPool(keys.size(), [&](qsizetype part) {
        const TreeLevel* level = levels.find(keys[part]);
        // Written as text node by node: the same object as {"items": [...], "next_cursor": ...}
        // without building the level's tree first.
        JsonWriter out(level->items.size() * 512 + 64);
        out.beginObject();
        out.key("items");
        out.beginArray();
        for (const LibraryNodeRef& node : level->items)
            node->writeJson(out);
        out.endArray();
        out.key("next_cursor");
        out.textOrNull(level->nextCursor);
        out.endObject();
        texts[static_cast<std::size_t>(part)] = QString::fromUtf8(out.take());
    });
    QMap<QString, QString> out;
    for (qsizetype at = 0; at < keys.size(); ++at)
        out.insert(keys[at], std::move(texts[static_cast<std::size_t>(at)]));
    return out;
}

std::optional<TreeLevel> decodeLibraryLevel(const QString& text)
{
    const Json stored = Json::parse(text.toStdString(), nullptr, false);
    if (!stored.is_object())
        return std::nullopt;
    const LibraryPage page = LibraryPage::fromJson(stored);
    TreeLevel level;
    level.items = page.items;
    level.nextCursor = page.nextCursor;
    return level;
}

namespace library_keys {

QString rootLevelKey(LibraryLens lens)
{
    return kRootPrefix + libraryLensName(lens);
}

QString childLevelKey(const QString& parentId)
{
    return kChildPrefix + parentId;
}

QString meetingsLevelKey(const std::optional<QString>& source)
{
    const QString key = childLevelKey(QStringLiteral("section:meetings"));
    if (!source || source->isEmpty() || *source == QLatin1String("all"))
        return key;
    return key + kSourceMark + *source;
}

QString recordingsLevelKey()
{
    return childLevelKey(QStringLiteral("section:recordings"));
}

QString roomsLevelKey()
{
    return childLevelKey(QStringLiteral("section:rooms"));
}

QString docNodeId(const QString& documentId)
{
    return QStringLiteral("doc:") + documentId;
}

std::optional<QString> parentOfLevelKey(const QString& key)
{
    if (!key.startsWith(kChildPrefix))
        return std::nullopt;
    QString rest = key.mid(kChildPrefix.size());
    if (const qsizetype mark = rest.indexOf(kSourceMark); mark >= 0)
        rest.truncate(mark);
    return rest;
}

LevelRequest levelRequest(const QString& key)
{
    LevelRequest request;
    if (key.startsWith(kRootPrefix)) {
        request.lens = libraryLensParse(key.mid(kRootPrefix.size()));
        return request;
    }
    request.parentId = parentOfLevelKey(key);
    if (const qsizetype mark = key.indexOf(kSourceMark); mark >= 0 && key.startsWith(kChildPrefix))
        request.meetingSource = key.mid(mark + kSourceMark.size());
    return request;
}

} // namespace library_keys

std::optional<LibraryDocNode> LibraryTreeData::findDocument(const QString& id) const
{
    for (const QString& key : levels.keys())
        for (const LibraryNodeRef& node : levels.find(key)->items)
            if (const auto* document = node.as<LibraryDocNode>(); document && document->id == id)
                return *document;
    return std::nullopt;
}

QList<LibraryDocNode> LibraryTreeData::knownCollections() const
{
    QList<LibraryDocNode> found;
    QHash<QString, qsizetype> placeOf;
    for (const QString& key : levels.keys()) {
        for (const LibraryNodeRef& node : levels.find(key)->items) {
            const auto* document = node.as<LibraryDocNode>();
            if (!document || !document->isCollection() || document->deletedAt || document->locked)
                continue;
            if (const auto it = placeOf.constFind(document->id); it != placeOf.cend()) {
                found[*it] = *document;
                continue;
            }
            placeOf.insert(document->id, found.size());
            found.append(*document);
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const LibraryDocNode& a, const LibraryDocNode& b) {
        return a.title.toLower() < b.title.toLower();
    });
    return found;
}

QHash<QString, QStringList> LibraryTreeData::breadcrumbs() const
{
    QHash<QString, QString> parentOf;
    QStringList recorded;
    QHash<QString, QString> titleOf;
    for (const QString& key : levels.keys()) {
        const std::optional<QString> parent = library_keys::parentOfLevelKey(key);
        const bool underPage = parent && !parent->startsWith(QLatin1String("section:"))
                               && !parent->startsWith(QLatin1String("room:"));
        for (const LibraryNodeRef& node : levels.find(key)->items) {
            const auto* document = node.as<LibraryDocNode>();
            if (!document)
                continue;
            if (!titleOf.contains(document->id))
                titleOf.insert(document->id, document->title);
            if (underPage && !parentOf.contains(document->id)) {
                parentOf.insert(document->id, *parent);
                recorded.append(document->id);
            }
        }
    }
    QHash<QString, QStringList> paths;
    for (const QString& id : recorded) {
        QStringList path;
        QSet<QString> visited{id};
        for (auto it = parentOf.constFind(id); it != parentOf.cend(); it = parentOf.constFind(*it)) {
            const QString& parent = *it;
            if (visited.contains(parent))
                break; // a loop closes here
            visited.insert(parent);
            const QString title = titleOf.value(parent);
            path.prepend(title.isEmpty() ? QStringLiteral("Untitled") : title);
        }
        paths.insert(id, path);
    }
    return paths;
}

} // namespace tolvik
