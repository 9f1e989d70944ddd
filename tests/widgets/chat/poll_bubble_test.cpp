#include "widgets/chat/actions/poll_bubble.h"

#include "../../services/chat/chat_commands_backend_fixture.h"
#include "models/chat/messages/poll_rules.h"
#include "services/backend/backend_json_client.h"
#include "services/chat/account_polls.h"
#include "services/chat/poll_service.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/gateway_client.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "widgets/chat/transcript/message_content_view.h"
#include "widgets/chat/actions/poll_votes_screen.h"
#include "widgets/common/keyed_list.h"

#include <QLabel>
#include <QScopeGuard>

namespace tolvik {

// Poll bubbles and the votes page against the stand-in, signed in as alice.
class PollBubbleTest : public test::ChatCommandsBackendTest
{
protected:
    void SetUp() override
    {
        ChatCommandsBackendTest::SetUp();
        gateway.setUserIdSource([this] { return std::optional<QString>(alice.userId); });
        service = std::make_unique<PollService>(
            PollService::Options{&gateway, &router, [this] { return std::optional<QString>(alice.userId); },
                                 [this] { return std::optional<QString>(alice.accessToken); }});
    }
    void TearDown() override
    {
        service.reset();
        router.stop();
        test::waitForTask(gateway.reset());
        ChatCommandsBackendTest::TearDown();
    }

    NewPoll lunch(bool multiple = false)
    {
        return NewPoll{roomId, PollService::newClientId(), PollService::newClientId(), QStringLiteral("Lunch?"),
                       {PollService::newClientId(), PollService::newClientId()},
                       {QStringLiteral("Pizza"), QStringLiteral("Soup")}, multiple, std::nullopt};
    }

    ChatMessage pollMessage(const QString& pollId)
    {
        ChatMessage message;
        message.id = QStringLiteral("m-poll");
        message.roomId = roomId;
        message.messageType = MessageType::poll;
        message.content = QStringLiteral("Lunch?");
        message.metadata = Json{{"poll_id", pollId.toStdString()}};
        return message;
    }

    std::unique_ptr<PollBubble> bubbleFor(const QString& pollId)
    {
        PollBubbleEnv env;
        env.service = accountPolls(*service);
        env.signedInUserId = [this] { return std::optional<QString>(alice.userId); };
        env.showSnackBar = [this](const QString& text) { snacks.append(text); };
        env.openVotes = [this](const QString& id) { openedVotes.append(id); };
        return std::make_unique<PollBubble>(pollMessage(pollId), std::move(env));
    }

    ChatGateway gateway{[this](const QString&, const std::optional<QString>& userId) {
        GatewayClientOptions options;
        options.tokenSource = [this]() -> QCoro::Task<std::optional<QString>> {
            // A copy: returning the member itself would move it away.
            const QString token = alice.accessToken;
            co_return token;
        };
        return makeGatewayClientConnection(backend.baseUrl().toString(), userId, options);
    }};
    ChatInboxRouter router{&gateway};
    std::unique_ptr<PollService> service;
    QStringList snacks;
    QStringList openedVotes;
};

TEST_F(PollBubbleTest, VotesShowAtOnceAndARefusedVotePutsThePollBack)
{
    const NewPoll draft = lunch();
    test::waitForTask(service->createPoll(draft));
    auto bubble = bubbleFor(draft.pollId);
    // Until the poll arrives the message's text stands in for it.
    EXPECT_FALSE(bubble->poll());
    ASSERT_TRUE(bubble->findChild<QLabel*>(QStringLiteral("pollFallbackText")));
    ASSERT_TRUE(test::pumpUntil([&] { return bubble->poll().has_value(); }));
    ASSERT_EQ(bubble->optionRows().size(), 2);
    const QString pizza = draft.optionIds[0];
    const QString soup = draft.optionIds[1];

    bubble->tapOption(pizza);
    ASSERT_TRUE(test::pumpUntil([&] { return bubble->pendingOptionIds().isEmpty(); }));
    EXPECT_EQ(bubble->poll()->myVotes, QStringList{pizza});

    // Single choice: the vote moves from Pizza to Soup before the answer.
    bubble->tapOption(soup);
    EXPECT_EQ(bubble->poll()->options[0].voteCount, 0);
    EXPECT_EQ(bubble->poll()->options[1].voteCount, 1);
    EXPECT_EQ(bubble->poll()->myVotes, QStringList{soup});
    EXPECT_TRUE(bubble->pendingOptionIds().contains(soup));
    for (PollOptionRow* row : bubble->optionRows())
        EXPECT_EQ(row->inputs().enabled, row->inputs().option.id != soup);
    ASSERT_TRUE(test::pumpUntil([&] { return bubble->pendingOptionIds().isEmpty(); }));
    EXPECT_EQ(bubble->poll()->myVotes, QStringList{soup});
    EXPECT_EQ(service->heldPoll(draft.pollId)->options[1].voteCount, 1);

    // Tapping Soup again withdraws the vote.
    bubble->tapOption(soup);
    EXPECT_TRUE(bubble->poll()->myVotes.isEmpty());
    ASSERT_TRUE(test::pumpUntil([&] { return bubble->pendingOptionIds().isEmpty(); }));
    EXPECT_EQ(bubble->poll()->totalVotes, 0);

    // A refused vote restores the poll shown before the tap and says so.
    const Poll before = *bubble->poll();
    backend->overrideRoute("POST", QStringLiteral("/api/v1/polls/") + draft.pollId + QStringLiteral("/vote"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    bubble->tapOption(pizza);
    EXPECT_EQ(bubble->poll()->myVotes, QStringList{pizza});
    ASSERT_TRUE(test::pumpUntil([&] { return bubble->pendingOptionIds().isEmpty(); }));
    EXPECT_EQ(*bubble->poll(), before);
    EXPECT_EQ(snacks, QStringList{"Could not register your vote."});
    for (PollOptionRow* row : bubble->optionRows())
        EXPECT_TRUE(row->inputs().enabled);

    bubble->openVotes();
    EXPECT_EQ(openedVotes, QStringList{draft.pollId});
}

// A read of the poll begun before a vote and answered after it never undoes the vote.
TEST_F(PollBubbleTest, AReadBegunBeforeAVoteAndAnsweredAfterItKeepsTheVote)
{
    test::FakeClock clock;
    const NewPoll draft = lunch();
    test::waitForTask(service->createPoll(draft));
    auto bubble = bubbleFor(draft.pollId);
    ASSERT_TRUE(test::pumpUntil([&] { return bubble->poll().has_value(); }));
    const QString soup = draft.optionIds[1];

    // The poll as it stands before the vote, answered only when the clock says so.
    const Json unvoted =
        test::waitForTask(BackendJsonClient([this] { return std::optional<QString>(alice.accessToken); }, QStringLiteral("/api/v1/polls")).get(QLatin1Char('/') + draft.pollId));
    devbackend::ScriptedAnswer late = devbackend::ScriptedAnswer::json(200, unvoted);
    late.delayMs = 1000;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/polls/") + draft.pollId, late);
    // Even when an assertion ends the test early, the late answer goes out before this clock does.
    const auto answerTheLateRead = qScopeGuard([&clock] {
        clock.advanceMs(1000);
        test::drainEvents();
    });
    bubble->refresh();
    test::drainEvents();

    bubble->tapOption(soup);
    ASSERT_TRUE(test::pumpUntil([&] { return bubble->pendingOptionIds().isEmpty(); }));
    ASSERT_EQ(bubble->poll()->myVotes, QStringList{soup});
    clock.advanceMs(1000);
    test::pumpUntil([] { return false; }, 200);
    EXPECT_EQ(bubble->poll()->myVotes, QStringList{soup}) << "the late read showed the poll from before the vote";
    EXPECT_EQ(bubble->poll()->totalVotes, 1);
}

TEST_F(PollBubbleTest, AHeldPollShowsAtOnceWithoutARequest)
{
    const NewPoll draft = lunch(true);
    test::waitForTask(service->createPoll(draft));
    test::waitForTask(service->vote(draft.optionIds[1], draft.pollId, true));
    backend->clearRequestLog();
    auto bubble = bubbleFor(draft.pollId);
    ASSERT_TRUE(bubble->poll());
    EXPECT_EQ(bubble->poll()->myVotes, QStringList{draft.optionIds[1]});
    test::drainEvents();
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/polls/") + draft.pollId, "GET").isEmpty());
    // A poll that allows several answers offers them.
    EXPECT_EQ(bubble->findChild<QLabel*>(QStringLiteral("pollHint"))->text(), QStringLiteral("Select one or more"));
    EXPECT_TRUE(bubble->optionRows().at(0)->inputs().multiple);
}

TEST_F(PollBubbleTest, AnUnknownPollIsAskedForFourMoreTimesBeforeItIsUnavailable)
{
    test::FakeClock clock;
    const NewPoll late = lunch();
    auto bubble = bubbleFor(late.pollId);
    auto lateBubble = bubbleFor(PollService::newClientId());
    const QString getPath = QStringLiteral("/api/v1/polls/") + late.pollId;
    auto gets = [&] { return backend->requestsTo(getPath, "GET").size(); };

    ASSERT_TRUE(test::pumpUntil([&] { return bubble->retryCount() == 1 && lateBubble->retryCount() == 1; }));
    const qint64 waits[] = {400, 800, 1600};
    for (int i = 0; i < 3; ++i) {
        clock.advanceMs(waits[i] - 1);
        test::drainEvents();
        EXPECT_EQ(gets(), i + 1) << "nothing before the wait is over";
        clock.advanceMs(1);
        ASSERT_TRUE(test::pumpUntil([&] { return bubble->retryCount() == i + 2 && lateBubble->retryCount() == i + 2; }));
    }
    EXPECT_FALSE(bubble->isUnavailable());

    // The poll exists by the fourth retry: shown, and the count starts over.
    test::waitForTask(service->createPoll(late));
    clock.advanceMs(3200);
    ASSERT_TRUE(test::pumpUntil([&] { return bubble->poll().has_value() && lateBubble->isUnavailable(); }));
    EXPECT_EQ(bubble->retryCount(), 0);
    EXPECT_FALSE(bubble->isUnavailable());
    EXPECT_EQ(lateBubble->retryCount(), 4);
    EXPECT_TRUE(lateBubble->findChild<QWidget*>(QStringLiteral("pollUnavailable")));
}

// The bubble tells an unknown poll (retried) from a refusal (unavailable) from a backend out of
// reach (kept as shown): the account's store answers each as its own failure, never a throw.
TEST_F(PollBubbleTest, TheAccountStoreAnswersEachFailureAsItsKind)
{
    struct Case
    {
        const char* name;
        devbackend::ScriptedAnswer answer;
        PollFailure failure;
    };
    devbackend::ScriptedAnswer dropped;
    dropped.dropConnection = true;
    dropped.times = 0; // the client retries a dropped request
    const Case cases[] = {
        {"missing", devbackend::ScriptedAnswer::json(404, Json{{"error", "not_found"}}), PollFailure::notFound},
        {"forbidden", devbackend::ScriptedAnswer::json(403, Json{{"error", "forbidden"}}), PollFailure::refused},
        {"server", devbackend::ScriptedAnswer::json(500, Json{{"error", "boom"}}), PollFailure::refused},
        {"dropped", dropped, PollFailure::unreachable},
    };
    const NewPoll draft = lunch();
    test::waitForTask(service->createPoll(draft));
    const std::shared_ptr<PollStore> polls = accountPolls(*service);
    const QString path = QStringLiteral("/api/v1/polls/") + draft.pollId;
    for (const Case& c : cases) {
        backend->overrideRoute("GET", path, c.answer);
        const PollAnswer<Poll> read = test::waitForTask(polls->read(draft.pollId));
        EXPECT_FALSE(read.value) << c.name;
        EXPECT_EQ(read.failure, c.failure) << c.name;
        backend->clearOverrides();
    }
    const PollAnswer<Poll> read = test::waitForTask(polls->read(draft.pollId));
    ASSERT_TRUE(read.value);
    EXPECT_EQ(read.value->id, draft.pollId);
}

TEST_F(PollBubbleTest, TheMessageRowBuildsThePollContent)
{
    const NewPoll draft = lunch();
    test::waitForTask(service->createPoll(draft));
    MessageContentInput input(pollMessage(draft.pollId), AppTokens::forCurrentPack(Brightness::Light));
    std::unique_ptr<MessageContentView> content = buildMessageContent(input);
    auto* bubble = qobject_cast<PollBubble*>(content->childWidget());
    ASSERT_TRUE(bubble);
    EXPECT_EQ(content->layout(800).width(), PollBubble::kMaxWidth);
    EXPECT_EQ(content->layout(200).width(), 200);
}

TEST_F(PollBubbleTest, TheVotesPageListsVotersOrSaysItCouldNotLoad)
{
    const NewPoll draft = lunch();
    test::waitForTask(service->createPoll(draft));
    test::waitForTask(service->vote(draft.optionIds[0], draft.pollId, true));

    PollVotesScreen loaded(draft.pollId, accountPolls(*service));
    EXPECT_EQ(loaded.loadState(), PollVotesScreen::Load::loading);
    ASSERT_TRUE(test::pumpUntil([&] { return loaded.loadState() != PollVotesScreen::Load::loading; }));
    ASSERT_EQ(loaded.loadState(), PollVotesScreen::Load::loaded);
    test::drainEvents();
    EXPECT_EQ(loaded.findChild<QLabel*>(QStringLiteral("pollVotesHeader"))->text(),
              QStringLiteral("1 of 2 members voted"));
    EXPECT_EQ(loaded.findChildren<QWidget*>(QStringLiteral("pollVoterTile")).size(), 1);

    backend->overrideRoute("GET", QStringLiteral("/api/v1/polls/") + draft.pollId + QStringLiteral("/voters"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    PollVotesScreen failed(draft.pollId, accountPolls(*service));
    ASSERT_TRUE(test::pumpUntil([&] { return failed.loadState() != PollVotesScreen::Load::loading; }));
    EXPECT_EQ(failed.loadState(), PollVotesScreen::Load::failed);
    EXPECT_EQ(failed.findChild<QLabel*>(QStringLiteral("pollVotesFailed"))->text(),
              QStringLiteral("Could not load votes."));
}

TEST(PollVotesScreenList, AThousandVotersBuildAScreenfulAndAScrollBindsOnlyTheRowsItBrings)
{
    PollVoters voters;
    voters.voterCount = 1000;
    voters.memberCount = 1200;
    PollVotersOption yes{QStringLiteral("o1"), QStringLiteral("Yes"), {}};
    for (int i = 0; i < 1000; ++i)
        yes.voters.append(PollVoter{QStringLiteral("u%1").arg(i), QStringLiteral("Voter %1").arg(i), std::nullopt, std::nullopt});
    voters.options = {yes, PollVotersOption{QStringLiteral("o2"), QStringLiteral("No"), {}}};
    PollVotesScreen screen(voters);
    screen.resize(400, 700);
    screen.show();
    test::drainEvents();
    KeyedList* list = screen.list();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 1 + 1 + 1000 + 1 + 1 + 1 + 1);
    EXPECT_EQ(screen.findChild<QLabel*>(QStringLiteral("pollVotesHeader"))->text(), QStringLiteral("1000 of 1200 members voted"));
    const int tiles = int(screen.findChildren<QWidget*>(QStringLiteral("pollVoterTile")).size());
    EXPECT_GT(tiles, 5);
    EXPECT_LE(tiles, (list->viewport()->height() + 2 * list->overscan()) / 44 + 2);

    // The last option's "No votes yet" comes into view on recycled rows; only the rows brought in are bound.
    const int binds = screen.bindCount();
    list->scrollToKey(QStringLiteral("o1:none"));
    EXPECT_NE(list->rowForKey(QStringLiteral("o1:none")), nullptr);
    ASSERT_NE(list->rowForKey(QStringLiteral("o1:divider")), nullptr);
    EXPECT_EQ(list->rowRect(QStringLiteral("o1:divider")).height(), 8) << "the line under the last option shows";
    EXPECT_LE(screen.bindCount() - binds, list->liveRowCount());
    EXPECT_LT(list->createdRowCount(), 60);
    EXPECT_LE(int(screen.findChildren<QWidget*>(QStringLiteral("pollVoterTile")).size()), list->liveRowCount());
}

TEST(PollOptionRow, DrawsAtMostThreeVotersAndClampsItsBar)
{
    PollOptionRow::Inputs inputs;
    inputs.option.id = QStringLiteral("o");
    inputs.option.voteCount = 5;
    inputs.option.voters = {"u1", "u2", "u3", "u4", "u5"};
    inputs.fraction = 1.7;
    PollOptionRow row(inputs);
    ASSERT_TRUE(row.voterStack());
    EXPECT_EQ(row.voterStack()->avatarCount(), 3);
    EXPECT_EQ(row.voterStack()->sizeHint().width(), 44);
    EXPECT_DOUBLE_EQ(row.barFraction(), 1.0);

    inputs.option.voters.clear();
    inputs.fraction = -1;
    PollOptionRow empty(inputs);
    EXPECT_EQ(empty.voterStack(), nullptr);
    EXPECT_DOUBLE_EQ(empty.barFraction(), 0.0);
}

} // namespace tolvik
