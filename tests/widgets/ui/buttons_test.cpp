#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "support/fakes/fake_clock.h"
#include "control_test_support.h"
#include "support/ui/paint_count.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/show_list_button.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

namespace tolvik {
namespace {

// A window of a given width holding one control, shown offscreen.
template <typename Control>
struct Host
{
    Host(Control* c, int width) : control(c)
    {
        window.setAttribute(Qt::WA_DontShowOnScreen);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(control, 0, Qt::AlignLeft);
        window.resize(width, 120);
        window.show();
        QApplication::processEvents();
    }
    QWidget window;
    Control* control;
};

TEST(AppButton, SizeTable)
{
    struct Row
    {
        AppButtonSize size;
        int height;
        double padText, padIcon, font, icon, gap;
    };
    const Row rows[] = {
        {AppButtonSize::xs, 24, 8, 6, 12, 12, 4},     {AppButtonSize::sm, 32, 12, 10, 14, 16, 6},
        {AppButtonSize::md, 36, 16, 12, 14, 16, 8},   {AppButtonSize::lg, 40, 24, 16, 14, 16, 8},
        {AppButtonSize::iconXs, 24, 0, 0, 12, 12, 4}, {AppButtonSize::iconSm, 32, 0, 0, 14, 16, 6},
        {AppButtonSize::icon, 36, 0, 0, 14, 16, 8},   {AppButtonSize::iconLg, 40, 0, 0, 14, 16, 8},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.size));
        EXPECT_EQ(AppButton::height(r.size), r.height);
        EXPECT_EQ(AppButton::horizontalPadding(r.size, false), r.padText);
        EXPECT_EQ(AppButton::horizontalPadding(r.size, true), r.padIcon);
        EXPECT_EQ(AppButton::fontSize(r.size), r.font);
        EXPECT_EQ(AppButton::iconSize(r.size), r.icon);
        EXPECT_EQ(AppButton::gap(r.size), r.gap);
    }
}

TEST(AppButton, WidthIsPaddingPlusPartsAndGaps)
{
    test::ThemeGuard theme;
    auto* text = new AppButton(QStringLiteral("Save"));
    Host<AppButton> a(text, 1000);
    const int labelOnly = text->sizeHint().width();
    EXPECT_EQ(text->sizeHint().height(), 36);

    auto* withIcon = new AppButton(QStringLiteral("Save"));
    withIcon->setIcon(glyphs::kPlus);
    Host<AppButton> b(withIcon, 1000);
    // 16 + 16 padding becomes 12 + 12, plus a 16 icon and an 8 gap.
    EXPECT_EQ(withIcon->sizeHint().width() - labelOnly, -8 + 16 + 8);

    auto* square = new AppButton;
    square->setSize(AppButtonSize::iconXs);
    square->setIcon(glyphs::kPlus);
    square->setTooltip(QStringLiteral("Add"));
    Host<AppButton> c(square, 1000);
    EXPECT_EQ(square->sizeHint(), QSize(24, 24));
    EXPECT_EQ(square->toolTip(), QStringLiteral("Add"));
    EXPECT_EQ(square->accessibleName(), QStringLiteral("Add"));
    // With a label the tooltip is only the accessibility label.
    text->setTooltip(QStringLiteral("Save the draft"));
    EXPECT_TRUE(text->toolTip().isEmpty());
    EXPECT_EQ(text->accessibleName(), QStringLiteral("Save the draft"));
}

// The label's measured width is kept between paints: a new label, size or pack measures again,
// so the button is as wide as a fresh one and paints the same pixels.
TEST(AppButton, KeptLabelWidthFollowsLabelSizeAndPack)
{
    test::ThemeGuard theme;
    auto* button = new AppButton(QStringLiteral("Save"));
    Host<AppButton> host(button, 1000);
    (void)test::grabImage(button);
    const auto matchesFresh = [&](const char* step) {
        SCOPED_TRACE(step);
        AppButton fresh(button->label());
        fresh.setSize(button->size());
        EXPECT_EQ(button->sizeHint().width(), fresh.sizeHint().width());
        fresh.resize(button->QWidget::size());
        EXPECT_EQ(test::grabImage(button), test::grabImage(&fresh));
    };
    button->setLabel(QStringLiteral("Start a new thread"));
    QApplication::processEvents();
    matchesFresh("new label");
    button->setSize(AppButtonSize::xs);
    QApplication::processEvents();
    matchesFresh("smaller size");
    ThemeController::instance().setThemePack(QStringLiteral("game_of_life"));
    QApplication::processEvents();
    matchesFresh("another pack's font");
}

TEST(AppButton, LooksOfEachVariant)
{
    test::ThemeGuard theme;
    const AppTokens light = currentTokens();
    const ThemePackColors& c = light.colors;
    const auto over = [&](const QColor& color, double w) { return AppTokens::compositeOver(c.systemBackground, color, w); };

    AppButtonLook primary = AppButton::lookFor(AppButtonVariant::primary, light, false, false);
    EXPECT_EQ(primary.background, c.mePrimary); // white reads on it: no darkening
    EXPECT_EQ(primary.foreground, AppleColors::onAccent(c.mePrimary));
    // Hovered it darkens: lightened toward the ground, white on it fell under 4.5:1.
    EXPECT_EQ(AppButton::lookFor(AppButtonVariant::primary, light, true, false).background,
              AppTokens::compositeOver(Qt::black, c.mePrimary, 0.9));
    {
        test::ThemeGuard dark("modern", Brightness::Dark);
        const AppTokens& darkTokens = currentTokens();
        const AppButtonLook darkPrimary = AppButton::lookFor(AppButtonVariant::primary, darkTokens, false, false);
        EXPECT_NE(darkPrimary.background, darkTokens.colors.mePrimary); // #0A84FF under white is 3.65:1
        EXPECT_GE(AppleColors::contrastRatio(darkPrimary.foreground, darkPrimary.background), 4.5);
    }
    EXPECT_EQ(AppButton::lookFor(AppButtonVariant::secondary, light, true, false).background,
              over(c.surfaceHighest, 0.8));

    const AppButtonLook outline = AppButton::lookFor(AppButtonVariant::outline, light, false, false);
    EXPECT_EQ(outline.background.alpha(), 0);
    EXPECT_EQ(outline.border, light.ink(15));
    EXPECT_EQ(outline.borderWidth, light.spacing.borderWidthThin);
    EXPECT_EQ(AppButton::lookFor(AppButtonVariant::outline, light, false, true).border, c.mePrimary);
    EXPECT_EQ(AppButton::lookFor(AppButtonVariant::ghost, light, true, false).background, light.ink(8));

    for (bool hot : {false, true})
        EXPECT_EQ(AppButton::lookFor(AppButtonVariant::link, light, hot, false).background.alpha(), 0);

    EXPECT_EQ(AppButton::lookFor(AppButtonVariant::destructive, light, false, false).ring,
              withOpacity(c.destructive, 0.2));
    ThemeController::instance().show(Brightness::Dark);
    const AppTokens dark = currentTokens();
    const AppButtonLook rest = AppButton::lookFor(AppButtonVariant::destructive, dark, false, false);
    EXPECT_EQ(rest.background, AppButton::lookFor(AppButtonVariant::destructive, dark, true, false).background);
    EXPECT_EQ(rest.background, AppTokens::compositeOver(dark.colors.systemBackground, dark.colors.destructive, 0.6));
    EXPECT_EQ(rest.ring, withOpacity(dark.colors.destructive, 0.4));
}

TEST(AppButton, LoadingWithholdsTheActionAndShowsASpinner)
{
    test::ThemeGuard theme;
    int presses = 0;
    auto* button = new AppButton(QStringLiteral("Send"));
    button->setIcon(glyphs::kPlus);
    QObject::connect(button, &AppInteraction::tapped, [&] { ++presses; });
    Host<AppButton> host(button, 600);
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(presses, 2);

    button->setLoading(true);
    EXPECT_TRUE(button->spinnerShown());
    EXPECT_EQ(button->spinnerGlyphSize(), 16);
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(presses, 2);
    EXPECT_FALSE(button->isInteractive());
    // Still the touch box on a narrow window.
    EXPECT_EQ(button->sizeHint().height(), 44);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Button);
    EXPECT_TRUE(iface->state().disabled);
}

TEST(AppButton, DisabledButtonIsDrawnAtHalfOpacity)
{
    test::ThemeGuard theme;
    auto* enabled = new AppButton(QStringLiteral("Go"));
    Host<AppButton> a(enabled, 1000);
    auto* disabled = new AppButton(QStringLiteral("Go"));
    disabled->setInteractionEnabled(false);
    Host<AppButton> b(disabled, 1000);
    const QImage on = test::grabImage(enabled);
    const QImage off = test::grabImage(disabled);
    const QPoint corner(3, 18); // inside the fill, away from the text
    const QColor primary = currentTokens().colors.mePrimary;
    EXPECT_EQ(on.pixelColor(corner).rgb(), primary.rgb());
    EXPECT_NEAR(off.pixelColor(corner).alphaF(), 0.5, 0.01);
}

TEST(AppButton, JoinedButtonsHaveSquareInnerCorners)
{
    test::ThemeGuard theme;
    auto* left = new AppButton(QStringLiteral("Left"));
    left->setJoin(AppButtonJoin::end);
    Host<AppButton> a(left, 1000);
    const QImage img = test::grabImage(left);
    const int w = img.width();
    // Right corners square (filled), left corners round (empty).
    EXPECT_GT(img.pixelColor(w - 1, 0).alpha(), 200);
    EXPECT_GT(img.pixelColor(w - 1, img.height() - 1).alpha(), 200);
    EXPECT_EQ(img.pixelColor(0, 0).alpha(), 0);

    auto* right = new AppButton(QStringLiteral("Right"));
    right->setJoin(AppButtonJoin::start);
    Host<AppButton> b(right, 1000);
    const QImage img2 = test::grabImage(right);
    EXPECT_GT(img2.pixelColor(0, 0).alpha(), 200);
    EXPECT_EQ(img2.pixelColor(img2.width() - 1, 0).alpha(), 0);
}

TEST(AppButton, KeyboardFocusDrawsTheRingAfterTheTransition)
{
    test::ThemeGuard theme;
    test::FakeClock clock;
    auto* button = new AppButton(QStringLiteral("Ring"));
    Host<AppButton> host(button, 600); // the touch box leaves room around the 36-high button
    EXPECT_EQ(button->currentLook().ring.alpha(), 0);
    test::sendFocus(button, QEvent::FocusIn, Qt::TabFocusReason);
    clock.advanceMs(200);
    EXPECT_NEAR(button->currentLook().ring.alphaF(), 0.5, 0.01);
    const QImage img = test::grabImage(button);
    const QRectF box = button->contentRect();
    // Just inside the box, in the 2-wide ring: a ring outside it was clipped where the button
    // filled its widget, and at half the accent's strength it stood at 2.6:1.
    const QColor ring = img.pixelColor(int(box.center().x()), int(box.top()) + 1);
    EXPECT_EQ(ring.alpha(), 255);
    EXPECT_GE(AppleColors::contrastRatio(ring, currentTokens().colors.systemBackground), 3.0);
}

TEST(AppButton, TheFocusRingShowsOnEverySideOfAFilledButtonInBothBrightnesses)
{
    for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        for (const AppButtonVariant variant : {AppButtonVariant::primary, AppButtonVariant::secondary}) {
            test::ThemeGuard theme("modern", brightness);
            test::FakeClock clock;
            auto* button = new AppButton(QStringLiteral("Sign In"));
            button->setVariant(variant);
            Host<AppButton> host(button, 1000); // desktop: the button fills its widget
            test::sendFocus(button, QEvent::FocusIn, Qt::TabFocusReason);
            clock.advanceMs(200);
            const QImage img = test::grabImage(button);
            const QRectF box = button->contentRect();
            const QColor ground = currentTokens().colors.systemBackground;
            const QPoint sides[] = {{int(box.center().x()), int(box.top()) + 1},
                                    {int(box.center().x()), int(box.bottom()) - 2},
                                    {int(box.left()) + 1, int(box.center().y())},
                                    {int(box.right()) - 2, int(box.center().y())}};
            for (const QPoint& at : sides) {
                const QColor seen = img.pixelColor(at);
                EXPECT_GE(AppleColors::contrastRatio(seen, ground), 3.0)
                    << (brightness == Brightness::Dark ? "dark " : "light ") << int(variant) << " at " << at.x() << ","
                    << at.y() << " " << seen.name().toStdString();
            }
        }
    }
}

TEST(AppButton, LinkUnderlinesOnlyWhileHot)
{
    test::ThemeGuard theme;
    auto* link = new AppButton(QStringLiteral("Open"));
    link->setVariant(AppButtonVariant::link);
    Host<AppButton> host(link, 1000);
    const QImage rest = test::grabImage(link);
    test::sendEnter(link);
    const QImage hot = test::grabImage(link);
    EXPECT_NE(rest, hot);
    // No background in either state: the corners stay clear.
    EXPECT_EQ(hot.pixelColor(2, 2).alpha(), 0);
}

TEST(AppIconButton, ColoursSizesAndAdaptiveBox)
{
    test::ThemeGuard theme;
    test::FakeClock clock;
    const AppTokens& tokens = currentTokens();
    auto* button = new AppIconButton(glyphs::kPlus, QStringLiteral("Add"));
    Host<AppIconButton> host(button, 1000);
    EXPECT_EQ(button->sizeHint(), QSize(32, 32));
    EXPECT_EQ(button->currentIconColor(), tokens.ink(30));
    EXPECT_EQ(button->currentBackground().alpha(), 0);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Add"));
    test::sendEnter(button);
    clock.advanceMs(200);
    EXPECT_EQ(button->currentIconColor(), tokens.ink(60));
    EXPECT_EQ(button->currentBackground(), tokens.ink(8));

    button->setTinted(true);
    EXPECT_EQ(button->currentIconColor(), tokens.ink(70));
    EXPECT_EQ(button->currentBackground(), tokens.ink(10)); // tinted hover ink is 10 too

    button->setAdaptive(true);
    EXPECT_EQ(button->effectiveBoxSize(), 32);
    host.window.resize(700, 120);
    EXPECT_EQ(button->effectiveBoxSize(), 44);
    EXPECT_EQ(button->effectiveIconSize(), 20);
    button->setLoading(true);
    EXPECT_EQ(button->spinnerGlyphSize(), 20);

    button->setShowTooltip(false);
    EXPECT_TRUE(button->toolTip().isEmpty());
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Add"));
}

TEST(AppIconButton, DisabledKeepsTheIdleLook)
{
    test::ThemeGuard theme;
    auto* enabled = new AppIconButton(glyphs::kPlus, QStringLiteral("Add"));
    Host<AppIconButton> a(enabled, 1000);
    auto* disabled = new AppIconButton(glyphs::kPlus, QStringLiteral("Add"));
    disabled->setInteractionEnabled(false);
    Host<AppIconButton> b(disabled, 1000);
    EXPECT_EQ(test::grabImage(enabled), test::grabImage(disabled));
}

// Owners set a button's parameters again on every drawing of theirs, mostly to what they were.
// An equal value repaints nothing; a value that changes the look repaints the button.
TEST(AppButtons, AnEqualValueRepaintsNothingAndANewLookRepaints)
{
    test::ThemeGuard theme;
    auto* icon = new AppIconButton(glyphs::kPlus, QStringLiteral("Add"));
    Host<AppIconButton> iconHost(icon, 1000);
    auto* button = new AppButton(QStringLiteral("Save"));
    Host<AppButton> buttonHost(button, 1000);
    test::PaintCount painted{icon, button};
    struct Case
    {
        const char* what;
        QWidget* control;
        std::function<void()> same;
        std::function<void()> other; // a new look
    };
    // In order: a disabled control stays so for the cases after it.
    const QList<Case> cases = {
        {"icon", icon, [&] { icon->setIcon(glyphs::kPlus); }, [&] { icon->setIcon(glyphs::kMail); }},
        {"box", icon, [&] { icon->setBoxSize(32); }, [&] { icon->setBoxSize(36); }},
        {"icon size", icon, [&] { icon->setIconSize(16); }, [&] { icon->setIconSize(20); }},
        {"tinted", icon, [&] { icon->setTinted(false); }, [&] { icon->setTinted(true); }},
        {"tooltip", icon, [&] { icon->setTooltip(QStringLiteral("Add")); }, nullptr},
        {"enabled", icon, [&] { icon->setInteractionEnabled(true); }, [&] { icon->setInteractionEnabled(false); }},
        {"label", button, [&] { button->setLabel(QStringLiteral("Save")); },
         [&] { button->setLabel(QStringLiteral("Save all")); }},
        {"variant", button, [&] { button->setVariant(AppButtonVariant::primary); },
         [&] { button->setVariant(AppButtonVariant::secondary); }},
        {"width", button, [&] { button->setFullWidth(false); }, nullptr},
        {"loading", button, [&] { button->setLoading(false); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        painted.countAfter(c.same);
        EXPECT_EQ(painted.count(c.control), 0);
        if (!c.other)
            continue;
        painted.countAfter(c.other);
        EXPECT_GE(painted.count(c.control), 1);
        painted.countAfter(c.other);
        EXPECT_EQ(painted.count(c.control), 0) << "the new value again";
    }
    EXPECT_FALSE(icon->isInteractive());
}

TEST(DashedOutline, DashesOfFourWithGapsOfThree)
{
    using Seg = QPair<double, double>;
    const QList<Seg> expected{{0, 4}, {7, 11}, {14, 18}, {21, 25}, {28, 30}};
    EXPECT_EQ(DashedOutlinePainter::dashSegments(30), expected);
    EXPECT_TRUE(DashedOutlinePainter::dashSegments(0).isEmpty());
    EXPECT_EQ(DashedOutlinePainter::dashSegments(5), (QList<Seg>{{0, 4}}));
}

TEST(DashedOutline, PaintsGapsAndFill)
{
    QImage img(60, 20, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        DashedOutlinePainter{Qt::black, Qt::transparent, 1, 0.0}.paint(p, QRectF(0, 0, 60, 20));
    }
    // Along the top edge (y = 0.5) dashes alternate with gaps.
    int on = 0, off = 0;
    for (int x = 0; x < 60; ++x)
        (img.pixelColor(x, 0).alpha() > 100 ? on : off)++;
    EXPECT_GT(on, 20);
    EXPECT_GT(off, 15);
    EXPECT_EQ(img.pixelColor(30, 10).alpha(), 0);

    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        DashedOutlinePainter{Qt::black, Qt::red, 1, std::nullopt}.paint(p, QRectF(0, 0, 60, 20));
    }
    EXPECT_EQ(img.pixelColor(30, 10), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(0, 0).alpha(), 0); // a pill: the corner is outside
}

TEST(AppDashedAddButton, HotRaisesInkAndStaysFullOpacity)
{
    test::ThemeGuard theme;
    test::FakeClock clock;
    int taps = 0;
    auto* add = new AppDashedAddButton(QStringLiteral("Add"));
    QObject::connect(add, &AppInteraction::tapped, [&] { ++taps; });
    Host<AppDashedAddButton> host(add, 1000);
    const AppTokens& tokens = currentTokens();
    EXPECT_EQ(add->currentOutline().color, tokens.ink(15));
    EXPECT_EQ(add->currentOutline().fillColor.alpha(), 0);
    EXPECT_EQ(add->currentOutline().strokeWidth, tokens.spacing.borderWidthThin);
    EXPECT_FALSE(add->currentOutline().radius.has_value());
    test::sendEnter(add);
    clock.advanceMs(200);
    EXPECT_EQ(add->currentOutline().color, tokens.ink(25));
    EXPECT_EQ(add->currentOutline().fillColor, tokens.ink(5));
    EXPECT_GE(add->sizeHint().height(), 32);
    QTest::keyClick(add, Qt::Key_Enter);
    EXPECT_EQ(taps, 1);
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

TEST(ShowListButton, OnlyInsideAScopeThatOffersTheAction)
{
    QWidget outside;
    outside.setAttribute(Qt::WA_DontShowOnScreen);
    auto* lone = new ShowListButton(&outside);
    outside.show();
    EXPECT_TRUE(lone->isHidden());

    int shown = 0;
    QWidget panel;
    panel.setAttribute(Qt::WA_DontShowOnScreen);
    ShowListScope::set(&panel, [&] { ++shown; });
    auto* inner = new QWidget(&panel);
    auto* button = new ShowListButton(inner);
    panel.show();
    EXPECT_FALSE(button->isHidden());
    EXPECT_EQ(button->objectName(), QStringLiteral("three-panel-show-list"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Show the list"));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(shown, 1);

    ShowListScope::set(&panel, nullptr);
    EXPECT_TRUE(button->isHidden());
}

} // namespace
} // namespace tolvik
