#include "api_context.h"
#include "models/common/record_json.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/hosted_sign_in_setup.h"
#include "services/auth_http/dio_service.h"
#include "services/backend/backend_api_exception.h"
#include "services/connectors/github_app_service.h"
#include "services/mail/mail_message_service.h"
#include "services/ways_in/ways_in_service.h"
#include "store.h"
#include "support/fixtures/contacts_backend_fixture.h"
#include "support/wait_for_task.h"
#include "utils/async/async_errors.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include "support/process_tokens.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik {

namespace {

// "me" owns the Acme workspace and its room "Sales"; mail addresses are seeded per test.
class WaysInServiceTest : public ::testing::Test, protected test::ContactsBackendSession
{
protected:
    void SetUp() override
    {
        acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me.userId);
        room = backend->createRoom(QStringLiteral("group"), QStringLiteral("Sales"), acme, me.userId, {me.userId});
    }

    Json lastBody(const QString& path)
    {
        const auto requests = backend->requestsTo(path);
        return requests.isEmpty() ? Json() : Json::parse(requests.last().body.toStdString());
    }

    template <typename T>
    static std::exception_ptr failureOf(QCoro::Task<T> task)
    {
        try {
            test::waitForTask(std::move(task));
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    MailMessageService mail{std::make_shared<DioService>(DioService::defaultOptions(), nullptr, test::shownDioTokens())};
    GitHubAppService github{[this] {
        GitHubAppService::Deps deps;
        deps.accessToken = tokens();
        return deps;
    }()};
    WaysInService service{tokens(), &mail, &github, &prefs};
    QString acme, room;
};

bool waysInIsNotFound(std::exception_ptr error)
{
    const auto* refusal = failureAs<BackendApiException>(error);
    return refusal && refusal->code() == QLatin1String("not_found") && refusal->status() == 404;
}


TEST_F(WaysInServiceTest, SourcesLiveThroughCreateRotateConfigureAndDisable)
{
    const EventSource created =
        test::waitForTask(service.createSource(QStringLiteral("Webhook"), room, QStringLiteral("hook-abcd1234")));
    EXPECT_EQ(lastBody(QStringLiteral("/api/v1/event-sources")),
              Json::parse(R"({"room_id":")" + room.toStdString() + R"(","slug":"hook-abcd1234","display_name":"Webhook"})"));
    EXPECT_FALSE(created.accepting);
    EXPECT_TRUE(created.canManage);
    EXPECT_EQ(sourceKind(created), SourceKind::webhook);

    const SourceToken token = test::waitForTask(service.rotateSource(created.id));
    EXPECT_TRUE(token.hookUrl.contains(created.id));
    EXPECT_TRUE(token.source.accepting);
    EXPECT_EQ(token.source.tokenVersion, 1);

    Json settings = Json::object();
    settings["notify"] = true;
    settings["form"] = defaultFormSettings(QStringLiteral("Sales form")).toJson();
    const EventSource configured = test::waitForTask(service.configureSource(created.id, settings));
    EXPECT_TRUE(configured.notify());
    EXPECT_EQ(configured.form(), defaultFormSettings(QStringLiteral("Sales form")));
    EXPECT_EQ(sourceKind(configured), SourceKind::form);

    const EventSource disabled = test::waitForTask(service.disableSource(created.id));
    EXPECT_FALSE(disabled.accepting);
    const QList<EventSource> listed = test::waitForTask(service.listRoomSources(room));
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0], disabled);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/event-sources"), "GET").last().query,
              QStringLiteral("room_id=") + room);
}

TEST_F(WaysInServiceTest, SourceRecordsReadLooselyWhereAllowedAndStrictlyElsewhere)
{
    backend->overrideRoute("GET", QStringLiteral("/api/v1/event-sources"),
                           devbackend::ScriptedAnswer::json(200, Json::parse(R"({"items": [1, {
                               "id": "s1", "slug": "hook-x", "accepting": "yes", "token_version": 3.9,
                               "settings": "x"}, {"id": "s2", "can_manage": false, "settings": {"form": {"title": "T", "fields": "x"}}}]})")));
    const QList<EventSource> sources = test::waitForTask(service.listRoomSources(room));
    ASSERT_EQ(sources.size(), 2);
    EXPECT_TRUE(sources[0].canManage);
    EXPECT_FALSE(sources[0].accepting);
    EXPECT_EQ(sources[0].tokenVersion, 3);
    EXPECT_FALSE(sources[0].form());
    EXPECT_FALSE(sources[0].notify());
    EXPECT_FALSE(sources[1].canManage);
    EXPECT_EQ(sources[1].tokenVersion, 0);
    EXPECT_TRUE(sources[1].hasForm());
    EXPECT_FALSE(sources[1].form()) << "a malformed form reads as none, without throwing";

    // The record's JSON has its fourteen keys and reads back equal.
    const Json written = sources[1].toJson();
    EXPECT_EQ(written.size(), 14u);
    EXPECT_EQ(EventSource::fromJson(written), sources[1]);

    // A mistyped text, or "items" that is not a list, fails the operation.
    for (const char* body : {R"({"items": [{"id": 5}]})", R"({"items": {"id": "s"}})", R"([])"}) {
        backend->overrideRoute("GET", QStringLiteral("/api/v1/event-sources"),
                               devbackend::ScriptedAnswer::json(200, Json::parse(body)));
        EXPECT_TRUE(failureOf(service.listRoomSources(room))) << body;
    }
}

TEST_F(WaysInServiceTest, BadIdsNeverReachTheNetwork)
{
    backend->clearRequestLog();
    EXPECT_TRUE(waysInIsNotFound(failureOf(service.rotateSource(QStringLiteral("a/b")))));
    EXPECT_TRUE(waysInIsNotFound(failureOf(service.disableSource(QStringLiteral("..")))));
    EXPECT_TRUE(waysInIsNotFound(failureOf(service.configureSource(QString(), Json::object()))));
    EXPECT_TRUE(waysInIsNotFound(failureOf(service.getRoomIntake(QStringLiteral("r/1")))));
    EXPECT_TRUE(backend->requestLog().isEmpty());
}

TEST_F(WaysInServiceTest, IntakeBindsOnlyTheAddressIdAndReleasesWithAnEmptyPut)
{
    devbackend::standInPutMailAddress(
        backend->store(), Json{{"address_id", "addr-1"}, {"address", "desk@acme.io"}, {"display_name", "Desk"},
                               {"owner_team_id", acme.toStdString()}, {"managers", Json::array({me.userId.toStdString()})}});
    const QString path = QStringLiteral("/api/v1/chats/") + room + QStringLiteral("/intake");
    EXPECT_TRUE(test::waitForTask(service.getRoomIntake(room)).addresses.isEmpty());

    const RoomIntake bound = test::waitForTask(service.setRoomIntake(
        room, QStringLiteral("addr-1"),
        HostedIntakeAddress{QStringLiteral("inst"), QStringLiteral("sales"), QStringLiteral("mail.tolvik.test")}));
    EXPECT_EQ(lastBody(path), Json::parse(R"({"address_id":"addr-1"})"));
    ASSERT_EQ(bound.addresses.size(), 1);
    EXPECT_EQ(bound.addresses[0].address, QStringLiteral("desk@acme.io"));
    EXPECT_EQ(bound.roomId, room);

    const RoomIntake hosted = test::waitForTask(service.setRoomIntake(
        room, std::nullopt,
        HostedIntakeAddress{QStringLiteral("inst"), QStringLiteral("sales"), QStringLiteral("mail.tolvik.test")}));
    EXPECT_EQ(lastBody(path),
              Json::parse(R"({"create":{"installation_id":"inst","local_part":"sales","domain":"mail.tolvik.test"}})"));
    EXPECT_EQ(hosted.addresses.value(0).address, QStringLiteral("sales@mail.tolvik.test"));

    EXPECT_TRUE(test::waitForTask(service.releaseRoomIntake(room)).addresses.isEmpty());
    EXPECT_EQ(backend->requestsTo(path).last().method, QByteArray("PUT"));
    EXPECT_EQ(lastBody(path), Json::object());
    EXPECT_TRUE(test::waitForTask(service.getRoomIntake(room)).addresses.isEmpty());
}

TEST_F(WaysInServiceTest, IntakeCandidatesLeaveOutAgentsAddresses)
{
    for (const char* entry : {R"({"address_id": "a1", "address": "bot@acme.io", "owner_actor_kind": "agent"})",
                              R"({"address_id": "a2", "address": "desk@acme.io"})",
                              R"({"address_id": "a3", "address": "ana@acme.io", "owner_actor_kind": "human"})"}) {
        Json address = Json::parse(entry);
        address["managers"] = Json::array({me.userId.toStdString()});
        devbackend::standInPutMailAddress(backend->store(), address);
    }
    // The mail client refreshes through the hosted session, so sign in for real.
    std::unique_ptr<QObject> owner = std::make_unique<QObject>();
    HostedAuthClient* auth = installHostedSignIn(backend.baseUrl().toString(), backend.anonKey(), owner.get());
    test::waitForTask(auth->signInWithPassword(me.email, me.password));
    QStringList ids;
    for (const ManagedMailAddress& address : test::waitForTask(service.intakeCandidates()))
        ids << address.addressId;
    EXPECT_EQ(ids, (QStringList{QStringLiteral("a2"), QStringLiteral("a3")}));
}

TEST_F(WaysInServiceTest, HostedMailOfferNeedsDomainsAndTheInstalledTool)
{
    const QString tools = QStringLiteral("/api/v1/tools/installations");
    const QString config = QStringLiteral("/api/v1/mail/nylas/config");
    struct Case
    {
        const char* config;
        const char* tools;
        std::optional<QString> installation;
    };
    const Case cases[] = {
        {R"({"available": true, "domains": ["a.io", 3, "b.io"]})",
         R"({"tools": [{"slug": "tolvik-mail", "installation_id": "i1"}, 5, {"slug": "tolvik-mail", "installation_id": "i2"}]})",
         QStringLiteral("i2")},
        {R"({"available": true, "domains": []})", R"({"tools": [{"slug": "tolvik-mail", "installation_id": "i1"}]})",
         std::nullopt},
        {R"({"available": "true", "domains": ["a.io"]})",
         R"({"tools": [{"slug": "tolvik-mail", "installation_id": "i1"}]})", std::nullopt},
        {R"({"available": true, "domains": ["a.io"]})", R"({"tools": [{"slug": "tolvik-mail", "installation_id": ""}]})",
         std::nullopt},
        {R"({"available": true, "domains": ["a.io"]})", R"({"tools": [{"slug": "other", "installation_id": "x"}]})",
         std::nullopt},
    };
    for (const Case& c : cases) {
        backend->overrideRoute("GET", config, devbackend::ScriptedAnswer::json(200, Json::parse(c.config)));
        backend->overrideRoute("GET", tools, devbackend::ScriptedAnswer::json(200, Json::parse(c.tools)));
        const std::optional<HostedMailOffer> offer = test::waitForTask(service.hostedMailOffer(acme));
        EXPECT_EQ(offer ? std::optional<QString>(offer->installationId) : std::nullopt, c.installation) << c.tools;
        if (offer) {
            EXPECT_EQ(offer->domains, (QStringList{QStringLiteral("a.io"), QStringLiteral("b.io")}));
        }
    }
    EXPECT_EQ(backend->requestsTo(tools).last().query, QStringLiteral("scope=team&team_id=") + acme);

    // The stand-in's own answer: its default domain and the workspace's mail tool.
    const std::optional<HostedMailOffer> standIn = test::waitForTask(service.hostedMailOffer(acme));
    ASSERT_TRUE(standIn);
    EXPECT_EQ(standIn->domains, QStringList{QStringLiteral("mail.tolvik.test")});

    // Either request failing fails the offer.
    backend->overrideRoute("GET", tools, devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    EXPECT_TRUE(failureOf(service.hostedMailOffer(acme)));
}

TEST_F(WaysInServiceTest, GitHubInstallationsOfTheWorkspace)
{
    backend->overrideRoute("GET", QStringLiteral("/api/v1/github/installations"),
                           devbackend::ScriptedAnswer::json(200, Json::parse(R"({"configured": true, "can_manage": true,
                               "installations": [{"id": "g1", "installation_id": 77, "account_login": "acme", "suspended": "yes"}]})")));
    const GitHubInstallations scripted = test::waitForTask(service.githubInstallations(acme));
    EXPECT_TRUE(scripted.configured);
    ASSERT_EQ(scripted.installations.size(), 1);
    EXPECT_EQ(scripted.installations[0].installationId, 77);
    EXPECT_EQ(scripted.installations[0].accountType, QStringLiteral("User"));
    EXPECT_EQ(scripted.installations[0].repositorySelection, QStringLiteral("all"));
    EXPECT_FALSE(scripted.installations[0].suspended);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/github/installations")).last().query,
              QStringLiteral("team_id=") + acme);

    const GitHubInstallations live = test::waitForTask(github.fetchInstallations(acme));
    EXPECT_TRUE(live.canManage) << "the owner manages the app";
    EXPECT_TRUE(live.installations.isEmpty());
}

TEST_F(WaysInServiceTest, SnapshotsArePerUserAndRoomAndNeverFail)
{
    EXPECT_EQ(WaysInService::cacheKey(QStringLiteral("u1"), QStringLiteral("r1")), QStringLiteral("room_ways_in_v1_u1_r1"));
    EXPECT_EQ(WaysInService::cacheKey(QString(), QStringLiteral("r1")), QStringLiteral("room_ways_in_v1__r1"));
    EXPECT_FALSE(service.readCache(QStringLiteral("u1"), QStringLiteral("r1")));

    EventSource source;
    source.id = QStringLiteral("s1");
    source.slug = QStringLiteral("form-abcdefgh");
    source.settings = Json::parse(R"({"notify": true})");
    source.formUrl = QStringLiteral("https://api.tolvik.io/forms/a/b");
    const WaysInSnapshot snapshot{RoomIntake{QStringLiteral("r1"), {IntakeAddress{QStringLiteral("a"), QStringLiteral("a@x.io"), std::nullopt}}},
                                  QList<EventSource>{source}};
    service.writeCache(QStringLiteral("u1"), QStringLiteral("r1"), snapshot);
    EXPECT_EQ(service.readCache(QStringLiteral("u1"), QStringLiteral("r1")), snapshot);
    EXPECT_FALSE(service.readCache(QStringLiteral("u2"), QStringLiteral("r1"))) << "another account sees nothing";

    struct Case
    {
        const char* text;
        bool reads;
    };
    const Case cases[] = {
        {"not json", false},
        {"[1]", false},
        {R"({"intake": [], "sources": {"a": 1}})", true}, // both read as none
        {R"({"sources": [{"id": 5}]})", false},           // a type error inside
        {R"({"sources": [1, {"id": "s"}]})", true},
    };
    for (const Case& c : cases) {
        prefs.setString(WaysInService::cacheKey(QStringLiteral("u3"), QStringLiteral("r")), QString::fromUtf8(c.text));
        EXPECT_EQ(service.readCache(QStringLiteral("u3"), QStringLiteral("r")).has_value(), c.reads) << c.text;
    }
    EXPECT_EQ(service.readCache(QStringLiteral("u3"), QStringLiteral("r"))->sources->size(), 1);
}

} // namespace

} // namespace tolvik
