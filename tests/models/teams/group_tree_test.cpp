#include "models/teams/ordered_groups.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

Team groupTreeGroup(const char* id, const char* name, std::optional<QString> parent = std::nullopt,
                    std::optional<QString> kind = std::nullopt)
{
    Team team;
    team.id = QString::fromLatin1(id);
    team.name = QString::fromLatin1(name);
    team.parentTeamId = std::move(parent);
    team.groupKind = std::move(kind);
    return team;
}

QStringList groupTreeNames(const QList<Team>& teams)
{
    QStringList out;
    for (const Team& team : teams)
        out << team.name;
    return out;
}

QStringList groupTreeEntries(const QList<OrderedGroup>& entries)
{
    QStringList out;
    for (const OrderedGroup& entry : entries)
        out << QStringLiteral("%1/%2/%3").arg(entry.group.id).arg(entry.depth).arg(entry.childCount);
    return out;
}

// Company tree: Product (function) holds Design (which holds Design UI) and Web; Sales is other.
QList<Team> groupTreeCompany()
{
    return {groupTreeGroup("ui", "Design UI", QStringLiteral("design")),
            groupTreeGroup("sales", "Sales", QStringLiteral("w1"), QStringLiteral("team")),
            groupTreeGroup("web", "web", QStringLiteral("product")),
            groupTreeGroup("product", "Product", QStringLiteral("w1"), QStringLiteral("function")),
            groupTreeGroup("design", "Design", QStringLiteral("product"), QStringLiteral("product")),
            groupTreeGroup("ops", "Ops", std::nullopt, QStringLiteral("function"))};
}

} // namespace

TEST(GroupTree, SectionsHoldRootsAndNamesSortLowerCased)
{
    const QList<GroupTreeSection> tree = groupTree(groupTreeCompany());
    ASSERT_EQ(tree.size(), 2);
    EXPECT_EQ(tree[0].label, QStringLiteral("Functions"));
    EXPECT_EQ(tree[1].label, QStringLiteral("Other"));
    ASSERT_EQ(tree[0].roots.size(), 2);
    EXPECT_EQ(tree[0].roots[0].team.id, QStringLiteral("ops"));
    // A group inside another stays under it whatever its own kind.
    const GroupTreeNode& product = tree[0].roots[1];
    ASSERT_EQ(product.children.size(), 2);
    EXPECT_EQ(product.children[0].team.id, QStringLiteral("design"));
    EXPECT_EQ(product.children[0].children.value(0).team.id, QStringLiteral("ui"));

    EXPECT_EQ(groupTreeEntries(orderedGroups(groupTreeCompany())),
              (QStringList{"ops/0/0", "product/0/2", "design/1/1", "ui/2/0", "web/1/0", "sales/0/0"}));

    const QList<Team> names = {groupTreeGroup("b", "beta"), groupTreeGroup("a", "Alpha"),
                               groupTreeGroup("a2", "alpha 2"), groupTreeGroup("z", "_z")};
    QStringList ordered;
    for (const OrderedGroup& entry : orderedGroups(names))
        ordered << entry.group.name;
    // Lower-cased code units: "_" (0x5F) sorts before "a", though after "A".
    EXPECT_EQ(ordered, (QStringList{"_z", "Alpha", "alpha 2", "beta"}));

    EXPECT_TRUE(groupTree({}).isEmpty());
    const QList<Team> loop = {groupTreeGroup("x", "X", QStringLiteral("y")), groupTreeGroup("y", "Y", QStringLiteral("x")),
                              groupTreeGroup("self", "Self", QStringLiteral("self"))};
    EXPECT_EQ(groupTreeEntries(orderedGroups(loop)), QStringList{"self/0/0"});
}

TEST(GroupTree, MoveTargetsOfferSiblingsThenTheRest)
{
    const QList<Team> groups = groupTreeCompany();
    const GroupMoveTargets top = moveTargets(groups, groups[3]); // Product, under the workspace
    EXPECT_EQ(groupTreeNames(top.siblings), QStringList{"Sales"});
    // Ops has no parent, so it is no sibling of Product; the children come up as roots.
    EXPECT_EQ(groupTreeEntries(top.others), (QStringList{"ops/0/0", "design/0/1", "ui/1/0", "web/0/0"}));

    const GroupMoveTargets inner = moveTargets(groups, groups[4]); // Design
    EXPECT_EQ(groupTreeNames(inner.siblings), QStringList{"web"});
    EXPECT_EQ(groupTreeEntries(inner.others), (QStringList{"ops/0/0", "product/0/0", "ui/0/0", "sales/0/0"}));

    const GroupMoveTargets alone = moveTargets({groups[5]}, groups[5]);
    EXPECT_TRUE(alone.siblings.isEmpty());
    EXPECT_TRUE(alone.others.isEmpty());
}

TEST(GroupTree, GroupsAboveListEachAncestorOnce)
{
    const QList<Team> groups = groupTreeCompany();
    EXPECT_EQ(groupTreeNames(groupsAbove({QStringLiteral("design"), QStringLiteral("web")}, groups)),
              QStringList{"Product"});
    EXPECT_EQ(groupTreeNames(groupsAbove({QStringLiteral("ui"), QStringLiteral("design")}, groups)),
              QStringList{"Product"});
    EXPECT_EQ(groupTreeNames(groupsAbove({QStringLiteral("ui")}, groups)), (QStringList{"Design", "Product"}));
    EXPECT_TRUE(groupsAbove({QStringLiteral("missing")}, groups).isEmpty());
}

} // namespace tolvik
