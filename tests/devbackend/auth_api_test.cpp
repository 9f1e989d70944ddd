#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "jwt.h"
#include "account/auth_service.h"
#include "password_hash.h"
#include "devbackend/wire_probes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {
namespace {

class AuthApiTest : public ::testing::Test
{
protected:
    QList<QPair<QByteArray, QByteArray>> keyed() const { return {{"apikey", server.anonKey().toUtf8()}, {"Content-Type", "application/json"}}; }
    HttpResult signIn(const QString& email, const QString& password)
    {
        return http.send("POST", QStringLiteral("/auth/v1/token?grant_type=password"),
                         QByteArray::fromStdString(Json{{"email", email.toStdString()}, {"password", password.toStdString()}}.dump()),
                         keyed());
    }
    HttpResult refresh(const std::string& token)
    {
        return http.send("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                         QByteArray::fromStdString(Json{{"refresh_token", token}}.dump()), keyed());
    }
    HttpResult withKeyAndBearer(const QByteArray& method, const QString& path, const std::string& token, const Json& body = nullptr)
    {
        auto headers = keyed();
        headers.append({"Authorization", QByteArray("Bearer ") + QByteArray::fromStdString(token)});
        return http.send(method, path, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()), headers);
    }

    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
};

TEST(JwtTest, SignedTokensVerifyOnlyWithTheirSecretAndBeforeExpiry)
{
    const Json claims = {{"sub", "u1"}, {"exp", 2000}};
    const QByteArray token = devbackend::Jwt::sign(claims, "secret-a");
    ASSERT_TRUE(devbackend::Jwt::verify(token, "secret-a", 1999).has_value());
    EXPECT_EQ(devbackend::Jwt::verify(token, "secret-a", 1999)->value("sub", ""), "u1");
    EXPECT_FALSE(devbackend::Jwt::verify(token, "secret-b", 1999));
    EXPECT_FALSE(devbackend::Jwt::verify(token, "secret-a", 2000)); // expired at exp
    QByteArray tampered = token;
    tampered[token.indexOf('.') + 2] = tampered[token.indexOf('.') + 2] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(devbackend::Jwt::verify(tampered, "secret-a", 1999));
    EXPECT_FALSE(devbackend::Jwt::verify("not.a.token", "secret-a", 1999));
}

TEST(PasswordHashTest, MatchesOnlyTheRightPasswordAndSaltsEachHash)
{
    const QString first = devbackend::PasswordHash::make(QStringLiteral("pa55word"), 100);
    const QString second = devbackend::PasswordHash::make(QStringLiteral("pa55word"), 100);
    EXPECT_NE(first, second);
    EXPECT_FALSE(first.contains(QStringLiteral("pa55word")));
    EXPECT_TRUE(devbackend::PasswordHash::matches(QStringLiteral("pa55word"), first));
    EXPECT_FALSE(devbackend::PasswordHash::matches(QStringLiteral("pa55words"), first));
    EXPECT_FALSE(devbackend::PasswordHash::matches(QStringLiteral("pa55word"), QStringLiteral("garbage")));
}

TEST_F(AuthApiTest, EveryRouteRequiresTheAnonKey)
{
    const QList<QPair<QByteArray, QString>> routes = {
        {"POST", QStringLiteral("/auth/v1/token?grant_type=password")}, {"POST", QStringLiteral("/auth/v1/signup")},
        {"POST", QStringLiteral("/auth/v1/recover")}, {"GET", QStringLiteral("/auth/v1/user")},
        {"PUT", QStringLiteral("/auth/v1/user")}, {"POST", QStringLiteral("/auth/v1/logout")}};
    for (const auto& [method, path] : routes) {
        const HttpResult missing = http.send(method, path, "{}", {{"Content-Type", "application/json"}});
        EXPECT_EQ(missing.status, 401) << path.toStdString();
        EXPECT_EQ(missing.json().value("message", ""), "No API key found in request") << path.toStdString();
        const HttpResult wrong = http.send(method, path, "{}", {{"apikey", "other-key"}});
        EXPECT_EQ(wrong.status, 401) << path.toStdString();
        EXPECT_EQ(wrong.json().value("message", ""), "Invalid API key") << path.toStdString();
    }
}

TEST_F(AuthApiTest, SignUpAnswersASessionWhoseTokenIsSignedWithTheServersSecret)
{
    const HttpResult result = http.send("POST", QStringLiteral("/auth/v1/signup"),
                                        QByteArray::fromStdString(Json{{"email", "Mia@Example.com"}, {"password", "s3cret-pass"},
                                                                       {"data", {{"display_name", "Mia"}}}}.dump()),
                                        keyed());
    ASSERT_EQ(result.status, 200) << result.body.toStdString();
    const Json session = result.json();
    EXPECT_EQ(session["token_type"], "bearer");
    EXPECT_EQ(session["expires_in"], 3600);
    EXPECT_EQ(session["user"]["email"], "mia@example.com");
    EXPECT_EQ(session["user"]["user_metadata"]["display_name"], "Mia");
    EXPECT_EQ(session["user"]["aud"], "authenticated");
    const auto claims = devbackend::Jwt::verify(QByteArray::fromStdString(session["access_token"].get<std::string>()),
                                                server->auth().jwtSecret(), session["expires_at"].get<qint64>() - 10);
    ASSERT_TRUE(claims.has_value());
    EXPECT_EQ((*claims)["sub"], session["user"]["id"]);
    EXPECT_EQ((*claims)["role"], "authenticated");
    EXPECT_EQ((*claims)["email"], "mia@example.com");
    EXPECT_EQ((*claims)["exp"].template get<qint64>() - (*claims)["iat"].template get<qint64>(), 3600);

    // Signing in afterwards works with any letter case of the address.
    EXPECT_EQ(signIn(QStringLiteral("MIA@example.com"), QStringLiteral("s3cret-pass")).status, 200);
}

TEST_F(AuthApiTest, SignUpAndSignInRefusalsUseTheServicesForms)
{
    server.createAccount(QStringLiteral("taken@example.com"));
    struct Case
    {
        Json body;
        int status;
        const char* errorCode;
    };
    const std::vector<Case> cases = {
        {{{"email", "taken@example.com"}, {"password", "long-enough"}}, 422, "user_already_exists"},
        {{{"email", "new@example.com"}, {"password", "abc"}}, 422, "weak_password"},
        {{{"email", "not-an-address"}, {"password", "long-enough"}}, 400, "validation_failed"},
    };
    for (const Case& c : cases) {
        const HttpResult result = http.send("POST", QStringLiteral("/auth/v1/signup"), QByteArray::fromStdString(c.body.dump()), keyed());
        EXPECT_EQ(result.status, c.status) << c.body.dump();
        EXPECT_EQ(result.json().value("error_code", ""), c.errorCode) << c.body.dump();
        EXPECT_EQ(result.json().value("code", 0), c.status);
    }
    EXPECT_EQ(http.send("POST", QStringLiteral("/auth/v1/signup"),
                        R"({"email":"taken@example.com","password":"long-enough"})", keyed()).json()["msg"],
              "User already registered");

    // A wrong password and an unknown address are refused alike.
    const HttpResult wrong = signIn(QStringLiteral("taken@example.com"), QStringLiteral("nope-nope"));
    const HttpResult unknown = signIn(QStringLiteral("ghost@example.com"), QStringLiteral("nope-nope"));
    for (const HttpResult& result : {wrong, unknown}) {
        EXPECT_EQ(result.status, 400);
        const Json body = result.json();
        EXPECT_EQ(body["error_code"], "invalid_credentials");
        EXPECT_EQ(body["msg"], "Invalid login credentials");
        EXPECT_EQ(body["error"], "invalid_grant");
        EXPECT_EQ(body["error_description"], "Invalid login credentials");
    }
    EXPECT_EQ(wrong.body, unknown.body);
}

TEST_F(AuthApiTest, RefreshTokensAreSingleUseAndRotate)
{
    FakeClock clock;
    const DevBackendAccount account = server.createAccount(QStringLiteral("rot@example.com"));
    const Json first = signIn(account.email, account.password).json();
    const std::string original = first["refresh_token"].get<std::string>();

    const HttpResult rotated = refresh(original);
    ASSERT_EQ(rotated.status, 200);
    const std::string next = rotated.json()["refresh_token"].get<std::string>();
    EXPECT_NE(next, original);
    EXPECT_EQ(http.get(QStringLiteral("/api/v1/me"), QString::fromStdString(rotated.json()["access_token"].get<std::string>())).status, 200);

    // A client killed before it kept the new token presents the spent one again at its next start:
    // moments later it keeps its session, with a token of its own.
    clock.advanceMs(devbackend::AuthService::kRefreshReuseSeconds * 1000);
    const HttpResult retried = refresh(original);
    ASSERT_EQ(retried.status, 200) << retried.body.toStdString();
    const std::string again = retried.json()["refresh_token"].get<std::string>();
    EXPECT_NE(again, original);
    EXPECT_NE(again, next);
    EXPECT_EQ(http.get(QStringLiteral("/api/v1/me"), QString::fromStdString(retried.json()["access_token"].get<std::string>())).status, 200);

    clock.advanceMs(1);
    const HttpResult reused = refresh(original);
    EXPECT_EQ(reused.status, 400);
    EXPECT_EQ(reused.json()["error_code"], "refresh_token_already_used");
    EXPECT_EQ(reused.json()["error"], "invalid_grant");

    const HttpResult unknown = refresh("made-up");
    EXPECT_EQ(unknown.status, 400);
    EXPECT_EQ(unknown.json()["error_code"], "refresh_token_not_found");

    EXPECT_EQ(refresh(next).status, 200);
}

TEST_F(AuthApiTest, AccessTokensExpireOnTheInjectedClock)
{
    FakeClock clock;
    devbackend::DevBackendSettings settings = DevBackendFixture::testSettings();
    settings.tokenLifetimeSeconds = 60;
    DevBackendFixture shortLived(settings);
    HttpProbe probe(shortLived.baseUrl());
    const DevBackendAccount account = shortLived.createAccount(QStringLiteral("brief@example.com"));

    EXPECT_EQ(probe.get(QStringLiteral("/api/v1/me"), account.accessToken).status, 200);
    clock.advanceMs(59'000);
    EXPECT_EQ(probe.get(QStringLiteral("/api/v1/me"), account.accessToken).status, 200);
    clock.advanceMs(1'000);
    const HttpResult expired = probe.get(QStringLiteral("/api/v1/me"), account.accessToken);
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.json()["detail"]["code"], "invalid_token");
    auto headers = QList<QPair<QByteArray, QByteArray>>{{"apikey", shortLived.anonKey().toUtf8()},
                                                        {"Authorization", "Bearer " + account.accessToken.toUtf8()}};
    const HttpResult user = probe.send("GET", QStringLiteral("/auth/v1/user"), {}, headers);
    EXPECT_EQ(user.status, 403);
    EXPECT_EQ(user.json()["error_code"], "bad_jwt");
}

TEST_F(AuthApiTest, UserUpdatesMergeMetadataAndChangeThePassword)
{
    const Json session = signIn(server.createAccount(QStringLiteral("meta@example.com"), QStringLiteral("Meta")).email,
                                QStringLiteral("correct-horse-battery")).json();
    const std::string token = session["access_token"].get<std::string>();

    const HttpResult updated = withKeyAndBearer("PUT", QStringLiteral("/auth/v1/user"), token,
                                                Json{{"data", {{"avatar_url", "https://x/a.png"}, {"display_name", nullptr}}}});
    ASSERT_EQ(updated.status, 200) << updated.body.toStdString();
    EXPECT_EQ(updated.json()["user_metadata"], (Json{{"avatar_url", "https://x/a.png"}}));
    EXPECT_EQ(withKeyAndBearer("GET", QStringLiteral("/auth/v1/user"), token).json()["user_metadata"]["avatar_url"], "https://x/a.png");

    EXPECT_EQ(withKeyAndBearer("PUT", QStringLiteral("/auth/v1/user"), token, Json{{"password", "ab"}}).json()["error_code"],
              "weak_password");
    ASSERT_EQ(withKeyAndBearer("PUT", QStringLiteral("/auth/v1/user"), token, Json{{"password", "brand-new-pass"}}).status, 200);
    EXPECT_EQ(signIn(QStringLiteral("meta@example.com"), QStringLiteral("correct-horse-battery")).status, 400);
    EXPECT_EQ(signIn(QStringLiteral("meta@example.com"), QStringLiteral("brand-new-pass")).status, 200);

    EXPECT_EQ(withKeyAndBearer("GET", QStringLiteral("/auth/v1/user"), "").json()["error_code"], "no_authorization");
}

TEST_F(AuthApiTest, LogoutEndsTheSessionForAccessAndRefresh)
{
    const DevBackendAccount account = server.createAccount(QStringLiteral("bye@example.com"));
    const Json session = signIn(account.email, account.password).json();
    const std::string token = session["access_token"].get<std::string>();
    GatewayProbe socket;
    ASSERT_TRUE(socket.openWithToken(server.gatewayUrl(), account.accessToken));
    ASSERT_TRUE(socket.next(QStringLiteral("ready")));
    EXPECT_EQ(withKeyAndBearer("POST", QStringLiteral("/auth/v1/logout"), token).status, 204);
    // The other session's live socket ends with the session, as the service's gateway ends it.
    EXPECT_TRUE(socket.waitClosed());
    EXPECT_EQ(socket.closeCode(), 4004);
    EXPECT_EQ(http.get(QStringLiteral("/api/v1/me"), QString::fromStdString(token)).status, 401);
    EXPECT_EQ(refresh(session["refresh_token"].get<std::string>()).status, 400);
    // The default scope is global: the fixture's own session ended too.
    EXPECT_EQ(http.get(QStringLiteral("/api/v1/me"), account.accessToken).status, 401);
}

TEST_F(AuthApiTest, RecoverNeverRevealsWhetherAnAccountExists)
{
    server.createAccount(QStringLiteral("known@example.com"));
    const HttpResult known = http.send("POST", QStringLiteral("/auth/v1/recover"), R"({"email":"known@example.com"})", keyed());
    const HttpResult unknown = http.send("POST", QStringLiteral("/auth/v1/recover"), R"({"email":"nobody@example.com"})", keyed());
    EXPECT_EQ(known.status, 200);
    EXPECT_EQ(unknown.status, 200);
    EXPECT_EQ(known.body, unknown.body);
}

} // namespace
} // namespace tolvik::test
