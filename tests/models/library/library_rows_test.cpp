#include "models/library/library_doc_node.h"
#include "models/library/library_nodes.h"
#include "models/library/library_rows.h"
#include "models/library/library_tree_data.h"
#include "models/library/library_view.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

using library_keys::childLevelKey;
using library_keys::docNodeId;
using library_keys::rootLevelKey;

LibraryDocNode libraryPage(const char* id, bool hasChildren = false, const char* title = "")
{
    LibraryDocNode page;
    page.id = QString::fromLatin1(id);
    page.title = QString::fromLatin1(title);
    page.hasChildren = hasChildren;
    return page;
}

LibrarySectionNode librarySection(const char* name)
{
    LibrarySectionNode section;
    section.section = QString::fromLatin1(name);
    section.id = QStringLiteral("section:") + section.section;
    return section;
}

TreeLevel libraryLevel(QList<LibraryNodeRef> items, std::optional<QString> cursor = std::nullopt)
{
    TreeLevel level;
    level.items = std::move(items);
    level.nextCursor = std::move(cursor);
    return level;
}

// "id@depth" for node rows (with "+" when expanded and "<parent" when under a page), "~tail@depth".
QStringList libraryRowsText(const LibraryRows& rows)
{
    QStringList out;
    for (const LibraryRow& row : rows.rows) {
        if (const auto* node = std::get_if<LibraryNodeRow>(&row)) {
            QString text = node->nodeId() + QLatin1Char('@') + QString::number(node->depth);
            if (node->expanded)
                text += QLatin1Char('+');
            if (node->parentId)
                text += QLatin1Char('<') + *node->parentId;
            out << text;
        } else {
            const auto& tail = std::get<LibraryTailRow>(row);
            out << libraryTailName(tail.tail).mid(12) + QLatin1Char('@') + QString::number(tail.depth);
        }
    }
    return out;
}

const QString kRoot = rootLevelKey(LibraryLens::wiki);

TEST(FlattenLibrary, NoRootLevelIsOneLoadingTail)
{
    const LibraryRows rows = flattenLibrary({docNodeId("a")}, LibraryFilters{}, false, LibraryLevels{}, kRoot);
    ASSERT_EQ(rows.rows.size(), 1);
    const auto& tail = std::get<LibraryTailRow>(rows.rows[0]);
    EXPECT_EQ(tail.tail, LibraryTail::loading);
    EXPECT_EQ(tail.depth, 0);
    EXPECT_EQ(tail.levelKey, kRoot);
    EXPECT_EQ(rows.levelKeys, QStringList{kRoot});
}

TEST(FlattenLibrary, OpensExpandedRowsDepthFirstWithTheirParents)
{
    LibraryLevels levels;
    levels.insert(kRoot, libraryLevel({libraryPage("a", true), librarySection("pinned"), libraryPage("z")}));
    levels.insert(childLevelKey("a"), libraryLevel({libraryPage("b", true)}));
    levels.insert(childLevelKey("section:pinned"), libraryLevel({libraryPage("c")}, QStringLiteral("cur")));
    const QSet<QString> open{docNodeId("a"), docNodeId("b"), QStringLiteral("section:pinned")};

    const LibraryRows rows = flattenLibrary(open, LibraryFilters{}, false, levels, kRoot);
    EXPECT_EQ(libraryRowsText(rows), (QStringList{"doc:a@0+", "doc:b@1+<a", "loading@2", "section:pinned@0+",
                                                  "doc:c@1", "more@1", "doc:z@0"}));
    EXPECT_EQ(rows.levelKeys,
              (QStringList{kRoot, childLevelKey("a"), childLevelKey("b"), childLevelKey("section:pinned")}));

    const LibraryRows flat = flattenLibrary(open, LibraryFilters{}, true, levels, kRoot);
    EXPECT_EQ(libraryRowsText(flat), (QStringList{"doc:a@0", "section:pinned@0", "doc:z@0"}));
    EXPECT_EQ(flat.levelKeys, QStringList{kRoot});
}

TEST(FlattenLibrary, APageUnderItsOwnDescendantEndsTheWalkThere)
{
    // a holds b, and b holds a again through a second parent.
    LibraryLevels levels;
    levels.insert(kRoot, libraryLevel({libraryPage("a", true)}));
    levels.insert(childLevelKey("a"), libraryLevel({libraryPage("b", true)}));
    levels.insert(childLevelKey("b"), libraryLevel({libraryPage("a", true)}));
    const LibraryRows rows = flattenLibrary({docNodeId("a"), docNodeId("b")}, LibraryFilters{}, false, levels, kRoot);
    EXPECT_EQ(libraryRowsText(rows), (QStringList{"doc:a@0+", "doc:b@1+<a", "doc:a@2<b"}));
}

TEST(FlattenLibrary, ASectionListedInsideItselfOpensOncePerPath)
{
    LibraryLevels levels;
    levels.insert(kRoot, libraryLevel({librarySection("pinned")}));
    levels.insert(childLevelKey("section:pinned"), libraryLevel({librarySection("pinned"), libraryPage("p")}));
    const LibraryRows rows = flattenLibrary({QStringLiteral("section:pinned")}, LibraryFilters{}, false, levels, kRoot);
    EXPECT_EQ(libraryRowsText(rows), (QStringList{"section:pinned@0+", "section:pinned@1", "doc:p@1"}));
}

TEST(FlattenLibrary, AnIdListedSeveralTimesInOneLevelOpensOnlyAtItsFirstListing)
{
    // Four rooms, each listed eight times, in a level that every room's own level repeats.
    QList<LibraryNodeRef> items;
    QSet<QString> open;
    for (int copy = 0; copy < 8; ++copy) {
        for (const char* name : {"a", "b", "c", "d"}) {
            LibraryRoomNode room;
            room.id = QStringLiteral("room:") + QLatin1String(name);
            room.roomId = QLatin1String(name);
            items.append(room);
            open.insert(room.id);
        }
    }
    LibraryLevels levels;
    levels.insert(kRoot, libraryLevel(items));
    for (const char* name : {"a", "b", "c", "d"})
        levels.insert(childLevelKey(QStringLiteral("room:") + QLatin1String(name)), libraryLevel(items));

    const LibraryRows rows = flattenLibrary(open, LibraryFilters{}, false, levels, kRoot);
    // Each room opens once per level on a path, the path never holds a room twice: 1 + 4 + 12 + 24 + 24 levels.
    EXPECT_EQ(rows.rows.size(), 65 * items.size());
    EXPECT_LE(rows.rows.size(), (items.size() + 1) * 65);
    qsizetype openRows = 0;
    for (const LibraryRow& row : rows.rows) {
        if (const auto* node = std::get_if<LibraryNodeRow>(&row))
            openRows += node->expanded ? 1 : 0;
    }
    EXPECT_EQ(openRows, 64);

    // A page listed twice shows twice, its subtree under the first only.
    LibraryLevels pages;
    pages.insert(kRoot, libraryLevel({libraryPage("p", true), libraryPage("q"), libraryPage("p", true)}));
    pages.insert(childLevelKey("p"), libraryLevel({libraryPage("child")}));
    EXPECT_EQ(libraryRowsText(flattenLibrary({docNodeId("p")}, LibraryFilters{}, false, pages, kRoot)),
              (QStringList{"doc:p@0+", "doc:child@1<p", "doc:q@0", "doc:p@0"}));
}

TEST(FlattenLibrary, APageUnderTwoOpenParentsIsListedUnderEach)
{
    LibraryLevels levels;
    levels.insert(kRoot, libraryLevel({libraryPage("p", true), libraryPage("q", true)}));
    levels.insert(childLevelKey("p"), libraryLevel({libraryPage("shared")}));
    levels.insert(childLevelKey("q"), libraryLevel({libraryPage("shared")}));
    const LibraryRows rows = flattenLibrary({docNodeId("p"), docNodeId("q")}, LibraryFilters{}, false, levels, kRoot);
    EXPECT_EQ(libraryRowsText(rows), (QStringList{"doc:p@0+", "doc:shared@1<p", "doc:q@0+", "doc:shared@1<q"}));
}

TEST(FlattenLibrary, FiltersHidePagesWithTheirSubtreesButNeverSections)
{
    LibraryDocNode draft = libraryPage("draft", true);
    draft.status = DocumentStatus::draft;
    LibraryDocNode published = libraryPage("pub");
    published.status = DocumentStatus::published;
    LibraryDocNode folder = libraryPage("folder");
    folder.kind = QStringLiteral("collection");
    LibraryLevels levels;
    levels.insert(kRoot, libraryLevel({draft, published, folder, librarySection("drafts")}));
    levels.insert(childLevelKey("draft"), libraryLevel({libraryPage("child")}));
    levels.insert(childLevelKey("section:drafts"), libraryLevel({}));

    LibraryFilters filters;
    filters.status = LibraryStatusFilter::published;
    const LibraryRows rows = flattenLibrary({docNodeId("draft"), QStringLiteral("section:drafts")}, filters, false,
                                            levels, kRoot);
    EXPECT_EQ(libraryRowsText(rows), (QStringList{"doc:pub@0", "doc:folder@0", "section:drafts@0+"}));
    EXPECT_FALSE(rows.levelKeys.contains(childLevelKey("draft")));
}

TEST(FlattenLibrary, LockedPagesAndLeafKindsNeverOpen)
{
    LibraryDocNode locked = libraryPage("locked", true);
    locked.locked = true;
    LibraryMeetingNode meeting;
    meeting.id = QStringLiteral("meeting:s1");
    LibraryRoomItemNode item;
    item.id = QStringLiteral("item");
    LibraryLevels levels;
    levels.insert(kRoot, libraryLevel({locked, meeting, item}));
    const LibraryRows rows = flattenLibrary({docNodeId("locked"), meeting.id, item.id}, LibraryFilters{}, false,
                                            levels, kRoot);
    EXPECT_EQ(libraryRowsText(rows), (QStringList{"doc:locked@0", "meeting:s1@0", "item@0"}));
    EXPECT_EQ(rows.levelKeys, QStringList{kRoot});
}

TEST(FlattenLibrary, TailsFollowTheLevelsState)
{
    const struct
    {
        bool loading;
        bool failed;
        bool cursor;
        bool items;
        const char* tail; // empty: none
    } cases[] = {
        {true, false, false, false, "loading"}, {true, false, true, true, ""},  {false, true, true, true, "retry"},
        {false, true, false, false, "retry"},   {false, false, true, true, "more"}, {false, false, false, true, ""},
    };
    for (const auto& c : cases) {
        TreeLevel level = libraryLevel(c.items ? QList<LibraryNodeRef>{libraryPage("a")} : QList<LibraryNodeRef>{});
        level.loading = c.loading;
        level.failed = c.failed;
        if (c.cursor)
            level.nextCursor = QStringLiteral("next");
        LibraryLevels levels;
        levels.insert(kRoot, level);
        QStringList text = libraryRowsText(flattenLibrary({}, LibraryFilters{}, false, levels, kRoot));
        text.removeAll(QStringLiteral("doc:a@0"));
        const QStringList expected = *c.tail ? QStringList{QString::fromLatin1(c.tail) + QStringLiteral("@0")}
                                             : QStringList{};
        EXPECT_EQ(text, expected) << c.loading << c.failed << c.cursor << c.items;
    }
}

TEST(FlattenLibrary, AnOpenFolderNeverReadWhileOfflineSaysSoInsteadOfLookingEmpty)
{
    const struct
    {
        bool neverAnswered;
        bool loading;
        bool items;
        const char* tail; // empty: none
    } cases[] = {
        {true, false, false, "offline"}, // nothing known: not an empty folder
        {true, true, false, "loading"},  // the reconnect's read is under way
        {true, false, true, ""},         // rows made here meanwhile show as they are
        {false, false, false, ""},       // answered empty: truly empty
    };
    for (const auto& c : cases) {
        TreeLevel children = libraryLevel(c.items ? QList<LibraryNodeRef>{libraryPage("b")} : QList<LibraryNodeRef>{});
        children.offline = true;
        children.neverAnswered = c.neverAnswered;
        children.loading = c.loading;
        LibraryLevels levels;
        levels.insert(kRoot, libraryLevel({libraryPage("a", true)}));
        levels.insert(childLevelKey(QStringLiteral("a")), children);
        QStringList text = libraryRowsText(flattenLibrary({docNodeId(QStringLiteral("a"))}, LibraryFilters{}, false, levels, kRoot));
        ASSERT_FALSE(text.isEmpty());
        EXPECT_EQ(text.takeFirst(), QStringLiteral("doc:a@0+"));
        text.removeAll(QStringLiteral("doc:b@1<a"));
        const QStringList expected = *c.tail ? QStringList{QString::fromLatin1(c.tail) + QStringLiteral("@1")}
                                             : QStringList{};
        EXPECT_EQ(text, expected) << c.neverAnswered << c.loading << c.items;
    }
}

TEST(LibraryFilterMatch, CollectionsPassAndEachFilterDecides)
{
    LibraryDocNode folder = libraryPage("f");
    folder.kind = QStringLiteral("collection");
    LibraryFilters strict;
    strict.status = LibraryStatusFilter::published;
    strict.access = LibraryAccessFilter::private_;
    strict.labels = {QStringLiteral("x")};
    strict.anyKind = false;
    strict.kind = QStringLiteral("process");
    EXPECT_TRUE(matchesLibraryFilters(folder, strict));

    LibraryDocNode archived = libraryPage("a");
    archived.status = DocumentStatus::archived;
    LibraryFilters drafts;
    drafts.status = LibraryStatusFilter::draft;
    EXPECT_FALSE(matchesLibraryFilters(archived, drafts));
    EXPECT_TRUE(matchesLibraryFilters(archived, LibraryFilters{}));

    LibraryDocNode finance = libraryPage("b");
    finance.label = QStringLiteral("Finance");
    LibraryFilters labels;
    labels.labels = {QStringLiteral("finance")};
    EXPECT_TRUE(matchesLibraryFilters(finance, labels));
    EXPECT_FALSE(matchesLibraryFilters(libraryPage("c"), labels));

    LibraryFilters plain;
    plain.anyKind = false;
    EXPECT_TRUE(matchesLibraryFilters(libraryPage("d"), plain));
    LibraryDocNode process = libraryPage("e");
    process.kind = QStringLiteral("process");
    EXPECT_FALSE(matchesLibraryFilters(process, plain));
}

TEST(LibraryTreeData, LevelKeysAndRequests)
{
    using namespace library_keys;
    EXPECT_EQ(meetingsLevelKey(QStringLiteral("all")), QStringLiteral("p:section:meetings"));
    EXPECT_EQ(meetingsLevelKey(QStringLiteral("calls")), QStringLiteral("p:section:meetings?source=calls"));

    const LevelRequest mine = levelRequest(rootLevelKey(LibraryLens::mine));
    EXPECT_EQ(mine, (LevelRequest{LibraryLens::mine, std::nullopt, std::nullopt}));
    EXPECT_EQ(levelRequest(QStringLiteral("root:everything")).lens, LibraryLens::wiki);
    const LevelRequest calls = levelRequest(meetingsLevelKey(QStringLiteral("calls")));
    EXPECT_EQ(calls, (LevelRequest{LibraryLens::wiki, QStringLiteral("section:meetings"), QStringLiteral("calls")}));
    EXPECT_EQ(levelRequest(childLevelKey("doc-1")).parentId, QStringLiteral("doc-1"));
}

TEST(LibraryTreeData, CollectionsAndBreadcrumbs)
{
    LibraryDocNode zeta = libraryPage("z", true, "zeta");
    zeta.kind = QStringLiteral("collection");
    LibraryDocNode alpha = libraryPage("a", true, "Alpha");
    alpha.kind = QStringLiteral("collection");
    LibraryDocNode lockedFolder = libraryPage("l", false, "Locked");
    lockedFolder.kind = QStringLiteral("collection");
    lockedFolder.locked = true;
    LibraryDocNode deleted = libraryPage("d", false, "Deleted");
    deleted.kind = QStringLiteral("collection");
    deleted.deletedAt = QStringLiteral("2026-01-01T00:00:00Z");

    LibraryTreeData data;
    data.levels.insert(kRoot, libraryLevel({zeta, alpha, lockedFolder, deleted}));
    data.levels.insert(childLevelKey("a"), libraryLevel({zeta, libraryPage("leaf", false, "Leaf")}));
    data.levels.insert(childLevelKey("leaf"), libraryLevel({libraryPage("deep")}));
    // A loop: x under y and y under x, neither loaded anywhere else.
    data.levels.insert(childLevelKey("x"), libraryLevel({libraryPage("y", true, "Y")}));
    data.levels.insert(childLevelKey("y"), libraryLevel({libraryPage("x", true, "")}));
    data.levels.insert(childLevelKey("section:pinned"), libraryLevel({libraryPage("pinned")}));

    QStringList titles;
    for (const LibraryDocNode& folder : data.knownCollections())
        titles << folder.title;
    EXPECT_EQ(titles, (QStringList{"Alpha", "zeta"}));

    const QHash<QString, QStringList> crumbs = data.breadcrumbs();
    EXPECT_EQ(crumbs.value("deep"), (QStringList{"Alpha", "Leaf"}));
    EXPECT_EQ(crumbs.value("z"), QStringList{"Alpha"});
    EXPECT_EQ(crumbs.value("y"), QStringList{"Untitled"});
    EXPECT_EQ(crumbs.value("x"), QStringList{"Y"});
    EXPECT_FALSE(crumbs.contains("pinned"));
    EXPECT_FALSE(crumbs.contains("a"));
}

} // namespace
} // namespace tolvik
