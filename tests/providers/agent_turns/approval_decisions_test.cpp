#include "providers/agent_turns/approval_decisions.h"

#include "providers/linked_work/question_card_drafts.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

const Provider<ValueNotifier<std::optional<QString>>> decisionsTestUser{"decisionsTestUser", [](StateContainer&) {
    return std::make_unique<ValueNotifier<std::optional<QString>>>(std::optional<QString>(QStringLiteral("u1")));
}};

ChatMessageAction decisionsAction(const char* json)
{
    return *ChatMessageAction::tryFromJson(*parseJson(QString::fromUtf8(json)));
}

} // namespace

TEST(ApprovalDecisions, RecordsKeepTheLatestDecisionOncePerMessage)
{
    ApprovalDecisionsNotifier notifier;
    notifier.record(QStringLiteral("m1"), QStringLiteral("a1"), ApprovalOutcome::skipped());
    notifier.record(QStringLiteral("m1"), QStringLiteral("a2"), ApprovalOutcome::approved(), true);
    notifier.record(QStringLiteral("m1"), QStringLiteral("a1"), ApprovalOutcome::approved());
    EXPECT_EQ(notifier.state().decidedOnMessage(QStringLiteral("m1")), (QStringList{QStringLiteral("a2"), QStringLiteral("a1")}));
    EXPECT_EQ(notifier.state().decisionOf(QStringLiteral("a1")), ItemDecision(ApprovalOutcome::approved()));
    EXPECT_TRUE(notifier.state().decidedOnMessage(QStringLiteral("m2")).isEmpty());

    // A rejecting choice is not stated by the card; an approving one is.
    const auto restates = [&](const char* id) {
        return notifier.state().outcomeIsRestated(Json{{"approval_outcome", {{"approval_id", id}}}});
    };
    EXPECT_FALSE(restates("a1"));
    EXPECT_TRUE(restates("a2"));
    EXPECT_FALSE(notifier.state().outcomeIsRestated(std::nullopt));
}

TEST(ApprovalDecisions, AMessageCountsAsDecidedOnlyWhenThisRunDecidedIt)
{
    ApprovalDecisionsNotifier notifier;
    const QList<ChatMessageAction> waiting{decisionsAction(R"({"approval_id": "a1", "label": "Go", "verb": "approve"})"),
                                           decisionsAction(R"({"approval_id": "a2", "label": "Go", "verb": "approve"})")};
    // Buttons gone, nothing recorded (a fresh run): not decided.
    EXPECT_FALSE(notifier.state().messageDecided(QStringLiteral("m1"), {}));
    EXPECT_FALSE(notifier.state().messageDecided(QStringLiteral("m1"), waiting));
    notifier.record(QStringLiteral("m1"), QStringLiteral("a1"), ApprovalOutcome::approved());
    EXPECT_FALSE(notifier.state().messageDecided(QStringLiteral("m1"), waiting));
    notifier.record(QStringLiteral("m1"), QStringLiteral("a2"), ApprovalOutcome::approved());
    EXPECT_TRUE(notifier.state().messageDecided(QStringLiteral("m1"), waiting));
    EXPECT_TRUE(notifier.state().messageDecided(QStringLiteral("m1"), {}));
}

TEST(ApprovalDecisions, AnotherUserSigningInForgetsEveryDecision)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.json")));
    StateContainer root;
    StateContainer scope(root, {ownUserIdProvider.overrideWith([](Watch& watch) { return watch.watch(decisionsTestUser); }),
                                approvalDecisionsProvider.inScope(),
                                questionCardDraftsProvider.overrideWith([&prefs](StateContainer& c) {
                                    auto& user = c.read(ownUserIdProvider);
                                    auto drafts = std::make_unique<QuestionCardDrafts>(user.state(), prefs);
                                    QObject::connect(&user, &StateNotifierBase::changed, drafts.get(),
                                                     [raw = drafts.get(), &user] { raw->follow(user.state()); });
                                    return drafts;
                                })});
    auto& decisions = scope.read(approvalDecisionsProvider);
    decisions.record(QStringLiteral("m1"), QStringLiteral("a1"), ApprovalOutcome::approved(), true);
    QuestionCardPreview card{{QuestionCardQuestion{std::nullopt, QStringLiteral("When?"), QuestionKind::text}}};
    scope.read(questionCardDraftsProvider).setValue(QStringLiteral("q1"), card, 0, QStringLiteral("Friday"));
    ASSERT_TRUE(prefs.getString(QStringLiteral("question_card_drafts.u1")));

    scope.read(decisionsTestUser).setState(QStringLiteral("u2"));
    EXPECT_EQ(decisions.state(), ApprovalDecisions{});
    EXPECT_TRUE(scope.read(questionCardDraftsProvider).state().isEmpty());

    // The first user's unsent answer is back when they sign in again.
    scope.read(decisionsTestUser).setState(QStringLiteral("u1"));
    EXPECT_EQ(scope.read(questionCardDraftsProvider).of(QStringLiteral("q1"), card).answers.value(0).value,
              QStringLiteral("Friday"));
}

} // namespace tolvik
