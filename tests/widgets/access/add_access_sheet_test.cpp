#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "widgets/access/access_candidate_tile.h"
#include "widgets/access/add_access_sheet.h"
#include "widgets/access/add_access_step.h"
#include "widgets/display/clamped_text.h"
#include "widgets/access/access_level_controls.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace tolvik {

namespace {

TEST(AddAccessSheetTest, SomeoneAddedHereAndTakenOutElsewhereIsOfferedAgain)
{
    AccessCandidate bo;
    bo.id = QStringLiteral("u-bo");
    bo.name = QStringLiteral("Bo");
    AddAccessSheetConfig config;
    config.subjectName = QStringLiteral("Mobile");
    config.levelOptions = shareResourceOptions(ResourceType::Task);
    config.search = [bo](QString) -> QCoro::Task<QList<AccessCandidate>> { co_return QList<AccessCandidate>{bo}; };
    config.add = [](AccessCandidate, AccessLevel) -> QCoro::Task<void> { co_return; };
    AddAccessSheet sheet(config);

    test::waitForTask(sheet.step()->pick(bo));
    EXPECT_TRUE(sheet.step()->isTaken(bo.id)) << "added before the owner's list carries it";
    AccessRow row;
    row.id = bo.id;
    row.level = AccessLevel::Member;
    row.canRemove = true;
    sheet.setRows({row});
    EXPECT_TRUE(sheet.step()->isTaken(bo.id));
    ASSERT_TRUE(sheet.lastAdded());

    // The notice's Undo took Bo out: the owner's rows lose him.
    sheet.setRows({});
    EXPECT_FALSE(sheet.step()->isTaken(bo.id)) << "no longer \"Added\"";
    EXPECT_FALSE(sheet.lastAdded());
    EXPECT_EQ(sheet.findChild<AccessAddedBanner*>(), nullptr);
}

TEST(AddAccessSheetTest, AddsAtTheUsualLevelThenOffersLevelAndUndoOnceTheRowArrives)
{
    QList<std::pair<QString, AccessLevel>> added;
    QStringList removed;
    bool failLevel = true;
    AccessCandidate lead;
    lead.id = QStringLiteral("u-bo");
    lead.name = QStringLiteral("Bo");
    lead.level = AccessLevel::Manager;

    AddAccessSheetConfig config;
    config.subjectName = QStringLiteral("Launch");
    config.levelOptions = shareResourceOptions(ResourceType::Task);
    config.search = [lead](QString) -> QCoro::Task<QList<AccessCandidate>> { co_return QList<AccessCandidate>{lead}; };
    config.add = [&added](AccessCandidate candidate, AccessLevel level) -> QCoro::Task<void> {
        added.append({candidate.id, level});
        co_return;
    };
    config.setLevel = [&failLevel](AccessRow, AccessLevel) -> QCoro::Task<void> {
        if (failLevel)
            throw std::runtime_error("Exception: Not allowed");
        co_return;
    };
    config.remove = [&removed](AccessRow row) -> QCoro::Task<void> {
        removed.append(row.id);
        co_return;
    };
    AddAccessSheet sheet(config);

    test::waitForTask(sheet.step()->pick(lead));
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0].second, AccessLevel::Member); // never full access by default
    ASSERT_TRUE(sheet.lastAdded());
    // No row yet: a banner without a level or undo.
    auto* banner = sheet.findChild<AccessAddedBanner*>();
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->levelMenu(), nullptr);
    EXPECT_EQ(banner->undoButton(), nullptr);

    AccessRow row;
    row.id = QStringLiteral("u-bo");
    row.level = AccessLevel::Member;
    row.canChangeLevel = true;
    row.canRemove = true;
    sheet.setRows({row});
    banner = sheet.findChild<AccessAddedBanner*>();
    ASSERT_NE(banner, nullptr);
    ASSERT_NE(banner->levelMenu(), nullptr);
    EXPECT_TRUE(sheet.step()->isTaken(QStringLiteral("u-bo")));

    test::waitForTask(sheet.changeLevel(AccessLevel::Viewer));
    EXPECT_EQ(sheet.error(), QStringLiteral("Not allowed"));
    EXPECT_TRUE(sheet.lastAdded());
    EXPECT_NE(sheet.findChild<ClampedText*>(QStringLiteral("access-add-sheet-error")), nullptr);

    banner = sheet.findChild<AccessAddedBanner*>();
    ASSERT_NE(banner->undoButton(), nullptr);
    banner->undoButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return !removed.isEmpty() && !sheet.isBusy(); }));
    EXPECT_EQ(removed, (QStringList{QStringLiteral("u-bo")}));
    EXPECT_FALSE(sheet.lastAdded());
    EXPECT_FALSE(sheet.error());
    EXPECT_EQ(sheet.findChild<AccessAddedBanner*>(), nullptr);
}

} // namespace

} // namespace tolvik
