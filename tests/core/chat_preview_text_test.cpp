#include "core/chat/chat_preview_text.h"
#include "core/chat/hosted_tool_labels.h"
#include "core/chat/room_title_text.h"

#include <gtest/gtest.h>

namespace tolvik {

TEST(ChatPreviewText, MessagePreviews)
{
    struct Case
    {
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {"@[user:u-1:Ana Lee]", "@Ana Lee"},
        {"@[user:u-1:Ana\\: the \\]boss\\]]  please look", "@Ana: the ]boss] please look"},
        {"see https://x.y/a_b_c and **bold**", "see https://x.y/a_b_c and bold"},
        {"**see https://x.y/a_b_c**", "see https://x.y/a_b_c"},
        {"snake_case_name", "snake_case_name"},
        {"a *b* _c_ ~~d~~ __e__", "a b c d e"},
        {"**bold _it_ bold**", "bold it bold"},
        {"<https://x.y/p>  <b>tag</b>&nbsp;done", "https://x.y/p tag done"},
        {"<br/><hr>", "<br/><hr>"},
        {"```js\nconst a = 1;\nconst b = 2;\n```\n", "const a = 1; const b = 2;"},
        {"intro\n```\nnever closed\nstill code", "intro never closed still code"},
        {"use `npm i` now", "use npm i now"},
        {"> quoted\n> # Heading\n- [x] done\n2) two\n***\nend", "quoted Heading done two end"},
        {"[docs](https://d.io/a_(b)) and ![cat](c.png)", "docs and cat"},
        {"  spaced \n\t out  ", "spaced out"},
        {"\xEE\x80\x80" "9\xEE\x80\x81 stays", "\xEE\x80\x80" "9\xEE\x80\x81 stays"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chatPreviewText(c.text), c.expected) << c.text.toStdString();
}

TEST(ChatPreviewText, RoomTitles)
{
    EXPECT_EQ(roomTitleText(std::nullopt, QStringLiteral("Thread")), QStringLiteral("Thread"));
    EXPECT_EQ(roomTitleText(QStringLiteral("  "), QStringLiteral("Thread")), QStringLiteral("Thread"));
    EXPECT_EQ(roomTitleText(QStringLiteral("## Launch *plan*"), QStringLiteral("Thread")), QStringLiteral("Launch plan"));
    EXPECT_EQ(roomTitleText(QStringLiteral("```\nci_fix\n```"), QStringLiteral("Thread")), QStringLiteral("ci_fix"));
}

TEST(ChatPreviewText, HostedToolLabels)
{
    struct Case
    {
        QString tool;
        std::optional<QString> running;
        std::optional<QString> finished;
    };
    const Case cases[] = {
        {"mcp_slack_post_message", "Using Slack", "Used Slack"},
        {"mcp_gdrive_search", "Using Google Drive", "Used Google Drive"},
        {"mcp_gslides_create", "Using Google Slides", "Used Google Slides"},
        {"mcp_slack_", std::nullopt, std::nullopt},
        {"web_search", std::nullopt, std::nullopt},
        {"MCP_SLACK_post", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hostedToolLabel(c.tool, false), c.running) << c.tool.toStdString();
        EXPECT_EQ(hostedToolLabel(c.tool, true), c.finished) << c.tool.toStdString();
    }
    EXPECT_EQ(hostedServerName(QStringLiteral("mcp_notion_read")), QStringLiteral("Notion"));
}

// A message of megabytes shows its first words in the one line a preview has.
TEST(ChatPreviewText, PlainTextIsItsOwnPreviewAndAnythingElseIsStillReduced)
{
    // Plain: the preview is the text, as the full reduction also gives.
    for (const char* plain : {"Decide on the supplier contract for region 12", "Ops", "Why not, Ana?", "It's 2026",
                              "12 apples"}) {
        const QString text = QString::fromLatin1(plain);
        EXPECT_EQ(chatPreviewText(text), text) << plain;
        EXPECT_EQ(markdownToPreview(text), text) << plain;
    }
    // One character past plain and the reduction runs as before.
    const struct
    {
        const char* text;
        const char* preview;
    } reduced[] = {
        {"1. Plan", "Plan"},
        {"1) Plan", "Plan"},
        {"Plan  ahead", "Plan ahead"},
        {" Plan", "Plan"},
        {"Plan ", "Plan"},
        {"Plan\nahead", "Plan ahead"},
        {"a *bold* plan", "a bold plan"},
        {"# Plan", "Plan"},
        {"- Plan", "Plan"},
        {"Plan &nbsp;ahead", "Plan ahead"},
        {"<b>Plan</b>", "Plan"},
        {"@[user:u1:Ana] plan", "@Ana plan"},
        {"see [the plan](https://example.com)", "see the plan"},
    };
    for (const auto& r : reduced)
        EXPECT_EQ(chatPreviewText(QString::fromUtf8(r.text)), QString::fromUtf8(r.preview)) << r.text;
}

TEST(ChatPreviewText, AHugeMessageGivesItsHead)
{
    QString text = QStringLiteral("Demo: the nightly log ");
    while (text.size() < 5'000'000)
        text += QStringLiteral("step ok \U0001F389 ");
    const QString preview = chatPreviewText(text);
    EXPECT_TRUE(preview.startsWith(QStringLiteral("Demo: the nightly log step ok"))) << preview.left(80).toStdString();
    EXPECT_LE(preview.size(), 2000);
    EXPECT_FALSE(preview.back().isHighSurrogate());
}

} // namespace tolvik
