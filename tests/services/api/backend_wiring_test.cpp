#include "core/config/app_constants.h"
#include "services/backend/api_errors.h"
#include "services/api/api_service.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/process_sign_in.h"
#include "services/auth/hosted_sign_in_setup.h"
#include "services/auth/session_store.h"
#include "services/auth_http/dio_service.h"
#include "services/auth/base_supabase_service.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/http_test_server.h"
#include "support/process_tokens.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QObject>

namespace tolvik {

class BackendWiringTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        account = backend.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        auto ok = devbackend::ScriptedAnswer::json(200, Json{{"ok", true}});
        ok.times = 0;
        backend->overrideRoute("GET", QStringLiteral("/api/v1/probe"), ok);
    }
    void TearDown() override
    {
        delete owner;
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    HostedAuthClient* install()
    {
        return installHostedSignIn(backend.baseUrl().toString(), backend.anonKey(), owner);
    }

    test::DevBackendFixture backend;
    test::DevBackendAccount account;
    QObject* owner = new QObject;
};

namespace {

// The authenticated client fills in the token where a request asks for one.
DioRequest wiringAuthorized()
{
    DioRequest request;
    request.http.setHeader("Authorization", "Bearer placeholder");
    return request;
}

} // namespace

TEST_F(BackendWiringTest, OneHostedClientFeedsEveryBackendClientsToken)
{
    HostedAuthClient* client = install();
    ASSERT_TRUE(process_sign_in::ready());
    EXPECT_FALSE(process_sign_in::currentToken().has_value());
    EXPECT_FALSE(process_sign_in::userId().has_value());

    test::waitForTask(client->signInWithPassword(account.email, account.password));
    const QString token = client->currentSession()->accessToken;
    EXPECT_EQ(process_sign_in::currentToken(), std::optional<QString>(token));
    EXPECT_EQ(process_sign_in::currentToken(), std::optional<QString>(token));
    EXPECT_EQ(process_sign_in::userId(), std::optional<QString>(account.userId));

    // The JSON client, an ApiService over the process's sign-in (as the app's session makes it)
    // and the shared authenticated client all send the hosted session's token.
    backend->clearRequestLog();
    const ApiService api(ApiService::Options{process_sign_in::tokenSource()});
    test::waitForTask(BackendJsonClient(process_sign_in::tokenSource()).get(QStringLiteral("/probe")));
    test::waitForTask(api.getAssistantHome());
    test::waitForTask(DioService(DioService::defaultOptions(), nullptr, test::shownDioTokens()).get(QStringLiteral("/api/v1/probe"), {}, wiringAuthorized()));
    const auto log = backend->requestLog();
    ASSERT_EQ(log.size(), 3);
    for (const auto& request : log)
        EXPECT_EQ(request.bearerToken(), token.toUtf8()) << request.path.toStdString();

    // Signing out withdraws the token everywhere.
    test::waitForTask(client->signOut());
    EXPECT_FALSE(process_sign_in::currentToken().has_value());
    EXPECT_EQ(test::waitForTask([&api]() -> QCoro::Task<QString> {
                  try {
                      co_await api.getAssistantHome();
                  } catch (const ApiError& error) {
                      co_return error.message();
                  }
                  co_return QString();
              }()),
              QStringLiteral("Not signed in."));

    // When the owner goes, so do the process-wide hooks.
    delete owner;
    owner = nullptr;
    EXPECT_FALSE(process_sign_in::ready());
    EXPECT_FALSE(process_sign_in::currentToken().has_value());
}

TEST_F(BackendWiringTest, AuthenticatedClientFollowsTheOneBackendAddress)
{
    HostedAuthClient* client = install();
    test::waitForTask(client->signInWithPassword(account.email, account.password));

    // The address is read at each request, so a change of AppConstants is followed.
    test::DevBackendFixture second;
    auto ok = devbackend::ScriptedAnswer::json(200, Json{{"second", true}});
    second->overrideRoute("GET", QStringLiteral("/api/v1/probe"), ok);
    AppConstants::setBackendUrl(second.baseUrl().toString());
    const HttpResponse answer = test::waitForTask(DioService(DioService::defaultOptions(), nullptr, test::shownDioTokens()).get(QStringLiteral("/api/v1/probe"), {}, wiringAuthorized()));
    EXPECT_EQ(parseJson(QByteArrayView(answer.body)).value_or(Json()), (Json{{"second", true}}));
    EXPECT_EQ(second->requestsTo(QStringLiteral("/api/v1/probe")).size(), 1);
}

TEST_F(BackendWiringTest, RedirectToAnotherHostDropsTheAuthenticatedClientsToken)
{
    HostedAuthClient* client = install();
    test::waitForTask(client->signInWithPassword(account.email, account.password));
    test::HttpTestServer elsewhere;
    elsewhere.setHandler([](const test::HttpTestServer::Request&) {
        return test::HttpTestServer::Reply::json(200, R"({"landed":true})");
    });
    devbackend::ScriptedAnswer redirect;
    redirect.status = 302;
    redirect.headers = {{"Location", elsewhere.url(QStringLiteral("/landing")).toEncoded()}};
    backend->overrideRoute("GET", QStringLiteral("/api/v1/moved"), redirect);

    const HttpResponse answer = test::waitForTask(DioService(DioService::defaultOptions(), nullptr, test::shownDioTokens()).get(QStringLiteral("/api/v1/moved"), {}, wiringAuthorized()));
    EXPECT_EQ(answer.status, 200);
    ASSERT_EQ(elsewhere.requests().size(), 1);
    EXPECT_FALSE(elsewhere.requests()[0].hasHeader("Authorization"));
    // The first hop did carry it.
    EXPECT_FALSE(backend->requestsTo(QStringLiteral("/api/v1/moved")).value(0).bearerToken().isEmpty());
}

TEST_F(BackendWiringTest, BaseSupabaseServiceWrapsFailuresAndNamesTheUser)
{
    HostedAuthClient* client = install();
    const BaseSupabaseService service(client);
    try {
        service.currentUserId();
        ADD_FAILURE() << "signed out, yet a user id";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.toString(), QStringLiteral("Exception: User not authenticated"));
    }
    test::waitForTask(client->signInWithPassword(account.email, account.password));
    EXPECT_EQ(service.currentUserId(), account.userId);

    const int value = test::waitForTask(service.executeQuery<int>([]() -> QCoro::Task<int> { co_return 7; }));
    EXPECT_EQ(value, 7);
    try {
        test::waitForTask(service.executeQuery<void>([]() -> QCoro::Task<void> {
            throw std::runtime_error("row level security");
            co_return;
        }));
        ADD_FAILURE() << "the failure was lost";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("row level security"));
        EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("Exception: row level security"));
    }
}

} // namespace tolvik
