#include "core/config/app_constants.h"
#include "providers/assistant/assistant_home_room.h"
#include "providers/assistant/assistant_wake.h"
#include "providers/assistant/gateway_connect.h"
#include "providers/assistant/own_assistant.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/api/api_service.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/hosted_sign_in_setup.h"
#include "services/auth/session_manager.h"
#include "services/chat/chat_service.h"
#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/fixtures/scratch_chat_database.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik {

namespace {

inline const Provider<ValueNotifier<std::optional<QString>>> ownAssistantTestUserProvider{
    "ownAssistantTestUserProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(); }};
inline const Provider<ValueNotifier<std::optional<QString>>> ownAssistantTestTeamProvider{
    "ownAssistantTestTeamProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(); }};

const QString kHomePath = QStringLiteral("/api/v1/chat/assistant-home");

} // namespace

// Ana is signed in to the stand-in and works in Acme; the window's gateway
// openings and inbox events are driven by hand, the rosters recorded.
class OwnAssistantTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        ana = backend.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        team = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ana.userId);
        auth = installHostedSignIn(backend.baseUrl().toString(), backend.anonKey(), owner);
        test::waitForTask(auth->signInWithPassword(ana.email, ana.password));
        // Ana's own backend client, as her account session has it.
        ApiService::Options calls;
        calls.token = [token = ana.accessToken] { return std::optional<QString>(token); };
        api = std::make_unique<ApiService>(std::move(calls));
        // Renames go out as Ana, with the token of her sign-in.
        ChatService::Options chatOptions;
        chatOptions.currentToken = [this]() -> std::optional<QString> {
            const std::optional<AuthSession> current = auth->currentSession();
            return current ? std::optional<QString>(current->accessToken) : std::nullopt;
        };
        chatOptions.signedInUserId = [this] { return std::optional<QString>(ana.userId); };
        chatOptions.transport = &HttpTransport::instance();
        chatOptions.chatCache = chatDatabase.get();
        chat = std::make_unique<ChatService>(std::move(chatOptions));

        GatewayConnect connect{[this](std::function<void()> callback) {
            openHooks.push_back(std::move(callback));
            return std::function<void()>([] {});
        }};
        AssistantHomeEvents events{[this](std::function<void(int)> sink) {
            eventSink = std::move(sink);
            return std::function<void()>([this] { eventSink = nullptr; });
        }};
        AssistantRosterLabels labels;
        labels.relabel = [this](const QString& id, const QString& name) { relabelled.append(id + QLatin1Char('=') + name); };
        labels.persist = [this](const QString& id, const QString& name) { persisted.append(id + QLatin1Char('=') + name); };
        labels.roster = [this](const QString&) { return homeRoster; };
        scope = std::make_unique<StateContainer>(
            window, std::vector<ProviderOverride>{
                        ownUserIdProvider.overrideWith([](Watch& w) { return w.watch(ownAssistantTestUserProvider); }),
                        activeWorkspaceTeamIdProvider.overrideWith(
                            [](Watch& w) { return w.watch(ownAssistantTestTeamProvider); }),
                        signedInUserNameProvider.overrideWithValue(QStringLiteral("Ana")),
                        gatewayConnectProvider.overrideWithValue(connect),
                        assistantHomeEventsProvider.overrideWithValue(events),
                        assistantHomeCallProvider.overrideWithValue(AssistantHomeCall{
                            [this](std::optional<QString> teamId) { return api->getAssistantHome(std::move(teamId)); }}),
                        assistantRosterLabelsProvider.overrideWithValue(labels),
                        ownAssistantProvider.overrideWith([this](StateContainer& c) {
                            return std::make_unique<OwnAssistantNotifier>(c, &sessions);
                        }),
                        assistantRenameCallProvider.overrideWith([this](StateContainer&) {
                            return std::make_unique<ValueNotifier<AssistantRenameCall>>(AssistantRenameCall{
                                [this](QString actorId, QString name) {
                                    return chat->renameActor(std::move(actorId), std::move(name));
                                }});
                        }),
                        assistantWakeProvider.overrideWith([this](StateContainer& c) {
                            return std::make_unique<AssistantWakeNotifier>(c, &sessions);
                        }),
                        assistantHomeRoomProvider.overrideWith([this](StateContainer& c) {
                            return std::make_unique<AssistantHomeRoomNotifier>(c, &sessions);
                        }),
                        rememberedAssistantHomeIdProvider.overrideWith([this](StateContainer& c) {
                            return std::make_unique<RememberedAssistantHomeIdNotifier>(c, &sessions);
                        }),
                        ownAssistantHomeIdProvider.inScope(),
                        ownAssistantStoredNameProvider.inScope(),
                        ownAssistantDisplayNameProvider.inScope(),
                    });
    }
    void TearDown() override
    {
        scope.reset();
        chat.reset();
        delete owner;
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    void signIn(std::optional<QString> teamId = std::nullopt)
    {
        scope->read(ownAssistantTestTeamProvider).setState(teamId ? teamId : std::optional<QString>(team));
        scope->read(ownAssistantTestUserProvider).setState(ana.userId);
    }
    OwnAssistantNotifier& own() { return scope->read(ownAssistantProvider); }
    const OwnAssistantState& now() { return own().state(); }
    QString shown() { return scope->read(ownAssistantDisplayNameProvider).state(); }
    // The real home (which makes Ana's assistant in the stand-in), observed.
    Json fetchHome()
    {
        const AssistantHomeCall call = scope->read(assistantHomeCallProvider).state();
        const Json home = test::waitForTask(call.fetch(team));
        own().observeHome(home, own().generation());
        return home;
    }
    QString actorPath(const QString& actorId) const { return QStringLiteral("/api/v1/chat/actors/") + actorId; }
    QStringList sentNames(const QString& actorId)
    {
        QStringList names;
        for (const devbackend::HttpRequest& r : backend->requestsTo(actorPath(actorId), "PATCH"))
            names.append(QString::fromStdString(Json::parse(r.body.toStdString())["display_name"].get<std::string>()));
        return names;
    }

    test::FakeClock clock;
    test::DevBackendFixture backend;
    test::DevBackendAccount ana;
    QString team;
    QObject* owner = new QObject;
    HostedAuthClient* auth = nullptr;
    std::unique_ptr<ApiService> api;
    test::ScratchChatDatabase chatDatabase;
    std::unique_ptr<ChatService> chat;
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    SessionManager sessions{&prefs};
    StateContainer window;
    std::unique_ptr<StateContainer> scope;
    std::vector<std::function<void()>> openHooks;
    std::function<void(int)> eventSink;
    QStringList relabelled;
    QStringList persisted;
    QList<ChatParticipant> homeRoster;
};

TEST_F(OwnAssistantTest, WithoutStoredAssistantOrNetworkTheOwnerSeesMyWendo)
{
    EXPECT_EQ(shown(), QStringLiteral("My Wendo"));
    signIn();
    EXPECT_EQ(now(), OwnAssistantState{});
    EXPECT_EQ(shown(), QStringLiteral("My Wendo"));
    // Nothing known yet: a refresh does not ask, resolving does.
    test::waitForTask(own().refreshChosenName());
    EXPECT_TRUE(backend->requestsTo(kHomePath).isEmpty());
}

TEST_F(OwnAssistantTest, HydratesFromStorageAndForgetsAnUndecodableRecord)
{
    sessions.saveOwnAssistant(ana.userId, Json::parse(R"({"actor_id":"a-7","display_name":"Pixel","agent_type":"sales_ops"})"));
    signIn();
    ASSERT_TRUE(now().assistant);
    EXPECT_EQ(now().assistant->actorId, QStringLiteral("a-7"));
    EXPECT_EQ(shown(), QStringLiteral("Pixel"));

    // Another user: a fresh start, and a stored record without an actor id is ignored.
    sessions.saveOwnAssistant(QStringLiteral("bo"), Json::parse(R"({"display_name":"Ghost"})"));
    scope->read(ownAssistantTestUserProvider).setState(QStringLiteral("bo"));
    EXPECT_EQ(now(), OwnAssistantState{});
    EXPECT_EQ(own().generation(), 0);
}

TEST_F(OwnAssistantTest, HomeResponsesSetTheActorAndTheChosenName)
{
    signIn();
    // The home room provider loads it, remembers its id and teaches the holder.
    EXPECT_TRUE(test::pumpUntil([&] { return scope->read(assistantHomeRoomProvider).state().has_value(); }));
    const Json home = test::waitForTask(scope->read(assistantHomeCallProvider).state().fetch(team));
    const QString actorId = *primaryAgentActorIdOf(home);
    EXPECT_EQ(scope->read(ownAssistantHomeIdProvider).state(), scope->read(assistantHomeRoomProvider).state()->id);
    EXPECT_EQ(sessions.getAssistantHome(team), scope->read(assistantHomeRoomProvider).state()->id);
    ASSERT_EQ(now().actorId(), actorId);
    // No chosen name: the owner-attributed name is stored, the owner sees "My Wendo".
    EXPECT_EQ(now().assistant->displayName, QStringLiteral("Ana's Wendo"));
    EXPECT_EQ(shown(), QStringLiteral("My Wendo"));
    EXPECT_EQ(OwnAssistant::fromJson(*sessions.getOwnAssistant(ana.userId))->displayName, QStringLiteral("Ana's Wendo"));

    const int generation = own().generation();
    struct Case
    {
        const char* what;
        Json home;
        std::optional<QString> stored;
    };
    Json chosen = home;
    chosen["agent_custom_name"] = "  Pixel ";
    Json caseOnly = home;
    caseOnly["agent_custom_name"] = QStringLiteral("ANA\u2019S    wendo").toStdString();
    Json withoutKey = home;
    withoutKey.erase("agent_custom_name");
    Json blank = home;
    blank["agent_custom_name"] = "   ";
    Json noActor = chosen;
    noActor["metadata"]["assistant_home"].erase("primary_agent_actor_id");
    noActor["agent_custom_name"] = "Ignored";
    Json otherActor = chosen;
    otherActor["metadata"]["assistant_home"]["primary_agent_actor_id"] = "";
    const Case cases[] = {
        {"chosen", chosen, "Pixel"},
        {"no key leaves the name", withoutKey, "Pixel"},
        {"no actor id changes nothing", noActor, "Pixel"},
        {"empty actor id changes nothing", otherActor, "Pixel"},
        {"blank gives the owner-attributed name", blank, "Ana's Wendo"},
        {"a default in other letters and blanks", caseOnly, QStringLiteral("ANA\u2019S    wendo")},
    };
    for (const Case& c : cases) {
        own().observeHome(c.home, generation);
        EXPECT_EQ(now().assistant->displayName, c.stored) << c.what;
    }
    EXPECT_EQ(shown(), QStringLiteral("My Wendo"));
    EXPECT_EQ(relabelled.last(), actorId + QStringLiteral("=My Wendo"));
    EXPECT_TRUE(persisted.contains(actorId + QStringLiteral("=Pixel")));
}

TEST_F(OwnAssistantTest, EventsAndGatewayOpeningsRefetchTheChosenName)
{
    signIn();
    const Json home = fetchHome();
    const QString actorId = *primaryAgentActorIdOf(home);
    ASSERT_TRUE(test::pumpUntil([&] { return now().actorId() == actorId; }));
    ASSERT_TRUE(eventSink);
    ASSERT_EQ(openHooks.size(), 1u);
    const qsizetype before = backend->requestsTo(kHomePath).size();

    // The owner renamed it elsewhere; the inbox says so.
    backend->overrideRoute("GET", kHomePath, devbackend::ScriptedAnswer::json(200, [&] {
        Json changed = home;
        changed["agent_custom_name"] = "Nova";
        return changed;
    }()));
    eventSink(0);
    ASSERT_TRUE(test::pumpUntil([&] { return shown() == QStringLiteral("Nova"); }));

    backend->overrideRoute("GET", kHomePath, devbackend::ScriptedAnswer::json(200, [&] {
        Json changed = home;
        changed["agent_custom_name"] = "Orbit";
        return changed;
    }()));
    openHooks.front()();
    ASSERT_TRUE(test::pumpUntil([&] { return shown() == QStringLiteral("Orbit"); }));
    EXPECT_EQ(backend->requestsTo(kHomePath).size(), before + 2);

    // A failed refetch changes nothing.
    backend->overrideRoute("GET", kHomePath, devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    test::waitForTask(own().refreshChosenName());
    EXPECT_EQ(shown(), QStringLiteral("Orbit"));
}

TEST_F(OwnAssistantTest, ResolvesTheActorIdThroughTheHomeOnlyWhenUnknown)
{
    signIn();
    // The home room provider's own load is held back so resolving asks itself.
    backend->overrideRoute("GET", kHomePath, devbackend::ScriptedAnswer::json(503, Json{{"detail", "busy"}}));
    EXPECT_TRUE(test::pumpUntil([&] { return scope->read(assistantHomeRoomProvider).error().has_value(); }));
    EXPECT_EQ(scope->read(assistantHomeRoomProvider).error(), QStringLiteral("busy"));
    EXPECT_EQ(scope->read(ownAssistantHomeIdProvider).state(), std::nullopt);

    const std::optional<QString> resolved = test::waitForTask(own().resolveActorId());
    ASSERT_TRUE(resolved);
    EXPECT_EQ(now().actorId(), resolved);
    const qsizetype asked = backend->requestsTo(kHomePath).size();
    EXPECT_EQ(test::waitForTask(own().resolveActorId()), resolved);
    EXPECT_EQ(backend->requestsTo(kHomePath).size(), asked);

    // A retry loads the home again and yields its id.
    const std::optional<QString> homeId = test::waitForTask(retryAssistantHome(*scope));
    ASSERT_TRUE(homeId);
    EXPECT_EQ(scope->read(ownAssistantHomeIdProvider).state(), homeId);
    EXPECT_EQ(scope->read(assistantHomeRoomProvider).error(), std::nullopt);
}

TEST_F(OwnAssistantTest, RenamesQueueOnlyTheNewestWaitingName)
{
    signIn();
    const QString actorId = *primaryAgentActorIdOf(fetchHome());
    ASSERT_TRUE(test::pumpUntil([&] { return now().actorId() == actorId; }));

    QCoro::Task<void> first = own().rename(QStringLiteral(" Pixel "));
    EXPECT_EQ(now().renameStatus, AssistantRenameStatus::saving);
    EXPECT_EQ(now().pendingName, QStringLiteral("Pixel"));
    EXPECT_EQ(shown(), QStringLiteral("Pixel"));
    EXPECT_EQ(relabelled.last(), actorId + QStringLiteral("=Pixel"));
    QCoro::Task<void> second = own().rename(QStringLiteral("Nova"));
    QCoro::Task<void> third = own().rename(QStringLiteral("Orbit"));
    EXPECT_EQ(shown(), QStringLiteral("Orbit"));
    // Invalid names are not taken.
    test::waitForTask(own().rename(QString(61, QLatin1Char('x'))));
    EXPECT_EQ(now().pendingName, QStringLiteral("Orbit"));

    test::waitForTask(std::move(first));
    test::waitForTask(std::move(second));
    test::waitForTask(std::move(third));
    EXPECT_EQ(sentNames(actorId), (QStringList{"Pixel", "Orbit"}));
    EXPECT_EQ(now(), (OwnAssistantState{OwnAssistant{actorId, QStringLiteral("Orbit"), QStringLiteral("wendo")},
                                        std::nullopt, AssistantRenameStatus::idle, std::nullopt}));
    EXPECT_TRUE(persisted.contains(actorId + QStringLiteral("=Pixel")));
    EXPECT_EQ(OwnAssistant::fromJson(*sessions.getOwnAssistant(ana.userId))->displayName, QStringLiteral("Orbit"));

    // Saving the same name again sends nothing.
    test::waitForTask(own().rename(QStringLiteral("Orbit")));
    EXPECT_EQ(sentNames(actorId).size(), 2);
    // The stand-in now reports the chosen name with its home.
    EXPECT_EQ(fetchHome()["agent_custom_name"], "Orbit");
}

TEST_F(OwnAssistantTest, AnAnswerWithoutANameConfirmsTheSentOne)
{
    signIn();
    const QString actorId = *primaryAgentActorIdOf(fetchHome());
    ASSERT_TRUE(test::pumpUntil([&] { return now().actorId() == actorId; }));
    backend->overrideRoute("PATCH", actorPath(actorId), devbackend::ScriptedAnswer::json(200, Json::object()));
    test::waitForTask(own().rename(QStringLiteral("Pixel")));
    EXPECT_EQ(now().assistant->displayName, QStringLiteral("Pixel"));
    EXPECT_EQ(now().renameStatus, AssistantRenameStatus::idle);

    // A name that is not text is no confirmation.
    backend->overrideRoute("PATCH", actorPath(actorId), devbackend::ScriptedAnswer::json(200, Json{{"display_name", 5}}));
    test::waitForTask(own().rename(QStringLiteral("Nova")));
    EXPECT_EQ(now().renameStatus, AssistantRenameStatus::failed);
    EXPECT_EQ(now().assistant->displayName, QStringLiteral("Pixel"));
}

TEST_F(OwnAssistantTest, AFailedRenameRollsBackKeepsTheNameAndRetries)
{
    signIn();
    const QString actorId = *primaryAgentActorIdOf(fetchHome());
    ASSERT_TRUE(test::pumpUntil([&] { return now().actorId() == actorId; }));
    test::waitForTask(own().rename(QStringLiteral("Pixel")));

    backend->overrideRoute("PATCH", actorPath(actorId),
                           devbackend::ScriptedAnswer::json(409, Json{{"detail", "That name is taken."}}));
    test::waitForTask(own().rename(QStringLiteral("Nova")));
    EXPECT_EQ(now(), (OwnAssistantState{OwnAssistant{actorId, QStringLiteral("Pixel"), QStringLiteral("wendo")},
                                        QStringLiteral("Nova"), AssistantRenameStatus::failed,
                                        QStringLiteral("That name is taken.")}));
    EXPECT_EQ(shown(), QStringLiteral("Pixel"));
    EXPECT_EQ(relabelled.last(), actorId + QStringLiteral("=Pixel"));

    // The same name again retries it.
    test::waitForTask(own().rename(QStringLiteral("Nova")));
    EXPECT_EQ(sentNames(actorId), (QStringList{"Pixel", "Nova", "Nova"}));
    EXPECT_EQ(now().renameStatus, AssistantRenameStatus::idle);
    EXPECT_EQ(shown(), QStringLiteral("Nova"));
}

TEST_F(OwnAssistantTest, AChosenNameFetchedBeforeAnAcceptedRenameIsIgnored)
{
    signIn();
    const Json home = fetchHome();
    const QString actorId = *primaryAgentActorIdOf(home);
    ASSERT_TRUE(test::pumpUntil([&] { return now().actorId() == actorId; }));

    Json stale = home;
    stale["agent_custom_name"] = "Old Name";
    devbackend::ScriptedAnswer later = devbackend::ScriptedAnswer::json(200, stale);
    later.delayMs = 1000;
    backend->overrideRoute("GET", kHomePath, later);
    const qsizetype asked = backend->requestsTo(kHomePath).size();
    QCoro::Task<void> refresh = own().refreshChosenName();
    ASSERT_TRUE(test::pumpUntil([&] { return backend->requestsTo(kHomePath).size() > asked; }));

    test::waitForTask(own().rename(QStringLiteral("Fresh")));
    clock.advanceMs(1000);
    test::waitForTask(std::move(refresh));
    EXPECT_EQ(shown(), QStringLiteral("Fresh"));

    // One arriving while a rename is in flight is ignored too.
    QCoro::Task<void> renaming = own().rename(QStringLiteral("Fresher"));
    own().observeChosenName(actorId, Json("Old Name"), own().generation());
    EXPECT_EQ(now().pendingName, QStringLiteral("Fresher"));
    test::waitForTask(std::move(renaming));
    EXPECT_EQ(shown(), QStringLiteral("Fresher"));
}

TEST_F(OwnAssistantTest, ARenameAnsweredAfterSignOutIsDropped)
{
    signIn();
    const QString actorId = *primaryAgentActorIdOf(fetchHome());
    ASSERT_TRUE(test::pumpUntil([&] { return now().actorId() == actorId; }));
    devbackend::ScriptedAnswer later = devbackend::ScriptedAnswer::json(200, Json{{"display_name", "Pixel"}});
    later.delayMs = 500;
    backend->overrideRoute("PATCH", actorPath(actorId), later);
    QCoro::Task<void> renaming = own().rename(QStringLiteral("Pixel"));
    ASSERT_TRUE(test::pumpUntil([&] { return !backend->requestsTo(actorPath(actorId), "PATCH").isEmpty(); }));
    const QStringList persistedBefore = persisted;

    scope->read(ownAssistantTestUserProvider).setState(std::nullopt);
    EXPECT_EQ(now(), OwnAssistantState{});
    clock.advanceMs(500);
    test::waitForTask(std::move(renaming));
    EXPECT_EQ(now(), OwnAssistantState{});
    EXPECT_EQ(persisted, persistedBefore);
    EXPECT_EQ(OwnAssistant::fromJson(*sessions.getOwnAssistant(ana.userId))->displayName, QStringLiteral("Ana's Wendo"));
}

TEST_F(OwnAssistantTest, AMetAssistantReplacesTheKnownOneAndItsRenameState)
{
    signIn();
    own().observeActorId(QStringLiteral("a-1"), QStringLiteral("sales_ops"));
    EXPECT_EQ(shown(), QStringLiteral("My Sales Ops"));
    own().observeActorId(QStringLiteral("a-1"), QStringLiteral("wendo")); // the known one: nothing changes
    EXPECT_EQ(now().assistant->agentType, QStringLiteral("sales_ops"));
    own().observeActorId(QStringLiteral("a-2"));
    EXPECT_EQ(now().assistant, (OwnAssistant{QStringLiteral("a-2"), std::nullopt, QStringLiteral("wendo")}));
    EXPECT_EQ(OwnAssistant::fromJson(*sessions.getOwnAssistant(ana.userId))->actorId, QStringLiteral("a-2"));

    // The home roster names it while nothing else does.
    ChatParticipant seat;
    seat.id = QStringLiteral("a-2");
    seat.name = QStringLiteral("Roster Name");
    homeRoster = {seat};
    EXPECT_EQ(OwnAssistantNotifier::storedNameOf(now(), homeRoster), QStringLiteral("Roster Name"));
}

} // namespace tolvik
