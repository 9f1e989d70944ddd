#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "widgets/access/access_card.h"
#include "widgets/access/access_row_tile.h"
#include "widgets/display/clamped_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <stdexcept>

namespace tolvik {

namespace {

AccessRow accessCardTestRow(const QString& id, bool you = false)
{
    AccessRow row;
    row.id = id;
    row.name = id.toUpper();
    row.userId = id;
    row.isYou = you;
    row.canChangeLevel = true;
    row.canRemove = true;
    return row;
}

class AccessCardTest : public ::testing::Test
{
protected:
    AccessCardConfig config(int rows, AccessCardLayout layout)
    {
        AccessCardConfig made;
        made.title = QStringLiteral("Members");
        made.addLabel = QStringLiteral("Add");
        made.canAdd = true;
        made.layout = layout;
        made.levelOptions = shareResourceOptions(ResourceType::Document);
        AccessSection people;
        people.key = QStringLiteral("people");
        people.label = QStringLiteral("People");
        for (int i = 0; i < rows; ++i)
            people.rows.append(accessCardTestRow(QStringLiteral("u%1").arg(i)));
        AccessSection none;
        none.key = QStringLiteral("groups");
        none.label = QStringLiteral("Groups");
        made.sections = {none, people};
        made.remove = [this](AccessRow row) -> QCoro::Task<void> {
            removed.append(row.id);
            if (failWrites)
                throw std::runtime_error("Exception: Not allowed");
            co_return;
        };
        made.setLevel = [this](AccessRow row, AccessLevel) -> QCoro::Task<void> {
            levelled.append(row.id);
            co_return;
        };
        return made;
    }
    static QList<AccessRowTile*> tiles(const AccessCard& card)
    {
        QList<AccessRowTile*> shown;
        for (AccessRowTile* tile : card.findChildren<AccessRowTile*>()) {
            if (tile->isVisibleTo(&card))
                shown.append(tile);
        }
        return shown;
    }
    static AppButton* showAll(const AccessCard& card)
    {
        for (AppButton* button : card.findChildren<AppButton*>(QStringLiteral("access-show-all"))) {
            if (button->isVisibleTo(&card))
                return button;
        }
        return nullptr;
    }
    QStringList removed;
    QStringList levelled;
    bool failWrites = false;
};

TEST_F(AccessCardTest, RosterCutsToEightUntilShowAll)
{
    AccessCard eight(config(8, AccessCardLayout::Roster));
    EXPECT_EQ(tiles(eight).size(), 8);
    EXPECT_EQ(showAll(eight), nullptr);

    AccessCard nine(config(9, AccessCardLayout::Roster));
    ASSERT_EQ(tiles(nine).size(), 8);
    AppButton* more = showAll(nine);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->label(), QStringLiteral("Show all 9"));
    EXPECT_NE(nine.findChild<QWidget*>(QStringLiteral("access-row-people-u7")), nullptr);
    more->activate();
    test::pumpUntil([&] { return tiles(nine).size() == 9; });
    EXPECT_EQ(tiles(nine).size(), 9);
    EXPECT_EQ(showAll(nine), nullptr);
    EXPECT_EQ(nine.rows().size(), 9);
}

TEST_F(AccessCardTest, EmptyAndOnlyYouStates)
{
    AccessCard roster(config(0, AccessCardLayout::Roster));
    auto* nobody = roster.findChild<ClampedText*>(QStringLiteral("access-card-nobody"));
    ASSERT_NE(nobody, nullptr);
    EXPECT_EQ(nobody->text(), QStringLiteral("Nobody here yet."));

    AccessCardConfig mine = config(0, AccessCardLayout::Card);
    mine.sections[1].rows = {accessCardTestRow(QStringLiteral("me"), true)};
    AccessCard card(mine);
    EXPECT_EQ(tiles(card).size(), 1);
    auto* onlyYou = card.findChild<AppEmptyState*>(QStringLiteral("access-only-you"));
    ASSERT_NE(onlyYou, nullptr);
    EXPECT_EQ(onlyYou->titleLabel()->text(), QStringLiteral("Only you have access"));
    // Empty sections get no label; a shown one counts its rows.
    EXPECT_EQ(card.findChild<QWidget*>(QStringLiteral("access-section-groups")), nullptr);
    auto* count = card.findChild<ClampedText*>(QStringLiteral("access-section-count-people"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text(), QStringLiteral("1"));

    AccessCardConfig withView = config(0, AccessCardLayout::Card);
    withView.emptyView = [] {
        auto* label = new QLabel(QStringLiteral("Invite your team"));
        label->setObjectName(QStringLiteral("custom-empty"));
        return label;
    };
    AccessCard custom(withView);
    EXPECT_NE(custom.findChild<QLabel*>(QStringLiteral("custom-empty")), nullptr);
    EXPECT_EQ(custom.findChild<AppEmptyState*>(QStringLiteral("access-only-you")), nullptr);
}

TEST_F(AccessCardTest, AFailedRemovalStaysOnItsRowUntilTheNextOperationStarts)
{
    AccessCard card(config(2, AccessCardLayout::Card));
    failWrites = true;
    test::waitForTask(card.removeRow(accessCardTestRow(QStringLiteral("u1"))));
    EXPECT_EQ(removed, QStringList{QStringLiteral("u1")});
    EXPECT_EQ(card.error(QStringLiteral("u1")), QStringLiteral("Not allowed"));
    EXPECT_FALSE(card.isBusy(QStringLiteral("u1")));
    AccessRowTile* tile = nullptr;
    for (AccessRowTile* each : card.findChildren<AccessRowTile*>(QStringLiteral("access-row-people-u1"))) {
        if (each->isVisibleTo(&card))
            tile = each;
    }
    ASSERT_NE(tile, nullptr);
    ASSERT_NE(tile->errorLabel(), nullptr);
    EXPECT_EQ(tile->errorLabel()->text(), QStringLiteral("Not allowed"));

    failWrites = false;
    test::waitForTask(card.setLevel(accessCardTestRow(QStringLiteral("u1")), AccessLevel::Viewer));
    EXPECT_FALSE(card.error(QStringLiteral("u1")));
    EXPECT_EQ(levelled, QStringList{QStringLiteral("u1")});
}

TEST(AccessRowTileTest, ProfileLinkOnlyWithAUserIdAndItsIdEncoded)
{
    AccessRowTileConfig person;
    person.row = accessCardTestRow(QStringLiteral("u/1?x"));
    AccessRowTile tile(person);
    EXPECT_EQ(tile.profileRoute(), QStringLiteral("/player/u%2F1%3Fx"));
    EXPECT_EQ(tile.levelControl()->objectName(), QStringLiteral("access-level-u/1?x"));

    AccessRowTileConfig group;
    group.row.id = QStringLiteral("g1");
    group.row.name = QStringLiteral("Design");
    group.row.isGroup = true;
    AccessRowTile groupTile(group);
    EXPECT_FALSE(groupTile.profileRoute());
}

} // namespace

} // namespace tolvik
