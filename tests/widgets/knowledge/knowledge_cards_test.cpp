#include "widgets/knowledge/content_engagement_bar.h"
#include "widgets/knowledge/explore_feed_card.h"
#include "widgets/knowledge/explore_tab_bar.h"
#include "widgets/knowledge/interactive_flashcard.h"

#include "core/colors/domain_colors.h"
#include "core/theme/theme_controller.h"
#include "widgets/display/clamped_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/filter_pill_row.h"
#include "widgets/ui/controls/pressable.h"

#include <QApplication>
#include <QWheelEvent>

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

KnowledgeItem cardItem(const QString& id, KnowledgeContentType type)
{
    KnowledgeItem item;
    item.id = id;
    item.type = type;
    item.title = QStringLiteral("Title of ") + id;
    return item;
}

TEST(KnowledgeCountTextTest, RoundsHalvesUpAndDropsATrailingZero)
{
    const std::vector<std::pair<qint64, QString>> cases{
        {0, ""},          {1, "1"},         {999, "999"},       {1000, "1K"},         {1050, "1.1K"},
        {1250, "1.3K"},   {12345, "12.3K"}, {999999, "1000K"}, {1000000, "1M"},      {1540000, "1.5M"},
        {2000000, "2M"},  {1049, "1K"},
    };
    for (const auto& [count, text] : cases)
        EXPECT_EQ(knowledgeCountText(count), text) << count;
}

TEST(ContentEngagementBarTest, ShowsCountsAndOwnReactionsAndTellsTaps)
{
    KnowledgeItem item = cardItem(QStringLiteral("a1"), KnowledgeContentType::articles);
    item.likeCount = 1050;
    item.commentCount = 0;
    item.shareCount = 3;
    item.bookmarkCount = 40; // never shown
    item.isBookmarkedByMe = true;
    ContentEngagementBar bar(item);
    EXPECT_EQ(bar.like()->countText(), QStringLiteral("1.1K"));
    EXPECT_EQ(bar.comment()->countText(), QString());
    EXPECT_EQ(bar.share()->countText(), QStringLiteral("3"));
    EXPECT_EQ(bar.bookmark()->countText(), QString());
    EXPECT_FALSE(bar.like()->isOn());
    EXPECT_TRUE(bar.bookmark()->isOn());

    item.isLikedByMe = true;
    item.likeCount = 1051;
    bar.setItem(item);
    EXPECT_TRUE(bar.like()->isOn());

    QSignalSpy likes(&bar, &ContentEngagementBar::likeTapped);
    QSignalSpy bookmarks(&bar, &ContentEngagementBar::bookmarkTapped);
    bar.resize(400, 40);
    bar.show();
    auto* press = bar.like()->findChild<Pressable*>();
    ASSERT_TRUE(press);
    QTest::mouseClick(press, Qt::LeftButton, {}, press->rect().center());
    EXPECT_EQ(likes.count(), 1);
    EXPECT_EQ(bookmarks.count(), 0);
}

TEST(ExploreTabBarTest, LabelsTheTabsAndTellsAPickOnce)
{
    EXPECT_EQ(exploreTabText(KnowledgeContentType::all), QStringLiteral("\u2728 For You"));
    EXPECT_EQ(exploreTabText(KnowledgeContentType::podcasts), QStringLiteral("\U0001F399 Podcasts"));
    EXPECT_FALSE(exploreTabText(KnowledgeContentType::podcasts).contains(QChar(0xFE0F)));
    ExploreTabBar bar(QList<KnowledgeContentType>(kExploreTabOrder.begin(), kExploreTabOrder.end()));
    EXPECT_EQ(bar.current(), KnowledgeContentType::all);
    QSignalSpy picks(&bar, &ExploreTabBar::tabPicked);
    bar.show();
    Pressable* videos = bar.tabButton(KnowledgeContentType::videos);
    ASSERT_TRUE(videos);
    QTest::mouseClick(videos, Qt::LeftButton, {}, videos->rect().center());
    QTest::mouseClick(videos, Qt::LeftButton, {}, videos->rect().center());
    ASSERT_EQ(picks.count(), 1);
    EXPECT_EQ(bar.current(), KnowledgeContentType::videos);

    // The chosen tab is drawn as a filled pill, inside its button's own box.
    const QImage pixels = videos->grab().toImage();
    const QColor inside = pixels.pixelColor(5, pixels.height() / 2);
    EXPECT_EQ(inside.rgb(), currentTokens().colors.mePrimary.rgb());
}

// Whether the whole of a tab lies inside the strip's visible part.
bool tabInView(const ExploreTabBar& bar, KnowledgeContentType type)
{
    const Pressable* button = bar.tabButton(type);
    const QRect box(button->mapTo(bar.viewport(), QPoint(0, 0)), button->size());
    return bar.viewport()->rect().contains(box);
}

TEST(ExploreTabBarTest, TabsPastTheEdgeAreReachedByTheChevronsAndTheWheel)
{
    ExploreTabBar bar(QList<KnowledgeContentType>(kExploreTabOrder.begin(), kExploreTabOrder.end()));
    bar.resize(400, bar.height());
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    ASSERT_FALSE(tabInView(bar, KnowledgeContentType::flashcards)) << "the strip must be narrower than its tabs";
    EXPECT_FALSE(bar.leadingControl()->isVisible());
    ASSERT_TRUE(bar.trailingControl()->isVisible()) << "the cut edge shows a way on";

    // Chevron taps bring in the last tab; then the forward chevron goes and the back one shows.
    for (int taps = 0; taps < 20 && bar.trailingControl()->isVisible(); ++taps) {
        AppIconButton* next = bar.trailingControl()->button();
        QTest::mouseClick(next, Qt::LeftButton, {}, next->rect().center());
    }
    EXPECT_TRUE(tabInView(bar, KnowledgeContentType::flashcards));
    EXPECT_FALSE(bar.trailingControl()->isVisible());
    EXPECT_TRUE(bar.leadingControl()->isVisible());

    // A plain vertical wheel turn moves the strip sideways, back toward the first tab.
    for (int turns = 0; turns < 40 && !tabInView(bar, KnowledgeContentType::all); ++turns) {
        const QPointF at = bar.viewport()->rect().center();
        QWheelEvent up(at, bar.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(bar.viewport(), &up);
    }
    EXPECT_TRUE(tabInView(bar, KnowledgeContentType::all));
    EXPECT_FALSE(bar.leadingControl()->isVisible());

    // Wide enough for every tab: no chevrons at all.
    bar.resize(bar.widget()->sizeHint().width() + 40, bar.height());
    QCoreApplication::processEvents();
    EXPECT_FALSE(bar.leadingControl()->isVisible());
    EXPECT_FALSE(bar.trailingControl()->isVisible());
}

KnowledgeItem fourAnswers()
{
    KnowledgeItem item = cardItem(QStringLiteral("trivia_42"), KnowledgeContentType::flashcards);
    item.correctAnswer = QStringLiteral("Paris");
    item.incorrectAnswers = QStringList{QStringLiteral("Rome"), QStringLiteral("Madrid"), QStringLiteral("Berlin")};
    return item;
}

TEST(InteractiveFlashcardTest, OrdersAnswersByHashAndTakesOneChoice)
{
    const KnowledgeItem item = fourAnswers();
    const QStringList answers = flashcardAnswers(item);
    // The order follows the hash of each answer xor the hash of the id, whatever the input order.
    const quint32 id = knowledgeTextHash(item.id);
    ASSERT_EQ(answers.size(), 4);
    for (qsizetype i = 1; i < answers.size(); ++i)
        EXPECT_LT(knowledgeTextHash(answers[i - 1]) ^ id, knowledgeTextHash(answers[i]) ^ id);
    KnowledgeItem shuffled = item;
    shuffled.incorrectAnswers = QStringList{QStringLiteral("Berlin"), QStringLiteral("Rome"), QStringLiteral("Madrid")};
    EXPECT_EQ(flashcardAnswers(shuffled), answers);

    InteractiveFlashcard card(item);
    EXPECT_EQ(card.answers(), InteractiveFlashcard(item).answers()); // the same on every rebuild
    ASSERT_TRUE(card.hasChoices());
    const int right = int(answers.indexOf(QStringLiteral("Paris")));
    const int wrong = (right + 1) % 4;
    const int other = (right + 2) % 4;
    card.tapCard(); // outside the rows before a choice: only the cursor changes
    EXPECT_EQ(card.selectedIndex(), std::nullopt);
    // Choices are taken by clicks on rows that span the card.
    card.resize(400, card.heightForWidth(400) > 0 ? card.heightForWidth(400) : 400);
    card.show();
    const auto click = [&](int index) {
        Pressable* row = card.row(index);
        ASSERT_TRUE(row);
        EXPECT_GT(row->width(), 300) << index;
        EXPECT_GE(row->height(), 40) << index;
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    };
    click(wrong);
    EXPECT_EQ(card.selectedIndex(), wrong);
    EXPECT_EQ(card.rowLook(wrong), InteractiveFlashcard::RowLook::chosenWrong);
    EXPECT_EQ(card.rowLook(right), InteractiveFlashcard::RowLook::right);
    EXPECT_EQ(card.rowLook(other), InteractiveFlashcard::RowLook::dimmed);
    click(other);
    EXPECT_EQ(card.selectedIndex(), wrong);
}

TEST(InteractiveFlashcardTest, TwoAnswersRevealOnATap)
{
    KnowledgeItem item = cardItem(QStringLiteral("trivia_7"), KnowledgeContentType::flashcards);
    item.correctAnswer = QStringLiteral("True");
    item.incorrectAnswers = QStringList{QStringLiteral("False")};
    InteractiveFlashcard card(item);
    card.show();
    EXPECT_FALSE(card.hasChoices());
    EXPECT_TRUE(card.showsHint());
    EXPECT_FALSE(card.showsAnswer());
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(card.revealed());
    EXPECT_TRUE(card.showsAnswer());
    EXPECT_FALSE(card.showsHint());

    // No right answer: the hint stays after a tap.
    item.correctAnswer.reset();
    InteractiveFlashcard bare(item);
    bare.show();
    bare.tapCard();
    EXPECT_TRUE(bare.showsHint());
}

TEST(ExploreFeedCardTest, LayoutsByTypeAndOnlyOpeningKindsWithALinkOpen)
{
    using T = KnowledgeContentType;
    using L = ExploreCardLayout;
    const std::vector<std::tuple<T, L, bool>> cases{
        {T::quotes, L::quote, true},    {T::books, L::book, true},         {T::papers, L::paper, true},
        {T::articles, L::article, true}, {T::all, L::article, true},       {T::saved, L::article, true},
        {T::videos, L::video, false},    {T::shorts, L::video, false},     {T::podcasts, L::podcast, false},
        {T::flashcards, L::flashcard, false},
    };
    for (const auto& [type, layout, opens] : cases) {
        EXPECT_EQ(exploreCardLayout(type), layout) << knowledgeTypeName(type).toStdString();
        EXPECT_EQ(exploreCardOpens(type), opens) << knowledgeTypeName(type).toStdString();
    }

    KnowledgeItem article = cardItem(QStringLiteral("a1"), T::articles);
    article.url = QString();
    ExploreFeedCard empty(article, Instant::fromSeconds(0));
    QSignalSpy emptyOpens(&empty, &ExploreFeedCard::openRequested);
    empty.tapCard();
    EXPECT_EQ(emptyOpens.count(), 0);

    article.url = QStringLiteral("https://dev.to/a1");
    ExploreFeedCard linked(article, Instant::fromSeconds(0));
    QSignalSpy opens(&linked, &ExploreFeedCard::openRequested);
    QSignalSpy comments(&linked, &ExploreFeedCard::commentsRequested);
    linked.tapCard();
    ASSERT_EQ(opens.count(), 1);
    Q_EMIT linked.engagementBar()->commentTapped();
    ASSERT_EQ(comments.count(), 1);
    EXPECT_EQ(comments.at(0).at(1).toString(), QStringLiteral("articles"));

    KnowledgeItem video = cardItem(QStringLiteral("yt_1"), T::videos);
    video.url = QStringLiteral("https://www.youtube.com/watch?v=abc");
    ExploreFeedCard videoCard(video, Instant::fromSeconds(0));
    QSignalSpy videoOpens(&videoCard, &ExploreFeedCard::openRequested);
    videoCard.tapCard();
    EXPECT_EQ(videoOpens.count(), 0);
}

TEST(ExploreFeedCardTest, QuotesKeepTheirGradientPerIdAndPapersFallBackToArXiv)
{
    EXPECT_EQ(quoteCardGradient(QStringLiteral("quote_756227931")), quoteCardGradient(QStringLiteral("quote_756227931")));
    const QuoteGradient base = QuoteGradientColors::forSeed(knowledgeTextHash(QStringLiteral("quote_1")));
    const QuoteGradient shown = quoteCardGradient(QStringLiteral("quote_1"));
    EXPECT_EQ(shown.start.rgb(), base.start.rgb());
    EXPECT_NEAR(shown.start.alphaF(), 0.85, 0.01);

    KnowledgeItem paper = cardItem(QStringLiteral("arxiv_1"), KnowledgeContentType::papers);
    EXPECT_EQ(paperSourceBadge(paper), QStringLiteral("ArXiv"));
    paper.sourceName = QStringLiteral("bioRxiv");
    EXPECT_EQ(paperSourceBadge(paper), QStringLiteral("bioRxiv"));

    // A quote without an author has no "— " line.
    KnowledgeItem quote = cardItem(QStringLiteral("quote_1"), KnowledgeContentType::quotes);
    ExploreFeedCard bare(quote, Instant::fromSeconds(0));
    EXPECT_EQ(bare.findChild<QWidget*>(QStringLiteral("quoteAuthor")), nullptr);
    quote.author = QStringLiteral("Seneca");
    ExploreFeedCard signed_(quote, Instant::fromSeconds(0));
    EXPECT_NE(signed_.findChild<QWidget*>(QStringLiteral("quoteAuthor")), nullptr);
}

} // namespace
} // namespace tolvik
