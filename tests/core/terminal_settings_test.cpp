#include "core/computers/terminal_settings.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json terminalSettingsJson(const char* text)
{
    return Json::parse(std::string(text));
}

TEST(TerminalSettings, FontSizeOutsideItsRangeOrNotANumberIsTheDefault)
{
    const std::vector<std::pair<const char*, double>> cases = {
        {R"({"fontSize": 8})", 13},   {R"({"fontSize": 30})", 13}, {R"({"fontSize": "14"})", 13},
        {R"({"fontSize": null})", 13}, {R"({})", 13},              {R"({"fontSize": 9})", 9},
        {R"({"fontSize": 24})", 24},  {R"({"fontSize": 13.5})", 13.5},
    };
    for (const auto& [text, size] : cases)
        EXPECT_EQ(terminalTextStyle(terminalSettingsJson(text)).fontSize, size) << text;
    EXPECT_FALSE(terminalFontSize(terminalSettingsJson(R"({"fontSize": 8})")).has_value());
}

TEST(TerminalSettings, ZoomRoundsMovesAndClamps)
{
    struct Case
    {
        const char* settings;
        int delta;
        std::optional<double> size;
    };
    const std::vector<Case> cases = {
        {R"({"fontSize": 13.6})", 1, 15}, {R"({"fontSize": 24})", 1, 24}, {R"({"fontSize": 9})", -1, 9},
        {R"({})", 1, 14},                 {R"({"fontSize": 12.5})", -1, 12}, {R"({"fontSize": 20})", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const Json zoomed = zoomedTerminalSettings(terminalSettingsJson(c.settings), c.delta);
        EXPECT_EQ(terminalFontSize(zoomed), c.size) << c.settings << " by " << c.delta;
    }
    const Json reset = zoomedTerminalSettings(terminalSettingsJson(R"({"fontSize": 20, "cursorStyle": "bar", "x": 1})"), 0);
    EXPECT_EQ(reset, terminalSettingsJson(R"({"cursorStyle": "bar", "x": 1})"));
    EXPECT_TRUE(zoomedTerminalSettings(terminalSettingsJson(R"({"x": 1})"), 1)["fontSize"].is_number_float());
}

TEST(TerminalSettings, CursorStyleKnowsThreeShapes)
{
    const std::vector<std::pair<const char*, term::TerminalCursorType>> cases = {
        {R"({"cursorStyle": "bar"})", term::TerminalCursorType::verticalBar},
        {R"({"cursorStyle": "underline"})", term::TerminalCursorType::underline},
        {R"({"cursorStyle": "Bar"})", term::TerminalCursorType::block},
        {R"({"cursorStyle": 2})", term::TerminalCursorType::block},
        {R"({})", term::TerminalCursorType::block},
    };
    for (const auto& [text, type] : cases)
        EXPECT_EQ(terminalCursorType(terminalSettingsJson(text)), type) << text;
    const Json written = withTerminalCursorStyle(terminalSettingsJson(R"({"fontSize": 15})"), QStringLiteral("underline"));
    EXPECT_EQ(written, terminalSettingsJson(R"({"fontSize": 15, "cursorStyle": "underline"})"));
}

TEST(TerminalSettings, StyleUsesTheMonospaceFamilyAndTheFallbacks)
{
    const term::TerminalStyle plain = terminalTextStyle(Json::object());
    EXPECT_EQ(plain.fontFamily, QStringLiteral("monospace"));
    EXPECT_EQ(plain.height, 1.2);
    EXPECT_EQ(plain.fontFamilyFallback.front(), QStringLiteral("Menlo"));
    EXPECT_EQ(plain.fontFamilyFallback.back(), QStringLiteral("sans-serif"));
    EXPECT_EQ(terminalTextStyle(Json::object(), QStringLiteral("Geist Mono")).fontFamily, QStringLiteral("Geist Mono"));
}

TEST(TerminalSnippets, MalformedItemsAreSkippedAndSavingKeepsTheOrder)
{
    const Json stored = terminalSettingsJson(R"({"items": [
        {"id": "a", "name": "List", "text": "ls -la"},
        {"name": "No id", "text": "x"},
        {"id": "c", "name": 3, "text": "x"},
        "not an object",
        {"id": "d", "name": "Build", "text": "make -j4\n"}
    ]})");
    const std::vector<TerminalSnippet> snippets = terminalSnippets(stored);
    ASSERT_EQ(snippets.size(), 2u);
    EXPECT_EQ(snippets[0], (TerminalSnippet{QStringLiteral("a"), QStringLiteral("List"), QStringLiteral("ls -la")}));
    EXPECT_EQ(snippets[1].text, QStringLiteral("make -j4\n"));
    EXPECT_EQ(terminalSnippetsJson(snippets)["items"][1], stored["items"][4]);
    EXPECT_TRUE(terminalSnippets(terminalSettingsJson(R"({"items": {}})")).empty());
    EXPECT_TRUE(terminalSnippets(Json::object()).empty());
}

TEST(TerminalSnippets, AddingTrimsTheNameAndDeletingRemovesEveryCopyOfAnId)
{
    EXPECT_FALSE(makeTerminalSnippet(QStringLiteral("   "), QStringLiteral("ls")).has_value());
    EXPECT_FALSE(makeTerminalSnippet(QStringLiteral("Name"), QString()).has_value());
    const std::optional<TerminalSnippet> spaces = makeTerminalSnippet(QStringLiteral("  Spaces "), QStringLiteral("   "));
    ASSERT_TRUE(spaces.has_value());
    EXPECT_EQ(spaces->name, QStringLiteral("Spaces"));
    EXPECT_EQ(spaces->text, QStringLiteral("   "));
    EXPECT_EQ(spaces->id.size(), 36);
    const std::optional<TerminalSnippet> longOne
        = makeTerminalSnippet(QString(100, QLatin1Char('n')), QString(5000, QLatin1Char('t')));
    EXPECT_EQ(longOne->name.size(), kTerminalSnippetNameMax);
    EXPECT_EQ(longOne->text.size(), kTerminalSnippetTextMax);

    const std::vector<TerminalSnippet> twins = {{QStringLiteral("x"), QStringLiteral("A"), QStringLiteral("a")},
                                                {QStringLiteral("y"), QStringLiteral("B"), QStringLiteral("b")},
                                                {QStringLiteral("x"), QStringLiteral("C"), QStringLiteral("c")}};
    const std::vector<TerminalSnippet> left = withoutTerminalSnippet(twins, QStringLiteral("x"));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, QStringLiteral("B"));
}

} // namespace
} // namespace tolvik
