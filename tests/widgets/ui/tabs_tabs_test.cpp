#include "control_test_support.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "support/fakes/fake_clock.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_segmented.h"
#include "widgets/ui/controls/app_tabs.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace tolvik {
namespace {

QList<AppTabItem> tabsThree()
{
    return {{QStringLiteral("a"), QStringLiteral("Overview")},
            {QStringLiteral("b"), QStringLiteral("Activity")},
            {QStringLiteral("c"), QStringLiteral("Files")}};
}

struct TabsHost
{
    explicit TabsHost(QWidget* control, int width = 900)
    {
        window.setAttribute(Qt::WA_DontShowOnScreen);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(control, 0, Qt::AlignLeft | Qt::AlignTop);
        window.resize(width, 200);
        window.show();
        QApplication::processEvents();
    }
    QWidget window;
};

TEST(AppTabs, TapsReportValuesEvenForTheSelectedTab)
{
    test::ThemeGuard theme;
    auto* tabs = new AppTabs;
    QVariantList changes;
    tabs->setTabs(tabsThree());
    tabs->setValue(QStringLiteral("a"));
    QObject::connect(tabs, &AppTabs::valueChosen, [&](const QVariant& v) { changes.append(v); });
    TabsHost host(tabs);
    const auto triggers = tabs->triggers();
    ASSERT_EQ(triggers.size(), 3);
    QTest::mouseClick(triggers[1], Qt::LeftButton);
    QTest::mouseClick(triggers[0], Qt::LeftButton);
    triggers[2]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(triggers[2], Qt::Key_Space);
    EXPECT_EQ(changes, (QVariantList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_TRUE(triggers[0]->isSelected()); // the caller owns the selection
    QAccessibleInterface* first = QAccessible::queryAccessibleInterface(triggers[0]);
    QAccessibleInterface* second = QAccessible::queryAccessibleInterface(triggers[1]);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->role(), QAccessible::Button);
    EXPECT_TRUE(first->state().selected);
    EXPECT_FALSE(second->state().selected);
    EXPECT_FALSE(second->state().disabled);
    EXPECT_EQ(second->text(QAccessible::Name), QStringLiteral("Activity"));
    second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(changes.last(), QVariant(QStringLiteral("b")));
    changes.removeLast();
    tabs->setValue(QStringLiteral("z"));    // matches nothing
    for (AppTabTrigger* t : triggers)
        EXPECT_FALSE(t->isSelected());
}

TEST(AppTabs, ATabTheKeyboardReachesShowsTheRingSelectedOrNotInEveryLook)
{
    for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        for (const AppTabsVariant variant : {AppTabsVariant::segmented, AppTabsVariant::line, AppTabsVariant::compact}) {
            test::ThemeGuard theme("modern", brightness);
            test::FakeClock clock;
            auto* tabs = new AppTabs;
            tabs->setVariant(variant);
            tabs->setTabs(tabsThree());
            tabs->setValue(QStringLiteral("a"));
            TabsHost host(tabs);
            for (AppTabTrigger* trigger : {tabs->triggers()[0], tabs->triggers()[1]}) {
                SCOPED_TRACE(testing::Message() << (brightness == Brightness::Dark ? "dark " : "light ") << int(variant)
                                                << " selected " << trigger->isSelected());
                const QImage rest = test::grabImage(trigger);
                test::sendFocus(trigger, QEvent::FocusIn, Qt::TabFocusReason);
                clock.advanceMs(200);
                const QImage focused = test::grabImage(trigger);
                const QRectF box = trigger->contentRect();
                // Just inside the box on its top edge, where no label is drawn.
                const QPoint at(int(box.center().x()), int(box.top()) + 1);
                const QColor ground = currentTokens().colors.systemBackground;
                EXPECT_NE(rest.pixelColor(at), focused.pixelColor(at));
                EXPECT_GE(AppleColors::contrastRatio(focused.pixelColor(at), ground), 3.0)
                    << focused.pixelColor(at).name().toStdString();
                test::sendFocus(trigger, QEvent::FocusOut, Qt::TabFocusReason);
                clock.advanceMs(200);
            }
        }
    }
}

TEST(AppTabs, LooksSetBarTriggerAndTextMetrics)
{
    test::ThemeGuard theme;
    const AppTokens& tokens = currentTokens();
    struct Case { AppTabsVariant variant; int spacing; QMargins bar; QMargins pad; double text; bool raised; };
    for (const Case& c : {Case{AppTabsVariant::line, 4, {}, {16, 8, 16, 8}, 14, false},
                          Case{AppTabsVariant::segmented, 2, {4, 4, 4, 4}, {16, 8, 16, 8}, 14, true},
                          Case{AppTabsVariant::compact, 4, {4, 4, 4, 4}, {12, 6, 12, 6}, 12, true}}) {
        AppTabs tabs;
        tabs.setVariant(c.variant);
        tabs.setTabs(tabsThree());
        tabs.setValue(QStringLiteral("b"));
        EXPECT_EQ(tabs.spacing(), c.spacing);
        EXPECT_EQ(tabs.barPadding(), c.bar);
        EXPECT_EQ(tabs.barColor(), c.variant == AppTabsVariant::line ? QColor(Qt::transparent) : tokens.ink(5));
        AppTabTrigger* trigger = tabs.triggers()[1];
        EXPECT_EQ(trigger->padding(), c.pad);
        EXPECT_DOUBLE_EQ(trigger->textSize(), c.text);
        EXPECT_EQ(trigger->isRaised(), c.raised);
        EXPECT_EQ(trigger->labelFont().weight(), QFont::Medium);
        EXPECT_EQ(trigger->sizeHint().height(), int(c.text) + c.pad.top() + c.pad.bottom());
        EXPECT_EQ(trigger->textColor(), tokens.colors.label.toRgb());
        const QColor rest = c.variant == AppTabsVariant::compact ? tokens.ink(40) : tokens.colors.secondaryLabel;
        EXPECT_EQ(tabs.triggers()[0]->textColor(), rest.toRgb());
        EXPECT_EQ(tabs.triggers()[0]->backgroundColor().alpha(), 0);
    }

    AppTabs custom;
    custom.setTabs(tabsThree());
    custom.setTriggerPadding(QMargins(6, 2, 6, 2));
    custom.setTextSize(11);
    EXPECT_EQ(custom.triggers()[0]->padding(), QMargins(6, 2, 6, 2));
    EXPECT_EQ(custom.triggers()[0]->sizeHint().height(), 11 + 4);
}

TEST(AppTabs, UnderlineFadesBetweenTabsInTheLineLook)
{
    test::ThemeGuard theme;
    test::FakeClock clock;
    auto* tabs = new AppTabs;
    tabs->setTabs(tabsThree());
    tabs->setValue(QStringLiteral("a"));
    TabsHost host(tabs);
    auto triggers = tabs->triggers();
    EXPECT_DOUBLE_EQ(triggers[0]->indicatorOpacity(), 1.0);
    EXPECT_DOUBLE_EQ(triggers[1]->indicatorOpacity(), 0.0);
    const QRectF line = tabs->indicatorRect(0);
    const QRect box = triggers[0]->geometry();
    EXPECT_DOUBLE_EQ(line.height(), 2);
    EXPECT_DOUBLE_EQ(line.left(), box.left() + 8);
    EXPECT_DOUBLE_EQ(line.right(), box.left() + box.width() - 8);
    EXPECT_DOUBLE_EQ(line.bottom(), box.top() + box.height() + 1);
    EXPECT_LE(line.bottom(), tabs->height()); // not clipped by the bar

    tabs->setValue(QStringLiteral("b"));
    clock.advanceMs(75);
    // Midway (the transition ticks once a frame): both partly shown.
    EXPECT_NEAR(triggers[0]->indicatorOpacity(), 0.5, 0.15);
    EXPECT_NEAR(triggers[0]->indicatorOpacity() + triggers[1]->indicatorOpacity(), 1.0, 1e-9);
    clock.advanceMs(100);
    EXPECT_DOUBLE_EQ(triggers[0]->indicatorOpacity(), 0.0);
    EXPECT_DOUBLE_EQ(triggers[1]->indicatorOpacity(), 1.0);
}

TEST(AppTabs, ExpandSharesTheWidthAndTouchBoxesNeedTheFlag)
{
    test::ThemeGuard theme;
    auto* tabs = new AppTabs;
    tabs->setTabs(tabsThree());
    tabs->setExpand(true);
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs);
    layout->addStretch(1);
    window.resize(900, 200);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(tabs->width(), 900);
    const auto triggers = tabs->triggers();
    for (AppTabTrigger* t : triggers)
        EXPECT_NEAR(t->width(), (900 - 2 * 4) / 3.0, 1.0);

    // Narrow window: the touch box only with touchTargets.
    window.resize(400, 200);
    QApplication::processEvents();
    EXPECT_FALSE(triggers[0]->touchBoxApplies());
    tabs->setTouchTargets(true);
    EXPECT_TRUE(triggers[0]->touchBoxApplies());
    EXPECT_GE(triggers[0]->sizeHint().height(), kTouchTargetSize);
}

TEST(AppTabs, ChildReplacesTheLabel)
{
    test::ThemeGuard theme;
    auto* child = new QLabel(QStringLiteral("Inbox 3"));
    auto* tabs = new AppTabs;
    tabs->setTabs({{1, QStringLiteral("Inbox"), child}, {2, QStringLiteral("Sent")}});
    TabsHost host(tabs);
    EXPECT_EQ(child->parentWidget(), tabs->triggers()[0]);
    EXPECT_TRUE(child->isVisible());
    EXPECT_EQ(child->font().pixelSize(), 14);
    EXPECT_TRUE(tabs->triggers()[0]->geometry().contains(child->geometry().translated(tabs->triggers()[0]->pos())));
}

// A view in a font larger than the tabs' text size (the dashboard's "Needs you" with its count)
// gets its whole height in the trigger, in the segmented look with small text as at a phone's width.
TEST(AppTabs, AChildInALargerFontIsNotCut)
{
    test::ThemeGuard theme;
    auto* child = new QLabel(QStringLiteral("Needs you 9"));
    QFont large = child->font();
    large.setPixelSize(15);
    child->setFont(large);
    auto* tabs = new AppTabs;
    tabs->setVariant(AppTabsVariant::segmented);
    tabs->setTabs({{1, QStringLiteral("Needs you"), child}, {2, QStringLiteral("Pulse")}});
    tabs->setTriggerPadding(QMargins(12, 4, 12, 4));
    tabs->setTextSize(12);
    TabsHost host(tabs);
    EXPECT_GE(child->height(), child->sizeHint().height());
    EXPECT_GE(tabs->triggers()[0]->height(), child->sizeHint().height() + 8);
}

TEST(AppSegmentedControl, ThumbSlidesUnderTheSelectedSegment)
{
    test::ThemeGuard theme;
    test::FakeClock clock;
    auto* control = new AppSegmentedControl;
    QVariantList changes;
    control->setSegments({{QStringLiteral("list"), glyphs::kShowList, QStringLiteral("List")},
                          {QStringLiteral("board"), glyphs::kPlus, QStringLiteral("Board")},
                          {QStringLiteral("cal"), glyphs::kChevronDown, QStringLiteral("Calendar")}});
    control->setValue(QStringLiteral("nothing"));
    QObject::connect(control, &AppSegmentedControl::valueChosen, [&](const QVariant& v) { changes.append(v); });
    TabsHost host(control);
    EXPECT_EQ(control->sizeHint(), QSize(3 * 24 + 4, 28));
    EXPECT_EQ(control->thumbIndex(), 0); // no match rests under the first
    EXPECT_DOUBLE_EQ(control->thumbLeft(), 0);
    for (AppSegmentButton* b : control->buttons())
        EXPECT_FALSE(b->isSelected());

    control->setValue(QStringLiteral("cal"));
    clock.advanceMs(60);
    const double early = control->thumbLeft();
    EXPECT_GT(early, 48 * 60.0 / 200); // eased out: ahead of a linear slide
    EXPECT_LT(early, 48);
    clock.advanceMs(150);
    EXPECT_DOUBLE_EQ(control->thumbLeft(), 48);
    EXPECT_FALSE(control->isSliding());

    const auto buttons = control->buttons();
    const AppTokens& tokens = currentTokens();
    EXPECT_EQ(buttons[2]->iconColor(), tokens.ink(90));
    EXPECT_EQ(buttons[0]->iconColor(), tokens.ink(30));
    test::sendEnter(buttons[0]);
    EXPECT_EQ(buttons[0]->iconColor(), tokens.ink(60));
    EXPECT_EQ(buttons[1]->toolTip(), QStringLiteral("Board"));
    EXPECT_EQ(buttons[1]->accessibleName(), QStringLiteral("Board"));
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(buttons[2]);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->state().selected);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Calendar"));
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    QTest::mouseClick(buttons[2], Qt::LeftButton);
    EXPECT_EQ(changes, (QVariantList{QStringLiteral("board"), QStringLiteral("cal")}));
}

} // namespace
} // namespace tolvik
