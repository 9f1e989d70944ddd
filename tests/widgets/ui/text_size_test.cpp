#include "control_test_support.h"
#include "core/theme/theme_controller.h"
#include "utils/time/instant.h"
#include "widgets/calls/graphics/ripple_avatar.h"
#include "widgets/calls/placeholders/call_placeholder_views.h"
#include "widgets/chat/actions/failed_send_sheet.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/chat/transcript/internal_link_card.h"
#include "widgets/library/library_row_time.h"
#include "widgets/ui/controls/app_tabs.h"
#include "widgets/ui/text/plain_text_label.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>

#include <functional>
#include <memory>
#include <vector>

namespace tolvik {
namespace {

// The user's text size, put back to the default however the test ends.
struct TextSizeGuard
{
    ~TextSizeGuard() { ThemeController::instance().setFontScale(1.0); }
};

// Texts the kit makes at a design size follow the text size setting at once: the labels
// already on show grow, and so does what the tab trigger measures and draws.
TEST(TextSizeTest, HandSizedKitTextsGrowWithTheSettingLive)
{
    test::ThemeGuard theme;
    TextSizeGuard size;
    std::unique_ptr<QLabel> byRole(plainTextLabel(QStringLiteral("Connected"), ColorRole::TextPrimary, 13));
    std::unique_ptr<QLabel> byInk(plainTextLabel(QStringLiteral("Sentry prod"), QColor(Qt::darkGreen), 14, true));
    AppTabTrigger tab(AppTabItem{QStringLiteral("all"), QStringLiteral("All"), nullptr}, AppTabsVariant::line);
    const int roleBefore = QFontInfo(byRole->font()).pixelSize();
    const int inkBefore = QFontInfo(byInk->font()).pixelSize();
    const int tabBefore = QFontInfo(tab.labelFont()).pixelSize();
    const int tabHeightBefore = tab.sizeHint().height();
    EXPECT_EQ(roleBefore, 13);
    EXPECT_EQ(inkBefore, 14);
    EXPECT_TRUE(byInk->font().bold());

    ThemeController::instance().setFontScale(1.3);
    EXPECT_GT(QFontInfo(byRole->font()).pixelSize(), roleBefore);
    EXPECT_GT(QFontInfo(byInk->font()).pixelSize(), inkBefore);
    EXPECT_TRUE(byInk->font().bold());
    EXPECT_EQ(byInk->palette().color(QPalette::WindowText), QColor(Qt::darkGreen));
    EXPECT_GT(QFontInfo(tab.labelFont()).pixelSize(), tabBefore);
    EXPECT_GE(tab.sizeHint().height(), QFontMetrics(tab.labelFont()).height()) << "the trigger makes room for the larger text";

    ThemeController::instance().setFontScale(1.0);
    EXPECT_EQ(QFontInfo(byRole->font()).pixelSize(), roleBefore);
    EXPECT_EQ(tab.sizeHint().height(), tabHeightBefore);
}

// Texts that chat, calls and the library draw at a hand-set design size measure larger at a larger
// text size on the widget already shown, and come back when the setting does.
TEST(TextSizeTest, HandSizedFeatureTextsGrowWithTheSettingLive)
{
    test::ThemeGuard theme;
    TextSizeGuard size;
    const Instant now = Instant::fromMillis(1767225600000);
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
        std::function<int(const QWidget&)> measure;
    };
    const auto width = [](const QWidget& widget) { return widget.sizeHint().width(); };
    const std::vector<Case> cases{
        {"library row time", [now] { return std::make_unique<LibraryRowTime>(now, now); }, width},
        {"ringing label", [] { return std::make_unique<RingingLabel>(); }, width},
        {"call pill button",
         [] { return std::make_unique<CallPillButton>(U'x', QStringLiteral("Share screen"), CallControlTone::off); },
         width},
        {"composer notice",
         [] {
             auto notice = std::make_unique<ComposerNotice>();
             notice->setNotice(QStringLiteral("You can't send messages here"), QStringLiteral("Retry"), true);
             return notice;
         },
         [](const QWidget& notice) {
             return QFontInfo(notice.findChild<QLabel*>(QStringLiteral("composerNoticeText"))->font()).pixelSize();
         }},
        {"failed-send sheet title",
         [] { return std::make_unique<FailedSendSheet>(QStringLiteral("blocked")); },
         [](const QWidget& sheet) {
             return QFontInfo(sheet.findChild<QLabel*>(QStringLiteral("failed_send_title"))->font()).pixelSize();
         }},
        {"failed-send sheet reason",
         [] { return std::make_unique<FailedSendSheet>(QStringLiteral("blocked")); },
         [](const QWidget& sheet) {
             return QFontInfo(sheet.findChild<QLabel*>(QStringLiteral("failed_send_reason"))->font()).pixelSize();
         }},
        {"link card text", [] { return std::make_unique<QWidget>(); },
         [](const QWidget&) { return QFontInfo(linkCardFont(currentTokens(), 13, QFont::Medium)).pixelSize(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThemeController::instance().setFontScale(1.0);
        const std::unique_ptr<QWidget> widget = c.make();
        const int before = c.measure(*widget);
        ThemeController::instance().setFontScale(1.3);
        EXPECT_GT(c.measure(*widget), before);
        ThemeController::instance().setFontScale(1.0);
        EXPECT_EQ(c.measure(*widget), before);
    }
}

} // namespace
} // namespace tolvik
