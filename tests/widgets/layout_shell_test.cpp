#include "core/layout/pane_width.h"
#include "core/theme/apple_colors.h"
#include "core/theme/theme_pack_registry.h"
#include "core/theme/theme_controller.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/navigation/pane_width_notifier.h"
#include "providers/state/state_container.h"
#include "screens/chats/chats_screen.h"
#include "support/fakes/fake_clock.h"
#include "support/ui/fake_window_manager.h"
#include "support/ui/application_look_guard.h"
#include "support/ui/style_change_count.h"
#include "utils/json/json.h"
#include "widgets/library/right_hand_pane.h"
#include "widgets/layout/shell_icon_button.h"
#include "widgets/shell/four_panel_layout.h"
#include "widgets/feature_layout/save_status_indicator.h"
#include "widgets/layout/panel_chrome.h"
#include "widgets/layout/resizable_pane.h"
#include "widgets/layout/secondary_sidebar.h"
#include "widgets/layout/window_buttons.h"
#include "widgets/layout/window_column.h"
#include "widgets/layout/window_corner.h"
#include "widgets/phone/glass_bottom_bar.h"
#include "widgets/phone/phone_layout.h"

#include "providers/notifications/badge_providers.h"
#include "widgets/rail/rail_nav_item.h"
#include "widgets/ui/controls/app_badge.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <string>

namespace tolvik {
namespace {

// A window's state with navigation and pane widths in memory only.
class ShellLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WindowCornerWidth::instance().resetForTesting();
        root = std::make_unique<StateContainer>();
        state = std::make_unique<StateContainer>(
            *root, std::vector<ProviderOverride>{
                       navigationProvider.overrideWith(
                           [](StateContainer&) { return std::make_unique<NavigationNotifier>(ActiveFeatureStore{}); }),
                       paneWidthProvider.overrideWith(
                           [](StateContainer&) { return std::make_unique<PaneWidthNotifier>(nullptr); })});
        env.state = state.get();
        // Windows of earlier tests leave their features' sidebars installed: these count as none.
        for (const char* feature : {"settings", "calendar", "explore", "tasks"})
            SecondarySidebar::uninstallForTesting(QString::fromLatin1(feature));
        // The library's sidebar stands in for any installed one.
        SecondarySidebar::install(QStringLiteral("documents"), [](const std::optional<QString>&) {
            return new QLabel(QStringLiteral("library"));
        });
    }
    void TearDown() override
    {
        SecondarySidebar::uninstallForTesting(QStringLiteral("documents"));
        SecondarySidebar::uninstallForTesting(QStringLiteral("calendar"));
        WindowCornerWidth::instance().resetForTesting();
    }

    std::unique_ptr<FourPanelLayout> makeLayout(int width, QString title = QStringLiteral("Home"))
    {
        FourPanelLayoutConfig config;
        config.title = std::move(title);
        config.content = new QLabel(QStringLiteral("content"));
        auto layout = std::make_unique<FourPanelLayout>(config, env);
        layout->resize(width, 700);
        layout->show();
        QApplication::processEvents();
        return layout;
    }

    test::FakeClock clock;
    std::unique_ptr<StateContainer> root;
    std::unique_ptr<StateContainer> state;
    PrimaryRailEnv env;
};

TEST_F(ShellLayoutTest, TheRailDrawsTheNavigationCountsTheSignedInStartShows)
{
    auto layout = makeLayout(1200);
    RailNavItem* chats = layout->rail()->item(QStringLiteral("rail_chats"));
    ASSERT_NE(chats, nullptr);
    EXPECT_EQ(chats->badge()->count(), 0);
    state->read(shownNavBadgeCountsProvider).show({{QStringLiteral("chats"), 3}});
    EXPECT_EQ(chats->badge()->text(), QStringLiteral("3"));
    state->read(shownNavBadgeCountsProvider).show({});
    EXPECT_EQ(chats->badge()->count(), 0);
}

// Layout passes keep the rail and the window buttons above the columns. Raising a child
// repaints all of it even when it is already on top, so a pass that finds them in place
// (a room opened or closed, a status banner put up) must not paint the rail again.
TEST_F(ShellLayoutTest, ALayoutPassKeepsTheRailOnTopWithoutPaintingIt)
{
    auto layout = makeLayout(1200);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(layout.get()));
    struct PaintCount : QObject
    {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } railPaints;
    layout->rail()->installEventFilter(&railPaints);
    QApplication::processEvents();
    railPaints.paints = 0;

    auto stackedLast = [&layout](const QList<QWidget*>& expected) {
        QList<QWidget*> widgets;
        for (QObject* child : layout->children())
            if (child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow())
                widgets.append(static_cast<QWidget*>(child));
        return widgets.mid(widgets.size() - expected.size()) == expected;
    };
    layout->setRoomSelected(true);
    QApplication::processEvents();
    layout->setRoomSelected(false);
    QApplication::processEvents();
    EXPECT_EQ(railPaints.paints, 0);
    EXPECT_TRUE(stackedLast({layout->rail(), layout->windowButtons()}));

    // A banner goes under the rail; a later pass finds the order kept.
    auto* banner = new QLabel(QStringLiteral("offline"));
    banner->setFixedHeight(24);
    layout->setStatusBanner(banner);
    QApplication::processEvents();
    EXPECT_TRUE(stackedLast({banner, layout->rail(), layout->windowButtons()}));
    railPaints.paints = 0;
    layout->setRoomSelected(true);
    QApplication::processEvents();
    EXPECT_EQ(railPaints.paints, 0);
    EXPECT_TRUE(stackedLast({banner, layout->rail(), layout->windowButtons()}));
}

TEST_F(ShellLayoutTest, PhoneBelow768DesktopFrom768)
{
    auto phone = makeLayout(767);
    EXPECT_TRUE(phone->isPhoneLayout());
    EXPECT_FALSE(phone->rail()->isVisible());
    EXPECT_EQ(phone->contentColumn()->geometry().left(), 0);

    auto desktop = makeLayout(768);
    EXPECT_FALSE(desktop->isPhoneLayout());
    EXPECT_TRUE(desktop->rail()->isVisible());
    EXPECT_EQ(desktop->rail()->width(), 48);
}

// Made inside a frame that has not been laid out yet, as the window's frame makes
// it, the layout builds the form of the size it is first given and no other.
TEST_F(ShellLayoutTest, OnlyTheFormOfTheFirstGivenSizeIsBuilt)
{
    struct Case
    {
        int width;
        bool phone;
    };
    for (const Case c : {Case{1200, false}, Case{720, true}}) {
        QWidget host;
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        FourPanelLayoutConfig config;
        config.content = new QLabel(QStringLiteral("content"));
        auto* layout = new FourPanelLayout(config, env, &host);
        column->addWidget(layout);
        EXPECT_EQ(layout->phoneLayout(), nullptr) << c.width << ": a form for Qt's default width";

        host.resize(c.width, 700);
        host.show();
        QApplication::processEvents();
        EXPECT_EQ(layout->isPhoneLayout(), c.phone) << c.width;
        EXPECT_TRUE(config.content->isVisible()) << c.width;
        if (c.phone) {
            ASSERT_NE(layout->phoneLayout(), nullptr) << c.width;
            EXPECT_TRUE(layout->phoneLayout()->isVisible());
            EXPECT_TRUE(layout->phoneLayout()->isAncestorOf(config.content));
            EXPECT_FALSE(layout->rail()->isVisible());
        } else {
            EXPECT_EQ(layout->phoneLayout(), nullptr) << c.width;
            EXPECT_TRUE(layout->contentColumn()->isAncestorOf(config.content));
            EXPECT_TRUE(layout->rail()->isVisible());
        }
    }
}

// Under the app's style sheet a built widget given a new parent is styled again
// with all it holds: the feature's sidebar is placed once, not once per frame around it.
TEST_F(ShellLayoutTest, TheFeatureSidebarIsStyledOnceWhileTheLayoutIsBuilt)
{
    test::StyleChangeCount changes;
    const test::ApplicationLookGuard look;
    qApp->setStyleSheet(QStringLiteral("QToolTip { padding: 2px; }"));
    QPointer<QLabel> sidebar;
    SecondarySidebar::install(QStringLiteral("documents"), [&sidebar, &changes](const std::optional<QString>&) {
        auto* label = new QLabel(QStringLiteral("library"));
        label->ensurePolished();
        label->installEventFilter(&changes);
        sidebar = label;
        return label;
    });
    state->read(navigationProvider).setActiveFeature("documents");
    auto layout = makeLayout(1100);
    const int restyled = changes.count;
    ASSERT_TRUE(sidebar);
    EXPECT_TRUE(layout->sidebarColumn()->isAncestorOf(sidebar));
    EXPECT_LE(restyled, 1);
}

TEST_F(ShellLayoutTest, SidebarSlidesAndTheContentEdgeFollowsTheSettingAtOnce)
{
    state->read(navigationProvider).setActiveFeature("documents");
    auto layout = makeLayout(1100);
    clock.advanceMs(FourPanelLayout::kSidebarAnimationMs + 50);
    EXPECT_EQ(layout->sidebarColumn()->width(), 280);
    EXPECT_EQ(layout->contentColumn()->left(), 48 + 280);
    EXPECT_EQ(layout->contentColumn()->x(), 48 + 280);
    EXPECT_EQ(layout->sidebarToggle()->toolTip(), "Hide Sidebar");

    layout->sidebarToggle()->activate();
    EXPECT_EQ(layout->contentColumn()->left(), 48); // published at once
    EXPECT_GT(layout->contentColumn()->x(), 48);    // still sliding
    EXPECT_EQ(layout->sidebarToggle()->toolTip(), "Show Sidebar");
    clock.advanceMs(FourPanelLayout::kSidebarAnimationMs + 50);
    EXPECT_EQ(layout->contentColumn()->x(), 48);
    EXPECT_FALSE(layout->sidebarColumn()->isVisible());

    // Tasks has no sidebar and no toggle.
    state->read(navigationProvider).setActiveFeature("tasks");
    EXPECT_FALSE(layout->sidebarToggle()->isVisible());
}

TEST_F(ShellLayoutTest, OnlyFeaturesWithAnInstalledSidebarGetAColumn)
{
    struct Case
    {
        const char* feature;
        int column; // 0: no column
    };
    // Settings carries its section list in its own screen; calendar's sidebar
    // has not landed; tasks has none whatever is installed.
    const Case cases[] = {{"settings", 0}, {"calendar", 0}, {"explore", 0}, {"tasks", 0}, {"documents", 280}};
    SecondarySidebar::install(QStringLiteral("tasks"), [](const std::optional<QString>&) { return new QLabel("x"); });
    auto layout = makeLayout(1100);
    layout->setChatRail(new QLabel("rail"));
    layout->setChatRailSummoned(true);
    for (const Case& c : cases) {
        state->read(navigationProvider).setActiveFeature(QString::fromLatin1(c.feature));
        clock.advanceMs(FourPanelLayout::kSidebarAnimationMs + 50);
        EXPECT_EQ(layout->sidebarColumn()->isVisible(), c.column > 0) << c.feature;
        EXPECT_EQ(layout->contentColumn()->x(), 48 + c.column) << c.feature;
        EXPECT_EQ(layout->contentColumn()->left(), 48 + c.column) << c.feature;
        EXPECT_EQ(layout->sidebarToggle()->isVisible(), c.column > 0) << c.feature;
        // A column that is not there leaves the content room for the chat rail.
        EXPECT_EQ(layout->contentNarrow(), c.column > 0) << c.feature; // 1100 - 48 - 420 = 632
        EXPECT_EQ(layout->findChild<SecondarySidebar*>() != nullptr, c.column > 0) << c.feature;
    }
    SecondarySidebar::uninstallForTesting(QStringLiteral("tasks"));

    // A sidebar installed while its feature is in front gets its column then.
    state->read(navigationProvider).setActiveFeature(QStringLiteral("calendar"));
    SecondarySidebar::install(QStringLiteral("calendar"), [](const std::optional<QString>&) { return nullptr; });
    clock.advanceMs(FourPanelLayout::kSidebarAnimationMs + 50);
    EXPECT_TRUE(layout->sidebarColumn()->isVisible());
    auto* sidebar = layout->findChild<SecondarySidebar*>();
    ASSERT_NE(sidebar, nullptr);
    EXPECT_TRUE(sidebar->showsPlaceholder()) << "an installed sidebar that gives nothing shows the placeholder";
}

// The ink of a placeholder drawn on a plain background at a column width.
QRect placeholderInk(int width)
{
    QWidget host;
    host.setAutoFillBackground(true);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, Qt::magenta);
    host.setPalette(palette);
    host.resize(width, 500);
    auto* placeholder = new SidebarPlaceholder(&host);
    placeholder->setGeometry(host.rect());
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.show();
    QApplication::processEvents();
    const QImage image = host.grab().toImage();
    const QRgb background = image.pixel(0, 0);
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

TEST_F(ShellLayoutTest, PlaceholderIsCentredAndWholeAtEveryColumnWidth)
{
    // The sidebar's least width, its cap on the smallest desktop window, its
    // most, and a slimmer one where the text must wrap.
    for (int width : {100, 240, 307, 480}) {
        const QRect ink = placeholderInk(width);
        ASSERT_FALSE(ink.isEmpty()) << width;
        const int leftGap = ink.left();
        const int rightGap = width - 1 - ink.right();
        EXPECT_GT(leftGap, 0) << width;
        EXPECT_GT(rightGap, 0) << width;
        EXPECT_LE(std::abs(leftGap - rightGap), 2) << width;
        const int topGap = ink.top();
        const int bottomGap = 500 - 1 - ink.bottom();
        EXPECT_LE(std::abs(topGap - bottomGap), 4) << width;
    }
}

TEST_F(ShellLayoutTest, BelowTheBreakpointThePhoneFormCarriesTheSameContent)
{
    QStringList navigated;
    env.navigate = [&navigated](const QString& route) { navigated.append(route); };
    state->read(navigationProvider).setActiveFeature(QStringLiteral("tasks"));
    auto layout = makeLayout(720);
    QWidget* content = nullptr;
    for (QLabel* label : layout->findChildren<QLabel*>())
        if (label->text() == QLatin1String("content"))
            content = label;
    ASSERT_NE(content, nullptr);
    ASSERT_NE(layout->phoneLayout(), nullptr);
    EXPECT_TRUE(layout->phoneLayout()->isVisible());
    EXPECT_TRUE(layout->phoneLayout()->isAncestorOf(content));
    EXPECT_TRUE(content->isVisible());
    EXPECT_FALSE(layout->rail()->isVisible());
    GlassBottomBar* bar = layout->phoneLayout()->bottomBar();
    EXPECT_TRUE(bar->isVisible());
    ASSERT_GE(bar->tabs().size(), 2);
    EXPECT_EQ(bar->tabs()[0]->iconColor(), currentTokens().colors.mePrimary) << "tasks is in front";

    // Widening moves the very same widget into the content column, and back.
    for (int round = 0; round < 2; ++round) {
        layout->resize(1100, 700);
        QApplication::processEvents();
        EXPECT_FALSE(layout->phoneLayout()->isVisible());
        EXPECT_TRUE(layout->contentColumn()->isAncestorOf(content));
        EXPECT_TRUE(content->isVisible());
        EXPECT_TRUE(layout->rail()->isVisible());
        layout->resize(720, 700);
        QApplication::processEvents();
        EXPECT_TRUE(layout->phoneLayout()->isVisible());
        EXPECT_TRUE(layout->phoneLayout()->isAncestorOf(content));
        EXPECT_TRUE(content->isVisible());
    }

    // The library's sidebar is the page while no document is open; the
    // screen's content comes back with another feature.
    state->read(navigationProvider).setActiveFeature(QStringLiteral("documents"));
    auto* list = qobject_cast<SecondarySidebar*>(layout->phoneLayout()->body());
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    EXPECT_FALSE(content->isVisible());
    state->read(navigationProvider).setActiveFeature(QStringLiteral("tasks"));
    EXPECT_TRUE(content->isVisible());

    // A tab switches the section and replaces the location.
    layout->phoneLayout()->bottomBar()->tabs()[1]->activate();
    EXPECT_EQ(state->read(navigationProvider).state().activeFeature, QStringLiteral("chats"));
    EXPECT_EQ(navigated, QStringList{QStringLiteral("/chats")});
    EXPECT_EQ(layout->phoneLayout()->bottomBar()->tabs()[1]->iconColor(), currentTokens().colors.mePrimary);
}

// A page of another area opened while a section with a list is active (a
// connector page from a room's "Ways in", a profile from the list, a settings
// page after a workspace switch) shows itself on a phone, not the section's list.
TEST_F(ShellLayoutTest, OnAPhoneAPageOfAnotherAreaShowsInsteadOfTheSectionsList)
{
    state->read(navigationProvider).setActiveFeature(QStringLiteral("documents"));
    auto layout = makeLayout(400);
    QWidget* content = nullptr;
    for (QLabel* label : layout->findChildren<QLabel*>())
        if (label->text() == QLatin1String("content"))
            content = label;
    ASSERT_NE(content, nullptr);
    ASSERT_NE(layout->phoneLayout(), nullptr);
    const struct
    {
        const char* location;
        bool list;
    } cases[] = {
        {"/documents", true},
        {"/settings/connectors/slack", false},
        {"/documents/doc-1?tab=notes", true},
        {"/player/user-ada", false},
        {"/documentsx", false},
        {"/documents", true},
    };
    for (const auto& c : cases) {
        layout->setLocation(QString::fromLatin1(c.location));
        QApplication::processEvents();
        EXPECT_EQ(qobject_cast<SecondarySidebar*>(layout->phoneLayout()->body()) != nullptr, c.list) << c.location;
        EXPECT_EQ(content->isVisible(), !c.list) << c.location;
    }
    // The section's tab stays the one in front either way.
    layout->setLocation(QStringLiteral("/settings/connectors/slack"));
    EXPECT_EQ(state->read(navigationProvider).state().activeFeature, QStringLiteral("documents"));
}

// A document opened from the library on a phone used to open behind the library, which stayed in
// front with no sign of it.
TEST_F(ShellLayoutTest, OnAPhoneAnOpenDocumentShowsInsteadOfTheLibraryAndBackLeadsToIt)
{
    state->read(navigationProvider).setActiveFeature(QStringLiteral("documents"));
    int closes = 0;
    FourPanelLayoutConfig config;
    config.title = QStringLiteral("Library");
    auto* content = new QLabel(QStringLiteral("content"));
    config.content = content;
    config.closeDocumentPane = [&closes] { ++closes; };
    FourPanelLayout layout(config, env);
    layout.resize(400, 700);
    layout.show();
    layout.setLocation(QStringLiteral("/documents"));
    QApplication::processEvents();
    PhoneLayout* phone = layout.phoneLayout();
    ASSERT_NE(phone, nullptr);
    auto* library = qobject_cast<SecondarySidebar*>(phone->body());
    ASSERT_NE(library, nullptr) << "nothing open: the library is the page";
    EXPECT_FALSE(content->isVisible());

    layout.setDocumentPaneOpen(true);
    QApplication::processEvents();
    EXPECT_TRUE(phone->documentOpen());
    EXPECT_TRUE(phone->isAncestorOf(content));
    EXPECT_TRUE(content->isVisible()) << "the open document's page is in front";
    EXPECT_FALSE(library->isVisible());
    EXPECT_FALSE(phone->requestBack()) << "back closes the document, not the area";
    EXPECT_EQ(closes, 1);

    layout.setDocumentPaneOpen(false);
    QApplication::processEvents();
    EXPECT_EQ(phone->body(), library) << "the same list comes back, its state kept";
    EXPECT_TRUE(library->isVisible());
    EXPECT_FALSE(content->isVisible());
    EXPECT_TRUE(phone->requestBack());
    EXPECT_EQ(closes, 1);
}

TEST_F(ShellLayoutTest, HeaderControlsFollowTheFormAcrossTheBreakpoint)
{
    FourPanelLayoutConfig config;
    config.title = QStringLiteral("Chats");
    config.content = new QLabel(QStringLiteral("content"));
    QPointer<QLabel> leading = new QLabel(QStringLiteral("lead"));
    QPointer<QLabel> action = new QLabel(QStringLiteral("act"));
    config.leading = leading;
    config.actions = {action.data()};
    config.hasActions = true;
    FourPanelLayout layout(config, env);
    layout.resize(720, 700);
    layout.show();
    QApplication::processEvents();
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(leading && action);
        ASSERT_NE(layout.phoneLayout(), nullptr);
        QWidget* phoneHeader = layout.phoneLayout()->header();
        EXPECT_TRUE(phoneHeader->isVisible());
        EXPECT_TRUE(phoneHeader->isAncestorOf(leading) && phoneHeader->isAncestorOf(action));
        EXPECT_TRUE(leading->isVisible() && action->isVisible());

        layout.resize(1100, 700);
        QApplication::processEvents();
        ASSERT_TRUE(leading && action);
        ASSERT_NE(layout.sharedHeader(), nullptr);
        EXPECT_TRUE(layout.sharedHeader()->isAncestorOf(leading) && layout.sharedHeader()->isAncestorOf(action));
        EXPECT_TRUE(leading->isVisible() && action->isVisible());
        EXPECT_LT(leading->mapTo(&layout, QPoint()).x(), action->mapTo(&layout, QPoint()).x());
        layout.resize(720, 700);
        QApplication::processEvents();
    }
}

TEST_F(ShellLayoutTest, ChatRailGivesWayToNarrowContent)
{
    state->read(navigationProvider).setActiveFeature("documents");
    auto layout = makeLayout(1100);
    layout->setChatRail(new QLabel("rail"));
    layout->setChatRailSummoned(true);
    EXPECT_TRUE(layout->contentNarrow()); // 1100 - 48 - 280 - 420 < 360
    EXPECT_FALSE(layout->chatRailShown());
    EXPECT_TRUE(layout->assistantButtonShown());

    state->read(navigationProvider).setActiveFeature("tasks");
    EXPECT_FALSE(layout->contentNarrow());
    EXPECT_TRUE(layout->chatRailShown());
    EXPECT_EQ(layout->chatRailColumn()->geometry(), QRect(1100 - 420, 0, 420, 700));
    EXPECT_EQ(layout->chatRailColumn()->left(), 1100 - 420);
}

// A page or thread opened beside the content goes to the rail: where narrow content leaves the rail
// no room (the library at 1100), it opens in the content instead of out of sight. A page tapped in
// a collection at 1100 opened nowhere to be seen.
TEST_F(ShellLayoutTest, APaneBesideTheContentIsOfferedOnlyWhereTheRailShows)
{
    struct Case
    {
        const char* feature;
        int width;
        bool beside;
    };
    for (const Case& c : {Case{"documents", 1100, false}, Case{"documents", 1440, true}, Case{"tasks", 1100, true},
                          Case{"chats", 1100, true}, Case{"documents", 500, false}}) {
        SCOPED_TRACE(std::string(c.feature) + " at " + std::to_string(c.width));
        state->read(navigationProvider).setActiveFeature(QString::fromLatin1(c.feature));
        auto layout = makeLayout(c.width);
        EXPECT_EQ(hasRightHandPane(layout->contentColumn()), c.beside);
    }
    QLabel alone;
    alone.resize(1100, 700);
    EXPECT_TRUE(hasRightHandPane(&alone)) << "without a frame the window's width decides";
}

// A bar binding that says whether the assistant is in the rail and counts the header's presses.
class ShellLayoutFakeBar final : public FourPanelAssistantBar
{
public:
    using FourPanelAssistantBar::FourPanelAssistantBar;
    void refresh() override {}
    bool assistantOnScreen() const override { return onScreen; }
    void assistantButtonTapped() override { ++taps; }
    bool onScreen = false;
    int taps = 0;
};

TEST_F(ShellLayoutTest, TheAssistantButtonOpensOrClosesTheAssistant)
{
    state->read(navigationProvider).setActiveFeature("tasks");
    ShellLayoutFakeBar* bar = nullptr;
    FourPanelLayoutConfig config;
    config.title = QStringLiteral("Tasks");
    config.content = new QLabel(QStringLiteral("content"));
    config.bindAssistantBar = [&bar](FourPanelLayout& owner, StateContainer&) {
        bar = new ShellLayoutFakeBar(&owner);
        return bar;
    };
    FourPanelLayout layout(config, env);
    layout.resize(1000, 700);
    layout.show();
    QApplication::processEvents();
    ASSERT_NE(bar, nullptr);
    ShellIconButton* button = layout.assistantButton();
    ASSERT_TRUE(button && button->isVisible());
    EXPECT_EQ(button->toolTip(), "Open Copilot");
    EXPECT_EQ(button->glyph(), ShellGlyph::assistantOpen);

    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(bar->taps, 1) << "the press reaches what opens the assistant";

    bar->onScreen = true;
    layout.resize(1010, 700);
    QApplication::processEvents();
    EXPECT_FALSE(layout.contentNarrow());
    EXPECT_EQ(button->toolTip(), "Close Copilot");
    EXPECT_EQ(button->glyph(), ShellGlyph::assistantClose);

    // Narrow content never has the assistant beside it: the button opens it as a page.
    state->read(navigationProvider).setActiveFeature("documents");
    layout.setChatRail(new QLabel("rail"));
    layout.setChatRailSummoned(true);
    QApplication::processEvents();
    ASSERT_TRUE(layout.contentNarrow());
    EXPECT_EQ(button->toolTip(), "Open Copilot");
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(bar->taps, 2);
}

TEST_F(ShellLayoutTest, HeaderRowsUnderTheWindowButtonsAreIndented)
{
    test::FakeWindowManager manager;
    trackWindowCorner(manager);
    EXPECT_EQ(WindowCornerWidth::instance().value(), 76);

    QWidget window;
    window.resize(800, 400);
    WindowManager::attach(&window, &manager);
    auto* atLeft = new WindowCornerClearance(new QWidget, 0, &window);
    atLeft->setGeometry(0, 0, 300, 48);
    auto* afterRail = new WindowCornerClearance(new QWidget, 0, &window);
    afterRail->setGeometry(48, 0, 300, 48);
    auto* lower = new WindowCornerClearance(new QWidget, 0, &window);
    lower->setGeometry(0, 60, 300, 48);
    window.show();
    QApplication::processEvents();

    EXPECT_EQ(atLeft->clearance(), 78);
    EXPECT_EQ(afterRail->clearance(), 30);
    EXPECT_EQ(afterRail->row()->x(), 30);
    EXPECT_EQ(lower->clearance(), 0);
    EXPECT_FALSE(lower->atWindowTop());

    // The empty band drags the window; a double click maximises, then restores.
    QTest::mousePress(afterRail, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(manager.drags, 1);
    QTest::mouseDClick(afterRail, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(manager.maximized);
    QTest::mouseDClick(afterRail, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(manager.maximized);
    QTest::mousePress(lower, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(manager.drags, 1); // not at the top: inert

    manager.setFullScreen(true);
    QApplication::processEvents();
    EXPECT_EQ(atLeft->clearance(), 0);
    QTest::mousePress(atLeft, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(manager.drags, 1);
    manager.setFullScreen(false);
    QApplication::processEvents();
    EXPECT_EQ(atLeft->clearance(), 78);
}

TEST_F(ShellLayoutTest, OwnWindowButtonsShowOutsideFullScreen)
{
    test::FakeWindowManager manager;
    auto layout = makeLayout(1000);
    WindowManager::attach(layout.get(), &manager);
    EXPECT_FALSE(layout->windowButtons()->isVisible()); // not tracking yet: no corner
    trackWindowCorner(manager);
    EXPECT_TRUE(layout->windowButtons()->isVisible());
    EXPECT_EQ(layout->windowButtons()->width(), 76);
    QTest::mouseClick(layout->windowButtons(), Qt::LeftButton, {}, layout->windowButtons()->buttonRect(2).center());
    EXPECT_TRUE(manager.maximized);
    manager.setFullScreen(true);
    EXPECT_FALSE(layout->windowButtons()->isVisible());
}

TEST_F(ShellLayoutTest, RowsInAColumnAreEstimatedBeforeLayout)
{
    WindowCornerWidth::instance().setValue(76);
    WindowColumn column(48);
    auto* clearance = new WindowCornerClearance(new QWidget, 16, &column);
    EXPECT_TRUE(clearance->measured());
    EXPECT_EQ(clearance->clearance(), 14);

    QWidget loose;
    auto* unmeasured = new WindowCornerClearance(new QWidget, 0, &loose);
    EXPECT_FALSE(unmeasured->measured());
}

TEST_F(ShellLayoutTest, ResizeHandleKeysAndDragStoreClampedWidths)
{
    auto& widths = state->read(paneWidthProvider);
    QWidget window;
    window.resize(1000, 600);
    auto* handle = new PaneWidthResizeHandle(PaneWidth::sidebar(), widths, &window);
    auto* sideHandle = new PaneWidthResizeHandle(PaneWidth::sidePanel(), widths, &window);
    sideHandle->move(500, 0);
    window.show();

    QTest::keyClick(handle, Qt::Key_End);
    EXPECT_EQ(widths.state().sidebarStored.dump(), R"({"mobile":480})");
    EXPECT_EQ(widths.widthFor(PaneWidth::sidebar(), 1000), 400); // capped at 0.4 W
    QTest::keyClick(handle, Qt::Key_Home);
    EXPECT_EQ(widths.widthFor(PaneWidth::sidebar(), 1000), 240);
    QTest::keyClick(handle, Qt::Key_Right); // a left pane widens to the right
    EXPECT_EQ(widths.widthFor(PaneWidth::sidebar(), 1000), 264);

    // Dragging a right pane's handle 30 points left widens it by 30, live, then saves.
    QTest::mousePress(sideHandle, Qt::LeftButton, {}, QPoint(4, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(-26, 10), sideHandle->mapToGlobal(QPointF(-26, 10)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(sideHandle, &move);
    EXPECT_EQ(widths.state().sidePanelDrag, 450.0);
    EXPECT_EQ(sideHandle->tintOpacity(), 0.4);
    QTest::mouseRelease(sideHandle, Qt::LeftButton, {}, QPoint(-26, 10));
    EXPECT_EQ(widths.state().sidePanelDrag, std::nullopt);
    EXPECT_EQ(widths.widthFor(PaneWidth::sidePanel(), 1000), 450);
}

// The focused handle's tint is the keyboard's only mark on it: it reads 3:1 on the ground in every
// pack and brightness (the accent at 60 % gave 2.4:1 in dark).
TEST_F(ShellLayoutTest, AFocusedResizeHandleStandsOutFromTheGroundInEveryLook)
{
    auto& widths = state->read(paneWidthProvider);
    ThemeController& theme = ThemeController::instance();
    const QString pack = theme.themePackId();
    for (const QString& id : ThemePackRegistry::instance().registeredIds()) {
        for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
            ASSERT_TRUE(theme.setThemePack(id));
            theme.setBrightness(brightness);
            const QColor ground = theme.tokens().colors.systemBackground;
            QWidget window;
            window.resize(200, 100);
            QPalette palette = window.palette();
            palette.setColor(QPalette::Window, ground);
            window.setPalette(palette);
            window.setAutoFillBackground(true);
            auto* other = new QWidget(&window);
            other->setFocusPolicy(Qt::StrongFocus);
            auto* handle = new PaneWidthResizeHandle(PaneWidth::sidebar(), widths, &window);
            handle->setGeometry(100, 0, PaneWidthResizeHandle::kWidth, 100);
            window.show();
            QApplication::setActiveWindow(&window);
            other->setFocus(Qt::TabFocusReason);
            const QImage idle = window.grab(handle->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
            handle->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(handle->hasFocus());
            const QImage focused = window.grab(handle->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
            const QColor was = idle.pixelColor(idle.width() / 2, idle.height() / 2);
            const QColor now = focused.pixelColor(focused.width() / 2, focused.height() / 2);
            EXPECT_GE(AppleColors::contrastRatio(was, now), 3.0)
                << id.toStdString() << (brightness == Brightness::Dark ? " dark: " : " light: ")
                << now.name().toStdString() << " on " << was.name().toStdString();
        }
    }
    theme.setThemePack(pack);
    theme.setBrightness(Brightness::Light);
}

TEST_F(ShellLayoutTest, PanelHeaderRowsAndCaption)
{
    QWidget window;
    window.resize(639, 300);
    auto* caption = new PanelCaption("3 open", &window);
    EXPECT_FALSE(caption->shown());
    EXPECT_EQ(caption->sizeHint(), QSize(0, 0));
    window.resize(640, 300);
    EXPECT_TRUE(caption->shown());

    auto* a = new QWidget;
    auto* b = new QWidget;
    auto* custom = new QLabel("custom");
    PanelHeader header({.title = "Ignored", .actions = {a, b}, .customRow = custom});
    EXPECT_EQ(header.findChild<QLabel*>("panelHeaderTitle"), nullptr);
    EXPECT_EQ(custom->parentWidget()->parentWidget(), &header);
    EXPECT_EQ(header.height(), 48);
}

// A library column's header: the title, "Waiting to send" and four icon buttons. Crowded, the
// title stays whole and the waiting label gives way to its glyph, its text in the tooltip.
TEST_F(ShellLayoutTest, APanelHeaderTitleKeepsItsRoomBeforeAWaitingLabel)
{
    QWidget window;
    window.resize(1000, 300);
    auto* waiting = new SaveStatusIndicator(SaveState::waiting());
    QList<QWidget*> actions{waiting};
    for (int i = 0; i < 4; ++i) {
        auto* button = new QWidget;
        button->setFixedSize(28, 28);
        actions << button;
    }
    auto* header = new PanelHeader({.title = "Library", .actions = actions}, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* title = header->findChild<QLabel*>("panelHeaderTitle");
    ASSERT_NE(title, nullptr);
    const int whole = int(std::ceil(QFontMetricsF(title->font()).horizontalAdvance(title->text())));
    struct Case
    {
        int width;
        bool labelled;
    } const cases[] = {{230, false}, {600, true}};
    for (const Case& c : cases) {
        header->setGeometry(0, 0, c.width, PanelHeader::kHeight);
        QApplication::processEvents();
        EXPECT_GE(title->width(), whole) << c.width;
        const QRect titleBox(title->mapTo(&window, QPoint(0, 0)), title->size());
        const QRect waitingBox(waiting->mapTo(&window, QPoint(0, 0)), waiting->size());
        EXPECT_LE(titleBox.right(), waitingBox.left()) << c.width;
        EXPECT_LE(waitingBox.right(), c.width) << c.width;
        EXPECT_EQ(waiting->shownLabel().isEmpty(), !c.labelled) << c.width;
        EXPECT_EQ(waiting->toolTip(), c.labelled ? QString() : QStringLiteral("Waiting to send")) << c.width;
    }
}

TEST_F(ShellLayoutTest, ChatsScreenTitleCloseAndFeatureCorrection)
{
    QString path = "/chats";
    env.currentPath = [&path] { return path; };
    ChatsScreen empty({}, env);
    EXPECT_EQ(empty.title(), "Chats");
    EXPECT_EQ(empty.findChild<QWidget*>("closeChatButton"), nullptr);
    QApplication::processEvents();
    EXPECT_EQ(state->read(navigationProvider).state().activeFeature, "chats");

    state->read(navigationProvider).setActiveFeature("tasks");
    int cleared = 0;
    ChatsScreen open({QString("r1"), "Design review", nullptr, [&cleared] { ++cleared; }}, env);
    EXPECT_EQ(open.title(), "Design review");
    path = "/tasks"; // moved on within the frame
    QApplication::processEvents();
    EXPECT_EQ(state->read(navigationProvider).state().activeFeature, "tasks");
    auto* close = open.findChild<PanelCloseButton*>("closeChatButton");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->toolTip(), "Close Chat");
    close->activate();
    EXPECT_EQ(cleared, 1);
}

} // namespace
} // namespace tolvik
