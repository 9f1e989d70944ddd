#include "models/release/release_gates.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

QStringList gateLabels(const ReleaseGatePlan& plan)
{
    QStringList labels;
    for (const ReleaseGateButton& button : plan.buttons)
        labels.append(button.label + (button.primary ? QStringLiteral("*") : QString()));
    return labels;
}

} // namespace

TEST(ReleaseGatePlan, ButtonsFollowTheVerdictForAnEditorOfAReleaseTask)
{
    const std::optional<QString> workspace = QStringLiteral("w1");
    const ReleaseGateView vetoedHold{QStringLiteral("hold"), QStringLiteral("veto"), QStringLiteral("vetoed")};
    const ReleaseGateView waivedHold{QStringLiteral("hold"), QStringLiteral("veto"), QStringLiteral("waived")};
    const ReleaseGateView vetoedOther{QStringLiteral("qa"), QStringLiteral("veto"), QStringLiteral("vetoed")};
    struct Case
    {
        const char* name;
        ReleaseGateState gate;
        QStringList labels; // primary ones end in "*"
    };
    const QList<Case> cases{
        {"waiting", {QStringLiteral("waiting"), {}}, {QStringLiteral("Approve*"), QStringLiteral("Hold")}},
        {"held with a vetoed hold", {QStringLiteral("held"), {waivedHold, vetoedHold}}, {QStringLiteral("Release")}},
        {"held without a vetoed hold", {QStringLiteral("held"), {waivedHold, vetoedOther}}, {}},
        {"clear", {QStringLiteral("clear"), {vetoedHold}}, {}},
    };
    for (const Case& c : cases) {
        const ReleaseGatePlan plan = releaseGatePlan(workspace, true, c.gate);
        EXPECT_EQ(gateLabels(plan), c.labels) << c.name;
        EXPECT_FALSE(plan.loadGate) << c.name;
    }
    const ReleaseGatePlan approve = releaseGatePlan(workspace, true, ReleaseGateState{QStringLiteral("waiting"), {}});
    EXPECT_EQ(approve.buttons[0].command, ReleaseGateCommand::approve);
    EXPECT_EQ(approve.buttons[1].command, ReleaseGateCommand::hold);
}

TEST(ReleaseGatePlan, NothingWithoutReleaseStageOrEditRightAndALoadWhileTheGateIsUnknown)
{
    const ReleaseGateState waiting{QStringLiteral("waiting"), {}};
    EXPECT_EQ(releaseGatePlan(std::nullopt, true, waiting), ReleaseGatePlan{});
    EXPECT_EQ(releaseGatePlan(QStringLiteral("w1"), false, waiting), ReleaseGatePlan{});
    EXPECT_EQ(releaseGatePlan(QStringLiteral("w1"), false, std::nullopt), ReleaseGatePlan{});
    const ReleaseGatePlan unknown = releaseGatePlan(QStringLiteral("w1"), true, std::nullopt);
    EXPECT_TRUE(unknown.buttons.isEmpty());
    EXPECT_TRUE(unknown.loadGate);
}

} // namespace tolvik
