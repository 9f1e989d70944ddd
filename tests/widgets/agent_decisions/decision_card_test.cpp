#include "screens/agent_decisions/decision_card.h"
#include "widgets/agent_decisions/decision_results.h"

#include "core/config/app_constants.h"
#include "providers/agent_turns/approval_calls.h"
#include "providers/agent_turns/approval_decisions.h"
#include "providers/linked_work/question_card_drafts.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "services/api/api_service.h"
#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "utils/json/json.h"
#include "widgets/chat/agents/approval_card.h"
#include "screens/agent_decisions/message_action_chip_row.h"
#include "screens/agent_decisions/share_proposal_card.h"
#include "screens/agent_decisions/undo_link.h"
#include "widgets/ui/controls/app_button.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json cardJson(const char* text)
{
    return *parseJson(QString::fromUtf8(text));
}

ChatMessageAction cardAction(const char* json)
{
    return *ChatMessageAction::tryFromJson(cardJson(json));
}

ApprovalItem cardApproval(const QString& id, std::optional<Json> preview = std::nullopt)
{
    ApprovalItem item{id, std::move(preview), {}};
    item.choices.append(ApprovalChoice::fromAction(
        cardAction(QStringLiteral(R"({"approval_id": "%1", "label": "Send", "verb": "approve"})").arg(id).toUtf8().constData())));
    item.choices.append(ApprovalChoice::fromAction(
        cardAction(QStringLiteral(R"({"approval_id": "%1", "label": "Skip", "verb": "reject"})").arg(id).toUtf8().constData())));
    return item;
}

QuestionItem cardQuestions(const QString& id)
{
    QuestionCardPreview preview;
    preview.questions.append(QuestionCardQuestion{QStringLiteral("Day"), QStringLiteral("Which day?"), QuestionKind::text});
    preview.questions.append(QuestionCardQuestion{std::nullopt, QStringLiteral("Where?"), QuestionKind::text});
    return QuestionItem{id, preview};
}

int decisionCardRuns = 0;

} // namespace

class DecisionCardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({QStringLiteral("127.0.0.1")});
        alice = backend.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
        roomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("Desk"), QString(), alice.userId, {alice.userId});
        ApprovalCalls calls;
        calls.approve = [this](QString id, std::optional<Json> edited, bool remember) {
            return service.approveAction(std::move(id), std::move(edited), remember);
        };
        calls.reject = [this](QString id) { return service.rejectAction(std::move(id)); };
        calls.clearActions = [this](const QString& messageId, const QSet<QString>& ids) {
            cleared.append(messageId + QLatin1Char(':') + QStringList(ids.values()).join(QLatin1Char(',')));
        };
        scope.read(approvalCallsProvider).install(calls);
    }

    void TearDown() override
    {
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    // A unique id per test and run: armed approval sets are remembered for the whole process, so a
    // test run again in the same process (a repeat) must not meet its own earlier sets.
    QString uid(const char* name) const
    {
        return QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()) + QLatin1Char('-')
            + QString::number(run) + QLatin1Char('-') + QString::fromLatin1(name);
    }

    std::unique_ptr<DecisionCard> card(QList<DecisionItem> items, const QString& message = QStringLiteral("m1"))
    {
        DecisionCard::Inputs in;
        in.messageId = message;
        in.items = std::move(items);
        in.key = QStringLiteral("decision-card:") + message + QStringLiteral(":u1:") + uid("key");
        return std::make_unique<DecisionCard>(scope, std::move(in));
    }

    ApprovalDecisions decisions() { return scope.read(approvalDecisionsProvider).state(); }

    test::FakeClock clock;
    test::DevBackendFixture backend;
    test::DevBackendAccount alice;
    QString roomId;
    ApiService service{ApiService::Options{[this] { return std::optional<QString>(alice.accessToken); }, {}, nullptr}};
    StateContainer root;
    StateContainer scope{root,
                         {ownUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("u1"))),
                          approvalDecisionsProvider.inScope(), questionCardDraftsProvider.inScope(),
                          approvalCallsProvider.inScope(), decisionCardMemoryProvider.inScope()}};
    QStringList cleared;
    const int run = ++decisionCardRuns;
};

TEST_F(DecisionCardTest, ASingleApprovalShowsItsChoicesWholeUnderItsBody)
{
    const QString id = uid("shown");
    const Json preview = Json::parse(R"({"type": "email", "tool_name": "mail_send_external", "from_address": "me@x.dev",
                                         "subject": "Launch", "recipients": ["a@x.dev"], "body": "Hi all,\n\nThanks"})");
    auto shown = card({cardApproval(id, preview)});
    shown->resize(460, 400);
    shown->show();
    test::pumpUntil([] { return false; }, 50);
    auto* body = shown->findChild<QWidget*>(QStringLiteral("stored-approval-body"));
    ASSERT_NE(body, nullptr);
    const int bodyBottom = body->mapTo(shown.get(), QPoint(0, body->height())).y();
    for (const char* name : {"choice:approve:Send::", "choice:reject:Skip::"}) {
        auto* choice = shown->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(choice, nullptr) << name;
        EXPECT_TRUE(choice->isVisible()) << name;
        EXPECT_GE(choice->width(), choice->sizeHint().width()) << name << ": the label shows whole";
        EXPECT_GE(choice->mapTo(shown.get(), QPoint()).y(), bodyBottom) << name;
    }
}

TEST_F(DecisionCardTest, ANewApprovalSetWaitsBeforeTakingTaps)
{
    const QString id = uid("a");
    auto first = card({cardApproval(id)});
    EXPECT_FALSE(first->armed());
    first->tapChoice(id, QStringLiteral("approve:Send::"));
    clock.advanceMs(699);
    EXPECT_FALSE(first->busy());
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/approvals/") + id + QStringLiteral("/approve")).isEmpty());
    clock.advanceMs(1);
    EXPECT_TRUE(first->armed());
    // The same set shown again takes taps at once.
    auto again = card({cardApproval(id)}, QStringLiteral("m2"));
    EXPECT_TRUE(again->armed());
    again->tapChoice(id, QStringLiteral("approve:Send::"));
    ASSERT_TRUE(test::pumpUntil([&] { return decisions().decisions.contains(id); }));
    EXPECT_EQ(decisions().decisionOf(id), ItemDecision(ApprovalOutcome::approved()));
    EXPECT_EQ(cleared, QStringList{QStringLiteral("m2:") + id});
}

TEST_F(DecisionCardTest, ChoicesMoveOnToTheNextPageThatIsNotReadyWrappingRound)
{
    const QString a1 = uid("a1");
    const QString a2 = uid("a2");
    const QString q = uid("q");
    auto paged = card({cardApproval(a1), cardApproval(a2), cardQuestions(q)});
    EXPECT_EQ(paged->pageCount(), 4);
    EXPECT_EQ(paged->page(), 0);
    paged->tapChoice(a1, QStringLiteral("approve:Send::"));
    EXPECT_EQ(paged->page(), 1);
    QuestionCardDrafts& drafts = scope.read(questionCardDraftsProvider);
    drafts.setValue(q, cardQuestions(q).preview, 0, QStringLiteral("Friday"));
    drafts.setValue(q, cardQuestions(q).preview, 1, QStringLiteral("Oslo"));
    paged->goTo(1);
    paged->tapChoice(a2, QStringLiteral("approve:Send::"));
    EXPECT_EQ(paged->page(), 1); // every other page is ready: it stays
    paged->goTo(2);
    drafts.setValue(q, cardQuestions(q).preview, 1, QString());
    paged->goTo(0);
    paged->tapChoice(a1, QStringLiteral("reject:Skip::"));
    EXPECT_EQ(paged->page(), 3); // the blank question, past the ready ones
    EXPECT_EQ(paged->pickedOf(a1), QStringLiteral("reject:Skip::"));
}

TEST_F(DecisionCardTest, OneRefusalKeepsItsChoiceAndErrorWhileTheOtherSettles)
{
    const QString ok = uid("ok");
    const QString bad = uid("bad");
    auto paged = card({cardApproval(ok), cardApproval(bad)});
    clock.advanceMs(700);
    backend->overrideRoute("POST", QStringLiteral("/api/v1/approvals/") + bad + QStringLiteral("/approve"), {500, {}, ""});
    paged->tapChoice(ok, QStringLiteral("approve:Send::"));
    paged->tapChoice(bad, QStringLiteral("approve:Send::"));
    paged->goTo(1);
    paged->pressNext();
    ASSERT_TRUE(test::pumpUntil([&] { return !paged->busy() && decisions().decisions.contains(ok); }));
    EXPECT_FALSE(decisions().decisions.contains(bad));
    EXPECT_EQ(paged->page(), 1);
    EXPECT_EQ(paged->errorOf(bad), QStringLiteral("Couldn't approve this. Try again."));
    EXPECT_EQ(paged->pickedOf(bad), QStringLiteral("approve:Send::"));
    EXPECT_EQ(paged->errorOf(ok), std::nullopt);
}

TEST_F(DecisionCardTest, ACardRebuiltDuringItsPassShowsHowThePassEnded)
{
    // The row under a message is rebuilt when an answered approval leaves it.
    const QString ok = uid("ok");
    const QString bad = uid("bad");
    backend->overrideRoute("POST", QStringLiteral("/api/v1/approvals/") + bad + QStringLiteral("/approve"), {500, {}, ""});
    auto before = card({cardApproval(ok), cardApproval(bad)});
    clock.advanceMs(700);
    before->tapChoice(ok, QStringLiteral("approve:Send::"));
    before->tapChoice(bad, QStringLiteral("approve:Send::"));
    before->pressNext();
    EXPECT_TRUE(before->busy());
    before.reset();
    auto after = card({cardApproval(ok), cardApproval(bad)});
    EXPECT_TRUE(after->busy());
    ASSERT_TRUE(test::pumpUntil([&] { return !after->busy(); }));
    EXPECT_EQ(after->errorOf(bad), QStringLiteral("Couldn't approve this. Try again."));
    EXPECT_EQ(after->page(), 1);
    EXPECT_EQ(after->pickedOf(bad), QStringLiteral("approve:Send::"));
}

TEST_F(DecisionCardTest, AnApprovalAnsweredElsewhereIsAlreadyHandled)
{
    const QString id = uid("done");
    backend->overrideRoute("POST", QStringLiteral("/api/v1/approvals/") + id + QStringLiteral("/reject"),
                           {409, {}, R"({"detail": "Approval already answered"})"});
    auto single = card({cardApproval(id)});
    clock.advanceMs(700);
    single->tapChoice(id, QStringLiteral("reject:Skip::"));
    ASSERT_TRUE(test::pumpUntil([&] { return decisions().decisions.contains(id); }));
    EXPECT_EQ(decisions().decisionOf(id), ItemDecision(ApprovalOutcome::alreadyHandled()));
    EXPECT_EQ(cleared, QStringList{QStringLiteral("m1:") + id});
    EXPECT_TRUE(single->findChildren<QWidget*>(QStringLiteral("choice:reject:Skip::")).isEmpty());
    EXPECT_TRUE(approvalCardTexts(single.get()).contains(QStringLiteral("Already handled")))
        << approvalCardTexts(single.get()).join(QLatin1Char('|')).toStdString();
}

TEST_F(DecisionCardTest, ChipRowSortsTheActions)
{
    const QString id = uid("x");
    const QString undo = uid("u");
    MessageActionChipRow::Inputs in;
    in.messageId = QStringLiteral("m9");
    in.actions = {cardAction(QStringLiteral(R"({"approval_id": "%1", "label": "Send", "verb": "approve"})").arg(id).toUtf8().constData()),
                  cardAction(QStringLiteral(R"({"approval_id": "%1", "label": "Skip", "verb": "reject"})").arg(id).toUtf8().constData()),
                  cardAction(QStringLiteral(R"({"approval_id": "%1", "label": "Approve", "verb": "approve"})").arg(undo).toUtf8().constData())};
    in.aiContext = Json{{"approval_previews", {{undo.toStdString(), {{"type", "blocker_clear_undo"}}}}}};
    MessageActionChipRow row(scope, in);
    EXPECT_EQ(row.objectName(), QStringLiteral("action-chips:m9"));
    ASSERT_TRUE(row.decisionCard());
    EXPECT_EQ(row.decisionCard()->pageCount(), 1);
    auto* link = row.findChild<UndoLink*>(QStringLiteral("undo-link:") + undo);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->text(), QStringLiteral("Undo"));

    // Only the undo offer: a link and no card.
    in.actions = {in.actions[2]};
    MessageActionChipRow undoOnly(scope, in);
    EXPECT_FALSE(undoOnly.decisionCard());
    EXPECT_TRUE(undoOnly.findChild<UndoLink*>());
}

TEST_F(DecisionCardTest, ChipRowOpensPlacesAndDropsAnswersOfClosedQuestions)
{
    const QString q = uid("q");
    const QuestionItem question = cardQuestions(q);
    QuestionCardDrafts& drafts = scope.read(questionCardDraftsProvider);
    drafts.setValue(q, question.preview, 0, QStringLiteral("Friday"));
    ASSERT_TRUE(drafts.state().contains(q));

    MessageActionChipRow::Inputs in;
    in.messageId = QStringLiteral("m11");
    const char* room = "0b0c2f7e-1111-4222-8333-944455556666";
    in.actions = {cardAction(QStringLiteral(R"({"label": "Open the tool", "verb": "open", "style": "primary",
                                              "route": "/app/tools/notes?return_room=%1"})").arg(QString::fromLatin1(room)).toUtf8().constData()),
                  cardAction(QStringLiteral(R"({"label": "Enrol", "verb": "open",
                                              "route": "/app/settings/computers?enroll=%1"})").arg(QString::fromLatin1(room)).toUtf8().constData())};
    // The question's card is still in the message, but its "answer" button is gone.
    in.aiContext = Json{{"approval_previews", {{q.toStdString(), {{"type", "question"}, {"questions", Json::array({
        Json{{"header", "Day"}, {"question", "Which day?"}, {"kind", "text"}},
        Json{{"question", "Where?"}, {"kind", "text"}}})}}}}}};
    QStringList opened;
    in.onOpen = [&opened](const QString& route) { opened.append(route); };
    MessageActionChipRow row(scope, in);
    EXPECT_FALSE(row.decisionCard());
    const QList<AppButton*> chips = row.findChildren<AppButton*>();
    ASSERT_EQ(chips.size(), 2);
    chips[0]->activate();
    EXPECT_EQ(opened, QStringList{QStringLiteral("/app/tools/notes?return_room=") + QString::fromLatin1(room)});
    ASSERT_TRUE(test::pumpUntil([&] { return !drafts.state().contains(q); }));
}

TEST_F(DecisionCardTest, AnotherUserGetsACardOfTheirOwn)
{
    const QString a = uid("a");
    const QString b = uid("b");
    MessageActionChipRow::Inputs in;
    in.messageId = QStringLiteral("m10");
    for (const QString& id : {a, b})
        in.actions.append(cardAction(QStringLiteral(R"({"approval_id": "%1", "label": "Send", "verb": "approve"})").arg(id).toUtf8().constData()));
    in.userId = QStringLiteral("u1");
    auto mine = std::make_unique<MessageActionChipRow>(scope, in);
    ASSERT_TRUE(mine->decisionCard());
    EXPECT_EQ(mine->decisionCard()->objectName(), QStringLiteral("decision-card:m10:u1"));
    mine->decisionCard()->tapChoice(a, QStringLiteral("approve:Send::"));
    EXPECT_EQ(mine->decisionCard()->page(), 1);
    // The same user's row built again keeps the card where it was.
    mine = std::make_unique<MessageActionChipRow>(scope, in);
    EXPECT_EQ(mine->decisionCard()->page(), 1);
    EXPECT_EQ(mine->decisionCard()->pickedOf(a), QStringLiteral("approve:Send::"));
    in.userId = QStringLiteral("u2");
    MessageActionChipRow theirs(scope, in);
    EXPECT_EQ(theirs.decisionCard()->page(), 0);
    EXPECT_EQ(theirs.decisionCard()->pickedOf(a), std::nullopt);
}

TEST_F(DecisionCardTest, UndoLinkWaitsThenReadsItsOutcome)
{
    const QString id = uid("undo");
    ApprovalItem item{id, Json{{"type", "blocker_clear_undo"}}, {}};
    item.choices.append(ApprovalChoice::fromAction(
        cardAction(QStringLiteral(R"({"approval_id": "%1", "label": "Approve", "verb": "approve"})").arg(id).toUtf8().constData())));
    UndoLink link(scope, QStringLiteral("m3"), item);
    EXPECT_EQ(link.text(), QStringLiteral("Undo"));
    link.press();
    EXPECT_FALSE(link.busy());
    clock.advanceMs(700);
    backend->overrideRoute("POST", QStringLiteral("/api/v1/approvals/") + id + QStringLiteral("/approve"), {500, {}, ""});
    link.press();
    ASSERT_TRUE(test::pumpUntil([&] { return !link.busy(); }));
    EXPECT_EQ(link.error(), QStringLiteral("Couldn't undo this. Try again."));
    backend->clearOverrides();
    link.press();
    ASSERT_TRUE(test::pumpUntil([&] { return decisions().decisions.contains(id); }));
    EXPECT_EQ(link.text(), QStringLiteral("Undone"));
}

TEST_F(DecisionCardTest, UndoLinkLabels)
{
    const std::vector<std::pair<const char*, QString>> labels{
        {"Approve", QStringLiteral("Undo")}, {"  ", QStringLiteral("Undo")}, {"Put it back", QStringLiteral("Put it back")}};
    for (const auto& [label, shown] : labels) {
        ApprovalItem item{uid(label), std::nullopt, {}};
        Json action{{"approval_id", item.approvalId.toStdString()}, {"label", label}, {"verb", "approve"}};
        item.choices.append(ApprovalChoice::fromAction(*ChatMessageAction::tryFromJson(action)));
        EXPECT_EQ(UndoLink(scope, QStringLiteral("m4"), item).text(), shown) << label;
    }
    // Without an approving choice there is nothing to offer.
    EXPECT_EQ(UndoLink(scope, QStringLiteral("m4"), ApprovalItem{uid("none"), std::nullopt, {}}).text(), QString());
}

TEST_F(DecisionCardTest, ShareProposalCardDecidesThroughTheBackend)
{
    const QString id = uid("share");
    const Json preview{{"type", "share_proposal"}, {"moment", "room_open"}, {"text", "Open this room to the workspace?"},
                       {"items", Json::array({Json{{"key", "t1"}, {"resource_type", "task"}, {"resource_id", "T1"},
                                                   {"title", "Ship"}}})},
                       {"never", {{"label", "Never ask about this room"}}}};
    ASSERT_TRUE(readShareProposal(&preview));
    ShareProposalCard::Inputs in{QStringLiteral("m5"), id, *readShareProposal(&preview), QStringLiteral("Shall I?"),
                                 cardApproval(id).choices, true};
    ShareProposalCard proposal(scope, in);
    auto share = [&] { return proposal.findChild<AppButton*>(QStringLiteral("share-proposal-share")); };
    ASSERT_TRUE(share());
    EXPECT_TRUE(share()->interactionEnabled());
    proposal.setItemTicked(QStringLiteral("t1"), false);
    EXPECT_FALSE(share()->interactionEnabled()); // nothing ticked: nothing to share
    EXPECT_TRUE(proposal.findChild<AppButton*>(QStringLiteral("share-proposal-reject"))->interactionEnabled());
    proposal.reject();
    ASSERT_TRUE(test::pumpUntil([&] { return decisions().decisions.contains(id); }));
    EXPECT_EQ(decisions().decisionOf(id), ItemDecision(ApprovalOutcome{QStringLiteral("Kept to this room"), std::nullopt, false}));
    EXPECT_FALSE(decisions().statedIds.contains(id));
    EXPECT_EQ(cleared, QStringList{QStringLiteral("m5:") + id});

    // While not armed nothing is decided.
    in.approvalId = uid("share2");
    in.armed = false;
    ShareProposalCard waiting(scope, in);
    waiting.share(std::nullopt, QStringLiteral("primary"));
    EXPECT_EQ(waiting.busyTag(), std::nullopt);
}

TEST_F(DecisionCardTest, ShareProposalOutcomeLines)
{
    ShareProposal proposal;
    proposal.moment = ShareMoment::roomOpen;
    EXPECT_EQ(shareProposalOutcome(proposal, std::nullopt, false, false), QStringLiteral("Kept to this room"));
    EXPECT_EQ(shareProposalOutcome(proposal, std::nullopt, false, true), QStringLiteral("Opened to the workspace"));
    proposal.moment = ShareMoment::link;
    EXPECT_EQ(shareProposalOutcome(proposal, std::nullopt, false, false), QStringLiteral("Not shared"));
    EXPECT_EQ(shareProposalOutcome(proposal, std::nullopt, true, true), QStringLiteral("Won't ask about this again"));
    ProposalAudience team{QStringLiteral("team"), QStringLiteral("Everyone in Design"), std::nullopt, true, true};
    EXPECT_EQ(shareProposalOutcome(proposal, team, false, true), QStringLiteral("Shared with everyone in Design"));
    proposal.moment = ShareMoment::remembered;
    EXPECT_EQ(shareProposalOutcome(proposal, std::nullopt, false, true), QStringLiteral("Undone"));
}

TEST(ApprovalCardBodies, PreviewTypesPickTheirForms)
{
    ApprovalPreview offer(cardJson(R"({"type": "thread_offer", "content": "x"})"), {});
    EXPECT_TRUE(offer.isEmpty());
    EXPECT_TRUE(approvalCardTexts(&offer).isEmpty());

    StoredApprovalBody mail(cardJson(R"({"type": "email", "recipients": ["a@b.c"], "body": "Hi"})"), {});
    EXPECT_TRUE(mail.findChild<QWidget*>(QStringLiteral("mail-send-preview")));
    EXPECT_TRUE(approvalCardTexts(&mail).contains(QStringLiteral("No address to send from.")));

    StoredApprovalBody doc(cardJson(R"({"type": "document_update", "edits": [{"old_string": "Old line", "new_string": ""}]})"), {});
    auto* old = doc.findChild<QLabel*>(QStringLiteral("approval-edit-old"));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->text(), QStringLiteral("Old line"));
    EXPECT_TRUE(old->font().strikeOut());
    EXPECT_TRUE(doc.findChild<QLabel*>(QStringLiteral("approval-edit-removed")));

    StoredApprovalBody other(cardJson(R"({"type": "mystery"})"), {});
    EXPECT_TRUE(approvalCardTexts(&other).contains(QStringLiteral("No preview available.")));

    EXPECT_EQ(approvalHeaderOf(cardJson(R"({"tool_name": "exit_plan_mode", "tool": "create_mission"})"), QStringLiteral("F")),
              QStringLiteral("Plan"));
    EXPECT_EQ(approvalHeaderOf(cardJson(R"({"tool": "create_mission"})"), QStringLiteral("F")), QStringLiteral("Create Task"));
    EXPECT_EQ(approvalHeaderOf(cardJson(R"({"type": "task"})"), QStringLiteral("F")), QStringLiteral("F"));
    EXPECT_EQ(blockerClearedLine(cardJson(R"({"task_title": "  "})")), QStringLiteral("Cleared a blocker on a task"));

    ArgumentRowsView rows(cardJson(R"({"due_date": "Friday"})"));
    EXPECT_EQ(rows.lines(), QStringList{QStringLiteral("Due date: Friday")});
}

} // namespace tolvik

namespace tolvik {

TEST(DecisionItemResults, AnswerLinesAndOutcomeLines)
{
    QuestionCardPreview one;
    one.questions.append(QuestionCardQuestion{std::nullopt, QStringLiteral("Anything else?"), QuestionKind::text, true});
    const QuestionItem single{QStringLiteral("q1"), one};
    EXPECT_EQ(decisionAnswerLines(single, ItemAnswered{{Json::object()}}, {}),
              (QList<AnswerLine>{{std::nullopt, QStringLiteral("Skipped")}}));

    QuestionCardPreview three;
    three.questions.append(QuestionCardQuestion{QStringLiteral("Day"), QStringLiteral("Which day?"), QuestionKind::text});
    three.questions.append(QuestionCardQuestion{std::nullopt, QStringLiteral("Where?"), QuestionKind::text});
    three.questions.append(QuestionCardQuestion{std::nullopt, QStringLiteral("Who?"), QuestionKind::text});
    const QuestionItem triple{QStringLiteral("q3"), three};
    const QList<AnswerLine> lines = decisionAnswerLines(
        triple, ItemAnswered{{Json{{"value", "Friday"}}, Json{{"value", "Oslo"}}, Json{{"value", "Ada"}}}}, {});
    EXPECT_EQ(lines, (QList<AnswerLine>{{QStringLiteral("Day"), QStringLiteral("Friday")},
                                        {QStringLiteral("Where?"), QStringLiteral("Oslo")},
                                        {QStringLiteral("Who?"), QStringLiteral("Ada")}}));

    // Closed elsewhere: the wait record's answers, else only the note.
    const QList<WaitAnswer> kept{{QStringLiteral("Which day?"), QStringLiteral("Friday")}};
    EXPECT_EQ(decisionAnswerLines(single, ItemClosed{QStringLiteral("Already answered")}, kept),
              (QList<AnswerLine>{{std::nullopt, QStringLiteral("Friday")}}));
    ItemResult closed(single, ItemClosed{QStringLiteral("Already answered")}, {}, {}, true);
    EXPECT_EQ(closed.findChild<QLabel*>(QStringLiteral("answer-note"))->text(), QStringLiteral("Already answered"));

    QString opened;
    ItemResult created(ApprovalItem{QStringLiteral("a1"), std::nullopt, {}},
                       ApprovalOutcome{QStringLiteral("Created \"Ship\""), QStringLiteral("/app/tasks/1"), false}, {},
                       [&opened](const QString& route) { opened = route; }, false);
    auto* open = created.findChild<AppButton*>(QStringLiteral("outcome-open"));
    ASSERT_TRUE(open);
    open->activate();
    EXPECT_EQ(opened, QStringLiteral("/app/tasks/1"));
    ItemResult skipped(ApprovalItem{QStringLiteral("a2"), std::nullopt, {}}, ApprovalOutcome::skipped(), {}, {}, false);
    EXPECT_FALSE(skipped.findChild<AppButton*>(QStringLiteral("outcome-open")));
    ItemResult failed(ApprovalItem{QStringLiteral("a3"), std::nullopt, {}},
                      ApprovalOutcome{QStringLiteral("Mailbox full"), std::nullopt, true}, {}, {}, false);
    EXPECT_TRUE(failed.findChild<QLabel*>(QStringLiteral("outcome-alert")));
}

} // namespace tolvik
