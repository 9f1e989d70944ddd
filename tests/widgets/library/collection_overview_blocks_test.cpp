#include "widgets/library/collection_overview_blocks.h"

#include "support/pump_until.h"
#include "widgets/display/clamped_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/pressable.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(CollectionOverviewBlocks, TheSplitAndTheCardsChangeFormAtTheirWidths)
{
    struct Case
    {
        int width;
        bool sideBySide;
        int columns;
    };
    for (const Case& c : {Case{519, false, 1}, Case{520, false, 2}, Case{639, false, 2}, Case{640, true, 2}}) {
        SCOPED_TRACE(c.width);
        OverviewSplit split(new QLabel(QStringLiteral("Decisions")), new QLabel(QStringLiteral("Meetings")));
        split.resize(c.width, 200);
        split.show();
        test::drainEvents();
        EXPECT_EQ(split.sideBySide(), c.sideBySide);

        OverviewCollection open;
        open.id = QStringLiteral("c1");
        open.title = QStringLiteral("People");
        OverviewCollection other = open;
        other.id = QStringLiteral("c2");
        OverviewCollections cards({open, other});
        cards.resize(c.width, 200);
        cards.show();
        test::drainEvents();
        EXPECT_EQ(cards.columns(), c.columns);
        const int expectedWidth = (c.width - 8 * (c.columns - 1)) / c.columns;
        EXPECT_EQ(cards.cards()[0]->width(), expectedWidth);
    }
}

TEST(CollectionOverviewBlocks, ALockedCardNamesItsOwnerAndDoesNotOpen)
{
    OverviewCollection locked;
    locked.id = QStringLiteral("c1");
    locked.locked = true;
    OverviewCollection open;
    open.id = QStringLiteral("c2");
    open.pages = 1;
    OverviewCollections cards({locked, open});
    QSignalSpy opened(&cards, &OverviewCollections::openRequested);
    cards.cards()[0]->activate();
    cards.cards()[1]->activate();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0][0].toString(), QStringLiteral("c2"));
    EXPECT_EQ(cards.cards()[0]->accessibleName(), QStringLiteral("Untitled"));
    EXPECT_EQ(cards.cards()[0]->findChild<QLabel*>(QStringLiteral("overviewCardMeta"))->text(),
              QStringLiteral("Owned by someone else"));
    EXPECT_EQ(cards.cards()[1]->findChild<QLabel*>(QStringLiteral("overviewCardMeta"))->text(), QStringLiteral("1 page"));
}

TEST(CollectionOverviewBlocks, AWorkItemReadyToWrapUpOffersTheButtonBesideOrBelowTheRow)
{
    OverviewListed<OverviewWork> listed;
    OverviewWork ready;
    ready.page.id = QStringLiteral("w1");
    ready.page.title = QStringLiteral("Launch");
    ready.readyToWrapUp = true;
    OverviewWork busy;
    busy.page.id = QStringLiteral("w2");
    listed.items = {ready, busy};
    for (const bool desktop : {true, false}) {
        SCOPED_TRACE(desktop);
        OverviewList* list = OverviewList::work(listed, {}, Instant(), desktop);
        QSignalSpy wrapUps(list, &OverviewList::wrapUpRequested);
        AppButton* button = list->wrapUpButton(QStringLiteral("w1"));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->objectName(), QStringLiteral("wrap-up-w1"));
        EXPECT_EQ(list->wrapUpButton(QStringLiteral("w2")), nullptr);
        // Below the row it sits inside the tappable block; beside it, outside.
        EXPECT_EQ(list->rows()[0]->surface()->isAncestorOf(button), !desktop);
        button->activate();
        ASSERT_EQ(wrapUps.size(), 1);
        EXPECT_EQ(wrapUps[0][0].toString(), QStringLiteral("w1"));
        EXPECT_EQ(list->rows()[1]->titleText(), QStringLiteral("Untitled"));
        delete list;
    }
}

// A long meta line at a phone's width keeps below its title and ends on its second line with an
// ellipsis, never drawn over the title or cut through mid-line.
TEST(CollectionOverviewBlocks, ALongMetaLineStaysUnderItsTitleInTwoLines)
{
    const QString meta = QStringLiteral("Decision · in Engineering · edited 2h ago — Task: Write the copy · In Progress · "
                                        "Ada · 2 of 4 tasks done · due Friday · waiting on legal review");
    for (const int width : {320, 360, 900}) {
        SCOPED_TRACE(width);
        QWidget window;
        auto* row = new OverviewRow(QStringLiteral("Launch plan"), meta, std::nullopt, {}, nullptr, &window);
        window.resize(width, 200);
        row->setGeometry(0, 0, width, row->heightForWidth(width) > 0 ? row->heightForWidth(width) : row->sizeHint().height());
        window.show();
        QApplication::processEvents();
        auto* title = row->findChild<QLabel*>();
        auto* shown = row->findChild<ClampedText*>(QStringLiteral("overviewRowMeta"));
        ASSERT_NE(title, nullptr);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(row->metaText(), meta);
        const QRect titleBox(title->mapTo(row, QPoint(0, 0)), title->size());
        const QRect metaBox(shown->mapTo(row, QPoint(0, 0)), shown->size());
        EXPECT_GE(metaBox.top(), titleBox.bottom()) << "the meta line starts under the title";
        EXPECT_LE(metaBox.bottom(), row->height()) << "and ends inside the row";
        const QStringList lines = shown->linesAt(shown->width());
        EXPECT_LE(lines.size(), 2);
        EXPECT_GE(shown->height(), shown->heightForWidth(shown->width())) << "every line drawn has its room";
        if (width < 900)
            EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.join(u'|').toStdString();
    }
}

TEST(CollectionOverviewBlocks, TheHeaderShowsTheGroupAndPutsTheActionsBelowTheChipsWhenNarrow)
{
    OverviewMenuTarget page;
    page.id = QStringLiteral("c1");
    CollectionOverviewHeaderView header(page, {});
    header.resize(800, 80);
    header.show();
    test::drainEvents();
    EXPECT_EQ(header.groupChipText(), QString());
    EXPECT_FALSE(header.actionsOnOwnLine()) << "without chips the actions stand alone";

    OverviewGroup group{QStringLiteral("g"), QStringLiteral("Design"), QStringLiteral("r1"), 3, 1};
    header.setGroup(group);
    EXPECT_EQ(header.groupChipText(), QStringLiteral("Design group \u00B7 3 people, 1 agent"));
    EXPECT_FALSE(header.roomChip()->isHidden());
    QSignalSpy rooms(&header, &CollectionOverviewHeaderView::roomRequested);
    header.roomChip()->activate();
    ASSERT_EQ(rooms.size(), 1);
    EXPECT_EQ(rooms[0][0].toString(), QStringLiteral("r1"));
    EXPECT_FALSE(header.actionsOnOwnLine());
    header.resize(599, 80);
    test::drainEvents();
    EXPECT_TRUE(header.actionsOnOwnLine());

    group.roomId.reset();
    header.setGroup(group);
    EXPECT_TRUE(header.roomChip()->isHidden());
}

} // namespace
} // namespace tolvik
