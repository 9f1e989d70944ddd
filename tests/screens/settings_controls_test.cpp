#include "support/fakes/fake_clock.h"
#include "widgets/settings/settings_card.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/settings/settings_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_switch.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/control_test_support.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace tolvik {
namespace {

TEST(SettingsSwitchRowTest, TapsAnywhereAskForTheOppositeOnlyWhenEnabled)
{
    test::ThemeGuard theme;
    test::FakeClock clock;
    struct Case
    {
        const char* name;
        bool withAction;
        bool busy;
        bool reacts;
    };
    for (const Case& c : {Case{"enabled", true, false, true}, Case{"no action", false, false, false},
                          Case{"busy", true, true, false}}) {
        SCOPED_TRACE(c.name);
        QList<bool> asked;
        SettingsSwitchRow::Options options;
        options.title = QStringLiteral("Share");
        options.subtitle = QStringLiteral("Why");
        options.value = true;
        options.busy = c.busy;
        if (c.withAction)
            options.onChanged = [&](bool v) { asked.append(v); };
        SettingsSwitchRow row(std::move(options));
        row.resize(400, 60);
        row.show();
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(20, 30)); // on the title side
        QTest::mouseClick(&row, Qt::LeftButton, {}, row.switchControl()->geometry().center() + row.row()->pos());
        EXPECT_EQ(asked, c.reacts ? (QList<bool>{false, false}) : QList<bool>{});
        EXPECT_TRUE(row.value()) << "the owner decides the value";
        EXPECT_TRUE(row.switchControl()->value());
        EXPECT_EQ(row.cursor().shape(), c.reacts ? Qt::PointingHandCursor : Qt::ArrowCursor);
        EXPECT_EQ(row.isInteractive(), c.reacts);
        EXPECT_EQ(row.focusPolicy(), Qt::NoFocus);
        clock.advanceMs(200);
        EXPECT_EQ(row.switchControl()->currentOpacity() < 1.0, !c.reacts) << "the switch is dimmed when unusable";

        // One toggle node carrying the value and whether it can be used.
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&row);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->role(), QAccessible::CheckBox);
        EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Share"));
        EXPECT_TRUE(node->state().checked);
        EXPECT_EQ(bool(node->state().disabled), !c.reacts);
        EXPECT_EQ(node->childCount(), 0) << "the switch is not announced on its own";
        node->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_EQ(asked.size(), c.reacts ? 3 : 0);
    }
}

// The keys work a switch row as a tap does: Tab reaches a usable row's switch, and Space or Enter
// asks for the opposite; a busy row or one with no action is no stop. Before, the switch took the
// focus and its ring but the keys asked for nothing.
TEST(SettingsSwitchRowTest, TheKeysReachAndSwitchAUsableRow)
{
    test::ThemeGuard theme;
    struct Case
    {
        const char* name;
        bool withAction;
        bool busy;
        bool reacts;
    };
    for (const Case& c : {Case{"enabled", true, false, true}, Case{"no action", false, false, false},
                          Case{"busy", true, true, false}}) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* before = new QLineEdit(&window);
        QList<bool> asked;
        SettingsSwitchRow::Options options;
        options.title = QStringLiteral("Goals");
        options.value = false;
        options.busy = c.busy;
        if (c.withAction)
            options.onChanged = [&](bool v) { asked.append(v); };
        auto* row = new SettingsSwitchRow(std::move(options), &window);
        auto* after = new QLineEdit(&window);
        auto* column = new QVBoxLayout(&window);
        column->addWidget(before);
        column->addWidget(row);
        column->addWidget(after);
        window.resize(400, 160);
        window.show();
        QApplication::setActiveWindow(&window);
        before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_EQ(focus == row || row->isAncestorOf(focus), c.reacts) << focus->objectName().toStdString();
        if (!c.reacts) {
            EXPECT_EQ(focus, after);
            continue;
        }
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
            QTest::keyClick(focus, key);
        EXPECT_EQ(asked, (QList<bool>{true, true, true}));
        EXPECT_FALSE(row->value()) << "the owner decides the value";
        QTest::keyClick(focus, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), after);
    }
}

TEST(SettingsSwitchRowTest, ShowsTagAndIcon)
{
    test::ThemeGuard theme;
    SettingsSwitchRow::Options options;
    options.title = QStringLiteral("Captions");
    options.icon = 0xE3A4;
    options.tag = new AlphaTag(true);
    SettingsSwitchRow row(std::move(options));
    EXPECT_NE(row.findChild<AlphaTag*>(), nullptr);
    EXPECT_NE(row.row()->leading(), nullptr);
    EXPECT_EQ(row.row()->subtitle(), nullptr);
}

TEST(SettingsOptionRowTest, SelectedDisabledKeepsTheCheckDimmedAndIgnoresTaps)
{
    test::ThemeGuard theme;
    struct Case
    {
        bool selected;
        bool disabled;
    };
    for (const Case& c : {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}}) {
        SCOPED_TRACE(testing::Message() << c.selected << c.disabled);
        int taps = 0;
        SettingsOptionRow row(SettingsOptionRow::Options{0xE1DD, QStringLiteral("Dark"), QStringLiteral("Always dark"),
                                                         c.selected, c.disabled});
        QObject::connect(&row, &SettingsOptionRow::tapped, [&] { ++taps; });
        row.resize(300, 56);
        row.show();
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(150, 28));
        EXPECT_EQ(taps, c.disabled ? 0 : 1);
        EXPECT_EQ(row.hasCheckMark(), c.selected);
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(row.graphicsEffect());
        EXPECT_EQ(effect != nullptr && effect->opacity() == 0.5, c.disabled);
        EXPECT_EQ(row.cursor().shape(), c.disabled ? Qt::ForbiddenCursor : Qt::PointingHandCursor);
        auto* title = qobject_cast<SettingsText*>(row.row()->title());
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->textColor() == currentTokens().colors.mePrimary, c.selected);
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&row);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->role(), QAccessible::Button);
        EXPECT_EQ(bool(node->state().selected), c.selected);
        EXPECT_EQ(bool(node->state().disabled), c.disabled);
    }
}

// A choice is made by keys as by a click: Tab reaches an enabled row, which shows the kit's ring
// while the keyboard holds it, and Space or Enter chooses it; a disabled row is no stop.
TEST(SettingsOptionRowTest, TheKeysReachAndChooseAnEnabledRow)
{
    test::ThemeGuard theme;
    for (const bool disabled : {false, true}) {
        SCOPED_TRACE(disabled);
        QWidget window;
        auto* before = new QLineEdit(&window);
        auto* row = new SettingsOptionRow(
            SettingsOptionRow::Options{0xE11E, QStringLiteral("Dark"), QString(), false, disabled}, &window);
        auto* column = new QVBoxLayout(&window);
        column->addWidget(before);
        column->addWidget(row);
        window.resize(300, 120);
        window.show();
        QApplication::setActiveWindow(&window);
        int taps = 0;
        QObject::connect(row, &SettingsOptionRow::tapped, [&] { ++taps; });
        before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        EXPECT_EQ(row->hasFocus(), !disabled);
        if (disabled)
            continue;
        auto* ring = row->findChild<QWidget*>(QStringLiteral("keyboard-focus-ring"));
        ASSERT_NE(ring, nullptr);
        EXPECT_TRUE(ring->isVisible());
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
            QTest::keyClick(row, key);
        EXPECT_EQ(taps, 3);
        QTest::keyClick(row, Qt::Key_Space, Qt::ControlModifier);
        EXPECT_EQ(taps, 3);
    }
}

TEST(SettingsNotesTest, FailureBlocksAndNotes)
{
    test::ThemeGuard theme;
    test::FakeClock clock;
    SettingsLoadFailure bare(QStringLiteral("Could not load."), false, false);
    EXPECT_EQ(bare.retryButton(), nullptr);
    EXPECT_EQ(bare.note()->text(), QStringLiteral("Could not load."));
    EXPECT_EQ(bare.note()->textColor(), currentTokens().colors.destructive);

    int retries = 0;
    SettingsLoadFailure busy(QStringLiteral("Could not load."), true, true);
    QObject::connect(&busy, &SettingsLoadFailure::retryRequested, [&] { ++retries; });
    ASSERT_NE(busy.retryButton(), nullptr);
    EXPECT_EQ(busy.retryButton()->objectName(), QStringLiteral("settings-load-failure-retry"));
    busy.resize(400, 50);
    busy.show();
    QTest::mouseClick(busy.retryButton(), Qt::LeftButton);
    EXPECT_EQ(retries, 0) << "a loading button ignores presses";
    SettingsLoadFailure ready(QStringLiteral("Could not load."), false, true);
    QObject::connect(&ready, &SettingsLoadFailure::retryRequested, [&] { ++retries; });
    ready.resize(400, 50);
    ready.show();
    QTest::mouseClick(ready.retryButton(), Qt::LeftButton);
    EXPECT_EQ(retries, 1);

    int dismissed = 0;
    SettingsFailureNote note(QStringLiteral("Server said no."));
    QObject::connect(&note, &SettingsFailureNote::dismissed, [&] { ++dismissed; });
    EXPECT_EQ(note.note()->text(), QStringLiteral("That didn't go through. Server said no."));
    note.resize(400, 40);
    note.show();
    QTest::mouseClick(note.dismissButton(), Qt::LeftButton);
    EXPECT_EQ(dismissed, 1);

    EXPECT_EQ(SettingsFieldNote(QStringLiteral("n"), false).textColor(), currentTokens().ink(40));
    EXPECT_EQ(SettingsFieldLabel(QStringLiteral("l")).textColor(), currentTokens().ink(50));
}

TEST(SettingsDividerTest, InsetAndInk)
{
    test::ThemeGuard theme;
    SettingsDivider icon(SettingsDividerInset::icon);
    SettingsDivider none(SettingsDividerInset::none);
    EXPECT_EQ(icon.leadingInset(), 48);
    EXPECT_EQ(none.leadingInset(), 16);
    icon.resize(200, icon.height());
    const QImage img = test::grabImage(&icon);
    EXPECT_EQ(img.pixelColor(20, 0).alpha(), 0) << "nothing before the inset";
    EXPECT_GT(img.pixelColor(100, 0).alpha(), 0);
}

} // namespace
} // namespace tolvik
