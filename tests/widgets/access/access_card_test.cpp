#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "widgets/access/access_card.h"
#include "widgets/access/access_row_tile.h"
#include "widgets/common/held_rows.h"
#include "widgets/common/keyed_list.h"
#include "widgets/display/clamped_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>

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
    // Shown at a size, laid out: only rows in view are built.
    static void shown(AccessCard& card)
    {
        card.resize(700, 900);
        card.show();
        test::pumpUntil([&] { return card.list() && card.list()->height() > 0; }, 2000);
        QCoreApplication::processEvents();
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
    shown(eight);
    EXPECT_EQ(tiles(eight).size(), 8);
    EXPECT_EQ(showAll(eight), nullptr);

    AccessCard nine(config(9, AccessCardLayout::Roster));
    shown(nine);
    ASSERT_EQ(tiles(nine).size(), 8);
    AppButton* more = showAll(nine);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->label(), QStringLiteral("Show all 9"));
    EXPECT_NE(nine.findChild<QWidget*>(QStringLiteral("access-row-people-u7")), nullptr);
    EXPECT_EQ(nine.findChild<QWidget*>(QStringLiteral("access-row-people-u8")), nullptr);
    more->activate();
    test::pumpUntil([&] { return tiles(nine).size() == 9; });
    EXPECT_EQ(tiles(nine).size(), 9);
    EXPECT_EQ(showAll(nine), nullptr);
    EXPECT_EQ(nine.rows().size(), 9);
}

TEST_F(AccessCardTest, AThousandRowsBuildOnlyWhatShowsAndAChangeRedrawsOnlyItsRow)
{
    for (const AccessCardLayout layout : {AccessCardLayout::Roster, AccessCardLayout::Card}) {
        SCOPED_TRACE(accessCardLayoutText(layout).toStdString());
        AccessCardConfig big = config(1000, layout);
        AccessCard card(big);
        shown(card);
        KeyedList* list = card.list();
        ASSERT_NE(list, nullptr);
        // "Show all" adds rows and leaves those shown as they were.
        QHash<QString, QPointer<QWidget>> cut;
        for (const QString& key : list->liveKeys())
            cut.insert(key, static_cast<HeldRow*>(list->rowForKey(key))->content());
        ASSERT_FALSE(cut.isEmpty());
        card.showAll();
        QCoreApplication::processEvents();
        for (auto it = cut.cbegin(); it != cut.cend(); ++it) {
            ASSERT_NE(list->rowForKey(it.key()), nullptr) << it.key().toStdString();
            EXPECT_EQ(static_cast<HeldRow*>(list->rowForKey(it.key()))->content(), it.value().data()) << it.key().toStdString();
        }
        // Every row is listed (with a label over the section in the card layout), few are built,
        // and the list scrolls within its cap.
        EXPECT_EQ(list->count(), layout == AccessCardLayout::Roster ? 1000 : 1001);
        EXPECT_GT(tiles(card).size(), 4);
        EXPECT_LT(tiles(card).size(), 40);
        EXPECT_LE(list->height(), big.listMaxHeight);
        EXPECT_GT(list->contentHeight(), list->height());
        const QStringList firstKeys = list->liveKeys();

        // A running write redraws its own row only.
        QHash<QString, QWidget*> before;
        for (const QString& key : firstKeys)
            before.insert(key, static_cast<HeldRow*>(list->rowForKey(key))->content());
        failWrites = true;
        test::waitForTask(card.removeRow(accessCardTestRow(QStringLiteral("u1"))));
        const QString failed = AccessCard::rowKey(QStringLiteral("people"), QStringLiteral("u1"));
        for (const QString& key : list->liveKeys()) {
            QWidget* now = static_cast<HeldRow*>(list->rowForKey(key))->content();
            EXPECT_EQ(now == before.value(key), key != failed) << key.toStdString();
        }
        auto* failedTile = qobject_cast<AccessRowTile*>(static_cast<HeldRow*>(list->rowForKey(failed))->content());
        ASSERT_NE(failedTile, nullptr);
        ASSERT_NE(failedTile->errorLabel(), nullptr);
        EXPECT_EQ(failedTile->errorLabel()->text(), QStringLiteral("Not allowed"));

        // The owner drops a row and renames another: only the renamed one is drawn again, and the
        // rows below move up into the gap.
        for (const QString& key : list->liveKeys())
            before.insert(key, static_cast<HeldRow*>(list->rowForKey(key))->content());
        AccessCardConfig next = config(1000, layout);
        next.sections[1].rows.removeAt(2);
        next.sections[1].rows[3].name = QStringLiteral("Renamed");
        next.extrasChanged = QSet<QString>{};
        card.setConfig(next);
        QCoreApplication::processEvents();
        EXPECT_FALSE(list->contains(AccessCard::rowKey(QStringLiteral("people"), QStringLiteral("u2"))));
        const QString renamed = AccessCard::rowKey(QStringLiteral("people"), QStringLiteral("u4"));
        for (const QString& key : list->liveKeys()) {
            if (!before.contains(key))
                continue;
            QWidget* now = static_cast<HeldRow*>(list->rowForKey(key))->content();
            // The section's label counts one row fewer.
            const bool redrawn = key == renamed || key.startsWith(QLatin1Char('s'));
            EXPECT_EQ(now == before.value(key), !redrawn) << key.toStdString();
        }
        auto* renamedTile = card.findChild<QWidget*>(QStringLiteral("access-row-people-u4"));
        ASSERT_NE(renamedTile, nullptr);
        auto* name = renamedTile->findChild<ClampedText*>(QStringLiteral("access-row-name"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QStringLiteral("Renamed"));

        // Without the owner's word on the extras, every live row is drawn again (a label that
        // reads the same is not).
        for (const QString& key : list->liveKeys())
            before.insert(key, static_cast<HeldRow*>(list->rowForKey(key))->content());
        next.extrasChanged.reset();
        card.setConfig(next);
        for (const QString& key : list->liveKeys()) {
            QWidget* now = static_cast<HeldRow*>(list->rowForKey(key))->content();
            EXPECT_EQ(now == before.value(key), key.startsWith(QLatin1Char('s'))) << key.toStdString();
        }
        failWrites = false;
    }
}

TEST_F(AccessCardTest, SectionLabelsStandOverTheirRowsInTheCardLayout)
{
    AccessCardConfig made = config(2, AccessCardLayout::Card);
    made.sections[0].rows = {accessCardTestRow(QStringLiteral("g1"))};
    made.sections[1].caption = QStringLiteral("Through the workspace");
    AccessCard card(made);
    shown(card);
    KeyedList* list = card.list();
    ASSERT_EQ(list->count(), 5);
    EXPECT_TRUE(list->keyAt(0).startsWith(QLatin1Char('s')));
    EXPECT_EQ(list->keyAt(1), AccessCard::rowKey(QStringLiteral("groups"), QStringLiteral("g1")));
    EXPECT_TRUE(list->keyAt(2).startsWith(QLatin1Char('s')));
    EXPECT_EQ(list->keyAt(4), AccessCard::rowKey(QStringLiteral("people"), QStringLiteral("u1")));
    auto* count = card.findChild<ClampedText*>(QStringLiteral("access-section-count-people"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text(), QStringLiteral("2"));
    // Rows that fit need no scrolling.
    EXPECT_EQ(list->height(), list->contentHeight());

    // A table's header stands for the labels.
    made.tableHeader = [] { return new QLabel(QStringLiteral("Person")); };
    AccessCard table(made);
    shown(table);
    EXPECT_EQ(table.list()->count(), 3);
    EXPECT_EQ(table.findChild<QWidget*>(QStringLiteral("access-section-people")), nullptr);
    EXPECT_NE(table.findChild<QWidget*>(QStringLiteral("access-row-people-u1")), nullptr);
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
