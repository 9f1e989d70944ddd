#include "widgets/groups/move_to_group_panel.h"
#include "widgets/menus/menu_row.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/text/app_label.h"

#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "../ui/control_test_support.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace tolvik {
namespace {

Team moveTestGroup(const QString& id, std::optional<QString> parent = QStringLiteral("w"))
{
    Team group;
    group.id = id;
    group.name = id;
    group.parentTeamId = std::move(parent);
    return group;
}

// The list as read: headers as "# name", rows as their group id indented two spaces per level.
QStringList moveTestEntries(const MoveToGroupPanel& panel)
{
    QStringList out;
    if (!panel.list() || !panel.list()->widget())
        return out;
    QLayout* rows = panel.list()->widget()->layout();
    for (int i = 0; i < rows->count(); ++i) {
        QWidget* entry = rows->itemAt(i)->widget();
        if (!entry)
            continue;
        if (auto* header = qobject_cast<SectionLabel*>(entry)) {
            out << QStringLiteral("# ") + header->text();
        } else if (auto* row = entry->findChild<MenuRow*>()) {
            const int indent = entry->layout()->contentsMargins().left();
            EXPECT_EQ(indent % 12, 0);
            EXPECT_EQ(row->objectName(), QStringLiteral("move-target-") + row->label());
            out << QString(indent / 12 * 2, QLatin1Char(' ')) + row->label();
        }
    }
    return out;
}

TEST(MoveToGroupPanelTest, SiblingsFirstThenTheRestInTreeOrder)
{
    test::ThemeGuard theme;
    // Design and its siblings Web and Apps under Product; Design's child Tokens; Ops at the top.
    // With Design left out, Tokens stands at the top of the others.
    const QList<Team> groups{moveTestGroup(QStringLiteral("Product")),
                             moveTestGroup(QStringLiteral("Web"), QStringLiteral("Product")),
                             moveTestGroup(QStringLiteral("Design"), QStringLiteral("Product")),
                             moveTestGroup(QStringLiteral("apps"), QStringLiteral("Product")),
                             moveTestGroup(QStringLiteral("Tokens"), QStringLiteral("Design")),
                             moveTestGroup(QStringLiteral("Ops"))};
    MoveToGroupPanel inner(groups[2], groups, QStringLiteral("Ann"));
    EXPECT_EQ(moveTestEntries(inner), (QStringList{QStringLiteral("# Beside Design"), QStringLiteral("apps"),
                                                   QStringLiteral("Web"), QStringLiteral("# Other groups"),
                                                   QStringLiteral("Ops"), QStringLiteral("Product"),
                                                   QStringLiteral("Tokens")}));
    EXPECT_EQ(inner.entryCount(), 7);
    QStringList titles;
    for (const QLabel* label : inner.findChildren<QLabel*>())
        titles << label->text();
    EXPECT_TRUE(titles.contains(QStringLiteral("Move Ann to another group")));
    EXPECT_TRUE(titles.contains(QStringLiteral("They leave Design and join the group you pick.")));

    // A top-level group alone at its level: "Groups", its own children among them.
    const QList<Team> alone{moveTestGroup(QStringLiteral("Company"), std::nullopt),
                            moveTestGroup(QStringLiteral("Sales"), QStringLiteral("Company")),
                            moveTestGroup(QStringLiteral("Field"), QStringLiteral("Sales"))};
    MoveToGroupPanel top(alone[0], alone, QStringLiteral("Ann"));
    EXPECT_EQ(moveTestEntries(top),
              (QStringList{QStringLiteral("# Groups"), QStringLiteral("Sales"), QStringLiteral("  Field")}));

    // Only the current group: one line, no list.
    MoveToGroupPanel none(alone[0], {alone[0]}, QStringLiteral("Ann"));
    EXPECT_EQ(none.list(), nullptr);
    EXPECT_EQ(none.entryCount(), 0);
    auto* line = none.findChild<QLabel*>(QStringLiteral("move-to-group-none"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("This workspace has no other group."));
}

TEST(MoveToGroupPanelTest, AListOfNineOrMoreEntriesScrollsAtItsFullHeight)
{
    test::ThemeGuard theme;
    // Current A beside B, C and D (their parent is not in the list); P with four groups inside:
    // 3 + 5 rows and two headers.
    QList<Team> groups;
    for (const char* id : {"A", "B", "C", "D"})
        groups << moveTestGroup(QString::fromLatin1(id), QStringLiteral("gone"));
    groups << moveTestGroup(QStringLiteral("P"));
    for (const char* id : {"P1", "P2", "P3", "P4"})
        groups << moveTestGroup(QString::fromLatin1(id), QStringLiteral("P"));
    MoveToGroupPanel panel(groups[0], groups, QStringLiteral("Ann"));
    ASSERT_EQ(panel.entryCount(), 10) << moveTestEntries(panel).join(QLatin1Char('|')).toStdString();
    ASSERT_NE(panel.list(), nullptr);
    EXPECT_EQ(panel.list()->height(), MoveToGroupPanel::kListHeight);
    panel.resize(MoveToGroupPanel::kWidth, 400);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_GT(panel.list()->verticalScrollBar()->maximum(), 0);

    // Eight entries or fewer: as high as they are, never over the cap.
    MoveToGroupPanel shorter(groups[0], groups.mid(0, 4), QStringLiteral("Ann"));
    ASSERT_NE(shorter.list(), nullptr);
    EXPECT_LE(shorter.entryCount(), MoveToGroupPanel::kEntriesWithoutScrolling);
    EXPECT_EQ(shorter.list()->height(), shorter.list()->widget()->sizeHint().height());
    EXPECT_LT(shorter.list()->height(), MoveToGroupPanel::kListHeight);
}

TEST(MoveToGroupPanelTest, APickedRowIsTheResultAndDismissingGivesNone)
{
    test::ThemeGuard theme;
    test::SnackWindow window(1000, 700);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.window));
    const QList<Team> groups{moveTestGroup(QStringLiteral("Web")), moveTestGroup(QStringLiteral("Mobile"))};

    QCoro::Task<std::optional<Team>> picking = showMoveToGroupPanel(&window.window, groups[0], groups, QStringLiteral("Ann"));
    ASSERT_EQ(PanelRoute::openRoutes(&window.window).size(), 1);
    auto* row = window.window.findChild<MenuRow*>(QStringLiteral("move-target-Mobile"));
    ASSERT_NE(row, nullptr);
    row->activate();
    const std::optional<Team> picked = test::waitForTask(std::move(picking));
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->id, QStringLiteral("Mobile"));

    QCoro::Task<std::optional<Team>> dismissing = showMoveToGroupPanel(&window.window, groups[0], groups, QStringLiteral("Ann"));
    ASSERT_TRUE(test::pumpUntil([&] { return PanelRoute::openRoutes(&window.window).size() == 1; }));
    PanelRoute::openRoutes(&window.window).first()->dismiss();
    EXPECT_EQ(test::waitForTask(std::move(dismissing)), std::nullopt);
}

} // namespace
} // namespace tolvik
