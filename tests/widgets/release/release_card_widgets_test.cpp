#include "screens/release/release_card.h"

#include "models/release/release_card.h"
#include "providers/features/release_card_notifier.h"
#include "providers/features/release_gate_source.h"
#include "providers/state/state_container.h"
#include "support/pump_until.h"
#include "utils/json/json.h"
#include "widgets/chat/threads/thread_row_parts.h"
#include "widgets/release/release_card_details.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace tolvik {

namespace {

// Stage states in flow order; "at" for done ones.
Json releaseStagesJson(const QStringList& states)
{
    Json stages = Json::array();
    for (qsizetype i = 0; i < states.size(); ++i) {
        stages.push_back(Json{{"key", releaseStageTable()[std::size_t(i)].key.toStdString()},
                              {"state", states[i].toStdString()}});
    }
    return stages;
}

Json releaseJson(const QStringList& states, const char* status = "reviewing")
{
    return Json{{"v", 1},
                {"sha", "0123456789abcdef0123456789abcdef01234567"},
                {"status", status},
                {"stages", releaseStagesJson(states)},
                {"reply", {{"sender", "Wendo"}, {"text", "Walking staging"}, {"replies", 2}, {"unread", 1}}}};
}

ReleaseCardData releaseOf(const Json& card)
{
    return *ReleaseCardData::fromMetadata(Json{{"release_card", card}});
}

QStringList statusTexts(const QWidget& root)
{
    QStringList texts;
    for (const ThreadStatus* status : root.findChildren<ThreadStatus*>(QStringLiteral("thread-row-status")))
        texts.append(status->text());
    return texts;
}

QStringList labelTexts(const QWidget& root, const QString& key)
{
    QStringList texts;
    for (const QLabel* label : root.findChildren<QLabel*>(key))
        texts.append(label->text());
    return texts;
}

QStringList buttonLabels(const QWidget& root, const QString& key)
{
    QStringList labels;
    for (const AppButton* button : root.findChildren<AppButton*>(key))
        labels.append(button->label());
    return labels;
}

class ScriptedGates final : public ReleaseGateSource
{
public:
    std::optional<QString> workspace = QStringLiteral("w-release");
    bool canEdit = true;
    std::optional<ReleaseGateState> gate;
    QStringList calls;
    std::function<void()> changed;

    std::optional<QString> releaseGroupWorkspaceId(const QString&) const override { return workspace; }
    bool canEditTask(const QString&) const override { return canEdit; }
    std::optional<ReleaseGateState> releaseGate(const QString&) const override { return gate; }
    void loadGates(const QString& taskId, const QStringList& keys, const QString& workspaceId) override
    {
        calls.append(QStringLiteral("load %1 %2 %3").arg(taskId, keys.join(QLatin1Char(',')), workspaceId));
    }
    void runGateCommand(const QString& taskId, ReleaseGateCommand command, const QString& workspaceId) override
    {
        calls.append(QStringLiteral("command %1 %2 %3").arg(taskId).arg(int(command)).arg(workspaceId));
    }
    std::function<void()> subscribe(std::function<void()> onChange) override
    {
        changed = std::move(onChange);
        return [this] { changed = nullptr; };
    }
    void setGate(std::optional<ReleaseGateState> next)
    {
        gate = std::move(next);
        if (changed)
            changed();
    }
};

} // namespace

TEST(ReleaseCardRow, StageCountsRingAndStageLine)
{
    // Five stages, three done, the fourth current.
    ReleaseCardData card = releaseOf(releaseJson({}));
    card.stages = card.stages.mid(0, 5);
    for (int i = 0; i < 5; ++i)
        card.stages[i].state = i < 3 ? ReleaseStageState::done : ReleaseStageState::pending;
    card.stages[3].state = ReleaseStageState::current;
    ThreadRowInputs row = releaseCardRowInputs({card, false, std::nullopt, nullptr, nullptr});
    EXPECT_EQ(row.meta, (QStringList{QStringLiteral("3/5 stages"), QStringLiteral("Next: Test users & data (Wendo)")}));
    EXPECT_EQ(row.ring, ThreadRowRing(ThreadRowProgress{3, 5}));
    EXPECT_EQ(row.chip, (ThreadRowChip{QStringLiteral("Reviewing"), QStringLiteral("running")}));
    EXPECT_EQ(row.title, QStringLiteral("Release 012345678"));
    EXPECT_EQ(row.key, QStringLiteral("release-card-tap"));

    // A failed stage before the current one decides the line.
    card.stages[1].state = ReleaseStageState::failed;
    EXPECT_EQ(releaseCardRowInputs({card, false, std::nullopt, nullptr, nullptr}).meta.last(),
              QStringLiteral("Stopped: Deploy to staging"));

    const ReleaseCardData done = releaseOf(releaseJson(QStringList(10, QStringLiteral("done")), "in_production"));
    row = releaseCardRowInputs({done, false, std::nullopt, nullptr, nullptr});
    EXPECT_EQ(row.ring, ThreadRowRing(ThreadRowState{QStringLiteral("done")}));
    EXPECT_EQ(row.meta, (QStringList{QStringLiteral("10/10 stages"), QStringLiteral("In production")}));
}

TEST(ReleaseCardRow, ReplyLineCountsAndThreadOnlyWhenNotTheThreadHead)
{
    const ReleaseCardData card = releaseOf(releaseJson({QStringLiteral("done")}));
    int threadOpens = 0;
    const auto openThread = [&threadOpens] { ++threadOpens; };

    ThreadRowInputs row = releaseCardRowInputs({card, false, std::nullopt, nullptr, openThread});
    EXPECT_EQ(row.status, ThreadRowStatus(ThreadRowReplyStatus{ThreadReplySummary{QStringLiteral("Wendo"), QStringLiteral("Walking staging"), 1, 2}}));
    EXPECT_EQ(row.replyCount, 2);
    EXPECT_EQ(row.unreadCount, 1);
    EXPECT_TRUE(row.opens);
    EXPECT_FALSE(row.linkAction);

    const ThreadReplySummary given{QStringLiteral("Ann"), QStringLiteral("Looks fine"), 0, 5};
    row = releaseCardRowInputs({card, false, given, [] {}, openThread});
    EXPECT_EQ(row.status, ThreadRowStatus(ThreadRowReplyStatus{given}));
    EXPECT_EQ(row.replyCount, 5);
    EXPECT_EQ(row.linkLabel, QStringLiteral("Open task"));
    EXPECT_TRUE(row.linkAction);

    row = releaseCardRowInputs({card, true, given, nullptr, openThread});
    EXPECT_FALSE(row.status);
    EXPECT_FALSE(row.replyCount);
    EXPECT_EQ(row.unreadCount, 0);
    EXPECT_FALSE(row.opens);

    // The card's row opens the thread it was given, and a thread head's row opens nothing.
    ReleaseCard inList({card, false, std::nullopt, nullptr, openThread}, {});
    auto* tapped = inList.findChild<ThreadRow*>(QStringLiteral("release-card-tap"));
    ASSERT_NE(tapped, nullptr);
    tapped->tap();
    EXPECT_EQ(threadOpens, 1);
    ReleaseCard head({card, true, std::nullopt, nullptr, openThread}, {});
    head.findChild<ThreadRow*>(QStringLiteral("release-card-tap"))->tap();
    EXPECT_EQ(threadOpens, 1);
}

TEST(ReleaseCardActions, GateButtonsElseTheStopActionAsOnePrimaryButton)
{
    Json json = releaseJson({QStringLiteral("done"), QStringLiteral("failed")}, "deploy_failed");
    json["stop"] = {{"stage", "deploy_staging"},
                    {"action", {{"kind", "rerun_deploy"}, {"url", "https://ci.example.com/r/1"}}}};
    const ReleaseCardData card = releaseOf(json);
    const QList<ReleaseGateButton> gates{{QStringLiteral("Approve"), ReleaseGateCommand::approve, true},
                                         {QStringLiteral("Hold"), ReleaseGateCommand::hold, false}};
    EXPECT_EQ(releaseCardActions(card, gates),
              (QList<ReleaseCardAction>{{QStringLiteral("Approve"), true, ReleaseGateCommand::approve, {}},
                                        {QStringLiteral("Hold"), false, ReleaseGateCommand::hold, {}}}));
    EXPECT_EQ(releaseCardActions(card, {}),
              (QList<ReleaseCardAction>{
                  {QStringLiteral("Re-run deploy"), true, std::nullopt, QStringLiteral("https://ci.example.com/r/1")}}));
    EXPECT_TRUE(releaseCardActions(releaseOf(releaseJson({})), {}).isEmpty());
}

TEST(ReleaseCardWidget, AsksForTheGateOnceThenFollowsItsVerdict)
{
    Json json = releaseJson({QStringLiteral("done")});
    json["task_id"] = "task-9";
    json["stop"] = {{"stage", "approve"}, {"action", {{"kind", "rollback"}, {"url", "https://ci.example.com/rb"}}}};
    auto gates = std::make_shared<ScriptedGates>();
    QStringList opened;
    ReleaseCard card({releaseOf(json), false, std::nullopt, nullptr, nullptr},
                     {nullptr, [&opened](const QString& target) { opened.append(target); }, gates});
    card.show();
    ASSERT_TRUE(test::pumpUntil([&] { return !gates->calls.isEmpty(); }));
    EXPECT_EQ(gates->calls, QStringList{QStringLiteral("load task-9 release w-release")});
    // No gate yet: the stop's action stands in.
    EXPECT_EQ(buttonLabels(card, QStringLiteral("release-card-button")), QStringList{QStringLiteral("Roll back production")});

    gates->setGate(ReleaseGateState{QStringLiteral("waiting"), {}});
    test::drainEvents();
    EXPECT_EQ(buttonLabels(card, QStringLiteral("release-card-button")),
              (QStringList{QStringLiteral("Approve"), QStringLiteral("Hold")}));
    card.findChildren<AppButton*>(QStringLiteral("release-card-button")).first()->activate();
    EXPECT_EQ(gates->calls.last(), QStringLiteral("command task-9 %1 w-release").arg(int(ReleaseGateCommand::approve)));

    // Rebuilt without a known gate again: not asked for a second time.
    gates->setGate(std::nullopt);
    test::drainEvents();
    EXPECT_EQ(gates->calls.filter(QStringLiteral("load")).size(), 1);

    // A user who may not edit the task sees only the stop action.
    gates->canEdit = false;
    gates->setGate(ReleaseGateState{QStringLiteral("waiting"), {}});
    test::drainEvents();
    const QList<AppButton*> buttons = card.findChildren<AppButton*>(QStringLiteral("release-card-button"));
    ASSERT_EQ(buttons.size(), 1);
    buttons.first()->activate();
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://ci.example.com/rb")});
}

TEST(ReleaseCardWidget, SeedsTheTaskPageAfterTheFrameAndOnlyWhenTheCardChanges)
{
    installReleaseCardSource(nullptr);
    StateContainer state;
    Json json = releaseJson({QStringLiteral("done")});
    json["task_id"] = "task-7";
    const ReleaseCardData first = releaseOf(json);
    ReleaseCard card({first, false, std::nullopt, nullptr, nullptr}, {&state, nullptr, nullptr});
    ReleaseCardNotifier& page = state.read(releaseCardProvider(QStringLiteral("task-7")));
    EXPECT_FALSE(page.state().card) << "seeded before the frame";
    test::drainEvents();
    ASSERT_TRUE(page.state().card);
    EXPECT_EQ(*page.state().card, first.raw);

    // The task page moves on; an equal card does not seed over it.
    const Json newer = Json{{"v", 1}, {"sha", "feed"}, {"status", "go"}, {"stages", Json::array()}};
    page.seed(newer);
    card.setCard(first);
    test::drainEvents();
    EXPECT_EQ(*page.state().card, newer);

    json["status"] = "go";
    const ReleaseCardData changed = releaseOf(json);
    card.setCard(changed);
    test::drainEvents();
    EXPECT_EQ(*page.state().card, changed.raw);
}

TEST(ReleaseCardWidget, ThreadHeadListsItsWorkRowsBelow)
{
    Json json = releaseJson({QStringLiteral("done")});
    json["in_release"] = Json::array({{{"kind", "pr"}, {"title", "Sync retries"}, {"state", "done"}}});
    const ReleaseCardData card = releaseOf(json);
    ReleaseCard head({card, true, std::nullopt, nullptr, nullptr}, {});
    EXPECT_EQ(head.findChildren<ThreadRow*>(QStringLiteral("release-work-row")).size(), 1);
    EXPECT_TRUE(statusTexts(head).contains(QStringLiteral("Wendo Sync retries")));
    EXPECT_TRUE(head.findChildren<QLabel*>(QStringLiteral("thread-row-unread")).isEmpty());

    ReleaseCard inList({card, false, std::nullopt, nullptr, nullptr}, {});
    EXPECT_TRUE(inList.findChildren<ThreadRow*>(QStringLiteral("release-work-row")).isEmpty());
    EXPECT_EQ(statusTexts(inList), QStringList{QStringLiteral("Wendo Walking staging")});
    EXPECT_EQ(labelTexts(inList, QStringLiteral("thread-row-replies")), QStringList{QStringLiteral("2 replies ›")});
}

} // namespace tolvik
