#include "control_test_support.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/apple_spacing.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/text/app_label_checklist.h"
#include "widgets/ui/controls/glyph_icon.h"
#include "widgets/ui/controls/app_tag.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QTextLayout>

namespace tolvik {
namespace {

QStringList tagTrailingTexts(const TagPill* pill)
{
    QStringList out;
    for (QWidget* w : pill->trailing()) {
        if (auto* label = qobject_cast<QLabel*>(w))
            out << label->text();
        else
            out << w->objectName();
    }
    return out;
}

TEST(TagPill, PaddingAndBorderFollowTheOptions)
{
    test::ThemeGuard theme;
    struct Case
    {
        bool compact;
        QMargins margins;
    };
    for (const Case& c : {Case{false, QMargins(6, 2, 6, 2)}, Case{true, QMargins(4, 0, 4, 0)}}) {
        TagPillOptions options;
        options.compact = c.compact;
        options.icon = 0xE1A4;
        std::unique_ptr<TagPill> pill(TagPill::tinted(QColor(200, 0, 0), QStringLiteral("Beta"), options));
        pill->adjustSize();
        EXPECT_EQ(pill->layout()->contentsMargins(), c.margins);
        EXPECT_EQ(pill->layout()->spacing(), 4);
        const QWidget* icon = pill->findChild<QWidget*>(QStringLiteral("tag-pill-icon"));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->sizeHint(), QSize(12, 12));
        EXPECT_EQ(icon->x(), c.margins.left());
        // Not bordered unless asked.
        EXPECT_FALSE(pill->borderColor().has_value());
    }
}

TEST(TagPill, TintedColoursAndLabelStyle)
{
    test::ThemeGuard theme;
    const QColor red(200, 0, 0);
    TagPillOptions options;
    options.bordered = true;
    options.fontWeight = 500;
    options.letterSpacing = 1.5;
    std::unique_ptr<TagPill> pill(TagPill::tinted(red, QStringLiteral("Beta"), options));
    // The hue as text on its own 15 % tint: darkened just until it reads at 4.5:1.
    const QColor under = AppTokens::compositeOver(currentTokens().colors.systemBackground, red, 0.15);
    EXPECT_GE(AppleColors::contrastRatio(pill->foreground(), under), 4.5);
    EXPECT_LT(AppleColors::contrastRatio(pill->foreground(), under), 4.8);
    EXPECT_NEAR(pill->foreground().hslHueF(), red.hslHueF(), 0.02);
    EXPECT_NEAR(pill->fill().alphaF(), 0.15, 0.005);
    EXPECT_EQ(pill->fill().rgb(), red.rgb());
    ASSERT_TRUE(pill->borderColor().has_value());
    EXPECT_NEAR(pill->borderColor()->alphaF(), 0.30, 0.005);
    const TextStyle style = pill->effectiveLabelStyle();
    EXPECT_EQ(style.size, 10);
    EXPECT_EQ(style.weight, 500);
    EXPECT_EQ(style.letterSpacing, 1.5);
    EXPECT_EQ(TagPill::labelStyle(red).weight, 700);
    EXPECT_EQ(pill->labelWidget()->textFormat(), Qt::PlainText);

    // The fill shows at the tag's centre, and corners are rounded off.
    pill->adjustSize();
    const QImage img = test::grabImage(pill.get());
    EXPECT_GT(qAlpha(img.pixel(img.width() - 3, img.height() / 2)), 0);
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
}

TEST(ScopeTag, WorkspacePersonalAndServer)
{
    test::ThemeGuard theme;
    const AppTokens& tokens = currentTokens();
    {
        ScopeTag tag(SettingScope::workspace);
        EXPECT_EQ(tag.pill()->label(), QStringLiteral("Workspace"));
        EXPECT_TRUE(tag.pill()->borderColor().has_value());
        EXPECT_EQ(tag.pill()->foreground(), AppleColors::getPrimary(tokens.brightness));
        EXPECT_TRUE(tag.pill()->trailing().empty());
    }
    {
        ScopeTag tag(SettingScope::workspace, QStringLiteral("Acme"), true);
        EXPECT_EQ(tag.pill()->label(), QStringLiteral("Acme"));
        EXPECT_EQ(tagTrailingTexts(tag.pill()),
                  (QStringList{QStringLiteral("scope-tag-separator"), QStringLiteral("scope-tag-lock"),
                               QStringLiteral("Admins")}));
        // The dot is not read out.
        QAccessibleInterface* dot = QAccessible::queryAccessibleInterface(tag.pill()->trailing().front());
        ASSERT_NE(dot, nullptr);
        EXPECT_TRUE(dot->text(QAccessible::Name).isEmpty());
    }
    struct Case
    {
        SettingScope scope;
        QString label;
        char32_t icon;
    };
    for (const Case& c : {Case{SettingScope::personal, QStringLiteral("Just you"), 0xE19F},
                          Case{SettingScope::server, QStringLiteral("This server"), 0xE153}}) {
        ScopeTag tag(c.scope, QStringLiteral("ignored"), true);
        EXPECT_EQ(tag.pill()->label(), c.label);
        EXPECT_EQ(tag.pill()->icon(), c.icon);
        EXPECT_EQ(tag.pill()->foreground(), tokens.ink(60));
        EXPECT_EQ(tag.pill()->fill(), tokens.ink(8));
        EXPECT_EQ(tag.pill()->borderColor(), tokens.ink(15));
        EXPECT_TRUE(tag.pill()->trailing().empty());
        EXPECT_FALSE(tag.pill()->compact());
    }
}

TEST(AlphaTag, CompactAndFull)
{
    test::ThemeGuard theme;
    for (bool compact : {false, true}) {
        AlphaTag tag(compact);
        EXPECT_EQ(tag.pill()->label(), compact ? QStringLiteral("A") : QStringLiteral("ALPHA"));
        EXPECT_EQ(tag.pill()->compact(), compact);
        // The warning hue, darkened until it reads on its tint ("ALPHA" was 3.83:1).
        const QColor warning = AppleColors::getWarning(currentTokens().brightness);
        EXPECT_NEAR(tag.pill()->foreground().hslHueF(), warning.hslHueF(), 0.02);
        EXPECT_GE(AppleColors::contrastRatio(tag.pill()->foreground(),
                                             AppTokens::compositeOver(currentTokens().colors.systemBackground,
                                                                      tag.pill()->fill(), tag.pill()->fill().alphaF())),
                  4.5);
        EXPECT_TRUE(tag.pill()->borderColor().has_value());
        EXPECT_EQ(tag.pill()->effectiveLabelStyle().letterSpacing, 1.0);
    }
}

TEST(SectionLabel, CapitalsOnScreenOwnCaseForScreenReaders)
{
    test::ThemeGuard theme;
    SectionLabel label(QStringLiteral("Recent items"), SectionLabelDensity::sidebar);
    EXPECT_EQ(label.displayText(), QStringLiteral("RECENT ITEMS"));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&label);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Heading);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Recent items"));
    EXPECT_EQ(label.labelFont().pixelSize(), 10);
    EXPECT_EQ(label.labelColor(), currentTokens().ink(30));

    SectionLabel panel(QStringLiteral("x"), SectionLabelDensity::panel, QColor(Qt::red));
    const QFont f = panel.labelFont();
    EXPECT_EQ(f.pixelSize(), 12);
    EXPECT_EQ(f.weight(), QFont::DemiBold);
    EXPECT_EQ(panel.labelColor(), QColor(Qt::red));
}

TEST(OverflowTooltipText, TooltipOnlyWhenCutOff)
{
    test::ThemeGuard theme;
    const QFont font = AppleTypography::bodyStyle().toFont();
    OverflowTooltipText text(QStringLiteral("A fairly long name for a shared folder"), font, 1,
                             QStringLiteral("Full name"));
    text.setAttribute(Qt::WA_DontShowOnScreen);
    text.show();
    text.resize(text.sizeHint().width() + 10, 20);
    EXPECT_FALSE(text.isCutOff());
    EXPECT_TRUE(text.toolTip().isEmpty());
    text.resize(60, 20);
    EXPECT_TRUE(text.isCutOff());
    EXPECT_EQ(text.toolTip(), QStringLiteral("Full name"));

    // Two lines allowed: a width that needs two lines fits.
    OverflowTooltipText twoLines(QStringLiteral("alpha beta gamma delta"), font, 2, QStringLiteral("tip"));
    twoLines.setAttribute(Qt::WA_DontShowOnScreen);
    twoLines.show();
    twoLines.resize(twoLines.sizeHint().width() * 2 / 3, 40);
    EXPECT_FALSE(twoLines.isCutOff());
}

// Heights are remembered per width; new text must not be measured by the old one's lines.
// Lines a wrapped layout gives the text at `width`, as the widget's own layout counts them.
int overflowTestLayoutLines(const QString& text, const QFont& font, double width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

TEST(OverflowTooltipText, OneLineShortcutCountsAsTheWrappedLayout)
{
    test::ThemeGuard theme;
    const QFont font = AppleTypography::bodyStyle().toFont();
    const double spacing = QFontMetricsF(font).lineSpacing();
    // Widths from well under the text's advance to past it, around the one-line edge; texts
    // with breaks never take the shortcut.
    for (const QString& text : {QStringLiteral("Missed call  \u00b7  Person 1"), QStringLiteral("Design review 5"),
                                QStringLiteral("two\nlines"), QStringLiteral("one\u2028break")}) {
        OverflowTooltipText widget(text, font, 3, QString());
        const int advance = widget.sizeHint().width();
        for (int width = advance - 12; width <= advance + 4; ++width) {
            const int expected = std::min(3, std::max(1, overflowTestLayoutLines(text, font, width)));
            EXPECT_EQ(widget.heightForWidth(width), int(std::ceil(spacing * expected))) << text.toStdString() << " at " << width;
        }
    }
}

TEST(OverflowTooltipText, HeightFollowsTheTextAfterItChanges)
{
    test::ThemeGuard theme;
    const QFont font = AppleTypography::bodyStyle().toFont();
    OverflowTooltipText text(QStringLiteral("short"), font, 3, QStringLiteral("tip"));
    const int oneLine = text.heightForWidth(400);
    const int narrow = text.sizeHint().width() * 4;
    EXPECT_EQ(text.heightForWidth(narrow), oneLine);
    EXPECT_FALSE(text.overflowsAt(narrow));

    text.setText(QStringLiteral("short words that wrap onto more lines than three at this width, surely"));
    EXPECT_GT(text.heightForWidth(narrow), oneLine) << "the width asked before must be measured again";
    EXPECT_TRUE(text.overflowsAt(narrow));
    EXPECT_EQ(text.heightForWidth(narrow), text.heightForWidth(narrow));
    EXPECT_EQ(text.heightForWidth(100000), oneLine);

    text.setText(QStringLiteral("short"));
    EXPECT_EQ(text.heightForWidth(narrow), oneLine);
    EXPECT_FALSE(text.overflowsAt(narrow));
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

TEST(ChecklistRow, MarkAndLabelFollowTheState)
{
    test::ThemeGuard theme;
    const AppTokens& tokens = currentTokens();
    struct Case
    {
        ChecklistRowState state;
        const char* markClass;
        int labelInk;
    };
    for (const Case& c : {Case{ChecklistRowState::done, "tolvik::AppFilledIcon", 40},
                          Case{ChecklistRowState::current, "tolvik::AppSpinner", 70},
                          Case{ChecklistRowState::pending, "tolvik::AppFilledIcon", 70}}) {
        ChecklistRow row(QStringLiteral("Step"), c.state);
        EXPECT_STREQ(row.mark()->metaObject()->className(), c.markClass);
        EXPECT_EQ(row.mark()->size(), QSize(12, 12));
        EXPECT_EQ(row.labelColor(), tokens.ink(c.labelInk));
    }
    ChecklistRow done(QStringLiteral("Step"), ChecklistRowState::done);
    EXPECT_EQ(static_cast<AppFilledIcon*>(done.mark())->icon(), 0xE06Cu);
    EXPECT_EQ(static_cast<AppFilledIcon*>(done.mark())->effectiveColor(),
              AppleColors::getSuccess(tokens.brightness));
}

TEST(BrandMark, TakesExactlyItsSizeWithRoundedCorners)
{
    test::ThemeGuard theme;
    BrandMark mark(40, 10);
    EXPECT_EQ(mark.size(), QSize(40, 40));
    EXPECT_EQ(mark.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    const QImage img = test::grabImage(&mark);
    EXPECT_LT(qAlpha(img.pixel(0, 0)), 32); // outside the rounded corner
    EXPECT_GT(qAlpha(img.pixel(20, 20)), 0);
    BrandMark defaultRadius(24);
    EXPECT_EQ(defaultRadius.radius(), AppleSpacing::componentBorderRadius());
}

} // namespace
} // namespace tolvik
