#include "widgets/phone/glass_bottom_bar.h"
#include "widgets/rail/running_clock_dot.h"
#include "widgets/phone/go_to_sheet.h"
#include "widgets/phone/phone_layout.h"
#include "widgets/phone/phone_navigation.h"

#include "core/layout/navigation_items.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/theme_controller.h"
#include "support/fakes/fake_clock.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/layout/column_surface.h"
#include "widgets/layout/panel_chrome.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_badge.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/motion/motion_mark.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace tolvik {
namespace {

class PhoneLayoutTest : public ::testing::Test
{
protected:
    PhoneLayoutConfig config(const QString& feature) const
    {
        PhoneLayoutConfig c;
        c.activeFeature = feature;
        c.title = QStringLiteral("Section");
        c.content = new QLabel(QStringLiteral("content"));
        c.navigation.activeFeature = feature;
        return c;
    }

    PhoneLayout* mount(PhoneLayoutConfig c)
    {
        window = std::make_unique<QWidget>();
        window->resize(400, 800);
        layout = new PhoneLayout(std::move(c), window.get());
        layout->setGeometry(0, 0, 400, 800);
        new OverlayHost(window.get());
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return layout;
    }

    void TearDown() override
    {
        ReducedMotion::instance().setEnabled(false);
        ThemeController::instance().setBrightness(Brightness::Light);
    }

    test::FakeClock clock;
    std::unique_ptr<QWidget> window;
    PhoneLayout* layout = nullptr;
};

TEST_F(PhoneLayoutTest, OpenRoomHasNoHeaderOrBarAndBackClearsIt)
{
    int cleared = 0;
    PhoneLayoutConfig c = config(QStringLiteral("chats"));
    auto* sidebar = new QLabel(QStringLiteral("conversations"));
    c.chatsSidebar = sidebar;
    c.actions = {new QLabel(QStringLiteral("action"))};
    c.clearSelectedChat = [&cleared] { ++cleared; };
    mount(c);
    EXPECT_TRUE(layout->header()->isVisible());
    EXPECT_TRUE(layout->bottomBar()->isVisible());
    EXPECT_TRUE(sidebar->isVisible());
    EXPECT_TRUE(layout->requestBack());
    EXPECT_EQ(cleared, 0);

    PhoneLayoutConfig open = c;
    open.roomSelected = true;
    layout->setConfig(open);
    EXPECT_FALSE(layout->header()->isVisible());
    EXPECT_FALSE(layout->bottomBar()->isVisible());
    EXPECT_FALSE(layout->requestBack());
    EXPECT_EQ(cleared, 1);
}

// A room opened as a page from another section (a goal's "Pick a number with Wendo" opens the
// assistant's thread) brings its own composer at the bottom: the bar stands aside while it shows
// there too, and comes back with the section's page. Back stays the page's own: no chat is cleared.
// Before, the bar lay over the thread's composer.
TEST_F(PhoneLayoutTest, ARoomPageOverAnotherSectionHasNoBar)
{
    int cleared = 0;
    PhoneLayoutConfig c = config(QStringLiteral("goals"));
    c.clearSelectedChat = [&cleared] { ++cleared; };
    mount(c);
    ASSERT_TRUE(layout->bottomBar()->isVisible());

    PhoneLayoutConfig room = c;
    room.roomSelected = true;
    layout->setConfig(room);
    EXPECT_FALSE(layout->bottomBar()->isVisible());
    const QRect page(c.content->mapTo(layout, QPoint(0, 0)), c.content->size());
    EXPECT_EQ(page.bottom(), layout->rect().bottom()) << "the room's composer rests on the window's bottom";
    EXPECT_TRUE(layout->requestBack());
    EXPECT_EQ(cleared, 0);

    layout->setConfig(c);
    EXPECT_TRUE(layout->bottomBar()->isVisible());
}

TEST_F(PhoneLayoutTest, TheTopInsetTakesTheRoomHeadersSurfaceOnlyAboveAnOpenRoom)
{
    // In dark mode the room header is lighter than the column: a strip of the column showed above it.
    for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        ThemeController::instance().setBrightness(brightness);
        PhoneLayoutConfig c = config(QStringLiteral("chats"));
        c.chatsSidebar = new QLabel(QStringLiteral("conversations"));
        c.roomSelected = true;
        c.roomPage = new QLabel(QStringLiteral("room"));
        mount(c);
        ASSERT_FALSE(layout->header()->isVisible());
        const QColor surface = columnSurfaceColor(window->width());
        if (brightness == Brightness::Dark)
            ASSERT_NE(roomHeaderColor().rgb(), surface.rgb());
        const auto insetColours = [this] {
            const QImage shot = layout->grab().toImage();
            QList<QRgb> colours;
            for (const QPoint at : {QPoint(4, 0), QPoint(200, 4), QPoint(396, 7)})
                colours.append(shot.pixelColor(at * shot.devicePixelRatio()).rgb());
            return colours;
        };
        EXPECT_EQ(insetColours(), QList<QRgb>(3, roomHeaderColor().rgb())) << int(brightness);
        // Below the inset the page is on the column surface as before.
        const QImage below = layout->grab().toImage();
        EXPECT_EQ(below.pixelColor(QPoint(200, 40) * below.devicePixelRatio()).rgb(), surface.rgb());

        // The conversation list keeps the column surface up to the top edge.
        PhoneLayoutConfig list = c;
        list.roomSelected = false;
        list.roomPage = nullptr;
        layout->setConfig(list);
        EXPECT_EQ(insetColours(), QList<QRgb>(3, surface.rgb())) << int(brightness);
    }
}

TEST_F(PhoneLayoutTest, ChatListShowsNoTitleWithoutActions)
{
    PhoneLayoutConfig c = config(QStringLiteral("chats"));
    c.chatsSidebar = new QLabel(QStringLiteral("conversations"));
    mount(c);
    EXPECT_FALSE(layout->headerShown());
    // Without a header the body keeps clear of the 8-point top inset.
    EXPECT_EQ(layout->body()->mapTo(layout, QPoint(0, 0)).y(), 8);
}

TEST_F(PhoneLayoutTest, CalendarBadgeCapsAt99)
{
    EXPECT_EQ(PhoneLayout::calendarBadgeText(7), QStringLiteral("7"));
    EXPECT_EQ(PhoneLayout::calendarBadgeText(99), QStringLiteral("99"));
    EXPECT_EQ(PhoneLayout::calendarBadgeText(100), QStringLiteral("99+"));
    EXPECT_EQ(PhoneLayout::calendarBadgeText(0), QString());

    PhoneLayoutConfig c = config(QStringLiteral("calendar"));
    c.phoneSidebar = [] { return new QLabel(QStringLiteral("drawer")); };
    for (const auto& [count, text] : {std::pair{7, "7"}, std::pair{99, "99"}, std::pair{100, "99+"}}) {
        c.upcomingCalendarCount = count;
        if (!layout)
            mount(c);
        else
            layout->setConfig(c);
        ASSERT_NE(layout->sidebarButton(), nullptr);
        auto* badge = layout->findChild<QWidget*>(QStringLiteral("phone-calendar-badge"));
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(badge->accessibleName(), QString::fromLatin1(text));
        EXPECT_EQ(layout->calendarBadgeText(), QString::fromLatin1(text));
    }
}

TEST_F(PhoneLayoutTest, DocumentsShowRecordButtonAndBackClosesTheDocument)
{
    int closed = 0;
    PhoneLayoutConfig c = config(QStringLiteral("documents"));
    c.documentsSidebar = new QLabel(QStringLiteral("documents"));
    c.meetingCaptureAvailable = true;
    c.closeDocumentPane = [&closed] { ++closed; };
    mount(c);
    EXPECT_TRUE(layout->recordButton()->isVisible());
    EXPECT_EQ(layout->recordButton()->toolTip(), QStringLiteral("Record meeting"));
    // The list's last rows stay above the bar at 400x800; other pages run underneath it.
    const QRect bar = layout->bottomBar()->geometry();
    const QRect list(c.documentsSidebar->mapTo(layout, QPoint(0, 0)), c.documentsSidebar->size());
    EXPECT_LE(list.bottom(), bar.top()) << "the documents list ends above the bar";
    EXPECT_GT(list.height(), 400);
    c.meetingCaptureLive = true;
    layout->setConfig(c);
    EXPECT_FALSE(layout->recordButton()->isVisible());

    c.documentPaneOpen = true;
    layout->setConfig(c);
    const QRect page(c.content->mapTo(layout, QPoint(0, 0)), c.content->size());
    EXPECT_EQ(page.bottom(), layout->rect().bottom()) << "an open document runs underneath the bar";
    EXPECT_FALSE(layout->headerShown());
    EXPECT_FALSE(layout->requestBack());
    EXPECT_EQ(closed, 1);
}

// A tap on a row of the documents list opens its page in the list's place: the focus the hidden
// row held goes into that page as code gives it, not on to the bar's first tab as a Tab would
// (which showed the keyboard's ring on Tasks after a mouse tap on "Meetings").
TEST_F(PhoneLayoutTest, APageTakingTheFocusedListsPlaceTakesTheFocusWithoutARing)
{
    PhoneLayoutConfig c = config(QStringLiteral("documents"));
    auto* list = new QWidget;
    auto* listColumn = new QVBoxLayout(list);
    auto* row = new AppButton(QStringLiteral("Meetings"));
    listColumn->addWidget(row);
    c.documentsSidebar = list;
    auto* page = new QWidget;
    auto* pageColumn = new QVBoxLayout(page);
    auto* close = new AppButton(QStringLiteral("Close Meetings"));
    pageColumn->addWidget(close);
    c.content = page;
    mount(c);
    QApplication::setActiveWindow(window.get());
    // As a click on a row of the list gives it the focus.
    row->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), row);

    struct FocusSeen : QObject
    {
        std::optional<Qt::FocusReason> reason;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::FocusIn)
                reason = static_cast<QFocusEvent*>(event)->reason();
            return false;
        }
    } seen;
    qApp->installEventFilter(&seen);
    c.documentPaneOpen = true;
    layout->setConfig(c);
    qApp->removeEventFilter(&seen);
    EXPECT_FALSE(row->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), close) << "the focus is in the page on show";
    ASSERT_TRUE(seen.reason.has_value());
    EXPECT_FALSE(isKeyboardFocusReason(*seen.reason)) << "no ring for a tap";
}

TEST_F(PhoneLayoutTest, ScrollingCollapsesAndExpandsTheBar)
{
    mount(config(QStringLiteral("tasks")));
    layout->scrollUpdated(10, 0, 1000, 10);
    EXPECT_EQ(layout->barCollapseTarget(), 0.0);
    layout->scrollUpdated(100, 0, 1000, 4);
    EXPECT_EQ(layout->barCollapseTarget(), 0.0);
    layout->scrollUpdated(110, 0, 1000, 5);
    EXPECT_EQ(layout->barCollapseTarget(), 1.0);
    clock.advanceMs(PhoneLayout::kCollapseMs + 20);
    EXPECT_EQ(layout->bottomBar()->collapse(), 1.0);
    layout->scrollUpdated(106, 0, 1000, -4);
    EXPECT_EQ(layout->barCollapseTarget(), 1.0);
    layout->scrollUpdated(100, 0, 1000, -6);
    EXPECT_EQ(layout->barCollapseTarget(), 0.0);
    layout->scrollUpdated(200, 0, 1000, 10);
    ASSERT_EQ(layout->barCollapseTarget(), 1.0);
    // Pulling past the end always expands.
    layout->overscrolled(1000, 1000, 3);
    EXPECT_EQ(layout->barCollapseTarget(), 0.0);
    EXPECT_TRUE(isTrailingScrollPull(1001, 1000));
    EXPECT_FALSE(isTrailingScrollPull(1000, 1000));

    ReducedMotion::instance().setEnabled(true);
    layout->scrollUpdated(300, 0, 1000, 10);
    EXPECT_EQ(layout->barCollapse(), 1.0);
}

TEST(GlassBottomBarTest, CollapsedSlotsIgnoreTapsAndFoldAway)
{
    test::FakeClock clock;
    QWidget window;
    window.resize(400, 800);
    int navigated = 0;
    PhoneNavigation nav;
    nav.activeFeature = QStringLiteral("tasks");
    nav.navigateToItem = [&navigated](const PhoneNavItem&) { ++navigated; };
    auto* bar = new GlassBottomBar(nav, &window);
    bar->setGeometry(0, 700, 400, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(bar->tabs().size(), 3); // tasks, chats, calendar
    EXPECT_EQ(bar->tabs()[0]->iconColor(), currentTokens().colors.mePrimary);
    EXPECT_EQ(bar->barHeight(), 56);
    bar->tabs()[1]->activate();
    EXPECT_EQ(navigated, 1);

    bar->setCollapse(0.5);
    EXPECT_TRUE(bar->tabs()[1]->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(bar->tabs()[1]->accessibleName().isEmpty());
    EXPECT_EQ(bar->barHeight(), 52);
    bar->setCollapse(1);
    EXPECT_TRUE(bar->moreTab()->isHidden());
    EXPECT_EQ(bar->sideInset(), 32);
    EXPECT_GE(bar->pill()->width(), bar->barSurface()->width() - 20);
}

// On a phone-sized window the keyboard starts in the bar: each tab, More and the assistant pill show
// a ring that changes their outline by 3:1 while the keyboard holds them, in light and in dark.
TEST(GlassBottomBarTest, EveryControlOfTheBarShowsTheKeyboardsRing)
{
    test::FakeClock clock;
    for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        ThemeController::instance().setBrightness(brightness);
        QWidget window;
        window.resize(400, 800);
        // The page under the bar's glass.
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, currentTokens().colors.systemBackground);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        PhoneNavigation nav;
        nav.activeFeature = QStringLiteral("tasks");
        auto* bar = new GlassBottomBar(nav, &window);
        bar->setGeometry(0, 700, 400, 100);
        auto* away = new QWidget(&window);
        away->setFocusPolicy(Qt::StrongFocus);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
        QApplication::processEvents();
        QStringList names;
        for (const GlassBarTab* tab : bar->tabs())
            names << tab->objectName();
        names << bar->moreTab()->objectName() << bar->pill()->objectName();
        for (const QString& name : names) {
            const std::string what = name.toStdString() + (brightness == Brightness::Dark ? " dark" : " light");
            // The bar may build its tabs again: each is found afresh.
            auto* control = bar->findChild<AppInteraction*>(name);
            ASSERT_NE(control, nullptr) << what;
            away->setFocus(Qt::TabFocusReason);
            clock.advanceMs(500);
            const QRect box(control->mapTo(&window, QPoint(0, 0)), control->size());
            const QImage idle = window.grab(box).toImage().convertToFormat(QImage::Format_RGB32);
            control->setFocus(Qt::TabFocusReason);
            clock.advanceMs(500);
            ASSERT_TRUE(control->state().focused) << what;
            const QImage focused = window.grab(box).toImage().convertToFormat(QImage::Format_RGB32);
            int standing = 0;
            for (int y = 0; y < idle.height(); ++y)
                for (int x = 0; x < idle.width(); ++x)
                    if (AppleColors::contrastRatio(idle.pixelColor(x, y), focused.pixelColor(x, y)) >= 3.0)
                        ++standing;
            // A ring is at least a line round the box.
            EXPECT_GE(standing, 2 * (box.width() + box.height())) << what;
        }
    }
    ThemeController::instance().setBrightness(Brightness::Light);
}

TEST(GlassBottomBarTest, TheTasksTabShowsTheRunningClockDotUnlessABadgeTakesTheCorner)
{
    QWidget window;
    window.resize(400, 800);
    PhoneNavigation nav;
    nav.activeFeature = QStringLiteral("chats");
    nav.gamificationAvailable = true;
    nav.runningClocks = 2;
    auto* bar = new GlassBottomBar(nav, &window);
    bar->setGeometry(0, 700, 400, 100);
    window.show();
    auto tab = [bar](const char* feature) {
        return bar->findChild<GlassBarTab*>(QStringLiteral("glass-bar-tab-") + QString::fromLatin1(feature));
    };
    ASSERT_TRUE(tab("tasks") && tab("chats"));
    EXPECT_TRUE(tab("tasks")->runningClockDot()->shown());
    EXPECT_EQ(tab("tasks")->runningClockDot()->accessibleName(), QStringLiteral("2 clocks are running"));
    EXPECT_FALSE(tab("chats")->runningClockDot()->shown());

    nav.badgeCounts[QStringLiteral("tasks")] = 3;
    bar->setNavigation(nav);
    EXPECT_FALSE(tab("tasks")->runningClockDot()->shown());
    nav.badgeCounts.clear();
    nav.gamificationAvailable = false;
    bar->setNavigation(nav);
    EXPECT_FALSE(tab("tasks")->runningClockDot()->shown());
}

TEST(PhoneNavigationTest, SlotAndOverflowFollowVisibility)
{
    PhoneNavigation nav;
    QSet<QString> hidden{QStringLiteral("calendar")};
    nav.isVisible = [&hidden](const QString& id) { return !hidden.contains(id); };
    nav.badgeCounts = {{QStringLiteral("dashboard"), 5}, {QStringLiteral("goals"), 2}, {QStringLiteral("settings"), 9}};
    PhoneNavSlots slots = phoneNavSlots(nav);
    ASSERT_TRUE(slots.slot.has_value());
    EXPECT_EQ(slots.slot->featureId, QStringLiteral("dashboard"));
    QStringList overflow;
    for (const PhoneNavItem& item : phoneOverflowItems(nav))
        overflow << item.featureId;
    EXPECT_EQ(overflow, (QStringList{"goals", "documents", "community", "wallet"}));
    // The slot's badge and Settings' never count into "more".
    EXPECT_EQ(phoneMoreBadgeCount(nav), 2);

    hidden = {"calendar", "dashboard", "goals", "documents", "wallet"};
    slots = phoneNavSlots(nav);
    EXPECT_FALSE(slots.slot.has_value());
    overflow.clear();
    for (const PhoneNavItem& item : phoneOverflowItems(nav))
        overflow << item.featureId;
    EXPECT_EQ(overflow, QStringList{"community"});
}

// The bar and the go-to sheet open each section at the rail's own address; the phone's Dashboard
// went to "/dashboard", which no route takes ("Page not found").
TEST(PhoneNavigationTest, EverySectionOpensTheRailsAddress)
{
    QHash<QString, QString> railRoutes{{QStringLiteral("settings"), QStringLiteral("/settings")}};
    for (const NavigationItem& item : railNavigationItems(NavLabels{}))
        railRoutes.insert(item.feature, item.route);
    QList<PhoneNavItem> items = phoneLeftNavItems(NavLabels{});
    items << phoneSlotPriority(NavLabels{}) << mobileOverflowNavItems(NavLabels{}) << mobileMoreExtras();
    for (const PhoneNavItem& item : items) {
        ASSERT_TRUE(railRoutes.contains(item.featureId)) << item.featureId.toStdString();
        EXPECT_EQ(item.route, railRoutes.value(item.featureId)) << item.featureId.toStdString();
    }
}

TEST(PhoneNavigationTest, WorkspaceRowsSumUnreadAndNameThePersonalSpace)
{
    PhoneWorkspaces ws;
    ws.activeWorkspace = QStringLiteral("t2");
    ws.teams = {{QStringLiteral("t1"), QStringLiteral("acme"), {}, QStringLiteral("Ada"), QStringLiteral("https://x")},
                {QStringLiteral("t2"), QStringLiteral("Beta"), {}, {}, {}},
                {QStringLiteral("t3"), QString(), {}, QStringLiteral("Bo"), QString()}};
    ws.rooms = {{QStringLiteral("t1"), 60}, {QStringLiteral("t1"), 40}, {QStringLiteral("t2"), 3}, {std::nullopt, 2}};
    const QList<WorkspaceRowData> rows = workspaceRows(ws);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].title, QStringLiteral("My Space"));
    EXPECT_EQ(rows[0].unreadCount, 2);
    EXPECT_EQ(rows[1].initial, QStringLiteral("A"));
    EXPECT_EQ(rows[1].subtitle, QStringLiteral("Ada"));
    EXPECT_EQ(phoneCountText(rows[1].unreadCount), QStringLiteral("99+"));
    EXPECT_TRUE(rows[2].selected);
    EXPECT_EQ(rows[2].unreadCount, 0);
    EXPECT_EQ(rows[3].initial, QStringLiteral("T"));
    EXPECT_FALSE(rows[3].subtitle.has_value());

    ws.personalTeamId = QStringLiteral("t1");
    EXPECT_EQ(workspaceRows(ws)[0].title, QStringLiteral("acme"));
    EXPECT_EQ(workspaceRows(ws).size(), 3);
}

TEST(GoToSheetTest, RowsCloseTheSheetThenNavigate)
{
    test::FakeClock clock;
    QWidget window;
    window.resize(400, 800);
    new OverlayHost(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QStringList events;
    PhoneNavigation nav;
    nav.navigateToItem = [&events, &window](const PhoneNavItem& item) {
        events << QStringLiteral("open %1 with %2 routes").arg(item.route).arg(PanelRoute::openRoutes(&window).size());
    };
    nav.openFeedback = [&events](const QString& source) { events << source; };
    PhoneWorkspaces ws;
    ws.teams = {{QStringLiteral("t1"), QStringLiteral("Acme"), QStringLiteral("https://img/bad.png"), {}, {}}};
    ws.avatarImage = [](const QString&) { return std::nullopt; };
    ws.switchWorkspace = [&events](const QString& id) {
        events << QStringLiteral("switch ") + id;
        throw std::runtime_error("offline");
    };
    PanelRoute* route = openMobileMoreSheet(&window, nav, ws);
    ASSERT_NE(route, nullptr);
    auto* content = route->findChild<MobileMoreSheetContent*>();
    ASSERT_NE(content, nullptr);
    QStringList rows;
    for (GoToRow* row : content->sectionRows())
        rows << row->label();
    EXPECT_EQ(rows, (QStringList{"Dashboard", "Goals", "Library", "Community", "Wallet", "Settings"}));
    // A failed picture shows the initial.
    ASSERT_EQ(content->workspaceSwitcher()->rows().size(), 2);
    EXPECT_EQ(content->workspaceSwitcher()->rows()[1]->avatarKind(), QStringLiteral("initial"));
    EXPECT_EQ(content->workspaceSwitcher()->rows()[0]->avatarKind(), QStringLiteral("icon"));

    content->sectionRows()[1]->activate();
    QCoreApplication::processEvents();
    EXPECT_EQ(events, QStringList{QStringLiteral("open /goals with 0 routes")});

    route = openMobileMoreSheet(&window, nav, ws);
    content = route->findChild<MobileMoreSheetContent*>();
    content->workspaceSwitcher()->rows()[1]->activate();
    QCoreApplication::processEvents();
    EXPECT_EQ(events.last(), QStringLiteral("switch t1"));
    EXPECT_TRUE(PanelRoute::openRoutes(&window).isEmpty());

    route = openMobileMoreSheet(&window, nav, ws);
    route->findChild<MobileMoreSheetContent*>()->feedbackRow()->activate();
    QCoreApplication::processEvents();
    EXPECT_EQ(events.last(), QStringLiteral("mobile_more"));
}

// At 400x800 the undo offer after a delete stands above the tab bar, also
// when the bar shows up after the offer did.
TEST_F(PhoneLayoutTest, SnackBarStandsAboveTheTabBar)
{
    PhoneLayoutConfig c = config(QStringLiteral("chats"));
    c.chatsSidebar = new QLabel(QStringLiteral("conversations"));
    c.roomSelected = true;
    mount(c);
    ASSERT_FALSE(layout->bottomBar()->isVisible());
    auto* overlays = window->findChild<OverlayHost*>();
    ASSERT_NE(overlays, nullptr);
    SnackBarHost snacks(overlays);
    snacks.show({QStringLiteral("Message deleted"), QStringLiteral("Undo"), [] {}, 0});
    QCoreApplication::processEvents();
    // Back to the chat list: the tab bar comes, the bar moves above it.
    PhoneLayoutConfig list = c;
    list.roomSelected = false;
    layout->setConfig(list);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_TRUE(layout->bottomBar()->isVisible());
    QWidget* bar = snacks.currentBar();
    ASSERT_NE(bar, nullptr);
    const QRect snack(bar->mapTo(window.get(), QPoint(0, 0)), bar->size());
    const QRect tabs(layout->bottomBar()->mapTo(window.get(), QPoint(0, 0)), layout->bottomBar()->size());
    EXPECT_FALSE(snack.intersects(tabs)) << snack.y() << "+" << snack.height() << " over tabs at " << tabs.y();
    EXPECT_GT(snack.top(), window->height() / 2);
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

class PhoneLayoutRowDelegate : public KeyedListDelegate
{
public:
    QWidget* createRow(const QString&, QWidget* parent) override
    {
        auto* row = new QLabel(parent);
        row->setFixedHeight(40);
        return row;
    }
    void bindRow(QWidget* row, const QString& key) override { static_cast<QLabel*>(row)->setText(key); }
};

QScrollArea* phoneLayoutTallArea(int contentHeight)
{
    auto* area = new QScrollArea;
    auto* inner = new QWidget;
    inner->resize(380, contentHeight);
    area->setWidget(inner);
    return area;
}

TEST_F(PhoneLayoutTest, OnlyScrollsOfThePageOnShowFoldTheBar)
{
    PhoneLayoutConfig c = config(QStringLiteral("chats"));
    c.chatsSidebar = phoneLayoutTallArea(3000);
    // The room page is kept alive behind the list; its transcript jumps to its end as it loads.
    auto* room = phoneLayoutTallArea(3000);
    c.roomPage = room;
    mount(c);
    auto* list = static_cast<QScrollArea*>(c.chatsSidebar);
    QCoreApplication::processEvents();

    room->verticalScrollBar()->setValue(1500);
    room->verticalScrollBar()->setValue(1600);
    EXPECT_EQ(layout->barCollapseTarget(), 0.0);

    // Rows arriving with the list keeping its place move the value with the range: no scroll.
    list->widget()->resize(380, 6000);
    list->verticalScrollBar()->setValue(2000);
    EXPECT_EQ(layout->barCollapseTarget(), 0.0);
    QCoreApplication::processEvents();

    // A scroll towards the end afterwards folds it as always.
    list->verticalScrollBar()->setValue(2100);
    EXPECT_EQ(layout->barCollapseTarget(), 1.0);
}

TEST_F(PhoneLayoutTest, AListReachingTheBottomScrollsItsLastRowClearOfTheBar)
{
    PhoneLayoutConfig c = config(QStringLiteral("chats"));
    auto* list = new KeyedList;
    list->setDelegate(std::make_unique<PhoneLayoutRowDelegate>());
    QStringList keys;
    for (int i = 0; i < 60; ++i)
        keys << QStringLiteral("row-%1").arg(i);
    list->setKeys(keys);
    c.chatsSidebar = list;
    mount(c);
    QCoreApplication::processEvents();
    const int barHeight = layout->bottomBar()->height();
    ASSERT_GT(barHeight, 0);
    EXPECT_EQ(list->endPadding(), barHeight);

    list->scrollToBottom();
    QCoreApplication::processEvents();
    const QRect last = list->rowRect(keys.last());
    const int lastBottom = list->viewport()->mapTo(layout, last.bottomLeft()).y();
    EXPECT_LE(lastBottom, layout->bottomBar()->geometry().top());
}

// The page runs under the bar, and no blur can be drawn behind it: the bar's surface stays nearly
// the same over a white page as over a black one, in light and in dark, so no text of the page reads
// through it as if it lay on the bar (a 45 % tint let the task page's rows show on the pill).
TEST_F(PhoneLayoutTest, ThePageUnderTheBarDoesNotReadThroughItsSurface)
{
    for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        ThemeController::instance().setBrightness(brightness);
        PhoneLayoutConfig c = config(QStringLiteral("tasks"));
        auto* page = new QWidget;
        page->setAutoFillBackground(true);
        c.content = page;
        mount(c);
        QCoreApplication::processEvents();
        GlassBottomBar* bar = layout->bottomBar();
        ASSERT_TRUE(bar->isVisible());
        ASSERT_GE(page->mapTo(layout, QPoint(0, page->height())).y(), bar->geometry().bottom()) << "the page runs under the bar";
        // Above the assistant pill, inside the surface: only the surface's own paint lies there.
        const QRect surface(bar->barSurface()->mapTo(layout, QPoint(0, 0)), bar->barSurface()->size());
        const QPoint probe(surface.center().x(), surface.top() + 3);
        const auto shade = [&](const QColor& ground) {
            QPalette palette = page->palette();
            palette.setColor(QPalette::Window, ground);
            page->setPalette(palette);
            return layout->grab().toImage().pixelColor(probe);
        };
        const QColor overWhite = shade(Qt::white);
        const QColor overBlack = shade(Qt::black);
        const int apart = std::max({std::abs(overWhite.red() - overBlack.red()), std::abs(overWhite.green() - overBlack.green()),
                                    std::abs(overWhite.blue() - overBlack.blue())});
        EXPECT_LE(apart, 24) << (brightness == Brightness::Dark ? "dark" : "light") << ": " << overWhite.name().toStdString()
                             << " over white, " << overBlack.name().toStdString() << " over black";
    }
}

// A page builds its list once its data is in, after the layout placed it (Pulse's stream): that list
// too scrolls its last row clear of the bar, keeps a longer end room of its own, and gives the room
// back while the bar is away. Before, only lists there at the layout's last pass got it, and
// Pulse's last card, with its "Add a source" and "Manage sources", stayed under the bar.
TEST_F(PhoneLayoutTest, AListBuiltLaterAlsoScrollsItsLastRowClearOfTheBar)
{
    PhoneLayoutConfig c = config(QStringLiteral("dashboard"));
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    c.content = page;
    mount(c);
    QCoreApplication::processEvents();

    auto* list = new KeyedList;
    list->setDelegate(std::make_unique<PhoneLayoutRowDelegate>());
    QStringList keys;
    for (int i = 0; i < 60; ++i)
        keys << QStringLiteral("row-%1").arg(i);
    list->setKeys(keys);
    column->addWidget(list);
    QCoreApplication::processEvents();
    const int barHeight = layout->bottomBar()->height();
    ASSERT_GT(barHeight, 0);
    ASSERT_GT(list->mapTo(layout, QPoint(0, list->height())).y(), layout->bottomBar()->geometry().top());
    EXPECT_EQ(list->endPadding(), barHeight);
    list->scrollToBottom();
    QCoreApplication::processEvents();
    const QRect last = list->rowRect(keys.last());
    EXPECT_LE(list->viewport()->mapTo(layout, last.bottomLeft()).y(), layout->bottomBar()->geometry().top());

    list->setEndPadding(barHeight + 40);
    EXPECT_EQ(list->endPadding(), barHeight + 40) << "the list's own end room is kept";
    list->setEndPadding(0);
    c.keyboardUp = true;
    layout->setConfig(c);
    EXPECT_FALSE(layout->bottomBar()->isVisible());
    EXPECT_EQ(list->endPadding(), 0) << "no room is kept for a bar that is away";
}

// A banner that shows above a list moves the list without resizing the window or the list: the
// list moved into the bar's band takes the bar's room at once, and gives it back when it moves out,
// whether it moved itself or only the container it sits in did.
TEST_F(PhoneLayoutTest, AListMovedIntoTheBandWithoutAResizeScrollsItsLastRowClearOfTheBar)
{
    for (const bool inContainer : {false, true}) {
        SCOPED_TRACE(inContainer ? "the list's container moves" : "the list moves");
        PhoneLayoutConfig c = config(QStringLiteral("dashboard"));
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* banner = new QLabel(QStringLiteral("banner"));
        banner->setFixedHeight(60);
        banner->hide();
        column->addWidget(banner);
        auto* list = new KeyedList;
        list->setDelegate(std::make_unique<PhoneLayoutRowDelegate>());
        QStringList keys;
        for (int i = 0; i < 60; ++i)
            keys << QStringLiteral("row-%1").arg(i);
        list->setKeys(keys);
        QWidget* placed = list;
        if (inContainer) {
            placed = new QWidget;
            auto* inner = new QVBoxLayout(placed);
            inner->setContentsMargins(0, 0, 0, 0);
            inner->addWidget(list);
        }
        column->addWidget(placed);
        column->addStretch(1);
        c.content = page;
        mount(c);
        QCoreApplication::processEvents();
        const int barHeight = layout->bottomBar()->height();
        const int barTop = layout->bottomBar()->geometry().top();
        ASSERT_GT(barHeight, 0);
        // Ends 30 points above the bar while the banner is away, 30 into the bar with it.
        placed->setFixedHeight(barTop - 30 - page->mapTo(layout, QPoint(0, 0)).y());
        QCoreApplication::processEvents();
        const QSize listSize = list->size();
        ASSERT_LT(list->mapTo(layout, QPoint(0, list->height())).y(), barTop);
        EXPECT_EQ(list->endPadding(), 0);

        banner->show();
        QCoreApplication::processEvents();
        ASSERT_EQ(list->size(), listSize) << "only moved";
        ASSERT_EQ(list->mapTo(layout, QPoint(0, list->height())).y(), barTop + 30);
        EXPECT_EQ(list->endPadding(), barHeight);
        list->scrollToBottom();
        QCoreApplication::processEvents();
        const QRect last = list->rowRect(keys.last());
        EXPECT_LE(list->viewport()->mapTo(layout, last.bottomLeft()).y(), barTop);

        banner->hide();
        QCoreApplication::processEvents();
        EXPECT_EQ(list->endPadding(), 0) << "moved out of the band again";
    }
}

TEST(GlassBottomBarTest, TheMoreBadgeSitsAboveTheIconsDots)
{
    auto* tab = new GlassBarTab(0xE0B6, QStringLiteral("More sections"), false, 7);
    std::unique_ptr<QWidget> owner(tab);
    tab->resize(44, 44);
    tab->show();
    QCoreApplication::processEvents();
    auto* badge = tab->findChild<NavBadge*>();
    ASSERT_NE(badge, nullptr);
    const QRect box = badge->geometry();
    // The dots run along the icon's middle, around the tab's centre line.
    EXPECT_LE(box.bottom(), 22 - 3);
    EXPECT_TRUE(QRect(0, 0, 44, 44).contains(box));
}

} // namespace
} // namespace tolvik
