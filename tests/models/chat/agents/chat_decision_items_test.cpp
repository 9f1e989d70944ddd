#include "models/chat/agents/decision_items.h"
#include "models/chat/agents/plan_preview.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatMessageAction decisionAction(const char* json)
{
    auto action = ChatMessageAction::tryFromJson(Json::parse(json));
    EXPECT_TRUE(action) << json;
    return *action;
}

const ApprovalItem& decisionApproval(const DecisionItem& item)
{
    return std::get<ApprovalItem>(item);
}

} // namespace

TEST(DecisionItems, ActionsGroupByApprovalIdInActionOrder)
{
    const QList<ChatMessageAction> actions = {
        decisionAction(R"({"verb":"approve","label":"Send","approval_id":"a1","value":"v"})"),
        decisionAction(R"({"verb":"approve","label":"Go","approval_id":"a2"})"),
        decisionAction(R"({"verb":"reject","label":"No","approval_id":"a1"})"),
        decisionAction(R"({"verb":"open","label":"Open","approval_id":"a1","route":"/app/settings/computers?enroll=0a1b2c3d-0000-4000-8000-00000000abcd"})"),
    };
    const ApprovalPreviewEntries stored = {{QStringLiteral("a1"), Json{{"tool", "mail"}}}};
    const QList<DecisionItem> items = decisionItems(actions, stored, {});
    ASSERT_EQ(items.size(), 2);
    const ApprovalItem& first = decisionApproval(items[0]);
    EXPECT_EQ(first.approvalId, QStringLiteral("a1"));
    EXPECT_EQ(first.preview, (Json{{"tool", "mail"}}));
    ASSERT_EQ(first.choices.size(), 2); // the "open" action adds nothing
    EXPECT_EQ(first.choices[0].key, QStringLiteral("approve:Send:v:"));
    EXPECT_FALSE(first.choices[0].isReject);
    EXPECT_EQ(first.choices[1].key, QStringLiteral("reject:No::"));
    EXPECT_TRUE(first.choices[1].isReject);
    EXPECT_EQ(decisionApproval(items[1]).preview, std::nullopt);
    EXPECT_EQ(decisionApprovalId(items[1]), QStringLiteral("a2"));

    EXPECT_EQ(actionApprovalIds(actions), (QStringList{QStringLiteral("a1"), QStringLiteral("a2")}));
    EXPECT_TRUE(actionApprovalIds({}).isEmpty());
    EXPECT_TRUE(decisionItems({}, stored, {}).isEmpty());
}

TEST(DecisionItems, ChoiceLabelsAndKeys)
{
    EXPECT_EQ(ApprovalChoice::fromAction(decisionAction(R"({"verb":"reject","label":"  ","approval_id":"a"})")).label,
              QStringLiteral("Skip"));
    EXPECT_EQ(ApprovalChoice::fromAction(decisionAction(R"({"verb":"approve","label":" ","approval_id":"a"})")).label,
              QStringLiteral("Approve"));
    const ApprovalChoice padded
        = ApprovalChoice::fromAction(decisionAction(R"({"verb":"approve","label":" Yes ","approval_id":"a"})"));
    EXPECT_EQ(padded.label, QStringLiteral("Yes"));
    EXPECT_EQ(padded.key, QStringLiteral("approve: Yes ::")); // the key keeps the label as sent

    const ApprovalChoice once = ApprovalChoice::fromAction(decisionAction(R"({"verb":"approve","label":"Ok","approval_id":"a"})"));
    const ApprovalChoice always = ApprovalChoice::fromAction(
        decisionAction(R"({"verb":"approve","label":"Ok","approval_id":"a","remember":true})"));
    EXPECT_NE(once.key, always.key);
    EXPECT_TRUE(always.key.endsWith(QLatin1String(":remember")));
    EXPECT_TRUE(always.remember);
}

TEST(DecisionItems, QuestionGroupsNeedAReadableCard)
{
    const QList<ChatMessageAction> actions = {
        decisionAction(R"({"verb":"answer","label":"Answer","approval_id":"q1"})"),
        decisionAction(R"({"verb":"answer","label":"Answer","approval_id":"q2"})"),
        decisionAction(R"({"verb":"answer","label":"Answer","approval_id":"q3"})"),
        decisionAction(R"({"verb":"reject","label":"Skip","approval_id":"q3"})"),
    };
    const Json metadata = Json::parse(R"({"approval_previews": {
        "q1": {"type": "question", "question": "Ship today?"},
        "q2": {"type": "question", "questions": [{"question": "Which?", "options": [{"label": "A"}, {"label": " A "}]}]},
        "x": {"type": "tool", "tool": "mail"},
        "q4": "not an object"}})");
    const QuestionCardPreviews cards = questionCardPreviews(&metadata);
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[1].first, QStringLiteral("q2"));
    EXPECT_EQ(cards[1].second, std::nullopt); // a repeated option label

    const QList<DecisionItem> items = decisionItems(actions, {}, cards);
    ASSERT_EQ(items.size(), 1); // q2 does not read, q3 has no card
    const QuestionItem& question = std::get<QuestionItem>(items[0]);
    EXPECT_EQ(question.approvalId, QStringLiteral("q1"));
    ASSERT_EQ(question.preview.questions.size(), 1);
    const QuestionCardQuestion& legacy = question.preview.questions[0];
    EXPECT_EQ(legacy.question, QStringLiteral("Ship today?"));
    EXPECT_FALSE(legacy.optional);
    ASSERT_EQ(legacy.options.size(), 2);
    EXPECT_EQ(legacy.options[0].label, QStringLiteral("Yes"));
    EXPECT_EQ(legacy.options[1].label, QStringLiteral("No"));

    EXPECT_EQ(actionApprovalIds(actions).size(), 3);
    EXPECT_TRUE(questionCardPreviews(nullptr).isEmpty());
}

TEST(DecisionItems, QuestionCardShapes)
{
    struct Case
    {
        const char* json;
        bool reads;
    };
    const Case cases[] = {
        {R"({"type":"question","questions":[{"kind":"text","question":" Why? ","multiline":true}]})", true},
        {R"({"type":"question","questions":[{"question":"Pick","options":[{"label":"a"}],"multi_select":"yes"}]})", false},
        {R"({"type":"question","questions":[{"question":"Pick","options":[]}]})", false},
        {R"({"type":"question","questions":[{"question":"Pick","options":[{"label":"a"}],"header":3}]})", false},
        {R"({"type":"question","questions":[{"kind":"number","question":"How many?","options":"ignored"}]})", true},
        {R"({"type":"question","questions":[{"kind":"text","question":"  "}]})", false},
        {R"({"type":"question","questions":[]})", false},
        {R"({"type":"question","questions":[{"kind":"text","question":"1"},{"kind":"text","question":"2"},
            {"kind":"text","question":"3"},{"kind":"text","question":"4"},{"kind":"text","question":"5"}]})", false},
        {R"({"type":"question","question":"Lunch?","options":["a","b","c","d","e","f","g"]})", false},
        {R"({"type":"question","question":"Lunch?","options":["Soup"," Soup"]})", false},
        {R"({"type":"plan","question":"Lunch?"})", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuestionCardPreview::tryParse(Json::parse(c.json)).has_value(), c.reads) << c.json;

    const auto card = QuestionCardPreview::tryParse(Json::parse(
        R"({"type":"question","questions":[{"kind":"number","question":"Budget","unit":" EUR ","optional":true,"header":" Money "}]})"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->questions[0].kind, QuestionKind::number);
    EXPECT_EQ(card->questions[0].unit, QStringLiteral("EUR"));
    EXPECT_EQ(card->questions[0].header, QStringLiteral("Money"));
    EXPECT_TRUE(card->questions[0].optional);
    EXPECT_EQ(questionKindFrom(Json("Text")), QuestionKind::choice); // case matters
}

TEST(PlanPreview, ReadsOnlyPlansAndWordsTheOutcome)
{
    const Json plan = Json::parse(R"({"type":"plan","title":"  Launch ","summary":3,"document_id":"  "})");
    const auto preview = PlanPreview::tryParse(&plan);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->title, QStringLiteral("Launch"));
    EXPECT_EQ(preview->summary, QString());
    EXPECT_EQ(preview->documentId, std::nullopt);
    const Json withDoc = Json::parse(R"({"type":"plan","document_id":" d1 "})");
    EXPECT_EQ(PlanPreview::tryParse(&withDoc)->documentId, QStringLiteral("d1"));
    const Json tool = Json::parse(R"({"type":"tool","title":"x"})");
    EXPECT_EQ(PlanPreview::tryParse(&tool), std::nullopt);
    EXPECT_EQ(PlanPreview::tryParse(nullptr), std::nullopt);

    const ApprovalChoice reject = ApprovalChoice::fromAction(decisionAction(R"({"verb":"reject","label":"No","approval_id":"p"})"));
    const ApprovalChoice approve = ApprovalChoice::fromAction(decisionAction(R"({"verb":"approve","label":"Go","approval_id":"p"})"));
    EXPECT_EQ(planOutcomeLabel(reject, false), QStringLiteral("Sent back"));
    EXPECT_EQ(planOutcomeLabel(approve, false), QStringLiteral("Plan approved"));
    EXPECT_EQ(planOutcomeLabel(approve, true), std::nullopt); // the failure text stands
}

} // namespace tolvik
