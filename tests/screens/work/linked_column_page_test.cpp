#include "screens/work/linked_column_page.h"

#include "core/config/app_constants.h"
#include "core/features/app_feature.h"
#include "core/layout/linked_column_item_controls.h"
#include "core/layout/pane_width.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/linked_work/linked_column_controller.h"
#include "providers/navigation/pane_width_notifier.h"
#include "providers/sharing/access_pane_target.h"
#include "providers/state/state_container.h"
#include "screens/linked_work/linked_column_views_install.h"
#include "screens/work/hosted_primary.h"
#include "screens/work/linked_column_scope.h"
#include "support/ui/snack_window.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_interaction.h"
#include "widgets/work/linked_column_item_actions.h"
#include "widgets/work/linked_pane.h"

#include <QLabel>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Items show as labels named for their key, so no feature's page is needed.
QWidget* linkedPageContent(StateContainer&, const LinkedColumnItem& item, const std::function<void()>&)
{
    auto* label = new QLabel(item.key());
    label->setObjectName(QStringLiteral("content-") + item.key());
    return label;
}

class LinkedColumnPageTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        pages.clear();
        host.reset();
    }

    // The stored side-pane width as the page reads it, uncapped.
    double preferred(int windowWidth)
    {
        return state.read(paneWidthProvider).widthFor(PaneWidth::sidePanel(), windowWidth, false);
    }

    LinkedColumnPage* mount(int width, bool offerWhenNarrow, std::optional<AccessTarget> target = std::nullopt)
    {
        if (!host)
            host = std::make_unique<test::SnackWindow>(width, 700);
        host->window.resize(width, 700);
        LinkedColumnPageConfig config;
        config.controller = &controller;
        config.subjectKey = QStringLiteral("goal:g1");
        config.title = QStringLiteral("Linked work");
        config.offerWhenNarrow = offerWhenNarrow;
        config.accessTarget = std::move(target);
        config.itemContent = &linkedPageContent;
        config.header = [this](const LinkedColumnState& column) {
            headerStates.append(column);
            auto* header = new QWidget();
            header->setObjectName(QStringLiteral("page-header"));
            if (QWidget* toggle = column.toggleButton())
                toggle->setParent(header);
            return header;
        };
        config.body = [](const LinkedColumnState&) {
            auto* body = new QLabel(QStringLiteral("primary"));
            body->setObjectName(QStringLiteral("page-body"));
            return body;
        };
        config.list = [] { return new QLabel(QStringLiteral("the list")); };
        auto* page = new LinkedColumnPage(state, std::move(config), &host->window);
        page->setGeometry(0, 0, width, 700);
        page->show();
        pages.emplace_back(page);
        return page;
    }

    static LinkedPaneToggle* toggleOf(LinkedColumnPage* page)
    {
        return page->header() ? page->header()->findChild<LinkedPaneToggle*>() : nullptr;
    }

    StateContainer state;
    LinkedColumnController controller;
    std::unique_ptr<test::SnackWindow> host;
    std::vector<std::unique_ptr<LinkedColumnPage>> pages;
    QList<LinkedColumnState> headerStates;
};

TEST_F(LinkedColumnPageTest, ARoomyPageOpensItsColumnAndOneNarrowerOffersOnlyWhenAsked)
{
    const int roomy = static_cast<int>(preferred(1100) + 600);
    ASSERT_GE(roomy, 768);
    LinkedColumnPage* page = mount(roomy, false);
    EXPECT_TRUE(page->columnLayout().open);
    ASSERT_NE(page->column(), nullptr);
    EXPECT_EQ(page->column()->objectName(), QStringLiteral("linked-column"));
    EXPECT_EQ(page->column()->geometry().right(), roomy - 1);
    EXPECT_EQ(page->column()->y(), LinkedColumnPage::kHeaderHeight) << "the list starts under the header";
    EXPECT_EQ(page->header()->width(), roomy) << "with the list alone the header runs across";
    ASSERT_NE(toggleOf(page), nullptr);
    EXPECT_TRUE(toggleOf(page)->isOpen());

    page->setGeometry(0, 0, roomy - 1, 700);
    EXPECT_FALSE(page->columnLayout().available);
    EXPECT_EQ(page->column(), nullptr);
    EXPECT_EQ(toggleOf(page), nullptr) << "not offered: no toggle at all";

    // Unless an item is open: then the page keeps offering it.
    controller.open(LinkedColumnItem::task(QStringLiteral("t1")));
    EXPECT_TRUE(page->columnLayout().inlineColumn);
    controller.close();

    LinkedColumnController other;
    LinkedColumnPage* offered = mount(roomy - 1, true);
    offered->setSubject(&other, QStringLiteral("goal:g2"));
    ASSERT_NE(toggleOf(offered), nullptr);
    EXPECT_FALSE(toggleOf(offered)->isOpen());
    EXPECT_EQ(offered->column(), nullptr);
    QTest::mouseClick(toggleOf(offered)->button(), Qt::LeftButton);
    EXPECT_EQ(other.visible(), true);
    EXPECT_TRUE(offered->columnLayout().inlineColumn);
}

TEST_F(LinkedColumnPageTest, AnItemCoversTheColumnToTheTopAndTheHeaderStopsAtIt)
{
    const int width = static_cast<int>(preferred(1200) + 700);
    LinkedColumnPage* page = mount(width, true);
    const int column = page->column()->width();
    const QWidget* built = page->header();
    const QWidget* body = page->body();

    controller.open(LinkedColumnItem::ofDocument(QStringLiteral("d1")));
    ASSERT_NE(page->itemView(), nullptr);
    EXPECT_EQ(page->itemView()->item().key(), QStringLiteral("document-d1"));
    EXPECT_FALSE(page->listPane()->isVisible()) << "kept built but hidden";
    EXPECT_EQ(page->column()->y(), 0);
    EXPECT_EQ(page->header()->width(), width - column);
    EXPECT_EQ(page->header(), built) << "only open or available changing builds the header again";
    EXPECT_EQ(page->body(), body);

    // Back returns to the list; the column stays.
    controller.back();
    EXPECT_FALSE(controller.item());
    QTest::qWait(0);
    EXPECT_TRUE(page->listPane()->isVisible());
    EXPECT_EQ(page->column()->y(), LinkedColumnPage::kHeaderHeight);
    EXPECT_EQ(page->header()->width(), width);
}

TEST_F(LinkedColumnPageTest, AnOpenedViewWithoutABackGivesHeadersInsideItAClose)
{
    const int width = static_cast<int>(preferred(1200) + 700);
    LinkedColumnPage* page = mount(width, true);
    const int column = page->column()->width();
    int closed = 0;
    auto* view = new QLabel(QStringLiteral("opened"));
    LinkedColumnOpened opened;
    opened.view = view;
    opened.onClose = [&closed] { ++closed; };
    page->setOpened(std::move(opened));
    ASSERT_TRUE(page->column()->isAncestorOf(view));
    EXPECT_FALSE(page->listPane()->isVisible());
    EXPECT_EQ(page->header()->width(), width - column) << "an opened view covers the column to the top";

    const std::optional<LinkedColumnItemControls> controls = LinkedColumnItemControls::maybeOf(view);
    ASSERT_TRUE(controls.has_value());
    EXPECT_FALSE(controls->onBack);
    std::unique_ptr<QWidget> control(linkedColumnItemBack(*controls));
    EXPECT_EQ(control->objectName(), QStringLiteral("linked-column-close"));
    static_cast<AppInteraction*>(control.get())->activate();
    EXPECT_EQ(closed, 1);

    page->setOpened(std::nullopt);
    QTest::qWait(0);
    EXPECT_TRUE(page->listPane()->isVisible());
    EXPECT_EQ(page->header()->width(), width);
}

TEST_F(LinkedColumnPageTest, InsideTheBodyOnlyPlainOpeningsReachTheColumn)
{
    LinkedColumnPage* page = mount(static_cast<int>(preferred(1200) + 700), false);
    QWidget* body = page->body()->findChild<QLabel*>(QStringLiteral("page-body"));
    ASSERT_NE(body, nullptr);
    EXPECT_FALSE(LinkedColumnScope::openIn(body, LinkedColumnItem::task(QStringLiteral("t1")), true));
    EXPECT_FALSE(controller.item()) << "an in-place opening outside an item opens nothing";
    EXPECT_TRUE(LinkedColumnScope::openIn(body, LinkedColumnItem::task(QStringLiteral("t1"))));
    ASSERT_TRUE(controller.item());

    // Whatever the shown item opens replaces it, in place or not, when no page can take it.
    QWidget* inside = page->itemView()->content();
    EXPECT_TRUE(LinkedColumnScope::openIn(inside, LinkedColumnItem::goal(QStringLiteral("g2")), true));
    EXPECT_EQ(controller.item()->key(), QStringLiteral("goal-g2"));
    QWidget loose;
    EXPECT_FALSE(LinkedColumnScope::maybeOpenOf(&loose));
}

TEST_F(LinkedColumnPageTest, BelowDesktopWidthTheToggleOpensASheetAndClosingItLeavesTheColumnEmpty)
{
    LinkedColumnPage* page = mount(700, true);
    EXPECT_TRUE(page->columnLayout().sheetMode);
    EXPECT_EQ(page->column(), nullptr);
    ASSERT_NE(toggleOf(page), nullptr);
    QTest::mouseClick(toggleOf(page)->button(), Qt::LeftButton);
    ASSERT_NE(page->sheet(), nullptr);
    EXPECT_EQ(controller.visible(), true);
    EXPECT_EQ(page->column(), nullptr) << "never beside the primary view";

    controller.open(LinkedColumnItem::task(QStringLiteral("t1")));
    ASSERT_NE(page->sheetItemView(), nullptr);
    page->sheet()->dismiss();
    EXPECT_EQ(page->sheet(), nullptr);
    EXPECT_FALSE(controller.item());
    EXPECT_EQ(controller.visible(), false);

    // "Open full page" from the sheet: the sheet goes, the column returns to its list and closes.
    QTest::mouseClick(toggleOf(page)->button(), Qt::LeftButton);
    controller.open(LinkedColumnItem::task(QStringLiteral("t2")));
    ASSERT_NE(page->sheetItemView(), nullptr);
    QPointer<PanelRoute> sheet = page->sheet();
    page->sheetItemView()->openFull();
    QTest::qWait(0);
    EXPECT_TRUE(!sheet || sheet->isFinished());
    EXPECT_FALSE(controller.item());
    EXPECT_EQ(controller.visible(), false);
}

TEST_F(LinkedColumnPageTest, TheAccessViewShowsOnlyForThisPagesTargetAndAnItemWithdrawsIt)
{
    AccessTarget target;
    target.resourceType = ResourceType::Entity;
    target.resourceId = QStringLiteral("g1");
    AccessTarget elsewhere = target;
    elsewhere.resourceId = QStringLiteral("g9");
    // The access panel reads the deployment's web address.
    const bool loadedEnv = !AppConstants::isEnvironmentLoaded();
    if (loadedEnv)
        AppConstants::loadEnvironment({{QStringLiteral("WEB_BASE_URL"), QStringLiteral("https://w.example")}});
    auto unload = qScopeGuard([loadedEnv] {
        if (loadedEnv)
            AppConstants::unloadEnvironmentForTesting();
    });
    installLinkedColumnViews(state);
    LinkedColumnPage* page = mount(static_cast<int>(preferred(1200) + 700), false, target);
    auto& shared = state.read(accessPaneTargetProvider);

    shared.setState(elsewhere);
    EXPECT_EQ(page->accessView(), nullptr);
    ASSERT_TRUE(page->columnState().onShowAccess);
    page->columnState().onShowAccess();
    ASSERT_NE(page->accessView(), nullptr);
    EXPECT_EQ(page->accessView()->objectName(), QStringLiteral("linked-column-access"));
    EXPECT_NE(page->accessView()->findChild<QWidget*>(QStringLiteral("access-g1")), nullptr);
    EXPECT_EQ(page->column()->y(), 0) << "the access view covers the column";

    controller.open(LinkedColumnItem::task(QStringLiteral("t1")));
    EXPECT_FALSE(shared.state()) << "opening an item withdraws the access view";
    EXPECT_EQ(page->accessView(), nullptr);

    controller.back();
    page->columnState().onShowAccess();
    auto* close = page->accessView()->findChild<AppInteraction*>(QStringLiteral("linked-column-access-close"));
    ASSERT_NE(close, nullptr);
    close->activate();
    EXPECT_FALSE(shared.state());
    EXPECT_EQ(controller.visible(), false);
}

TEST_F(LinkedColumnPageTest, APageClearsTheInsetOnlyWhileItOwnsIt)
{
    const int width = static_cast<int>(preferred(1200) + 700);
    auto& inset = state.read(linkedColumnInsetProvider);
    LinkedColumnPage* first = mount(width, false);
    QTest::qWait(0);
    ASSERT_TRUE(inset.state());
    EXPECT_EQ(inset.state()->owner, first);
    EXPECT_GT(inset.state()->width, 0);

    LinkedColumnController secondColumn;
    LinkedColumnPage* second = mount(width, false);
    second->setSubject(&secondColumn, QStringLiteral("document:d1"));
    QTest::qWait(0);
    ASSERT_TRUE(inset.state());
    EXPECT_EQ(inset.state()->owner, second);

    controller.close(); // the first page hides its column
    QTest::qWait(0);
    ASSERT_TRUE(inset.state()) << "not the first page's to clear";
    EXPECT_EQ(inset.state()->owner, second);

    secondColumn.close();
    QTest::qWait(0);
    EXPECT_FALSE(inset.state());
}

// A column item inside a hosting primary view, with the page's column behind it.
class LinkedColumnItemHostingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(1000, 700);
        primary = new HostedPrimary(
            QStringLiteral("task:t0"), new QLabel(QStringLiteral("task page t0")),
            [this](const LinkedColumnItem& item, std::function<void()> leave) -> QWidget* {
                leaves.append(std::move(leave));
                return new QLabel(item.key());
            },
            [this](const QString& roomId, const LinkedColumnItem& item) { roomReturns.append({roomId, item.key()}); },
            &window);
        primary->setGeometry(0, 0, 1000, 700);
        window.show();
    }

    LinkedColumnItemView* item(LinkedColumnItem shown, std::optional<QString> subject = QStringLiteral("task:t0"))
    {
        LinkedColumnItemViewConfig config;
        config.item = std::move(shown);
        config.subjectKey = std::move(subject);
        config.onBack = [this] { ++backs; };
        config.onOpen = [this](const LinkedColumnItem& next) { opened.append(next.key()); };
        config.onLeave = [this] { ++leftFor; };
        auto* view = new LinkedColumnItemView(state, std::move(config), &linkedPageContent, primary->child());
        view->show();
        return view;
    }

    StateContainer state;
    QWidget window;
    HostedPrimary* primary = nullptr;
    QList<std::function<void()>> leaves;
    QList<std::pair<QString, QString>> roomReturns;
    QStringList opened;
    int backs = 0;
    int leftFor = 0;
};

TEST_F(LinkedColumnItemHostingTest, OpenFullPromotesInPlaceFromDesktopWidthAndLeavingPutsTheItemBack)
{
    LinkedColumnItemView* shown = item(LinkedColumnItem::task(QStringLiteral("t1")));
    shown->openFull();
    EXPECT_EQ(primary->depth(), 1);
    EXPECT_EQ(backs, 1) << "the column returns to its list";
    EXPECT_EQ(leftFor, 0);
    ASSERT_NE(primary->hostedView(), nullptr);
    EXPECT_EQ(primary->hostedView()->objectName(), QStringLiteral("hosted-1-task-t1"));

    ASSERT_EQ(leaves.size(), 1);
    leaves.first()();
    EXPECT_EQ(primary->depth(), 0);
    EXPECT_EQ(primary->hostedView(), nullptr);
    const std::optional<LinkedColumnItem> back = primary->takePending(QStringLiteral("task:t0"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->key(), QStringLiteral("task-t1"));
    EXPECT_FALSE(primary->takePending(QStringLiteral("task:t0"))) << "taken once";
}

TEST_F(LinkedColumnItemHostingTest, ALinkFollowedFromAnItemBecomesThePagesColumnItemUnlessHeldKeysKeepThePage)
{
    LinkedColumnItemView* shown = item(LinkedColumnItem::task(QStringLiteral("t1")));
    EXPECT_TRUE(LinkedColumnScope::openIn(shown->content(), LinkedColumnItem::task(QStringLiteral("t2")), true));
    EXPECT_EQ(opened, QStringList{QStringLiteral("task-t2")}) << "held keys swap the column's item";
    EXPECT_EQ(primary->depth(), 0);

    EXPECT_TRUE(LinkedColumnScope::openIn(shown->content(), LinkedColumnItem::task(QStringLiteral("t2"))));
    EXPECT_EQ(primary->depth(), 1);
    const std::optional<LinkedColumnItem> waiting = primary->takePending(QStringLiteral("task:t1"));
    ASSERT_TRUE(waiting) << "the promoted page's column takes the link";
    EXPECT_EQ(waiting->key(), QStringLiteral("task-t2"));
}

TEST_F(LinkedColumnItemHostingTest, NarrowWindowsThreadsAndTheSheetNavigateInsteadOfPromoting)
{
    struct Case
    {
        const char* name;
        LinkedColumnItem item;
        std::optional<QString> subject;
        int windowWidth;
    };
    ChatRoom thread;
    thread.id = QStringLiteral("th1");
    thread.parentRoomId = QStringLiteral("r1");
    const Case cases[] = {
        {"below 768", LinkedColumnItem::task(QStringLiteral("t1")), QStringLiteral("task:t0"), 767},
        {"a thread", LinkedColumnItem::ofRoom(thread), QStringLiteral("task:t0"), 1000},
        {"a terminal", LinkedColumnItem::terminal(QStringLiteral("t1"), QStringLiteral("x1")), QStringLiteral("task:t0"),
         1000},
        {"the sheet", LinkedColumnItem::goal(QStringLiteral("g1")), std::nullopt, 1000},
    };
    for (const Case& c : cases) {
        window.resize(c.windowWidth, 700);
        backs = 0;
        leftFor = 0;
        std::unique_ptr<LinkedColumnItemView> shown(item(c.item, c.subject));
        shown->openFull();
        EXPECT_EQ(primary->depth(), 0) << c.name;
        EXPECT_EQ(leftFor, 1) << c.name;
        EXPECT_EQ(backs, 1) << c.name;
    }
    EXPECT_FALSE(primary->host(QStringLiteral("task:t0"), LinkedColumnItem::ofRoom(thread)));
}

TEST_F(LinkedColumnItemHostingTest, LeavingAPagePromotedFromARoomReturnsToTheRoomsColumn)
{
    ASSERT_TRUE(primary->host(QStringLiteral("room:r1"), LinkedColumnItem::ofDocument(QStringLiteral("d1"))));
    ASSERT_TRUE(primary->host(QStringLiteral("document:d1"), LinkedColumnItem::goal(QStringLiteral("g1")),
                              LinkedColumnItem::task(QStringLiteral("t5"))));
    EXPECT_EQ(primary->hostedView()->objectName(), QStringLiteral("hosted-2-goal-g1"));
    primary->leave();
    EXPECT_FALSE(primary->takePending(QStringLiteral("goal:g1"))) << "the left page's own waiting item is dropped";
    // The document page under it is shown again and takes the goal back into its column.
    const std::optional<LinkedColumnItem> underneath = primary->takePending(QStringLiteral("document:d1"));
    ASSERT_TRUE(underneath);
    EXPECT_EQ(underneath->key(), QStringLiteral("goal-g1"));
    primary->leave();
    EXPECT_EQ(roomReturns, (QList<std::pair<QString, QString>>{{QStringLiteral("r1"), QStringLiteral("document-d1")}}));
    EXPECT_FALSE(primary->takePending(QStringLiteral("room:r1"))) << "a room's column is fed through the room";
}

TEST_F(LinkedColumnItemHostingTest, AnotherWrappedViewForgetsPromotedPagesAndWaitingItems)
{
    ASSERT_TRUE(primary->host(QStringLiteral("task:t0"), LinkedColumnItem::task(QStringLiteral("t1")),
                              LinkedColumnItem::task(QStringLiteral("t2"))));
    primary->setChild(QStringLiteral("task:t0"), primary->child());
    EXPECT_EQ(primary->depth(), 1) << "the same key keeps the stack";
    primary->setChild(QStringLiteral("task:t9"), new QLabel(QStringLiteral("task page t9")));
    EXPECT_EQ(primary->depth(), 0);
    EXPECT_EQ(primary->hostedView(), nullptr);
    EXPECT_FALSE(primary->takePending(QStringLiteral("task:t1")));
}

TEST_F(LinkedColumnItemHostingTest, AGoalItemWithTheGoalsFeatureOffShowsAnEmptyView)
{
    installLinkedColumnViews(state);
    ASSERT_FALSE(state.read(featurePolicyDecisionProvider(AppFeature::goals)).state().available);
    LinkedColumnItemViewConfig config;
    config.item = LinkedColumnItem::goal(QStringLiteral("g1"));
    config.onBack = [] {};
    LinkedColumnItemView view(state, std::move(config));
    ASSERT_NE(view.content(), nullptr);
    EXPECT_EQ(view.content()->objectName(), QStringLiteral("linked-column-item-empty"));
}

} // namespace
} // namespace tolvik
