#include "core/formatting/ai_usage_text.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(AiUsageText, CostsKeepTheDigitsThatMatter)
{
    const struct
    {
        double usd;
        const char* text;
    } cases[] = {
        {0, "$0.00"},       {-3, "$0.00"},     {0.00042, "$0.0004"}, {0.0042, "$0.004"}, {0.042, "$0.04"},
        {0.01, "$0.01"},    {0.001, "$0.001"}, {12.5, "$12.50"},     {1, "$1.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(aiUsageCost(c.usd), QString::fromUtf8(c.text)) << c.usd;
}

TEST(AiUsageText, CountsAndRupees)
{
    EXPECT_EQ(aiUsageCount(0), QStringLiteral("0"));
    EXPECT_EQ(aiUsageCount(999), QStringLiteral("999"));
    EXPECT_EQ(aiUsageCount(1500), QStringLiteral("1.5K"));
    EXPECT_EQ(aiUsageCount(999999), QStringLiteral("1000.0K"));
    EXPECT_EQ(aiUsageCount(2500000), QStringLiteral("2.5M"));
    EXPECT_EQ(aiUsageApproxRupees(166), QStringLiteral("Rs 166"));
    EXPECT_EQ(aiUsageApproxRupees(83), QStringLiteral("Rs 83.00"));
    EXPECT_EQ(aiUsageApproxRupees(99.995), QStringLiteral("Rs 100.00")); // below 100 keeps its decimals
}

TEST(AiUsageText, NamesOfFeaturesProvidersAndModels)
{
    EXPECT_EQ(aiUsageFeatureName(QStringLiteral("document_summary")), QStringLiteral("Document summary"));
    EXPECT_EQ(aiUsageFeatureName(QStringLiteral("_x")), QStringLiteral(" x"));
    EXPECT_EQ(aiUsageFeatureName(QStringLiteral("édition")), QStringLiteral("édition"));
    EXPECT_EQ(aiUsageProviderName(QStringLiteral("fireworks")), QStringLiteral("Fireworks AI"));
    EXPECT_EQ(aiUsageProviderName(QStringLiteral("mistral")), QStringLiteral("Mistral"));
    EXPECT_EQ(aiUsageProviderName(QStringLiteral("my_lab")), QStringLiteral("My_lab"));
    EXPECT_EQ(aiUsageProviderColor(QStringLiteral("gemini")), QColor(QStringLiteral("#4285F4")));
    EXPECT_FALSE(aiUsageProviderColor(QStringLiteral("mistral")));

    // The breakdown keeps the identifier whole; the tier cards cut at "/" and know Flash-Lite.
    EXPECT_EQ(aiUsageModelName(QStringLiteral("gemini-2.5-flash-preview")), QStringLiteral("Gemini 2.5 Flash"));
    EXPECT_EQ(aiUsageModelName(QStringLiteral("gemini-2.5-flash-lite")), QStringLiteral("Gemini 2.5 Flash-lite"));
    EXPECT_EQ(aiUsageModelName(QStringLiteral("models/gpt-5-pro")), QStringLiteral("models/GPT-5 Pro"));
    EXPECT_EQ(aiModeModelName(QStringLiteral("models/gemini-2.5-flash-lite-preview")),
              QStringLiteral("Gemini 2.5 Flash-Lite"));
    EXPECT_EQ(aiModeModelName(QStringLiteral("gpt-5-pro")), QStringLiteral("GPT-5 Pro"));
    EXPECT_EQ(aiModeModelName(QStringLiteral("claude-sonnet-claude-x")), QStringLiteral("Claude sonnet-claude-x"));
    EXPECT_EQ(aiModeModelName(QString()), QStringLiteral("—"));
    EXPECT_EQ(aiModeModelName(std::nullopt), QStringLiteral("—"));
    EXPECT_EQ(aiModePriceLine(1.25, 10), QStringLiteral("$1.25 · $10.00"));
    EXPECT_EQ(aiModeProviderLabel(QStringLiteral("anthropic")), QStringLiteral("Claude"));
    EXPECT_EQ(aiModeProviderLabel(QStringLiteral("mistral-eu")), QStringLiteral("mistral-eu"));
}

TEST(AiUsageText, ShortDates)
{
    const struct
    {
        const char* day;
        const char* text;
    } cases[] = {
        {"2026-01-09", "Jan 9"}, {"2026-03-31", "Mar 31"}, {"2026-13-40", "Dec 40"}, {"2026-00-02", "Jan 2"},
        {"2026-xx-05", "Jan 5"}, {"2026-02-yy", "Feb 1"},  {"2026-03", "2026-03"},   {"a-b-c-d", "a-b-c-d"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(usageShortDate(QString::fromUtf8(c.day)), QString::fromUtf8(c.text)) << c.day;
}

} // namespace
} // namespace tolvik
