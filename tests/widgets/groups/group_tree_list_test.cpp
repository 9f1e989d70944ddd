#include "widgets/groups/group_tree_list.h"
#include "widgets/groups/groups_overview.h"

#include "support/pump_until.h"
#include "support/ui/snack_window.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace tolvik {
namespace {

// A row the list shows now (recycled rows wait hidden).
QWidget* treeTestShown(const QWidget& root, const QString& name)
{
    for (QWidget* widget : root.findChildren<QWidget*>(name))
        if (widget->isVisibleTo(&root))
            return widget;
    return nullptr;
}

Team treeTestGroup(const QString& id, const QString& name, std::optional<QString> parent, QString kind = QStringLiteral("product"),
                   std::optional<QString> description = std::nullopt)
{
    Team group;
    group.id = id;
    group.name = name;
    group.parentTeamId = std::move(parent);
    group.groupKind = kind;
    group.description = std::move(description);
    return group;
}

GroupSummary treeTestSummary(const QString& id, int members, const QString& lead = {})
{
    GroupSummary summary;
    summary.id = id;
    for (int i = 0; i < members; ++i) {
        GroupPerson person;
        person.userId = QStringLiteral("u%1").arg(i);
        person.name = i == 0 && !lead.isEmpty() ? lead : person.userId;
        person.role = i == 0 && !lead.isEmpty() ? TeamMemberRole::admin : TeamMemberRole::member;
        summary.members.append(person);
    }
    return summary;
}

// Product (Web (Widgets), Apps), Product Design, Ops whose description says Design.
QList<Team> treeTestGroups()
{
    return {treeTestGroup(QStringLiteral("product"), QStringLiteral("Product"), QStringLiteral("w")),
            treeTestGroup(QStringLiteral("web"), QStringLiteral("Web"), QStringLiteral("product")),
            treeTestGroup(QStringLiteral("widgets"), QStringLiteral("Widgets design"), QStringLiteral("web")),
            treeTestGroup(QStringLiteral("apps"), QStringLiteral("Apps"), QStringLiteral("product")),
            treeTestGroup(QStringLiteral("pd"), QStringLiteral("Product Design"), QStringLiteral("w")),
            treeTestGroup(QStringLiteral("ops"), QStringLiteral("Ops"), QStringLiteral("w"), QStringLiteral("function"),
                          QStringLiteral("Runs Design reviews"))};
}

TEST(GroupTreeListTest, SearchKeepsNamesAndDescriptionsAndLiftsAMatchingChild)
{
    test::SnackWindow window(1200, 800);
    GroupTreeList tree(GroupTreeInputs{treeTestGroups(), {}, true, std::nullopt}, &window.window);
    tree.resize(400, 700);
    tree.show();
    EXPECT_EQ(tree.shownIds().size(), 6);
    tree.setSearchText(QStringLiteral("  "));
    EXPECT_EQ(tree.shownIds().size(), 6);
    tree.setSearchText(QStringLiteral("design"));
    QStringList shown = tree.shownIds();
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (QStringList{QStringLiteral("ops"), QStringLiteral("pd"), QStringLiteral("widgets")}));
    tree.setSearchText(QStringLiteral("nothing like it"));
    EXPECT_TRUE(tree.shownIds().isEmpty());
    auto* none = qobject_cast<QLabel*>(treeTestShown(tree, QStringLiteral("group-tree-no-match")));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->text(), QStringLiteral("No group matches."));
    EXPECT_NE(treeTestShown(tree, QStringLiteral("group-tree-new")), nullptr);
    EXPECT_EQ(treeTestShown(tree, QStringLiteral("group-tree-truncated")), nullptr);
    tree.setInputs(GroupTreeInputs{treeTestGroups(), {}, false, std::nullopt, true});
    EXPECT_EQ(treeTestShown(tree, QStringLiteral("group-tree-new")), nullptr);
    auto* truncated = qobject_cast<QLabel*>(treeTestShown(tree, QStringLiteral("group-tree-truncated")));
    ASSERT_NE(truncated, nullptr);
    EXPECT_EQ(truncated->text(), QStringLiteral("Showing the first 2,000 groups"));
}

TEST(GroupTreeListTest, CollapsingKeepsTheChildrensOwnState)
{
    test::SnackWindow window(1200, 800);
    GroupTreeList tree(GroupTreeInputs{treeTestGroups(), {}, true, std::nullopt}, &window.window);
    tree.resize(400, 700);
    tree.show();
    tree.toggleGroup(QStringLiteral("web"));
    EXPECT_FALSE(tree.shownIds().contains(QStringLiteral("widgets")));
    tree.toggleGroup(QStringLiteral("product"));
    for (const char* gone : {"web", "widgets", "apps"})
        EXPECT_FALSE(tree.shownIds().contains(QString::fromLatin1(gone))) << gone;
    tree.toggleGroup(QStringLiteral("product"));
    EXPECT_TRUE(tree.shownIds().contains(QStringLiteral("web")));
    EXPECT_FALSE(tree.shownIds().contains(QStringLiteral("widgets")));
    // A collapsed section keeps its header and hides its groups.
    tree.toggleSection(QStringLiteral("product"));
    EXPECT_EQ(tree.shownIds(), QStringList{QStringLiteral("ops")});
    EXPECT_NE(treeTestShown(tree, QStringLiteral("group-tree-section-product")), nullptr);
}

TEST(GroupTreeListTest, TrailingTextNamesTheLeadOnlyAtTheTopOfNarrowWindows)
{
    const GroupSummary led = treeTestSummary(QStringLiteral("g"), 5, QStringLiteral("Ana"));
    EXPECT_EQ(GroupTreeList::trailingText(led, 0, true), QStringLiteral("Ana · 5"));
    EXPECT_EQ(GroupTreeList::trailingText(led, 1, true), QStringLiteral("5"));
    EXPECT_EQ(GroupTreeList::trailingText(led, 0, false), QStringLiteral("5"));
    EXPECT_EQ(GroupTreeList::trailingText(treeTestSummary(QStringLiteral("g"), 2), 0, true), QStringLiteral("2"));
    EXPECT_EQ(GroupTreeList::trailingText(std::nullopt, 0, true), QString());
}

TEST(GroupsOverviewTest, IndentsPurposesAndLeadsFillingIn)
{
    EXPECT_EQ(GroupsOverview::indentFor(5), 48);
    EXPECT_EQ(GroupsOverview::indentFor(3), 48);
    EXPECT_EQ(GroupsOverview::indentFor(1), 16);
    test::SnackWindow window(1200, 800);
    QList<Team> groups = treeTestGroups();
    groups[0].description = QString();
    GroupsOverview overview(GroupsOverviewInputs{groups, {}, true}, &window.window);
    const auto texts = [&](const QString& id) {
        QStringList out;
        if (QWidget* row = overview.findChild<QWidget*>(QStringLiteral("groups-overview-") + id))
            for (QLabel* label : row->findChildren<QLabel*>())
                out << label->text();
        return out;
    };
    EXPECT_TRUE(texts(QStringLiteral("product")).contains(QStringLiteral("No purpose yet")));
    EXPECT_TRUE(texts(QStringLiteral("product")).contains(QStringLiteral("No lead")));
    EXPECT_TRUE(texts(QStringLiteral("ops")).contains(QStringLiteral("Runs Design reviews")));
    QMap<QString, GroupSummary> summaries;
    summaries.insert(QStringLiteral("product"), treeTestSummary(QStringLiteral("product"), 4, QStringLiteral("Ana")));
    overview.setInputs(GroupsOverviewInputs{groups, summaries, true});
    EXPECT_TRUE(texts(QStringLiteral("product")).contains(QStringLiteral("Ana")));
    EXPECT_TRUE(texts(QStringLiteral("product")).contains(QStringLiteral("4")));
    // The widgets group sits at depth 2: 32 points in.
    QWidget* row = overview.findChild<QWidget*>(QStringLiteral("groups-overview-widgets"));
    ASSERT_NE(row, nullptr);
    QWidget* name = row->findChild<QWidget*>(QStringLiteral("groups-overview-name"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->layout()->contentsMargins().left(), 32);
}

} // namespace
} // namespace tolvik
