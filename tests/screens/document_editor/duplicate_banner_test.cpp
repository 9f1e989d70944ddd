// The duplicate banner over scripted library answers and a fake clock.
#include "screens/document_editor/duplicate_banner.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/document_editor/document_page_banners.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>
#include <stdexcept>

namespace tolvik {
namespace {

SimilarDocument similarPage(const char* id, const char* title, bool likely, std::optional<QString> settled = {},
                            bool archived = false)
{
    SimilarDocument page;
    page.documentId = QString::fromLatin1(id);
    page.title = QString::fromLatin1(title);
    page.likely = likely;
    page.settled = std::move(settled);
    page.archived = archived;
    return page;
}

struct MergeCall
{
    QString documentId;
    QString targetId;
    bool confirm = false;
};

class DuplicateBannerTest : public ::testing::Test
{
protected:
    DuplicateBannerDeps deps()
    {
        DuplicateBannerDeps d;
        d.clock = &clock;
        d.calls.findSimilar = [this](QString id) -> QCoro::Task<QList<SimilarDocument>> {
            searches.append(id);
            if (searchFails)
                throw std::runtime_error("offline");
            QList<SimilarDocument> answer = found; // the fixture keeps its list for the next banner
            co_return answer;
        };
        d.calls.merge = [this](QString id, QString target, bool confirm) -> QCoro::Task<void> {
            merges.append({id, target, confirm});
            if (refuseUnconfirmed && !confirm)
                throw DisclosureRequired(QStringLiteral("3 more people would read it."), 3);
            if (mergeFails)
                throw std::runtime_error("offline");
            co_return;
        };
        d.calls.keepBoth = [this](QString id, QString target) -> QCoro::Task<void> {
            kept.append(id + QStringLiteral("->") + target);
            if (keepFails)
                throw std::runtime_error("offline");
            co_return;
        };
        d.calls.undoMerge = [this](QString id) -> QCoro::Task<void> {
            undone.append(id);
            if (undoFails)
                throw std::runtime_error("offline");
            co_return;
        };
        d.confirm = [this](QString title, QString message, QString label) -> QCoro::Task<bool> {
            asked.append(title + QStringLiteral(" | ") + message + QStringLiteral(" | ") + label);
            co_return confirmAnswer;
        };
        d.tell = [this](SnackBarRequest request) { told.push_back(std::move(request)); };
        return d;
    }

    // A saved, editable page made a minute ago.
    DuplicateBannerInputs page(const char* title = "Launch plan", std::optional<QString> content = {})
    {
        DuplicateBannerInputs inputs;
        inputs.documentId = QStringLiteral("page-1");
        inputs.title = QString::fromLatin1(title);
        inputs.content = std::move(content);
        inputs.saved = true;
        inputs.canEdit = true;
        inputs.createdAt = clock.now().plusMillis(-60'000);
        inputs.open = [this](const QString& id) { opened.append(id); };
        return inputs;
    }

    DuplicateBanner& make(DuplicateBannerInputs inputs)
    {
        banner = std::make_unique<DuplicateBanner>(deps(), std::move(inputs), &host);
        host.resize(800, 60);
        host.show();
        test::drainEvents();
        return *banner;
    }

    test::FakeClock clock;
    QWidget host;
    std::unique_ptr<DuplicateBanner> banner;
    QList<SimilarDocument> found{similarPage("other-1", "Launch plan v2", true)};
    bool searchFails = false;
    bool refuseUnconfirmed = false;
    bool mergeFails = false;
    bool keepFails = false;
    bool undoFails = false;
    bool confirmAnswer = true;
    QStringList searches;
    QList<MergeCall> merges;
    QStringList kept;
    QStringList undone;
    QStringList asked;
    QStringList opened;
    std::vector<SnackBarRequest> told;
};

TEST(DuplicateBannerRules, APageIsWorthComparingWithARealTitleOrSomeContent)
{
    const struct
    {
        const char* title;
        std::optional<QString> content;
        bool substantive;
    } cases[] = {
        {"Untitled", std::nullopt, false},      {"  Untitled ", QStringLiteral("  \n"), false},
        {"", QString(), false},                 {"Untitled", QStringLiteral("A line"), true},
        {"   ", QStringLiteral("x"), true},     {"Launch plan", std::nullopt, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(duplicateBannerSubstantive(QString::fromLatin1(c.title), c.content), c.substantive)
            << c.title << "|" << c.content.value_or(QStringLiteral("<none>")).toStdString();
}

TEST_F(DuplicateBannerTest, OnlyARecentSavedEditablePageWithSubstanceIsSearchedAndOnlyOnce)
{
    const struct
    {
        const char* what;
        std::function<void(DuplicateBannerInputs&)> change;
        bool searched;
    } cases[] = {
        {"a fresh saved page", [](DuplicateBannerInputs&) {}, true},
        {"made 10 minutes ago to the microsecond",
         [this](DuplicateBannerInputs& p) { p.createdAt = clock.now().plusMicros(-DuplicateBanner::kRecentMicros); },
         false},
        {"made just under 10 minutes ago",
         [this](DuplicateBannerInputs& p) { p.createdAt = clock.now().plusMicros(-DuplicateBanner::kRecentMicros + 1); },
         true},
        {"not saved", [](DuplicateBannerInputs& p) { p.saved = false; }, false},
        {"not editable", [](DuplicateBannerInputs& p) { p.canEdit = false; }, false},
        {"merged into another", [](DuplicateBannerInputs& p) { p.mergedInto = QStringLiteral("other-9"); }, false},
        {"untitled and empty",
         [](DuplicateBannerInputs& p) {
             p.title = QStringLiteral("Untitled");
             p.content = QString();
         },
         false},
    };
    for (const auto& c : cases) {
        searches.clear();
        DuplicateBannerInputs inputs = page();
        c.change(inputs);
        make(inputs);
        EXPECT_EQ(!searches.isEmpty(), c.searched) << c.what;
    }

    // An unsaved page is searched once when its save lands, however often it is told again.
    searches.clear();
    DuplicateBannerInputs unsaved = page();
    unsaved.saved = false;
    DuplicateBanner& b = make(unsaved);
    EXPECT_TRUE(searches.isEmpty());
    DuplicateBannerInputs saved = page();
    b.setInputs(saved);
    b.setInputs(saved);
    test::drainEvents();
    EXPECT_EQ(searches, QStringList{QStringLiteral("page-1")});

    // Another page is a new search.
    DuplicateBannerInputs next = page();
    next.documentId = QStringLiteral("page-2");
    b.setInputs(next);
    test::drainEvents();
    EXPECT_EQ(searches, (QStringList{QStringLiteral("page-1"), QStringLiteral("page-2")}));
}

TEST_F(DuplicateBannerTest, TheFirstLikelyUnsettledResultIsOfferedAndNothingElseShows)
{
    const struct
    {
        const char* what;
        QList<SimilarDocument> results;
        std::optional<QString> text;
    } cases[] = {
        {"only unlikely", {similarPage("a", "A", false)}, std::nullopt},
        {"settled either way",
         {similarPage("a", "A", true, QStringLiteral("keep_both")), similarPage("b", "B", true, QStringLiteral("link"))},
         std::nullopt},
        {"the first fitting one",
         {similarPage("a", "A", false), similarPage("b", "B", true, QStringLiteral("link")), similarPage("c", "Plan", true),
          similarPage("d", "Other", true)},
         QStringLiteral("Looks like \u201CPlan\u201D already exists.")},
        {"an archived match",
         {similarPage("a", "Old plan", true, std::nullopt, true)},
         QStringLiteral("Looks like \u201COld plan\u201D already exists (archived).")},
    };
    for (const auto& c : cases) {
        found = c.results;
        DuplicateBanner& b = make(page());
        EXPECT_EQ(b.isHidden(), !c.text.has_value()) << c.what;
        if (c.text) {
            EXPECT_EQ(b.view()->text(), *c.text) << c.what;
            EXPECT_FALSE(b.view()->mergeButton()->isHidden());
        }
    }

    // A failed search shows nothing.
    searchFails = true;
    DuplicateBanner& failed = make(page());
    EXPECT_TRUE(failed.isHidden());
    EXPECT_FALSE(failed.match().has_value());
}

TEST_F(DuplicateBannerTest, AMergedPageShowsOnlyTheHistoryFormAndOpensThePageThatTookIt)
{
    DuplicateBannerInputs merged = page();
    merged.mergedInto = QStringLiteral("other-9");
    DuplicateBanner& b = make(merged);
    EXPECT_TRUE(searches.isEmpty());
    ASSERT_FALSE(b.isHidden());
    EXPECT_EQ(b.view()->text(), DuplicateBannerView::kMergedText);
    EXPECT_TRUE(b.view()->mergeButton()->isHidden());
    EXPECT_TRUE(b.view()->keepBothButton()->isHidden());
    QTest::mouseClick(b.view()->openMergedButton(), Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{QStringLiteral("other-9")});
}

TEST_F(DuplicateBannerTest, KeepBothHidesTheBannerAtOnceAndAFailureBringsItBack)
{
    DuplicateBanner& b = make(page());
    ASSERT_TRUE(b.match().has_value());
    QTest::mouseClick(b.view()->keepBothButton(), Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(kept, QStringList{QStringLiteral("page-1->other-1")});
    EXPECT_TRUE(b.isHidden());
    EXPECT_TRUE(told.empty());

    keepFails = true;
    DuplicateBanner& again = make(page());
    QTest::mouseClick(again.view()->keepBothButton(), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return !told.empty(); }));
    EXPECT_EQ(told.back().text, DuplicateBanner::kKeepBothFailed);
    EXPECT_FALSE(again.isHidden()) << "the match is offered again";
    EXPECT_EQ(again.match()->documentId, QStringLiteral("other-1"));
}

TEST_F(DuplicateBannerTest, AMergeOpensTheMatchAndItsUndoWorksAfterTheBannerHasGone)
{
    DuplicateBanner& b = make(page());
    QTest::mouseClick(b.view()->openButton(), Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{QStringLiteral("other-1")});
    EXPECT_TRUE(b.match().has_value()) << "opening leaves the match";
    opened.clear();

    QTest::mouseClick(b.view()->mergeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return !told.empty(); }));
    ASSERT_EQ(merges.size(), 1);
    EXPECT_FALSE(merges[0].confirm);
    EXPECT_EQ(opened, QStringList{QStringLiteral("other-1")});
    EXPECT_TRUE(b.isHidden());
    EXPECT_FALSE(b.merging());
    const SnackBarRequest result = told.back();
    EXPECT_EQ(result.text, QStringLiteral("Merged into \"Launch plan v2\". This page is archived."));
    EXPECT_EQ(result.actionLabel, QStringLiteral("Undo"));
    EXPECT_LE(result.durationMs, 0) << "it stays until dismissed";

    // The pane usually replaces the page, and the banner with it.
    banner.reset();
    opened.clear();
    result.onAction();
    ASSERT_TRUE(test::pumpUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(undone, QStringList{QStringLiteral("page-1")});
    EXPECT_EQ(opened, QStringList{QStringLiteral("page-1")}) << "the merged page opens again";

    // An undo failing once the banner is gone tells nothing.
    undoFails = true;
    const size_t before = told.size();
    result.onAction();
    ASSERT_TRUE(test::pumpUntil([&] { return undone.size() == 2; }));
    test::drainEvents();
    EXPECT_EQ(told.size(), before);
}

TEST_F(DuplicateBannerTest, ADisclosureRefusalAsksAndAConfirmationSendsTheSameMergeConfirmed)
{
    refuseUnconfirmed = true;
    DuplicateBanner& b = make(page());
    QTest::mouseClick(b.view()->mergeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return merges.size() == 2; }));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0],
              QStringLiteral("Merge into \"Launch plan v2\"? | 3 more people would read it. | Merge anyway"));
    EXPECT_EQ(merges[1].documentId, merges[0].documentId);
    EXPECT_EQ(merges[1].targetId, merges[0].targetId);
    EXPECT_TRUE(merges[1].confirm);
    ASSERT_TRUE(test::pumpUntil([&] { return !told.empty(); }));
    EXPECT_TRUE(told.back().text.startsWith(QStringLiteral("Merged into")));

    // Declined: one request, and the banner keeps its match.
    merges.clear();
    told.clear();
    confirmAnswer = false;
    DuplicateBanner& declined = make(page());
    QTest::mouseClick(declined.view()->mergeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return asked.size() == 2; }));
    test::drainEvents();
    EXPECT_EQ(merges.size(), 1);
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(declined.isHidden());
    EXPECT_FALSE(declined.merging());
    EXPECT_TRUE(declined.view()->mergeButton()->isInteractive());
}

TEST_F(DuplicateBannerTest, AnotherMergeFailureSaysSoAndLeavesTheBanner)
{
    mergeFails = true;
    DuplicateBanner& b = make(page());
    QTest::mouseClick(b.view()->mergeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return !told.empty(); }));
    EXPECT_EQ(told.back().text, DuplicateBanner::kMergeFailed);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(b.isHidden());
    EXPECT_FALSE(b.merging());
}

} // namespace
} // namespace tolvik
