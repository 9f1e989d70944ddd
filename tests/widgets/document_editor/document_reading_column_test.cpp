#include "widgets/document_editor/document_reading_column.h"

#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(DocumentReadingColumnTest, InsetsLineFullWidthContentUpWithTheColumn)
{
    const struct
    {
        int width;
        int side;
    } cases[] = {{1000, 148}, {768, 32}, {700, 32}, {640, 32}, {600, 20}};
    for (const auto& c : cases) {
        const QMargins insets = DocumentReadingColumn::insetsFor(c.width);
        EXPECT_EQ(insets, QMargins(c.side, 16, c.side, 16)) << c.width;
    }
}

TEST(DocumentReadingColumnTest, TheChildStaysCentredAtAReadableWidth)
{
    auto* child = new QWidget;
    DocumentReadingColumn column(child, QMargins(4, 8, 4, 0));
    column.resize(1000, 300);
    column.show();
    // 768 wide, centred: 116 + inset 4 + gutter 32 on the left.
    EXPECT_EQ(child->geometry(), QRect(152, 8, 768 - 8 - 64, 292));
    column.resize(600, 300);
    EXPECT_EQ(child->geometry(), QRect(24, 8, 600 - 8 - 40, 292)) << "the narrow gutter";
}

TEST(DocumentReadingColumnTest, OnlyAnExactPlanStateHasALabel)
{
    const struct
    {
        Json metadata;
        const char* label;
    } cases[] = {
        {Json{{"plan", {{"state", "draft"}}}}, "Plan \u00b7 draft"},
        {Json{{"plan", {{"state", "approved"}}}}, "Plan \u00b7 approved"},
        {Json{{"plan", {{"state", "not_approved"}}}}, "Plan \u00b7 not approved"},
        {Json{{"plan", {{"state", "Approved"}}}}, nullptr},
        {Json{{"plan", "approved"}}, nullptr},
        {Json{{"plan", {{"state", 1}}}}, nullptr},
        {Json::object(), nullptr},
        {Json(), nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<QString> label = planStateLabel(c.metadata);
        if (c.label)
            EXPECT_EQ(label, std::optional<QString>(QString::fromUtf8(c.label))) << c.metadata.dump();
        else
            EXPECT_FALSE(label.has_value()) << c.metadata.dump();
        const PlanStateBadge badge(c.metadata);
        EXPECT_EQ(badge.sizeHint().isEmpty(), c.label == nullptr) << c.metadata.dump();
    }
}

} // namespace
} // namespace tolvik
