#include "services/chat/poll_service.h"

#include "../../../devbackend/src/gateway.h"
#include "chat_commands_backend_fixture.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/gateway_client.h"
#include "support/fakes/hand_gateway_connection.h"
#include "support/pump_until.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>

namespace tolvik {
namespace {

bool pollServiceTestWait(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(5000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// Polls over the stand-in with a real gateway connection of the signed-in user.
} // namespace

class PollServiceTest : public test::ChatCommandsBackendTest
{
protected:
    void SetUp() override
    {
        ChatCommandsBackendTest::SetUp();
        signedIn = alice;
        gateway.setUserIdSource([this] { return std::optional<QString>(signedIn.userId); });
        service = std::make_unique<PollService>(PollService::Options{
            &gateway, &router, [this] { return std::optional<QString>(signedIn.userId); },
            [this] { return std::optional<QString>(signedIn.accessToken); }});
    }
    void TearDown() override
    {
        service.reset();
        router.stop();
        test::waitForTask(gateway.reset());
        ChatCommandsBackendTest::TearDown();
    }

    NewPoll lunchPoll(const QString& pollId = PollService::newClientId())
    {
        return NewPoll{roomId, PollService::newClientId(), pollId, QStringLiteral("Lunch?"),
                       {PollService::newClientId(), PollService::newClientId()},
                       {QStringLiteral("Pizza"), QStringLiteral("Soup")}, false, std::nullopt};
    }

    test::DevBackendAccount signedIn;
    ChatGateway gateway{[this](const QString&, const std::optional<QString>& userId) {
        GatewayClientOptions options;
        options.tokenSource = [this]() -> QCoro::Task<std::optional<QString>> { co_return signedIn.accessToken; };
        return makeGatewayClientConnection(backend.baseUrl().toString(), userId, options);
    }};
    ChatInboxRouter router{&gateway};
    std::unique_ptr<PollService> service;
};

TEST_F(PollServiceTest, CreateVoteReadAndVotersOverTheStandIn)
{
    const NewPoll draft = lunchPoll();
    const Poll created = test::waitForTask(service->createPoll(draft));
    EXPECT_EQ(created.id, draft.pollId);
    EXPECT_EQ(created.options.size(), 2);
    EXPECT_EQ(created.options[1].id, draft.optionIds[1]);
    EXPECT_EQ(service->heldPoll(draft.pollId), std::nullopt); // a created poll is not held
    const Json body = bodyOf(backend->requestsTo(QStringLiteral("/api/v1/polls"), "POST").at(0));
    EXPECT_EQ(body["option_ids"][0], draft.optionIds[0].toStdString());
    EXPECT_FALSE(body.contains("audience"));
    EXPECT_FALSE(body.contains("private_to"));

    Poll voted = test::waitForTask(service->vote(draft.optionIds[0], draft.pollId, true));
    EXPECT_EQ(voted.myVotes, QStringList{draft.optionIds[0]});
    EXPECT_EQ(service->heldPoll(draft.pollId), voted);

    // Taking the vote back sends selected false and holds the answer.
    voted = test::waitForTask(service->vote(draft.optionIds[0], draft.pollId, false));
    const auto votes = backend->requestsTo(QStringLiteral("/api/v1/polls/") + draft.pollId + QStringLiteral("/vote"));
    EXPECT_EQ(bodyOf(votes.last()), (Json{{"option_id", draft.optionIds[0].toStdString()}, {"selected", false}}));
    EXPECT_TRUE(voted.myVotes.isEmpty());
    EXPECT_EQ(service->heldPoll(draft.pollId)->totalVotes, 0);

    signedIn = bob;
    EXPECT_EQ(service->heldPoll(draft.pollId), std::nullopt); // another user's answers stay theirs
    test::waitForTask(service->vote(draft.optionIds[1], draft.pollId, true));
    const PollVoters voters = test::waitForTask(service->getVoters(draft.pollId));
    EXPECT_EQ(voters.voterCount, 1);
    EXPECT_EQ(voters.memberCount, 2);
    ASSERT_EQ(voters.options.size(), 2);
    ASSERT_EQ(voters.options[1].voters.size(), 1);
    EXPECT_EQ(voters.options[1].voters[0].name, QStringLiteral("Bob"));

    signedIn = alice;
    EXPECT_EQ(test::waitForTask(service->getPoll(draft.pollId)).totalVotes, 1);
}

TEST_F(PollServiceTest, PrivatePollsNameTheirMembersAndUnsafeIdsAreRefusedBeforeAnyRequest)
{
    NewPoll draft = lunchPoll();
    draft.privateTo = QStringList{alice.userId, bob.userId};
    test::waitForTask(service->createPoll(draft));
    const Json body = bodyOf(backend->requestsTo(QStringLiteral("/api/v1/polls"), "POST").at(0));
    EXPECT_EQ(body["audience"], "private");
    EXPECT_EQ(body["private_to"], (Json::array({alice.userId.toStdString(), bob.userId.toStdString()})));

    backend->clearRequestLog();
    const QString unsafe = QStringLiteral("a/b");
    const std::function<QCoro::Task<void>()> calls[] = {
        [&]() -> QCoro::Task<void> { co_await service->getPoll(unsafe); },
        [&]() -> QCoro::Task<void> { co_await service->vote(QStringLiteral("o"), unsafe, true); },
        [&]() -> QCoro::Task<void> { co_await service->getVoters(unsafe); },
    };
    for (const auto& call : calls) {
        try {
            test::waitForTask(call());
            ADD_FAILURE() << "a poll id with a slash was sent";
        } catch (const BackendApiException& error) {
            EXPECT_EQ(error.code(), QStringLiteral("not_found"));
        }
    }
    EXPECT_TRUE(backend->requestLog().isEmpty());
}

// A gateway connection the test opens and drops by hand.
using PollServiceTestConnection = test::HandGatewayConnection;

TEST_F(PollServiceTest, AReconnectEmptiesTheHeldPolls)
{
    PollServiceTestConnection* connection = nullptr;
    ChatGateway handDriven([&](const QString&, const std::optional<QString>&) {
        auto made = std::make_unique<PollServiceTestConnection>();
        connection = made.get();
        return made;
    });
    handDriven.setUserIdSource([this] { return std::optional<QString>(signedIn.userId); });
    ChatInboxRouter handDrivenInbox(&handDriven);
    PollService polls(
        PollService::Options{&handDriven, &handDrivenInbox, [this] { return std::optional<QString>(signedIn.userId); },
            [this] { return std::optional<QString>(signedIn.accessToken); }});
    auto listener = handDriven.listen(QStringLiteral("doc:1"), [](const GatewayMessage&) {});
    ASSERT_NE(connection, nullptr);
    connection->setStatus(GatewayStatus::open);

    const NewPoll draft = lunchPoll();
    test::waitForTask(polls.createPoll(draft));
    test::waitForTask(polls.getPoll(draft.pollId));
    ASSERT_TRUE(polls.heldPoll(draft.pollId));

    connection->setStatus(GatewayStatus::reconnecting);
    EXPECT_TRUE(polls.heldPoll(draft.pollId)); // a drop alone keeps them
    connection->setStatus(GatewayStatus::open);
    EXPECT_EQ(polls.heldPoll(draft.pollId), std::nullopt);

    test::waitForTask(polls.vote(draft.optionIds[1], draft.pollId, true));
    EXPECT_TRUE(polls.heldPoll(draft.pollId));
    listener();
}

// A read or a vote answered after its service was destroyed still answers its
// caller and touches nothing of the service (nor of one made in its place).
TEST_F(PollServiceTest, AnswersAfterTheServiceIsGoneReachTheCallerOnly)
{
    const NewPoll draft = lunchPoll();
    test::waitForTask(service->createPoll(draft));
    const auto options = PollService::Options{&gateway, &router, [this] { return std::optional<QString>(signedIn.userId); },
            [this] { return std::optional<QString>(signedIn.accessToken); }};
    for (const bool voting : {false, true}) {
        auto doomed = std::make_unique<PollService>(options);
        QCoro::Task<Poll> pending =
            voting ? doomed->vote(draft.optionIds[0], draft.pollId, true) : doomed->getPoll(draft.pollId);
        doomed.reset();
        // Made where the first one was, as often as not: the late answer must not land in it.
        auto fresh = std::make_unique<PollService>(options);
        const Poll answered = test::waitForTask(std::move(pending));
        EXPECT_EQ(answered.id, draft.pollId) << voting;
        EXPECT_EQ(fresh->heldPoll(draft.pollId), std::nullopt) << voting;
    }
}

TEST_F(PollServiceTest, PollEventsAnnounceTheirPollAndEventsWithoutOneAnnounceNothing)
{
    const NewPoll draft = lunchPoll();
    test::waitForTask(service->createPoll(draft));
    QSignalSpy changed(service.get(), &PollService::pollChanged);
    service->ensureGatewayPolls();
    ASSERT_TRUE(pollServiceTestWait([&] { return gateway.isConnected(); }));

    const std::string inbox = "user:" + alice.userId.toStdString() + ":inbox";
    backend->gateway().pushFrame(alice.userId, Json{{"op", "msg"}, {"topic", inbox},
                                                    {"data", {{"type", "chat.poll"}, {"scope", "chat:" + roomId.toStdString()},
                                                              {"data", {{"room_id", roomId.toStdString()}}}}}});
    // bob's vote makes the stand-in publish "chat.poll" to everyone in the room.
    signedIn = bob;
    test::waitForTask(service->vote(draft.optionIds[0], draft.pollId, true));
    signedIn = alice;
    ASSERT_TRUE(pollServiceTestWait([&] { return changed.count() >= 1; }));
    test::drainEvents();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), draft.pollId);

    service->notifyPollChanged(QStringLiteral("p-local"));
    EXPECT_EQ(changed.last().at(0).toString(), QStringLiteral("p-local"));
}

} // namespace tolvik
