#include "providers/dashboard/attention_notifier.h"
#include "providers/dashboard/dashboard_bar_aside.h"
#include "providers/dashboard/needs_you_filters_provider.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/state_container.h"
#include "screens/dashboard/attention_card.h"
#include "screens/dashboard/needs_you_feed_card.h"
#include "screens/dashboard/needs_you_screen.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/time/iso_time.h"
#include "widgets/common/keyed_list.h"
#include "widgets/dashboard/needs_you_feed.h"
#include "widgets/dashboard/needs_you_filter_controls.h"
#include "widgets/common/overlay_host.h"
#include "widgets/dashboard/needs_you_list.h"
#include "widgets/ui/motion/skeleton.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace tolvik {
namespace {

Json needsYouScreenRow(const char* id, const char* kind = "decide")
{
    return {{"id", id}, {"source", "approval"}, {"kind", kind}, {"title", std::string("Item ") + id}};
}

AttentionPage needsYouScreenPage(std::initializer_list<Json> rows)
{
    Json items = Json::array();
    for (const Json& row : rows)
        items.push_back(row);
    return AttentionPage::fromJson({{"items", items}, {"counts", {{"open", items.size()}}}});
}

class NeedsYouScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AttentionCalls calls;
        calls.list = [this](std::optional<QString>) -> QCoro::Task<AttentionPage> {
            lists.append(Completer<AttentionPage>());
            const Completer<AttentionPage> gate = lists.last();
            co_return co_await gate.task();
        };
        state = std::make_unique<StateContainer>(
            window, std::vector<ProviderOverride>{
                        attentionCallsProvider.overrideWithValue(calls),
                        ownUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("ada"))),
                        featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature&) {
                            return ComputedNotifier<FeaturePolicyDecision>::create(
                                c, [](Watch&) { return FeaturePolicyDecision::open(); });
                        }),
                        attentionUserIdProvider.inScope(),
                        attentionProvider.inScope(),
                    });
    }
    void TearDown() override
    {
        screen.reset();
        for (Completer<AttentionPage>& gate : lists)
            gate.complete(AttentionPage{});
        state.reset();
    }
    NeedsYouScreen& open(const QString& itemId = {}, int width = 1200)
    {
        screen = std::make_unique<NeedsYouScreen>(*state, itemId);
        screen->resize(width, 800);
        screen->setAttribute(Qt::WA_DontShowOnScreen);
        screen->show();
        return *screen;
    }
    // Answers the oldest list request still waiting.
    void answerList(const AttentionPage& page)
    {
        ASSERT_TRUE(test::pumpUntil([&] { return answered < lists.size(); }));
        lists[answered++].complete(page);
        QCoreApplication::processEvents();
    }
    AttentionNotifier& attention() { return state->read(attentionProvider); }

    test::FakeClock clock{*parseIsoStrict(QStringLiteral("2026-12-19T15:00:00Z"))};
    StateContainer window;
    std::unique_ptr<StateContainer> state;
    std::unique_ptr<NeedsYouScreen> screen;
    QList<Completer<AttentionPage>> lists;
    qsizetype answered = 0;
};

TEST_F(NeedsYouScreenTest, HomeOpensTheFirstItemAndKeepsItWhenANewOneArrivesOnTop)
{
    open();
    EXPECT_EQ(screen->shownItemId(), QString()) << "nothing while the first page loads";
    answerList(needsYouScreenPage({needsYouScreenRow("a"), needsYouScreenRow("b")}));
    ASSERT_TRUE(test::pumpUntil([&] { return screen->shownItemId() == QLatin1String("a"); }));
    AttentionCard* first = screen->card();
    EXPECT_EQ(screen->list()->selectedId(), QStringLiteral("a"));

    spawn(attention().refreshList(), "test refresh");
    answerList(needsYouScreenPage({needsYouScreenRow("new"), needsYouScreenRow("a"), needsYouScreenRow("b")}));
    ASSERT_TRUE(test::pumpUntil([&] { return attention().state().items.size() == 3; }));
    EXPECT_EQ(screen->shownItemId(), QStringLiteral("a"));
    EXPECT_EQ(screen->card(), first) << "the same card stays open";
}

// A router makes the page before placing it: with the list already loaded, the screen makes
// nothing for a width it has not got yet (the narrow feed's cards at the default width), and
// placed in a wide window it shows the list beside the first card.
TEST_F(NeedsYouScreenTest, AScreenNotPlacedYetMakesNoFeedForAWidthItHasNotGot)
{
    Json rows = Json::array();
    for (int i = 0; i < 100; ++i)
        rows.push_back(needsYouScreenRow(("i" + std::to_string(i)).c_str()));
    spawn(attention().refreshList(), "test first page");
    answerList(AttentionPage::fromJson({{"items", rows}, {"counts", {{"open", 100}}}}));
    ASSERT_TRUE(attention().state().loaded);
    auto* made = new NeedsYouScreen(*state, QString());
    EXPECT_EQ(made->feed()->madeCardCount(), 0);
    EXPECT_EQ(made->feed()->pageCount(), 1);
    EXPECT_EQ(made->card(), nullptr);

    QWidget page;
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.resize(1200, 800);
    auto* column = new QVBoxLayout(&page);
    column->addWidget(made);
    page.show();
    ASSERT_TRUE(test::pumpUntil([&] { return made->shownItemId() == QLatin1String("i0"); }));
    EXPECT_TRUE(made->list()->isVisibleTo(&page));
    EXPECT_EQ(made->list()->list()->count(), 100);
    EXPECT_FALSE(made->feed()->isVisibleTo(&page));
    EXPECT_EQ(made->feed()->madeCardCount(), 0);
}

// On a wide window the items past the first page are reached by scrolling the list: near its
// end the next page is read and its items follow; without a further page nothing more is asked.
TEST_F(NeedsYouScreenTest, ScrollingTheListToItsEndReadsTheNextPage)
{
    const auto page = [](int from, int count, std::optional<int> next) {
        Json rows = Json::array();
        for (int i = from; i < from + count; ++i)
            rows.push_back(needsYouScreenRow(("i" + std::to_string(i)).c_str()));
        return AttentionPage::fromJson({{"items", rows},
                                        {"counts", {{"open", 60}}},
                                        {"next_cursor", next ? Json(std::to_string(*next)) : Json()}});
    };
    open();
    answerList(page(0, 30, 30));
    ASSERT_TRUE(test::pumpUntil([&] { return screen->list()->list()->count() == 30; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(lists.size(), 1) << "the thirtieth row is not built yet";

    QScrollBar* bar = screen->list()->list()->verticalScrollBar();
    bar->setValue(bar->maximum());
    ASSERT_TRUE(test::pumpUntil([&] { return lists.size() == 2; }));
    ASSERT_TRUE(test::pumpUntil([&] { return attention().state().loadingMore; }));
    EXPECT_EQ(screen->list()->list()->keyAt(screen->list()->list()->count() - 1), NeedsYouList::loadingMoreKey());
    answerList(page(30, 30, std::nullopt));
    ASSERT_TRUE(test::pumpUntil([&] { return screen->list()->list()->count() == 60; }));
    EXPECT_EQ(screen->list()->list()->keyAt(59), QStringLiteral("open:i59"));
    EXPECT_EQ(screen->list()->list()->indexOf(NeedsYouList::loadingMoreKey()), -1);

    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    EXPECT_EQ(lists.size(), 2) << "the last page was read";
}

TEST_F(NeedsYouScreenTest, AKindWithoutOpenItemsIsQuietAndAFilterChangeSelectsAgain)
{
    open();
    answerList(needsYouScreenPage({needsYouScreenRow("a"), needsYouScreenRow("r", "review")}));
    ASSERT_TRUE(test::pumpUntil([&] { return screen->shownItemId() == QLatin1String("a"); }));
    saveNeedsYouFilters(*state, NeedsYouFilters{}.withKind(AttentionKind::review));
    ASSERT_TRUE(test::pumpUntil([&] { return screen->shownItemId() == QLatin1String("r"); }));
    saveNeedsYouFilters(*state, NeedsYouFilters{}.withKind(AttentionKind::look));
    ASSERT_TRUE(test::pumpUntil([&] { return screen->notice() == QLatin1String("Nothing of this kind needs you."); }));
}

TEST_F(NeedsYouScreenTest, FirstLoadErrorStaleRetryAndAnItemThatLeft)
{
    open(QStringLiteral("gone"));
    ASSERT_TRUE(test::pumpUntil([&] { return !lists.isEmpty(); }));
    lists[answered++].fail(std::runtime_error("offline"));
    ASSERT_TRUE(test::pumpUntil([&] { return attention().state().error.has_value(); }));
    EXPECT_EQ(screen->notice(), QStringLiteral("Couldn't load what needs you"));
    EXPECT_EQ(screen->card(), nullptr);

    spawn(attention().refreshList(), "test retry");
    answerList(needsYouScreenPage({needsYouScreenRow("a")}));
    ASSERT_TRUE(test::pumpUntil([&] { return attention().state().loaded; }));
    EXPECT_EQ(screen->card(), nullptr);
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("needs-you-gone")), nullptr)
        << "an id the loaded list does not know no longer waits";

    // A later refresh fails: the list stays, and Retry cannot be pressed twice while it runs.
    spawn(attention().refreshList(), "test failing refresh");
    ASSERT_TRUE(test::pumpUntil([&] { return answered < lists.size(); }));
    lists[answered++].fail(std::runtime_error("offline"));
    ASSERT_TRUE(test::pumpUntil([&] { return attention().state().error.has_value(); }));
    AppButton* retry = screen->staleRetry();
    ASSERT_TRUE(retry->isVisibleTo(screen.get()));
    const qsizetype before = lists.size();
    QTest::mouseClick(retry, Qt::LeftButton);
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return lists.size() == before + 1; }));
    EXPECT_TRUE(retry->isLoading());
    EXPECT_FALSE(retry->interactionEnabled());
    QCoreApplication::processEvents();
    EXPECT_EQ(lists.size(), before + 1) << "a second press sent nothing";
    answerList(needsYouScreenPage({needsYouScreenRow("a")}));
    ASSERT_TRUE(test::pumpUntil([&] { return !retry->isLoading(); }));
    EXPECT_FALSE(screen->staleRetry()->isVisibleTo(screen.get()));
}

TEST_F(NeedsYouScreenTest, ACardIsMarkedOpenForTheAssistantBarOnlyWhileOneShows)
{
    ValueNotifier<const void*>& mark = state->read(dashboardBarAsideProvider);
    open();
    answerList(needsYouScreenPage({needsYouScreenRow("a")}));
    ASSERT_TRUE(test::pumpUntil([&] { return screen->card() != nullptr; }));
    EXPECT_EQ(mark.state(), screen.get());

    // Narrow, "/home" shows the feed: no card is open.
    screen->resize(500, 800);
    ASSERT_TRUE(test::pumpUntil([&] { return screen->feed()->isVisibleTo(screen.get()); }));
    EXPECT_EQ(mark.state(), nullptr);
    screen->resize(1200, 800);
    ASSERT_TRUE(test::pumpUntil([&] { return mark.state() == screen.get(); }));
    screen.reset();
    EXPECT_EQ(mark.state(), nullptr) << "a screen that goes takes its mark with it";
}

TEST_F(NeedsYouScreenTest, TheNarrowFeedPagesTheOpenItemsAndItsTailNamesWhatIsLeft)
{
    open({}, 500);
    Json later = needsYouScreenRow("l");
    later["state"] = "later";
    answerList(needsYouScreenPage({needsYouScreenRow("a"), needsYouScreenRow("b"), later}));
    NeedsYouFeed* feed = screen->feed();
    ASSERT_TRUE(test::pumpUntil([&] { return feed->pageCount() == 3; }));
    EXPECT_FALSE(screen->list()->isVisibleTo(screen.get()));
    auto* first = qobject_cast<NeedsYouFeedCard*>(feed->cardAt(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->position(), QStringLiteral("1 of 2"));
    EXPECT_EQ(first->accessibleName(), QStringLiteral("Open Item a"));
    EXPECT_EQ(screen->tailText(), QStringLiteral("That is everything that needs you."));
    EXPECT_NE(screen->tailList()->rowFor(QStringLiteral("later:l")), nullptr) << "the tail lists what is put off";
    EXPECT_EQ(screen->tailList()->rowFor(QStringLiteral("open:a")), nullptr) << "open items are the cards";

    // A kind without open items: the tail says so and offers every kind again.
    saveNeedsYouFilters(*state, NeedsYouFilters{}.withKind(AttentionKind::look));
    ASSERT_TRUE(test::pumpUntil([&] { return screen->tailText() == QLatin1String("Nothing of this kind needs you."); }));
    ASSERT_TRUE(screen->showEveryKind()->isVisibleTo(screen.get()));
    QTest::mouseClick(screen->showEveryKind(), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return !state->read(needsYouFiltersProvider).state().kind.has_value(); }));
}

TEST_F(NeedsYouScreenTest, TheNarrowFilterButtonOpensThePanelWhoseChoicesAreSaved)
{
    open({}, 500);
    new OverlayHost(screen.get()); // where the window's panels open
    answerList(needsYouScreenPage({needsYouScreenRow("a"), needsYouScreenRow("r", "review")}));
    ASSERT_TRUE(screen->filterButton()->isVisibleTo(screen.get()));
    QTest::mouseClick(screen->filterButton()->button(), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return screen->filterSheet() != nullptr; }));
    NeedsYouFilterSheet* sheet = screen->filterSheet();
    ASSERT_TRUE(test::pumpUntil([&] { return sheet->rowFor(QStringLiteral("kind:review")) &&
                                             sheet->rowFor(QStringLiteral("kind:review"))->isVisible(); }));
    QTest::mouseClick(sheet->rowFor(QStringLiteral("kind:review")), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return state->read(needsYouFiltersProvider).state().kind == AttentionKind::review; }));
    ASSERT_TRUE(test::pumpUntil([&] { return sheet->isChecked(QStringLiteral("kind:review")); }))
        << "the panel shows the choice at once";
    EXPECT_EQ(screen->filterButton()->tooltip(), QStringLiteral("Filters, 1 on"));
}

TEST_F(NeedsYouScreenTest, TheOpenedCardPageStepsThroughTheOpenItems)
{
    open({}, 500);
    Json later = needsYouScreenRow("l");
    later["state"] = "later";
    answerList(needsYouScreenPage({needsYouScreenRow("a"), needsYouScreenRow("b"), needsYouScreenRow("c"), later}));
    ASSERT_TRUE(test::pumpUntil([&] { return screen->feed()->pageCount() == 4; }));
    // Without a router the card opens in place, as a pushed page would show it.
    QTest::mouseClick(screen->feed()->cardAt(1), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return screen->openedCardPage(); }));
    EXPECT_EQ(screen->shownItemId(), QStringLiteral("b"));
    EXPECT_EQ(screen->openedCaption(), QStringLiteral("2 of 3"));
    EXPECT_EQ(screen->nextItemId(), QStringLiteral("c"));
    EXPECT_EQ(screen->previousItemId(), QStringLiteral("a"));
    EXPECT_EQ(screen->nextCardText(), QStringLiteral("Keep swiping for the next"));

    // Pulling past the end opens the next one; on the last, there is nothing further.
    ASSERT_NE(screen->cardOverscroll(), nullptr);
    Q_EMIT screen->cardOverscroll()->pulledPastEnd();
    ASSERT_TRUE(test::pumpUntil([&] { return screen->shownItemId() == QLatin1String("c"); }));
    EXPECT_EQ(screen->openedCaption(), QStringLiteral("3 of 3"));
    EXPECT_EQ(screen->nextCardText(), QStringLiteral("That is everything that needs you."));
    EXPECT_FALSE(screen->nextItemId().has_value());
    Q_EMIT screen->cardOverscroll()->pulledPastEnd();
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->shownItemId(), QStringLiteral("c"));
    Q_EMIT screen->cardOverscroll()->pulledPastStart();
    ASSERT_TRUE(test::pumpUntil([&] { return screen->shownItemId() == QLatin1String("b"); }));

    // Back returns to the feed.
    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return !screen->openedCardPage(); }));
    EXPECT_TRUE(screen->feed()->isVisibleTo(screen.get()));
}

TEST_F(NeedsYouScreenTest, AnItemOpenedFromTheTailHasNoPlaceButTheFirstOpenItemAsNext)
{
    Json later = needsYouScreenRow("l");
    later["state"] = "later";
    open(QStringLiteral("l"), 500);
    EXPECT_TRUE(screen->openedCardPage());
    answerList(needsYouScreenPage({needsYouScreenRow("a"), later}));
    ASSERT_TRUE(test::pumpUntil([&] { return screen->shownItemId() == QLatin1String("l"); }));
    EXPECT_EQ(screen->openedCaption(), QString());
    EXPECT_FALSE(screen->previousItemId().has_value());
    EXPECT_EQ(screen->nextItemId(), QStringLiteral("a"));

    // An id the list does not know no longer waits; its button runs back.
    screen.reset();
    open(QStringLiteral("gone"), 500);
    ASSERT_TRUE(test::pumpUntil([&] { return screen->findChild<QWidget*>(QStringLiteral("needs-you-gone")) != nullptr; }));
    QTest::mouseClick(screen->findChild<AppButton*>(QStringLiteral("needs-you-gone-back")), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return !screen->openedCardPage(); }));
}

// With the dashboard switched off for the workspace the list has no user: the screen says nothing
// waits on anyone instead of loading for ever, and asks the backend for nothing.
TEST(NeedsYouScreenOff, TheDashboardSwitchedOffShowsNothingWaitingInsteadOfALoadingList)
{
    int listed = 0;
    AttentionCalls calls;
    calls.list = [&listed](std::optional<QString>) -> QCoro::Task<AttentionPage> {
        ++listed;
        co_return AttentionPage{};
    };
    test::FakeClock clock{*parseIsoStrict(QStringLiteral("2026-12-19T15:00:00Z"))};
    StateContainer window;
    StateContainer state(window, std::vector<ProviderOverride>{
                                     attentionCallsProvider.overrideWithValue(calls),
                                     ownUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("ada"))),
                                     featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature&) {
                                         return ComputedNotifier<FeaturePolicyDecision>::create(
                                             c, [](Watch&) { return FeaturePolicyDecision::closedByModule(); });
                                     }),
                                     attentionUserIdProvider.inScope(),
                                     attentionProvider.inScope(),
                                 });
    {
        NeedsYouScreen screen(state, QString());
        screen.resize(1200, 800);
        screen.setAttribute(Qt::WA_DontShowOnScreen);
        screen.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(screen.notice(), QStringLiteral("Nothing needs you"));
        // The skeleton has no meta-object of its own, so it is told apart by its type.
        for (QWidget* child : screen.findChildren<QWidget*>())
            EXPECT_EQ(dynamic_cast<TaskListSkeleton*>(child), nullptr) << "no list loads";
    }
    EXPECT_EQ(listed, 0);
}

} // namespace
} // namespace tolvik
