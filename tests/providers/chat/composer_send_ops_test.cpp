#include "providers/chat/composer/composer_send_ops.h"

#include "../../services/chat/chat_commands_backend_fixture.h"
#include "core/chat/pending_room_ids.h"
#include "providers/assistant/assistant_home_room.h"
#include "providers/chat/composer/composer_state_providers.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "services/api/api_service.h"
#include "support/fakes/fake_configured_agents_service.h"
#include "support/fixtures/own_assistant_known.h"
#include "support/wait_for_task.h"
#include "services/auth_http/send_withheld_exception.h"

#include <QCoreApplication>

namespace tolvik {
namespace {

// The operations of one account over the stand-in's thread creation, with
// the staged seats and the post as the test keeps them.
class ComposerSendOpsTest : public test::ChatCommandsBackendTest
{
protected:
    void SetUp() override
    {
        ChatCommandsBackendTest::SetUp();
        hooks->pendingThreadSeats = [this](const QString& id) { return seats.value(id); };
        hooks->pendingThreadTask = [](const QString&) { return std::optional<QString>(); };
        hooks->forgetPendingThread = [this](const QString& id) { seats.remove(id); };
        window.read(composerHintsProvider).setState({{draftId, QStringLiteral("Ask about the plan")}});
        seats.insert(draftId, {bob.userId});
    }

    ComposerSendOps ops()
    {
        ComposerSendOpsSources sources;
        sources.container = &window;
        sources.userId = alice.userId;
        sources.sameAccount = [this] { return accountChecks.isEmpty() || accountChecks.takeFirst(); };
        sources.hooks = hooks;
        sources.participants = [](QString) -> QCoro::Task<QList<ChatParticipant>> { co_return {}; };
        sources.api = &api;
        sources.queueText = [this](QString roomId, QString content, QString) -> QCoro::Task<void> {
            queued.append(roomId + QStringLiteral(": ") + content);
            co_return;
        };
        return makeComposerSendOps(std::move(sources));
    }
    ChatRoom draft() const
    {
        ChatRoom room;
        room.id = draftId;
        room.parentRoomId = roomId;
        room.inheritsMembership = false;
        return room;
    }
    QList<devbackend::HttpRequest> threadRequests()
    {
        return backend->requestsTo(QStringLiteral("/api/v1/chat/threads/standalone"), "POST");
    }

    StateContainer window;
    ApiService api{ApiService::Options{[this] { return std::optional<QString>(alice.accessToken); }, {}, nullptr}};
    std::shared_ptr<ComposerRouting::Hooks> hooks = std::make_shared<ComposerRouting::Hooks>();
    QString draftId = QString::fromLatin1(kPendingStandaloneRoomPrefix) + QStringLiteral("1");
    QMap<QString, QStringList> seats;
    QList<bool> accountChecks; // answers of the account check in turn; then true
    QStringList queued;
};

TEST_F(ComposerSendOpsTest, ADraftThreadIsMadePrivateWithItsSeatsListedAndItsStagingCleared)
{
    // The backend answers the new thread as a room record.
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/threads/standalone"),
                           devbackend::ScriptedAnswer::json(
                               200, Json{{"thread",
                                          {{"id", "thread-9"},
                                           {"name", "New conversation"},
                                           {"type", "group"},
                                           {"parent_room_id", roomId.toStdString()},
                                           {"created_at", "2026-12-01T10:00:00Z"},
                                           {"updated_at", "2026-12-01T10:00:00Z"}}}}));
    const std::optional<ChatRoom> thread = test::waitForTask(ops().createDraftThread(draft()));
    ASSERT_TRUE(thread);
    EXPECT_EQ(thread->id, QStringLiteral("thread-9"));
    EXPECT_EQ(thread->parentRoomId, roomId);
    ASSERT_EQ(threadRequests().size(), 1);
    EXPECT_EQ(bodyOf(threadRequests()[0]), (Json{{"parent_room_id", roomId.toStdString()},
                                                 {"private", true},
                                                 {"seat_actor_ids", {bob.userId.toStdString()}}}));
    EXPECT_TRUE(listedRoom(window.read(roomsNotifierProvider).state().chatRooms, thread->id));
    EXPECT_FALSE(seats.contains(draftId));
    EXPECT_TRUE(window.read(composerHintsProvider).state().isEmpty());

    // Without a parent there is nothing to make and nothing is asked.
    ChatRoom orphan = draft();
    orphan.parentRoomId.reset();
    EXPECT_EQ(test::waitForTask(ops().createDraftThread(orphan)), std::nullopt);
    EXPECT_EQ(threadRequests().size(), 1);
}

TEST_F(ComposerSendOpsTest, AThreadMadeWhileTheAccountChangedIsNotListedHere)
{
    accountChecks = {true, false}; // before the request, after it
    EXPECT_EQ(test::waitForTask(ops().createDraftThread(draft())), std::nullopt);
    EXPECT_EQ(threadRequests().size(), 1);
    EXPECT_TRUE(window.read(roomsNotifierProvider).state().chatRooms.isEmpty());
    EXPECT_TRUE(seats.contains(draftId));
    EXPECT_EQ(window.read(composerHintsProvider).state().size(), 1);
}

TEST_F(ComposerSendOpsTest, APostAfterAnAccountChangeIsRefusedAndTheSendSaysItCouldNotSend)
{
    ChatRoom home;
    home.id = roomId;
    window.read(assistantHomeRoomProvider).setState(home);
    ComposerRouter router(ops());
    accountChecks = {false};
    ComposerSent sent = test::waitForTask(router.send(QStringLiteral("hello")));
    QCoreApplication::processEvents();
    QString outcome = QStringLiteral("posted");
    try {
        test::waitForTask(sent.posted.task());
    } catch (const ComposerSendException& refusal) {
        outcome = refusal.message();
    }
    EXPECT_EQ(outcome, QStringLiteral("Couldn't send it."));
    EXPECT_TRUE(queued.isEmpty());
    accountChecks = {false};
    EXPECT_THROW(test::waitForTask(ops().post(roomId, QStringLiteral("x"), QStringLiteral("m1"))),
                 AccountChangedException);

    // The checks pass again: the text goes in.
    test::waitForTask(ops().post(roomId, QStringLiteral("x"), QStringLiteral("m2")));
    EXPECT_EQ(queued, QStringList{roomId + QStringLiteral(": x")});
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

TEST(ComposerStateProviders, AComposeRequestIsTakenOnlyByItsRoomAndOwnAgentsFollowTheirSources)
{
    StateContainer window;
    test::FakeConfiguredAgentsService agents;
    window.read(configuredAgentsServiceProvider).setState(&agents);
    auto& requests = window.read(externalComposeRequestProvider);
    ExternalComposeRequest request;
    request.content = QStringLiteral("Hi @[user:U1:Ann], see below");
    request.roomId = QStringLiteral("r1");
    request.sourceMessageId = QStringLiteral("m1");
    requests.setState(request);

    EXPECT_EQ(takeExternalComposeRequest(window, QStringLiteral("r2")), std::nullopt);
    EXPECT_EQ(requests.state(), request);
    EXPECT_EQ(window.read(composerAudienceProvider(QStringLiteral("r1"))).state(), std::nullopt);

    const std::optional<TakenComposeRequest> taken = takeExternalComposeRequest(window, QStringLiteral("r1"));
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->text, QStringLiteral("Hi @Ann, see below"));
    EXPECT_EQ(taken->audience, ComposerAudience::external);
    EXPECT_EQ(requests.state(), std::nullopt);
    EXPECT_EQ(window.read(composerAudienceProvider(QStringLiteral("r1"))).state(), ComposerAudience::external);

    auto& own = window.read(ownAgentIdsProvider);
    EXPECT_TRUE(own.state().isEmpty());
    test::knowOwnAssistant(window, QStringLiteral("wendo-1"));
    ConfiguredAgent personal;
    personal.actorId = QStringLiteral("a-personal");
    ConfiguredAgent team;
    team.actorId = QStringLiteral("a-team");
    team.kind = ConfiguredAgentKind::workspace;
    agents.server = {personal, team};
    test::waitForTask(window.read(configuredAgentsProvider).hydrate(QStringLiteral("u1"), std::nullopt));
    EXPECT_EQ(own.state(), (QSet<QString>{QStringLiteral("wendo-1"), QStringLiteral("a-personal")}));

    window.read(composerHintsProvider).setState({{QStringLiteral("d1"), QStringLiteral("Ask away")}});
    EXPECT_EQ(window.read(composerHintProvider(QStringLiteral("d1"))).state(), QStringLiteral("Ask away"));
    EXPECT_EQ(window.read(composerHintProvider(QStringLiteral("d2"))).state(), std::nullopt);
}

} // namespace
} // namespace tolvik
