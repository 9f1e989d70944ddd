#include "api_context.h"
#include "core/config/app_constants.h"
#include "models/common/record_json.h"
#include "services/agents/connected_agents_service.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/hosted_sign_in_setup.h"
#include "services/auth_http/dio_request.h"
#include "services/auth_http/dio_service.h"
#include "services/backend/backend_api_exception.h"
#include "services/http/http_transport.h"
#include "store.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/requests_settled.h"
#include "support/wait_for_task.h"
#include "utils/async/async_errors.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include "support/process_tokens.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QTemporaryDir>

namespace tolvik {
namespace {

template<typename T>
std::exception_ptr connectedFailureOf(QCoro::Task<T> task)
{
    try {
        test::waitForTask(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The refusal's code, "other" for another failure, none on success.
template<typename T>
std::optional<QString> connectedRefusalCode(QCoro::Task<T> task)
{
    try {
        test::waitForTask(std::move(task));
    } catch (const BackendApiException& error) {
        return QString::number(error.status().value_or(0)) + QLatin1Char(' ') + error.code();
    } catch (...) {
        // Any other failure is the answer "other".
        return QStringLiteral("other");
    }
    return std::nullopt;
}

template<typename E, typename T>
bool connectedFailsWith(QCoro::Task<T> task)
{
    try {
        test::waitForTask(std::move(task));
    } catch (const E&) {
        return true;
    } catch (...) {
        // Another failure is not the one asked for.
        return false;
    }
    return false;
}

// Ana, signed in against the stand-in.
class ConnectedAgentsServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        ana = backend.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        auth = installHostedSignIn(backend.baseUrl().toString(), backend.anonKey(), owner);
        test::waitForTask(auth->signInWithPassword(ana.email, ana.password));
    }
    void TearDown() override
    {
        test::settleRequests();
        delete owner;
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    Json lastBody(const QString& path)
    {
        const auto requests = backend->requestsTo(path);
        return requests.isEmpty() ? Json() : Json::parse(requests.last().body.toStdString());
    }

    test::DevBackendFixture backend;
    test::DevBackendAccount ana;
    QObject* owner = new QObject;
    HostedAuthClient* auth = nullptr;
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    ConnectedAgentsService service{std::make_shared<DioService>(DioService::defaultOptions(), nullptr, test::shownDioTokens()), &prefs};
    const QString root = QStringLiteral("/api/v1/connected-agents");
};

TEST_F(ConnectedAgentsServiceTest, IssuesAgentsAndKeysAndOnlyThePrefixComesBack)
{
    EXPECT_TRUE(test::waitForTask(service.list()).isEmpty());

    const IssuedAgentKey agent = test::waitForTask(
        service.createAgent(QStringLiteral("Coder"), {QStringLiteral("brisko:read"), QStringLiteral("brisko:message")}));
    EXPECT_EQ(lastBody(root), Json::parse(R"({"name": "Coder", "scopes": ["brisko:read", "brisko:message"]})"));
    const devbackend::HttpRequest sent = backend->requestsTo(root, "POST").last();
    EXPECT_EQ(sent.header("content-type"), "application/json");
    EXPECT_TRUE(sent.header("authorization").startsWith("Bearer "));
    EXPECT_FALSE(agent.secret.isEmpty());

    const IssuedAgentKey key = test::waitForTask(service.createKey(agent.actorId, QString(), {QStringLiteral("brisko:read")}));
    EXPECT_EQ(lastBody(root + QLatin1Char('/') + agent.actorId + QStringLiteral("/keys")),
              Json::parse(R"({"name": "", "scopes": ["brisko:read"]})"));
    EXPECT_EQ(key.actorId, agent.actorId);

    const QList<ConnectedAgent> listed = test::waitForTask(service.list());
    ASSERT_EQ(listed.size(), 1);
    ASSERT_EQ(listed[0].credentials.size(), 2);
    EXPECT_EQ(listed[0].name, QStringLiteral("Coder"));
    EXPECT_EQ(listed[0].credentials[1].id, key.credentialId);
    // The stand-in keeps and lists only a prefix of each key.
    EXPECT_TRUE(agent.secret.startsWith(listed[0].credentials[0].prefix));
    EXPECT_LT(listed[0].credentials[0].prefix.size(), agent.secret.size());
    const QString stored = backend->store().meta(QStringLiteral("connected_agents:") + ana.userId).value_or(QString());
    EXPECT_FALSE(stored.contains(agent.secret));
    EXPECT_FALSE(stored.contains(key.secret));

    test::waitForTask(service.revokeCredential(key.credentialId));
    EXPECT_EQ(test::waitForTask(service.list())[0].credentials.size(), 1);
    test::waitForTask(service.disconnect(agent.actorId));
    EXPECT_TRUE(test::waitForTask(service.list()).isEmpty());
    // Gone means gone: a second disconnect is refused.
    EXPECT_NE(connectedFailureOf(service.disconnect(agent.actorId)), nullptr);
}

TEST_F(ConnectedAgentsServiceTest, AnIdThatIsNotOneSegmentFailsWithoutARequest)
{
    backend->clearRequestLog();
    for (const QString& id : {QStringLiteral("a/b"), QStringLiteral(".."), QString()}) {
        EXPECT_EQ(connectedRefusalCode(service.revokeCredential(id)), QStringLiteral("404 not_found"));
        EXPECT_EQ(connectedRefusalCode(service.disconnect(id)), QStringLiteral("404 not_found"));
        EXPECT_EQ(connectedRefusalCode(service.createKey(id, QString(), {QStringLiteral("brisko:read")})),
                  QStringLiteral("404 not_found"));
    }
    EXPECT_TRUE(backend->requestLog().isEmpty());
}

TEST_F(ConnectedAgentsServiceTest, ReplyShapesOtherThanTheContractFail)
{
    devbackend::ScriptedAnswer object;
    object.body = R"({"items": []})";
    backend->overrideRoute("GET", root, object);
    EXPECT_TRUE(connectedFailsWith<RecordFormatError>(service.list()));

    devbackend::ScriptedAnswer noSecret;
    noSecret.status = 201;
    noSecret.body = R"({"actor_id": "a", "credential_id": "c"})";
    backend->overrideRoute("POST", root, noSecret);
    EXPECT_TRUE(connectedFailsWith<RecordFormatError>(service.createAgent(QStringLiteral("x"), {QStringLiteral("brisko:read")})));

    devbackend::ScriptedAnswer refused;
    refused.status = 422;
    refused.body = R"({"detail": "Name taken"})";
    backend->overrideRoute("POST", root, refused);
    const std::exception_ptr failure = connectedFailureOf(service.createAgent(QStringLiteral("x"), {QStringLiteral("brisko:read")}));
    ASSERT_NE(failure, nullptr);
    const auto* clientError = failureAs<DioException>(failure);
    ASSERT_NE(clientError, nullptr) << "not the client's error";
    ASSERT_TRUE(clientError->response());
    EXPECT_EQ(clientError->response()->status, 422);

    devbackend::ScriptedAnswer empty;
    empty.body = "";
    backend->overrideRoute("GET", root, empty);
    EXPECT_TRUE(test::waitForTask(service.list()).isEmpty());
}

TEST_F(ConnectedAgentsServiceTest, TheLocalCopyIsPerUserAndAnUnreadableOneReadsAsNone)
{
    EXPECT_EQ(ConnectedAgentsService::cacheKey(QStringLiteral("u1")), QStringLiteral("connected_agents_v1_u1"));
    EXPECT_EQ(service.readCache(QStringLiteral("u1")), std::nullopt);
    ConnectedAgent agent;
    agent.actorId = QStringLiteral("a1");
    agent.credentials.append(AgentCredential{QStringLiteral("c1"), {}, QStringLiteral("ci"), QStringLiteral("tk_9"),
                                             {QStringLiteral("brisko:read")}, {}, {}, {}, {}, Instant::fromSeconds(100)});
    service.writeCache(QStringLiteral("u1"), {agent});
    EXPECT_EQ(service.readCache(QStringLiteral("u1")), (QList<ConnectedAgent>{agent}));
    EXPECT_EQ(service.readCache(QStringLiteral("u2")), std::nullopt);
    for (const char* stored : {"not json", R"({"actor_id": "a"})", R"([{"name": "no id"}])"}) {
        prefs.setString(ConnectedAgentsService::cacheKey(QStringLiteral("u1")), QString::fromUtf8(stored));
        EXPECT_EQ(service.readCache(QStringLiteral("u1")), std::nullopt) << stored;
    }
}

} // namespace
} // namespace tolvik
