#include "widgets/chat/composer/composer_controls.h"

#include "core/theme/theme_controller.h"
#include "widgets/ui/motion/app_spinner.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>

namespace tolvik::test {
namespace {

QColor composerControlsTestPrimary(double alpha)
{
    QColor c = currentTokens().color(ColorRole::Accent);
    c.setAlphaF(alpha);
    return c;
}

TEST(ComposerKeyColors, FollowToneActionAndHighlight)
{
    const AppTokens& t = currentTokens();
    struct Case
    {
        ComposerKeyTone tone;
        bool action;
        bool custom;
        bool lit;
        ComposerKeyColors want;
    };
    const QList<Case> cases = {
        {ComposerKeyTone::primary, false, false, true, {t.ink(25), std::nullopt}},
        {ComposerKeyTone::filled, false, false, false, {t.ink(25), std::nullopt}},
        {ComposerKeyTone::ghost, true, false, false, {t.ink(50), std::nullopt}},
        {ComposerKeyTone::ghost, true, false, true, {t.ink(80), t.ink(8)}},
        {ComposerKeyTone::primary, true, false, false, {t.color(ColorRole::Accent), std::nullopt}},
        {ComposerKeyTone::primary, true, false, true, {t.color(ColorRole::Accent), composerControlsTestPrimary(0.10)}},
        {ComposerKeyTone::filled, true, false, false, {t.ink(70), t.ink(8)}},
        {ComposerKeyTone::filled, true, false, true, {t.ink(80), t.ink(12)}},
        // No action but a spinner: the tone's resting colours, never highlighted.
        {ComposerKeyTone::filled, false, true, true, {t.ink(70), t.ink(8)}},
        {ComposerKeyTone::ghost, false, true, true, {t.ink(50), std::nullopt}},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(composerKeyColors(t, c.tone, c.action, c.custom, c.lit), c.want) << "case " << i;
    }
}

TEST(ComposerGeometry, KeySidePaddingAndFloatingClearance)
{
    EXPECT_EQ(ComposerKey::sizeForWidth(767), 40);
    EXPECT_EQ(ComposerKey::sizeForWidth(768), 32);
    EXPECT_EQ(floatingComposerClearance(768, 34), 136);
    EXPECT_EQ(floatingComposerClearance(767, 34), 114);
    EXPECT_EQ(floatingComposerClearance(767), 80);
    // One 15-point line centred on a 32-point key; never negative.
    EXPECT_EQ(composerFieldPadding(32), QMargins(6, 8, 6, 8));
    EXPECT_EQ(composerFieldPadding(40, 15, 1.2, 1.5), QMargins(6, 6, 6, 6));
    EXPECT_EQ(composerFieldPadding(32, 40), QMargins(6, 0, 6, 0));
    const ComposerShellDecoration focused = composerShellDecoration(currentTokens(), true);
    EXPECT_EQ(focused.border, currentTokens().ink(25));
    EXPECT_EQ(composerShellDecoration(currentTokens()).border, currentTokens().ink(10));
}

TEST(ComposerKeyWidget, ActionEnablesAndBusySendShowsASpinner)
{
    ComposerKey key(QStringLiteral("Attach"), 0xE12D, ComposerKeyTone::ghost);
    EXPECT_FALSE(key.isEnabled());
    EXPECT_EQ(key.toolTip(), QStringLiteral("Attach"));
    EXPECT_EQ(key.accessibleName(), QStringLiteral("Attach"));
    int pressed = 0;
    key.setAction([&pressed] { ++pressed; });
    EXPECT_TRUE(key.isEnabled());
    key.click();
    EXPECT_EQ(pressed, 1);
    key.setAction({});
    key.click();
    EXPECT_EQ(pressed, 1);

    ChatSendButton send;
    send.setAction([] {});
    EXPECT_EQ(send.tone(), ComposerKeyTone::primary);
    EXPECT_EQ(send.label(), QStringLiteral("Send message"));
    send.setBusy(true);
    auto* spinner = qobject_cast<AppSpinner*>(send.customContent());
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->effectiveColor(), currentTokens().color(ColorRole::Accent));
    send.setBusy(false);
    EXPECT_EQ(send.customContent(), nullptr);
}

TEST(ComposerNoticeWidget, ActionShowsOnlyWithBothLabelAndOffer)
{
    ComposerNotice notice;
    int taps = 0;
    QObject::connect(&notice, &ComposerNotice::actionTriggered, [&taps] { ++taps; });
    notice.setNotice(QStringLiteral("Outside people read this"), QStringLiteral("Change"));
    EXPECT_EQ(notice.actionButton(), nullptr);
    notice.setNotice(QStringLiteral("Outside people read this"), std::nullopt, true);
    EXPECT_EQ(notice.actionButton(), nullptr);
    notice.setNotice(QStringLiteral("Outside people read this"), QStringLiteral("Change"), true);
    ASSERT_NE(notice.actionButton(), nullptr);
    notice.actionButton()->click();
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(notice.text(), QStringLiteral("Outside people read this"));
}

} // namespace
} // namespace tolvik::test
