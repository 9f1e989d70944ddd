#include "widgets/document_editor/document_page_banners.h"

#include "widgets/display/clamped_text.h"
#include "widgets/display/source_label.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace tolvik {
namespace {

TEST(DocumentReadOnlyBannerTest, TheActionSavesACopyOrOpensTheOneSavedAndWaitsWhileSaving)
{
    DocumentReadOnlyBanner banner;
    banner.resize(640, 40);
    banner.show();
    QSignalSpy asked(&banner, &DocumentReadOnlyBanner::actionRequested);
    EXPECT_EQ(banner.actionButton()->label(), QStringLiteral("Save to my Library"));
    QTest::mouseClick(banner.actionButton(), Qt::LeftButton);
    EXPECT_EQ(asked.count(), 1);

    banner.setState(false, true);
    EXPECT_TRUE(banner.actionButton()->spinnerShown());
    EXPECT_FALSE(banner.actionButton()->isInteractive());
    QTest::mouseClick(banner.actionButton(), Qt::LeftButton);
    EXPECT_EQ(asked.count(), 1) << "no second save while one runs";

    banner.setState(true, false);
    EXPECT_EQ(banner.actionButton()->label(), QStringLiteral("Open your copy"));
    EXPECT_FALSE(banner.actionButton()->spinnerShown());
    QTest::mouseClick(banner.actionButton(), Qt::LeftButton);
    EXPECT_EQ(asked.count(), 2);
}

QString sourceNoteOf(const DocumentSourceBar& bar)
{
    auto* note = dynamic_cast<ClampedText*>(bar.label()->noteWidget());
    return note ? note->text() : QString();
}

TEST(DocumentSourceBarTest, TheOwnerRefreshesAndARemovedSourceLeavesNoLinkOrRefresh)
{
    DocumentSourceBarInputs inputs;
    inputs.sourceKey = QStringLiteral("notion");
    inputs.externalUrl = QStringLiteral("https://www.notion.so/plan-123");
    inputs.refreshLabel = QStringLiteral("Refresh from Notion");
    inputs.canRefresh = true;
    DocumentSourceBar bar(inputs);
    bar.resize(800, 40);
    bar.show();
    EXPECT_EQ(sourceNoteOf(bar), QStringLiteral("Read-only copy"));
    ASSERT_NE(bar.refreshButton(), nullptr);
    EXPECT_EQ(bar.refreshButton()->label(), QStringLiteral("Refresh"));
    EXPECT_EQ(bar.refreshTooltip(), QStringLiteral("Refresh from Notion"));
    EXPECT_NE(bar.label()->openButton(), nullptr);
    QSignalSpy refresh(&bar, &DocumentSourceBar::refreshRequested);
    QTest::mouseClick(bar.refreshButton(), Qt::LeftButton);
    EXPECT_EQ(refresh.count(), 1);

    inputs.refreshing = true;
    bar.setInputs(inputs);
    EXPECT_TRUE(bar.refreshButton()->spinnerShown());
    QTest::mouseClick(bar.refreshButton(), Qt::LeftButton);
    EXPECT_EQ(refresh.count(), 1);

    inputs.refreshing = false;
    inputs.gone = true;
    bar.setInputs(inputs);
    EXPECT_EQ(sourceNoteOf(bar), QStringLiteral("Removed from Notion. This copy is in the trash."));
    EXPECT_EQ(bar.refreshButton(), nullptr);
    EXPECT_EQ(bar.label()->openButton(), nullptr);

    // Someone else's copy: read-only with no refresh.
    DocumentSourceBarInputs theirs = inputs;
    theirs.gone = false;
    theirs.canRefresh = false;
    theirs.sourceKey = QStringLiteral("google_drive");
    DocumentSourceBar other(theirs);
    EXPECT_EQ(sourceNoteOf(other), QStringLiteral("Read-only copy"));
    EXPECT_EQ(other.refreshButton(), nullptr);
    EXPECT_EQ(documentSourceBarText(QStringLiteral("google_drive"), true),
              QStringLiteral("Removed from Google Drive. This copy is in the trash."));
    EXPECT_EQ(documentVendorPageText(),
              QStringLiteral("Changes here are written to this page in Notion, and changes there appear here."));
}

TEST(DuplicateBannerViewTest, EachFormShowsItsButtonsAndAMergeHoldsMergeAndKeepBoth)
{
    QWidget host;
    auto* view = new DuplicateBannerView(&host);
    host.resize(800, 40);
    host.show();
    EXPECT_TRUE(view->isHidden()) << "nothing to say takes no space";

    DuplicateBannerLook match;
    match.matchTitle = QStringLiteral("Plan");
    view->setLook(match);
    EXPECT_FALSE(view->isHidden());
    EXPECT_FALSE(view->openButton()->isHidden());
    EXPECT_FALSE(view->keepBothButton()->isHidden());
    EXPECT_TRUE(view->openMergedButton()->isHidden());

    QSignalSpy merge(view, &DuplicateBannerView::mergeRequested);
    QSignalSpy keep(view, &DuplicateBannerView::keepBothRequested);
    QSignalSpy open(view, &DuplicateBannerView::openRequested);
    match.merging = true;
    view->setLook(match);
    EXPECT_TRUE(view->mergeButton()->spinnerShown());
    QTest::mouseClick(view->mergeButton(), Qt::LeftButton);
    QTest::mouseClick(view->keepBothButton(), Qt::LeftButton);
    QTest::mouseClick(view->openButton(), Qt::LeftButton);
    EXPECT_EQ(merge.count(), 0);
    EXPECT_EQ(keep.count(), 0);
    EXPECT_EQ(open.count(), 1) << "opening stays available during a merge";

    DuplicateBannerLook merged = match;
    merged.mergedInto = true;
    view->setLook(merged);
    EXPECT_EQ(view->text(), DuplicateBannerView::kMergedText);
    EXPECT_TRUE(view->mergeButton()->isHidden());
    EXPECT_FALSE(view->openMergedButton()->isHidden());
}

} // namespace
} // namespace tolvik
