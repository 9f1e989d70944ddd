#include "models/library/library_doc_node.h"
#include "models/library/library_move_targets.h"
#include "models/library/library_tree_data.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

using library_keys::childLevelKey;
using library_keys::rootLevelKey;

LibraryDocNode moveFolder(const char* id, const char* title)
{
    LibraryDocNode folder;
    folder.id = QString::fromLatin1(id);
    folder.title = QString::fromLatin1(title);
    folder.kind = QStringLiteral("collection");
    folder.hasChildren = true;
    return folder;
}

TreeLevel moveLevel(QList<LibraryNodeRef> items)
{
    TreeLevel level;
    level.items = std::move(items);
    return level;
}

// Ops > Budget > Reports, with Finance, finance, a locked and a deleted collection at the top
// and a plain page; the level of Unloaded's children was never fetched.
LibraryTreeData moveTree()
{
    LibraryDocNode locked = moveFolder("l", "Locked");
    locked.locked = true;
    LibraryDocNode deleted = moveFolder("d", "Deleted");
    deleted.deletedAt = QStringLiteral("2026-01-01T00:00:00Z");
    LibraryDocNode page;
    page.id = QStringLiteral("page");
    page.title = QStringLiteral("Ops notes");
    LibraryTreeData data;
    data.levels.insert(rootLevelKey(LibraryLens::wiki),
                       moveLevel({moveFolder("ops", "Ops"), moveFolder("fin", "finance"), moveFolder("Fin", "Finance"),
                                  locked, deleted, page, moveFolder("u", "Unloaded")}));
    data.levels.insert(childLevelKey(QStringLiteral("ops")), moveLevel({moveFolder("budget", "Budget")}));
    data.levels.insert(childLevelKey(QStringLiteral("budget")), moveLevel({moveFolder("reports", "")}));
    return data;
}

QStringList targetIds(const LibraryMoveTargets& targets)
{
    QStringList ids;
    for (const LibraryMoveTarget& target : targets.collections)
        ids << target.id;
    return ids;
}

TEST(LibraryMoveTargets, OffersLoadedOpenCollectionsInPathOrderWithTheTopOnlyWhenMovingUnfiltered)
{
    const LibraryMoveTargets all = libraryMoveTargets(moveTree(), {}, false, QString());
    EXPECT_TRUE(all.offerTop);
    // Capitals sort first; paths come before their own title.
    EXPECT_EQ(targetIds(all), (QStringList{"Fin", "ops", "budget", "reports", "u", "fin"}));
    EXPECT_EQ(all.collections[3], (LibraryMoveTarget{"reports", "Untitled", {"Ops", "Budget"}}));

    EXPECT_FALSE(libraryMoveTargets(moveTree(), {}, true, QString()).offerTop);
    EXPECT_FALSE(libraryMoveTargets(moveTree(), {}, false, QStringLiteral("fin")).offerTop);
    EXPECT_TRUE(libraryMoveTargets(moveTree(), {}, false, QStringLiteral("   ")).offerTop);
}

TEST(LibraryMoveTargets, TheQueryMatchesPathAndTitleAndMovedPagesLeaveTheirDescendants)
{
    EXPECT_EQ(targetIds(libraryMoveTargets(moveTree(), {}, false, QStringLiteral("  OPS "))),
              (QStringList{"ops", "budget", "reports"}));
    EXPECT_EQ(targetIds(libraryMoveTargets(moveTree(), {}, false, QStringLiteral("ops budget"))),
              (QStringList{"budget", "reports"}));
    EXPECT_EQ(targetIds(libraryMoveTargets(moveTree(), {QStringLiteral("ops")}, false, QStringLiteral("ops"))),
              (QStringList{"budget", "reports"}));
    const LibraryMoveTargets none = libraryMoveTargets(moveTree(), {}, false, QStringLiteral("locked"));
    EXPECT_TRUE(none.collections.isEmpty());
    EXPECT_FALSE(none.offerTop);
}

} // namespace
} // namespace tolvik
