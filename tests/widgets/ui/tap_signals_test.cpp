#include "control_test_support.h"
#include "widgets/menus/menu_row.h"
#include "widgets/menus/split_button.h"
#include "widgets/ui/controls/app_badge.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_card.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/controls/small_button.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

namespace tolvik {
namespace {

struct TapCase
{
    const char* name;
    std::function<AppInteraction*()> make;
};

// A desktop-wide window (no touch box) holding one control.
struct TapHost
{
    explicit TapHost(AppInteraction* control) : control(control)
    {
        window.setAttribute(Qt::WA_DontShowOnScreen);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(control);
        window.resize(1000, 200);
        window.show();
        QApplication::processEvents();
    }
    void click() { QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center()); }
    // Counts taps from now on, for as long as the context lives.
    void countTaps(QObject* context)
    {
        QObject::connect(control, &AppInteraction::tapped, context, [this] { ++taps; });
    }
    QWidget window;
    AppInteraction* control;
    int taps = 0;
};

AppBadgeConfig tapSignalsBadge(bool pressable)
{
    AppBadgeConfig config;
    config.label = QStringLiteral("Open");
    config.variant = AppBadgeVariant::filter;
    config.pressable = pressable;
    return config;
}

// The controls made to be pressed, as a screen creates them.
const QList<TapCase>& pressableControls()
{
    static const QList<TapCase> cases{
        {"AppButton", [] { return new AppButton(QStringLiteral("Save")); }},
        {"AppIconButton", [] { return new AppIconButton(glyphs::kPlus, QStringLiteral("Add")); }},
        {"SmallButton", [] { return new SmallButton(QStringLiteral("Retry")); }},
        {"GhostIconButton", [] { return new GhostIconButton(glyphs::kPlus, QStringLiteral("Add")); }},
        {"AppDashedAddButton", [] { return new AppDashedAddButton(QStringLiteral("Add")); }},
        {"MenuRow", [] { return new MenuRow(QStringLiteral("Rename")); }},
        {"Pressable",
         [] {
             auto* pressable = new Pressable;
             auto* content = new QWidget;
             content->setFixedSize(60, 24);
             pressable->setContent(content);
             return pressable;
         }},
        {"tappable AppCard",
         [] {
             auto* card = new AppCard(new QLabel(QStringLiteral("Open")));
             card->setTappable(true);
             return card;
         }},
        {"pressable AppBadge", [] { return new AppBadge(tapSignalsBadge(true)); }},
    };
    return cases;
}

TEST(TapSignal, ControlsTakeTapsWithoutAReceiverAndNoneWhileDisabled)
{
    test::ThemeGuard theme;
    for (const TapCase& c : pressableControls()) {
        SCOPED_TRACE(c.name);
        TapHost host(c.make());
        AppInteraction* control = host.control;
        // Nothing listens yet: still a live control, and a click harms nothing.
        EXPECT_TRUE(control->isInteractive());
        EXPECT_EQ(control->focusPolicy(), Qt::TabFocus);
        host.click();
        EXPECT_FALSE(control->state().pressed);

        host.countTaps(&host.window);
        host.click();
        EXPECT_EQ(host.taps, 1);

        control->setInteractionEnabled(false);
        EXPECT_FALSE(control->isInteractive());
        EXPECT_EQ(control->focusPolicy(), Qt::NoFocus);
        EXPECT_NE(control->cursor().shape(), Qt::PointingHandCursor);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(iface, nullptr);
        EXPECT_TRUE(iface->state().disabled);
        host.click();
        QTest::keyClick(control, Qt::Key_Return);
        QTest::keyClick(control, Qt::Key_Space);
        control->activate();
        EXPECT_EQ(host.taps, 1);

        control->setInteractionEnabled(true);
        host.click();
        EXPECT_EQ(host.taps, 2);
    }
}

TEST(TapSignal, CardsAndBadgesAreSurfacesUntilMadePressable)
{
    test::ThemeGuard theme;
    const QList<TapCase> surfaces{
        {"AppCard", [] { return new AppCard(new QLabel(QStringLiteral("Plain"))); }},
        {"AppBadge", [] { return new AppBadge(tapSignalsBadge(false)); }},
    };
    for (const TapCase& c : surfaces) {
        SCOPED_TRACE(c.name);
        TapHost host(c.make());
        host.countTaps(&host.window);
        EXPECT_FALSE(host.control->isInteractive());
        EXPECT_EQ(host.control->focusPolicy(), Qt::NoFocus);
        host.click();
        QTest::keyClick(host.control, Qt::Key_Space);
        EXPECT_EQ(host.taps, 0);
    }
}

TEST(TapSignal, KeyActivationEmitsOnce)
{
    test::ThemeGuard theme;
    TapHost host(new AppButton(QStringLiteral("Send")));
    host.countTaps(&host.window);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        host.taps = 0;
        QTest::keyPress(host.control, key);
        EXPECT_EQ(host.taps, 1);
        // Holding the key repeats presses; they do not tap again, nor does the release.
        QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(host.control, &repeat);
        QTest::keyRelease(host.control, key);
        EXPECT_EQ(host.taps, 1);
    }
    // Other keys pass by.
    host.taps = 0;
    QTest::keyClick(host.control, Qt::Key_A);
    EXPECT_EQ(host.taps, 0);

    // A composite passes its main button's tap on once.
    SplitButton split(QStringLiteral("Connect"), [](AnchoredMenuController&) { return QList<QWidget*>(); });
    int presses = 0;
    QObject::connect(&split, &SplitButton::tapped, [&presses] { ++presses; });
    QTest::keyClick(split.mainButton(), Qt::Key_Return);
    EXPECT_EQ(presses, 1);
}

TEST(TapSignal, DestroyedReceiverOrControlEndsTheConnectionSafely)
{
    test::ThemeGuard theme;
    auto* button = new AppButton(QStringLiteral("Open"));
    TapHost host(button);
    auto* owner = new QObject;
    host.countTaps(owner);
    host.click();
    EXPECT_EQ(host.taps, 1);
    delete owner;
    host.click();
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(host.taps, 1);

    // A receiver may delete the control that told it (a sheet closing itself).
    QPointer<AppButton> guard(button);
    QObject::connect(button, &AppInteraction::tapped, &host.window, [button] { delete button; });
    button->activate();
    EXPECT_TRUE(guard.isNull());
}

} // namespace
} // namespace tolvik
