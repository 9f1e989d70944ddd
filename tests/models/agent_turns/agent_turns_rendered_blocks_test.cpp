#include "models/agent_turns/agent_rendered_widgets.h"
#include "models/agent_turns/agent_usage_text.h"
#include "models/agent_turns/browser_task.h"
#include "models/agents/draft_filing_preview.h"

#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json blocksJson(const char* text)
{
    return *parseJson(QString::fromUtf8(text));
}

AgentWidget renderedBlock(const char* kind, const char* payload = nullptr, bool truncated = false)
{
    AgentWidget w{QString::fromUtf8(kind), std::nullopt, std::nullopt, truncated};
    if (payload)
        w.payload = blocksJson(payload);
    return w;
}

QStringList renderedKinds(const QList<AgentWidget>& blocks)
{
    QStringList kinds;
    for (const AgentWidget& b : blocks)
        kinds << b.kind + (b.truncated ? QStringLiteral("!") : QString());
    return kinds;
}

std::vector<Json> renderedCalls(const char* list)
{
    const Json calls = blocksJson(list);
    return std::vector<Json>(calls.begin(), calls.end());
}

} // namespace

TEST(AgentRenderedWidgets, ChartsComeFirstAndOlderRepliesGiveTheirChartResults)
{
    const char* chart = R"({"type": "bar", "data": [{"x": "a", "v": 1}]})";
    const QList<AgentWidget> own{renderedBlock("card", R"({"title": "C"})"), renderedBlock("chart", chart),
                                 renderedBlock("file", R"({"document_id": "d1"})")};
    EXPECT_EQ(renderedKinds(agentRenderedWidgets(own, {})), (QStringList{"chart", "card", "file"}));

    // With charts of its own the tool calls are not read.
    const auto legacyCall = renderedCalls(R"([{"tool": "generate_chart", "result":
        "{\"success\": true, \"data\": {\"type\": \"bar\", \"data\": [{\"x\": 1}]}}"}])");
    EXPECT_EQ(agentRenderedWidgets(own, legacyCall).size(), 3);

    const QList<AgentWidget> legacy = agentRenderedWidgets({renderedBlock("card")}, legacyCall);
    ASSERT_EQ(renderedKinds(legacy), (QStringList{"chart", "card"}));
    EXPECT_EQ(*legacy[0].payload, blocksJson(R"({"type": "bar", "data": [{"x": 1}]})"));

    struct Case
    {
        const char* name;
        const char* calls;
        QStringList kinds;
    };
    const Case cases[] = {
        {"cut-off JSON is too large", R"([{"tool": "generate_chart", "result": "{\"success\": true, \"data\": {\"ty"}])",
         {"chart!"}},
        {"a result map without a spec", R"([{"tool": "generate_chart", "result": {"success": true, "data": {"type": ""}}}])",
         {"chart!"}},
        {"status error", R"([{"tool": "generate_chart", "status": "error", "result": {"data": {}}}])", {}},
        {"an error text", R"([{"tool": "generate_chart", "error": "boom", "result": {"data": {}}}])", {}},
        {"success false", R"([{"tool": "generate_chart", "result": {"success": false, "data": {"type": "bar", "data": []}}}])", {}},
        {"no result", R"([{"tool": "generate_chart"}])", {}},
        {"other tools and non-maps", R"([{"tool": "search", "result": {}}, 3, "x"])", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(renderedKinds(agentRenderedWidgets({}, renderedCalls(c.calls))), c.kinds) << c.name;
}

TEST(AgentRenderedWidgets, ReadFilesTitlesSpecsAndToolNames)
{
    EXPECT_FALSE(agentFileOf(renderedBlock("file", R"({"file_name": "a.txt"})")));
    EXPECT_FALSE(agentFileOf(renderedBlock("file", R"({"document_id": ""})")));
    EXPECT_FALSE(agentFileOf(renderedBlock("card", R"({"document_id": "d"})")));
    EXPECT_EQ(*agentFileOf(renderedBlock("file", R"({"document_id": "d", "file_size": 12.7, "replaced": true})")),
              (AgentFile{QStringLiteral("d"), QStringLiteral("File"), 12, true}));

    AgentWidget action = renderedBlock("ui_action", R"({"title": "", "goal": 5})");
    action.action = QStringLiteral("open_settings");
    EXPECT_EQ(agentWidgetTitle(action), QStringLiteral("open_settings"));
    action.action.reset();
    EXPECT_EQ(agentWidgetTitle(action), QStringLiteral("Action"));
    EXPECT_EQ(agentWidgetTitle(renderedBlock("ui_action", R"({"name": "N", "goal": "G"})")), QStringLiteral("N"));
    EXPECT_EQ(agentWidgetTitle(renderedBlock("mystery")), QStringLiteral("mystery"));

    EXPECT_TRUE(agentChartSpec(blocksJson(R"({"type": "pie", "data": []})")));
    EXPECT_FALSE(agentChartSpec(blocksJson(R"({"type": "pie", "data": {}})")));
    EXPECT_FALSE(agentChartSpec(blocksJson(R"({"data": []})")));
    EXPECT_FALSE(agentChartSpec(std::nullopt));

    EXPECT_EQ(wendoToolCallNames(renderedCalls(R"([{"tool": "search"}, {"status": "ok"}, 4, {"tool": "mcp_slack_x"}])")),
              (QStringList{"search", "unknown", "mcp_slack_x"}));
}

TEST(AgentUsageText, FormatsModelCostAndLatency)
{
    EXPECT_EQ(shortModelName(QStringLiteral("a/b/c")), QStringLiteral("c"));
    EXPECT_EQ(shortModelName(QStringLiteral("gpt")), QStringLiteral("gpt"));
    EXPECT_EQ(shortModelName(QStringLiteral("vendor/")), QStringLiteral("vendor/"));
    EXPECT_EQ(agentUsageCostText(0.004), QStringLiteral("$0.00400"));
    EXPECT_EQ(agentUsageCostText(0.0042), QStringLiteral("$0.00420"));
    EXPECT_EQ(agentUsageCostText(0.01), QStringLiteral("$0.010"));
    EXPECT_EQ(agentUsageCostText(0.125), QStringLiteral("$0.125"));
    EXPECT_EQ(agentUsageLatencyText(999), QStringLiteral("1.00s"));
    EXPECT_EQ(agentUsageLatencyText(1000), QStringLiteral("1.0s"));
    EXPECT_EQ(agentUsageLatencyText(840), QStringLiteral("0.84s"));
    EXPECT_EQ(agentUsageLatencyText(2500), QStringLiteral("2.5s"));
}

TEST(BrowserTaskFacts, ReadTheRunLeniently)
{
    for (const char* outcome : {R"({})", R"({"outcome": "exploded"})", R"({"outcome": 3})"}) {
        const BrowserTaskFacts f = BrowserTaskFacts::fromJson(blocksJson(outcome));
        EXPECT_EQ(f.outcome, BrowserTaskOutcome::error) << outcome;
        EXPECT_EQ(browserTaskOutcomeWord(f.outcome).toUpper(), QStringLiteral("FAILED"));
        EXPECT_EQ(browserTaskOutcomeTone(f.outcome), BrowserTaskTone::danger);
    }
    EXPECT_EQ(browserTaskOutcomeFromJson(QStringLiteral("needs_user")), BrowserTaskOutcome::needsUser);
    EXPECT_EQ(browserTaskOutcomeTone(BrowserTaskOutcome::stopped), BrowserTaskTone::muted);

    const BrowserTaskFacts f = BrowserTaskFacts::fromJson(blocksJson(R"({"outcome": "completed", "goal": "Buy milk",
        "summary": "Bought", "completion_evidence": "", "blocker": "None really", "resumable": true,
        "steps": [{}, {}, {}], "step_screenshots": ["https://x.test/1.png", null, 7],
        "recording_urls": ["https://x.test/r.webm"], "knowledge_document_id": "doc1", "total_cost_usd": 0.42})"));
    EXPECT_EQ(f.paragraphs, (QStringList{"Bought", "None really"}));
    EXPECT_TRUE(f.resumable);
    EXPECT_EQ(f.screenshots, (QStringList{"https://x.test/1.png", "7"}));
    EXPECT_EQ(f.cost, QStringLiteral("0.42"));
    EXPECT_EQ(f.knowledgeDocumentId, QStringLiteral("doc1"));
    EXPECT_EQ(browserTaskStepText(f.stepCount), QStringLiteral("3 steps"));
    EXPECT_EQ(browserTaskStepText(1), QStringLiteral("1 step"));
    EXPECT_FALSE(browserTaskStepText(0));
    EXPECT_EQ(BrowserTaskFacts::fromJson(blocksJson(R"({"total_cost_usd": "1.5"})")).cost, QStringLiteral("1.5"));
}

TEST(DraftFilingPreview, ParsesTheDraftAndWordsItsFields)
{
    EXPECT_FALSE(DraftFilingPreview::tryParse(blocksJson(R"({"type": "plan", "draft": {"id": "d", "entity_id": "e"}})")));
    EXPECT_FALSE(DraftFilingPreview::tryParse(blocksJson(R"({"type": "draft_filing", "draft": {"id": "d"}})")));
    const std::optional<DraftFilingPreview> p = DraftFilingPreview::tryParse(blocksJson(R"({"type": "draft_filing",
        "filing": true, "beyond": ["Ada", null, 3],
        "draft": {"id": "dr1", "entity_id": "TASK_42", "summary": "Tighten scope",
                  "changes": {"title": "New", "due_date": "2026-03-01T10:00:00Z", "depends_on": [], "estimated_hours": 3}}})"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->kind, QStringLiteral("task"));
    EXPECT_EQ(p->sourceId, QStringLiteral("42"));
    EXPECT_EQ(p->beyond, (QStringList{"Ada", "3"}));
    ASSERT_EQ(p->changes.size(), 4);
    EXPECT_EQ(p->changes[1].first, QStringLiteral("due_date"));
    EXPECT_EQ(entityDraftValueText(p->changes[1].second), QStringLiteral("2026-03-01"));
    EXPECT_EQ(entityDraftValueText(p->changes[2].second), QStringLiteral("None"));
    EXPECT_EQ(entityDraftValueText(blocksJson(R"(["a", 2])")), QStringLiteral("a, 2"));
    EXPECT_EQ(entityDraftValueText(blocksJson(R"("  two\n\n lines ")")), QStringLiteral("two lines"));
    EXPECT_EQ(entityDraftFieldLabel(QStringLiteral("quest_document")), QStringLiteral("Description"));
    EXPECT_EQ(entityDraftFieldLabel(QStringLiteral("custom_field_x")), QStringLiteral("custom field x"));
    const std::optional<DraftFilingPreview> doc =
        DraftFilingPreview::tryParse(blocksJson(R"({"type": "draft_filing", "draft": {"id": "d", "entity_id": "DOC_9"}})"));
    EXPECT_EQ(doc->kind, QStringLiteral("document"));
    EXPECT_EQ(filingBeyond(blocksJson(R"({"filing": false, "beyond": ["Ada"]})")), QStringList());
}

} // namespace tolvik

namespace tolvik {

TEST(AgentRenderedWidgets, FindsMarkdownImagesOutsideCode)
{
    const QString text = QStringLiteral("A ![Chart](https://x.example/c.png \"Q3\") and ![](<http://10.0.0.5/a b.png>)\n"
                                        "`![no](https://x.example/n.png)`\n```\n![fenced](https://x.example/f.png)\n```\n"
                                        "[link](https://x.example) ![last](data:image/png;base64,AA)");
    const QList<AgentMarkdownImageRef> images = agentMarkdownImagesOf(text);
    ASSERT_EQ(images.size(), 2);
    EXPECT_EQ(images[0], (AgentMarkdownImageRef{"https://x.example/c.png", "Q3", "Chart"}));
    EXPECT_EQ(images[1], (AgentMarkdownImageRef{"data:image/png;base64,AA", "", "last"}));
}

} // namespace tolvik
