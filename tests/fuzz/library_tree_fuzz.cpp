// The library tree's level JSON: a page envelope, a cached level and every node kind, and the
// similar-pages, organise and collection overview answers. Any JSON reads without throwing; every node writes back as itself, and so does a whole level through
// the cache's form; the rows of any loaded levels flatten without reaching a level twice on one
// path.
#include "support/fuzz_support.h"

#include "models/library/library_doc_node.h"
#include "models/library/library_nodes.h"
#include "models/library/library_overview.h"
#include "models/library/library_records.h"
#include "models/library/library_rows.h"
#include "models/library/library_tree_data.h"
#include "models/library/library_view.h"

#include "models/common/record_json.h"

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tolvik;
    const std::optional<Json> json = fuzz::json(data, size);
    if (!json)
        return 0;
    const LibraryPage page = LibraryPage::fromJson(*json);
    for (const LibraryNodeRef& node : page.items) {
        const Json written = node->toJson();
        if (!(LibraryNode::fromJson(written) == node))
            fuzz::fail("a tree node that does not read back as itself", QString::fromStdString(written.dump()));
        if (node.kind() == LibraryNodeKind::roomItem && written.contains("has_children"))
            fuzz::fail("a room item that writes has_children", node.id());
    }
    if (page.labels)
        for (const QString& label : *page.labels)
            (void)label.size();
    // The other library answers read from the same input.
    const SimilarDocument similar = SimilarDocument::fromJson(*json);
    if (similar.settled && similar.settled != QLatin1String("keep_both") && similar.settled != QLatin1String("link"))
        fuzz::fail("a similar page settled another way", *similar.settled);
    const OrganiseStart start = OrganiseStart::fromJson(*json);
    if (start.roomId && start.roomId->isEmpty())
        fuzz::fail("an organise answer with an empty room", start.message);
    try {
        // An overview reads whole or not at all; renaming one of its pages touches nothing else.
        const LibraryOverview overview = LibraryOverview::fromJson(*json);
        const LibraryOverview renamed = retitleOverview(overview, overview.documentId, QStringLiteral("renamed"));
        if (renamed.linkedGoals != overview.linkedGoals || renamed.archivedCount != overview.archivedCount ||
            renamed.group != overview.group || renamed.processes.more != overview.processes.more ||
            renamed.recent.size() != overview.recent.size())
            fuzz::fail("a renamed overview that changed more than titles", overview.documentId);
    } catch (const RecordFormatError&) {
        // An unreadable overview keeps the last one shown.
    }

    // The level as the cache keeps it, and back.
    LibraryLevels levels;
    TreeLevel level;
    level.items = page.items;
    level.nextCursor = page.nextCursor;
    const QString root = library_keys::rootLevelKey(LibraryLens::wiki);
    levels.insert(root, level);
    // The first rows also open onto the same level again, so the walk meets itself on every path.
    constexpr qsizetype kOpened = 4;
    QSet<QString> expanded;
    for (qsizetype at = 0; at < page.items.size() && at < kOpened; ++at) {
        const LibraryNodeRef& node = page.items[at];
        levels.insert(library_keys::childLevelKey(node.id()), level);
        expanded.insert(node.isDocument() ? library_keys::docNodeId(node.id()) : node.id());
    }
    const QMap<QString, QString> cached = encodeLibraryLevels(levels);
    const std::optional<TreeLevel> back = decodeLibraryLevel(cached.value(root));
    if (!back || back->items != level.items || back->nextCursor != level.nextCursor)
        fuzz::fail("a level that does not come back from the cache", cached.value(root));

    const LibraryRows rows = flattenLibrary(expanded, LibraryFilters{}, false, levels, root);
    // No row opens twice on one path, so at most 1 + 4 + 4*3 + 4*3*2 + 4! walks of the level.
    if (rows.rows.size() > (page.items.size() + 1) * 65)
        fuzz::fail("a flattened tree larger than its levels allow", QString::number(rows.rows.size()));
    return 0;
}
