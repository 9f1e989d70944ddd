#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_pack_registry.h"
#include "widgets/chat/threads/thread_row_parts.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_tag.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <string>
#include <vector>

namespace tolvik {
namespace {

// One text (or ring) colour over the ground it is drawn on, both opaque.
struct KitContrastPair
{
    std::string what;
    QColor ink;
    QColor ground;
};

// What a translucent fill looks like over the ground it sits on.
QColor kitContrastOver(const QColor& ground, const QColor& fill)
{
    return AppTokens::compositeOver(ground, fill, fill.alphaF());
}

// Every text/background pair the kit draws, at the controller's pack and brightness.
std::vector<KitContrastPair> kitTextPairs(const AppTokens& t)
{
    const ThemePackColors& c = t.colors;
    const QColor ground = c.systemBackground;
    std::vector<KitContrastPair> pairs = {
        {"label on the ground", c.label, ground},
        {"secondary label on the ground", c.secondaryLabel, ground},
        {"label on a popover", c.label, c.popover},
        {"secondary label on a popover", c.secondaryLabel, c.popover},
        {"label on a raised fill", c.label, c.surfaceHighest},
        {"link (accent) on the ground", c.mePrimary, ground},
        {"unread badge", AppleColors::onAccent(t.accentFill()), t.accentFill()},
    };
    for (const bool hot : {false, true}) {
        for (const auto& [name, variant] : {std::pair{"primary", AppButtonVariant::primary},
                                            std::pair{"secondary", AppButtonVariant::secondary},
                                            std::pair{"ghost", AppButtonVariant::ghost},
                                            std::pair{"link", AppButtonVariant::link}}) {
            const AppButtonLook look = AppButton::lookFor(variant, t, hot, false);
            const QColor fill = look.background.alpha() > 0 ? kitContrastOver(ground, look.background) : ground;
            pairs.push_back({std::string(name) + (hot ? " button, hovered" : " button"), look.foreground, fill});
        }
    }
    AlphaTag alpha;
    const QPalette alphaInk = alpha.pill()->labelWidget()->palette();
    pairs.push_back({"ALPHA badge", alphaInk.color(QPalette::WindowText), kitContrastOver(ground, alpha.pill()->fill())});
    for (const char* tone : {"running", "needs-you", "success", "failure", "warning", "idle"}) {
        const ThreadChipLabel chip(ThreadRowChip{QStringLiteral("In progress"), QString::fromLatin1(tone)});
        pairs.push_back({std::string("thread chip ") + tone, chip.textColor(), kitContrastOver(ground, chip.fill())});
    }
    return pairs;
}

class KitContrastTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        ThemeController::instance().setThemePack(QStringLiteral("modern"));
        ThemeController::instance().setBrightness(Brightness::Light);
    }
};

TEST_F(KitContrastTest, EveryTextReadsAtFourAndAHalfAndEveryRingAtThreeInEachPackAndBrightness)
{
    ThemePackRegistry::instance().registerBuiltIns();
    ThemeController& theme = ThemeController::instance();
    for (const QString& id : ThemePackRegistry::instance().registeredIds()) {
        for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
            ASSERT_TRUE(theme.setThemePack(id));
            theme.setBrightness(brightness);
            const AppTokens& t = theme.tokens();
            const std::string where = id.toStdString() + (brightness == Brightness::Dark ? " dark: " : " light: ");
            for (const KitContrastPair& pair : kitTextPairs(t)) {
                EXPECT_GE(AppleColors::contrastRatio(pair.ink, pair.ground), 4.5)
                    << where << pair.what << " " << pair.ink.name().toStdString() << " on "
                    << pair.ground.name().toStdString();
            }
            for (const auto& [what, ground] : {std::pair{"the ground", t.colors.systemBackground},
                                               std::pair{"a popover", t.colors.popover},
                                               std::pair{"a raised fill", t.colors.surfaceHighest},
                                               std::pair{"the rail", t.colors.primarySidebarBackground},
                                               std::pair{"the rail's glass", kitContrastOver(t.colors.systemBackground,
                                                                                             t.glassFillRaised())}}) {
                EXPECT_GE(AppleColors::contrastRatio(t.focusRing(), ground), 3.0)
                    << where << "focus ring on " << what << " " << t.focusRing().name().toStdString();
            }
        }
    }
}

} // namespace
} // namespace tolvik
