#include "core/chat/share_proposal.h"
#include "utils/json/arg_text.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

std::optional<ShareProposal> shareProposalRead(const char* json)
{
    const Json preview = Json::parse(json);
    return readShareProposal(&preview);
}

} // namespace

TEST(ShareProposal, ReadsAWholeProposal)
{
    const auto proposal = shareProposalRead(R"({
        "type": "share_proposal", "moment": "after_call", "text": " Share the launch work? ",
        "items": [
            {"key": "i1", "resource_type": "task", "resource_id": "t1", "title": "Ship"},
            {"key": "i2", "resource_type": "document", "resource_id": "d1", "title": "Brief"},
            {"key": "i3", "resource_type": "task", "resource_id": "t2", "title": "Test", "label": "Testing it"},
            {"key": "i4", "resource_type": "goal", "resource_id": "g1", "title": "Grow"},
            {"key": " ", "resource_type": "task", "resource_id": "t3", "title": "Blank key"},
            "junk"],
        "above": [
            {"key": "a1", "resource_type": "task", "resource_id": "g2", "title": "Grow", "role": "goal"},
            {"key": "a2", "resource_type": "document", "resource_id": "d2", "title": "Plan"},
            {"key": "a3", "resource_type": "task", "resource_id": "p1", "title": "Q3", "role": "epic"}],
        "audiences": [
            {"key": "team", "label": "The team", "people": 3.0, "generic": true},
            {"key": "ann", "label": "Ann", "people": "three", "primary": true},
            {"key": "x"}],
        "points": {"label": "+5"}, "remember": {"label": "Always"}, "never": "no", "asked_by": {"name": "Bo"}})");
    ASSERT_TRUE(proposal);
    EXPECT_EQ(proposal->moment, ShareMoment::afterCall);
    EXPECT_EQ(proposal->text, QStringLiteral(" Share the launch work? ")); // kept as sent
    ASSERT_EQ(proposal->items.size(), 3); // no goals, no blank keys
    EXPECT_EQ(proposal->items[0].label, QStringLiteral("Task: Ship"));
    EXPECT_EQ(proposal->items[1].label, QStringLiteral("Brief"));
    EXPECT_EQ(proposal->items[2].label, QStringLiteral("Testing it"));
    ASSERT_EQ(proposal->above.size(), 3);
    EXPECT_EQ(proposal->above[0].label, QStringLiteral("Goal: Grow"));
    EXPECT_EQ(proposal->above[1].label, QStringLiteral("Task: Plan"));
    EXPECT_EQ(proposal->above[2].label, QStringLiteral("Task: Q3"));
    ASSERT_EQ(proposal->audiences.size(), 2);
    EXPECT_EQ(proposal->audiences[0].people, 3);
    EXPECT_EQ(proposal->audiences[1].people, std::nullopt);
    EXPECT_EQ(proposal->primaryAudience()->key, QStringLiteral("ann"));
    EXPECT_EQ(proposal->audiences[0].inSentence(), QStringLiteral("the team"));
    EXPECT_EQ(proposal->audiences[1].inSentence(), QStringLiteral("Ann")); // not generic
    EXPECT_EQ(proposal->pointsLabel, QStringLiteral("+5"));
    EXPECT_EQ(proposal->rememberLabel, QStringLiteral("Always"));
    EXPECT_EQ(proposal->neverLabel, std::nullopt);
    EXPECT_EQ(proposal->askedBy, QStringLiteral("Bo"));
}

TEST(ShareProposal, RefusedShapesAndMoments)
{
    const char* refused[] = {
        R"({"type": "share_proposal", "moment": "asked"})",
        R"({"type": "share_proposal", "moment": "asked", "text": "  "})",
        R"({"type": "share_proposal", "moment": "later", "text": "Share?"})",
        R"({"type": "share_proposal", "moment": "After_call", "text": "Share?"})",
        R"({"type": "share_proposal", "text": "Share?"})",
        R"({"type": "plan", "moment": "asked", "text": "Share?"})",
        R"("share_proposal")",
    };
    for (const char* json : refused)
        EXPECT_EQ(shareProposalRead(json), std::nullopt) << json;
    EXPECT_EQ(readShareProposal(nullptr), std::nullopt);

    for (const char* moment : {"after_call", "link", "asked", "room_open", "remembered"}) {
        const Json preview = {{"type", "share_proposal"}, {"moment", moment}, {"text", "Share?"}, {"items", "none"}};
        const auto proposal = readShareProposal(&preview);
        ASSERT_TRUE(proposal) << moment;
        EXPECT_EQ(shareMomentWire(proposal->moment), QString::fromUtf8(moment));
        EXPECT_TRUE(proposal->items.isEmpty());
        EXPECT_EQ(proposal->primaryAudience(), std::nullopt);
    }
}

TEST(ShareProposal, PrimaryAudienceFallsBackToTheFirst)
{
    ShareProposal proposal;
    proposal.audiences = {ProposalAudience{QStringLiteral("a"), QStringLiteral("A")},
                          ProposalAudience{QStringLiteral("b"), QStringLiteral("B")}};
    EXPECT_EQ(proposal.primaryAudience()->key, QStringLiteral("a"));
    proposal.audiences[1].primary = true;
    EXPECT_EQ(proposal.primaryAudience()->key, QStringLiteral("b"));
    EXPECT_EQ((ProposalAudience{QStringLiteral("e"), QString(), std::nullopt, false, true}).inSentence(), QString());
}

TEST(ShareProposal, UnsaidPartOfTheSentence)
{
    const QString proposal = QStringLiteral("Share the launch tasks with Ann?");
    EXPECT_EQ(unsaid(QStringLiteral("  "), proposal), proposal);
    EXPECT_EQ(unsaid(QStringLiteral("Done. share  the LAUNCH\ntasks with ann?  Ok"), proposal), QString());
    EXPECT_EQ(unsaid(QStringLiteral(" share the launch "), proposal), QStringLiteral("tasks with Ann?"));
    EXPECT_EQ(unsaid(QStringLiteral("Something else"), proposal), proposal);
}

TEST(ShareProposal, Answer)
{
    EXPECT_EQ(toJsonString(shareAnswer({QStringLiteral("a1")}, std::nullopt, {QStringLiteral("i1"), QStringLiteral("i2")}, false)),
              QStringLiteral(R"({"choice":"share","items":["i1","i2"],"above":["a1"],"remember":false})"));
    EXPECT_EQ(toJsonString(shareAnswer({}, QStringLiteral("team"), {}, true)),
              QStringLiteral(R"({"choice":"share","items":[],"above":[],"audience":"team","remember":true})"));
}

TEST(ArgText, OnlyNonBlankTextsUntrimmed)
{
    EXPECT_EQ(argText(Json(" a ")), QStringLiteral(" a "));
    EXPECT_EQ(argText(Json(" \n")), std::nullopt);
    EXPECT_EQ(argText(Json(3)), std::nullopt);
    EXPECT_EQ(argText(Json()), std::nullopt);
    EXPECT_EQ(argText(Json{{"k", "v"}}, "k"), QStringLiteral("v"));
    EXPECT_EQ(argText(Json{{"k", "v"}}, "missing"), std::nullopt);
}

} // namespace tolvik
