#include "widgets/drafts/entity_draft_banner.h"

#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_chip.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace tolvik {
namespace {

EntityDraftBannerInputs draftInputs()
{
    EntityDraftBannerInputs inputs;
    inputs.hasDraft = true;
    inputs.isTask = true;
    inputs.roomLabel = draftRoomLabel(QStringLiteral("  Launch  "));
    inputs.canEdit = true;
    return inputs;
}

TEST(EntityDraftBannerTest, TheRoomLabelIsQuotedAndTrimmedElseThisConversation)
{
    EXPECT_EQ(draftRoomLabel(QStringLiteral("  Launch  ")), QStringLiteral("\u201CLaunch\u201D"));
    EXPECT_EQ(draftRoomLabel(QStringLiteral("   ")), QStringLiteral("this conversation"));
    EXPECT_EQ(draftRoomLabel(std::nullopt), QStringLiteral("this conversation"));
}

TEST(EntityDraftBannerTest, TheDraftViewNamesTheRoomSummaryAndFieldsChangedOnBothSides)
{
    EntityDraftBanner banner;
    EntityDraftBannerInputs inputs = draftInputs();
    inputs.summary = QStringLiteral("Moves the launch");
    inputs.conflictFields = QStringList{QStringLiteral("title"), QStringLiteral("due_date")};
    banner.setInputs(inputs);
    EXPECT_FALSE(banner.isHidden());
    EXPECT_EQ(banner.headlineText(),
              QStringLiteral("Draft for \u201CLaunch\u201D. Not yet visible to everyone who can open this task."));
    EXPECT_EQ(banner.summaryText(), QStringLiteral("Moves the launch"));
    EXPECT_EQ(banner.conflictText(), QStringLiteral("Changed since the draft: Title, Due changed on both sides. "
                                                    "Compare it with the live task."));
    inputs.isTask = false;
    inputs.conflictFields = QStringList();
    inputs.error = QStringLiteral("Title too long");
    banner.setInputs(inputs);
    EXPECT_EQ(banner.conflictText(), QStringLiteral("Changed since the draft. Compare it with the live document."));
    EXPECT_EQ(banner.errorText(), QStringLiteral("Title too long"));

    inputs.hasDraft = false;
    banner.setInputs(inputs);
    EXPECT_TRUE(banner.isHidden()) << "no draft, no space";
}

TEST(EntityDraftBannerTest, WithoutTheEditRightOnlyTheLiveSwitchWorks)
{
    EntityDraftBanner banner;
    EntityDraftBannerInputs inputs = draftInputs();
    inputs.canEdit = false;
    banner.setInputs(inputs);
    QSignalSpy files(&banner, &EntityDraftBanner::fileRequested);
    QSignalSpy discards(&banner, &EntityDraftBanner::discardRequested);
    QSignalSpy live(&banner, &EntityDraftBanner::showLiveRequested);
    EXPECT_FALSE(banner.toggle()->interactionEnabled());
    EXPECT_FALSE(banner.discardButton()->interactionEnabled());
    Q_EMIT banner.toggle()->draftChosen(false);
    Q_EMIT banner.discardButton()->tapped();
    EXPECT_EQ(files.count(), 0);
    EXPECT_EQ(discards.count(), 0);

    ASSERT_TRUE(banner.liveButton()->interactionEnabled());
    EXPECT_EQ(banner.liveButton()->label(), QStringLiteral("See live"));
    Q_EMIT banner.liveButton()->tapped();
    ASSERT_EQ(live.count(), 1);
    EXPECT_TRUE(live.takeFirst().at(0).toBool());

    inputs.showingLive = true;
    banner.setInputs(inputs);
    EXPECT_EQ(banner.headlineText(),
              QStringLiteral("Showing the live task. A draft for \u201CLaunch\u201D is open."));
    EXPECT_EQ(banner.liveButton()->label(), QStringLiteral("See draft"));
    Q_EMIT banner.liveButton()->tapped();
    ASSERT_EQ(live.count(), 1);
    EXPECT_FALSE(live.takeFirst().at(0).toBool());
}

TEST(EntityDraftBannerTest, AnActionUnderWayHoldsDiscardAndOnlyFilingMarksTheToggleBusy)
{
    EntityDraftBanner banner;
    EntityDraftBannerInputs inputs = draftInputs();
    inputs.discarding = true;
    inputs.actionPending = true;
    banner.setInputs(inputs);
    EXPECT_FALSE(banner.discardButton()->interactionEnabled());
    EXPECT_TRUE(banner.discardButton()->isLoading());
    EXPECT_TRUE(banner.toggle()->interactionEnabled()) << "the toggle stays enabled while discarding";

    inputs.discarding = false;
    inputs.publishing = true;
    banner.setInputs(inputs);
    EXPECT_TRUE(banner.toggle()->busy());
    EXPECT_FALSE(banner.toggle()->interactionEnabled());

    inputs.publishing = false;
    inputs.actionPending = false;
    banner.setInputs(inputs);
    QSignalSpy files(&banner, &EntityDraftBanner::fileRequested);
    Q_EMIT banner.toggle()->draftChosen(true);
    EXPECT_EQ(files.count(), 0) << "keeping the draft does nothing";
    Q_EMIT banner.toggle()->draftChosen(false);
    EXPECT_EQ(files.count(), 1);
}

} // namespace
} // namespace tolvik
