#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_error.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_response.h"
#include "services/http/transport_error.h"

#include <gtest/gtest.h>

#include <optional>

namespace tolvik {

namespace {

HttpResponse backendErrorAnswer(int status, QByteArray body, QByteArray retryAfter = {})
{
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    if (!retryAfter.isEmpty())
        response.headers.append({QByteArray("Retry-After"), retryAfter});
    return response;
}

} // namespace

TEST(BackendError, EveryFailureHasOneKindStatusAndRetryAfter)
{
    struct Case
    {
        const char* name;
        BackendError error;
        BackendErrorKind kind;
        std::optional<int> status;
        QString code;
        QString message;
        std::optional<qint64> retryAfterMs;
        bool retryable;
    };
    const QString offline = QStringLiteral("Couldn't reach the server.");
    const Case cases[] = {
        {"transport failure",
         BackendError::fromTransport(TransportError(TransportErrorKind::ConnectionRefused, true, QStringLiteral("refused"))),
         BackendErrorKind::network, std::nullopt, "network_error", offline, std::nullopt, true},
        {"time-out", BackendError::fromTransport(TransportError(TransportErrorKind::Timeout, false, {})),
         BackendErrorKind::timeout, std::nullopt, "network_error", offline, std::nullopt, true},
        {"401", BackendError::fromResponse(backendErrorAnswer(401, R"({"detail":"Token expired"})")),
         BackendErrorKind::unauthorised, 401, "http_401", "Token expired", std::nullopt, false},
        {"403", BackendError::fromResponse(backendErrorAnswer(403, R"({"error":{"code":"not_member","message":"Not yours"}})")),
         BackendErrorKind::forbidden, 403, "not_member", "Not yours", std::nullopt, false},
        {"404", BackendError::fromResponse(backendErrorAnswer(404, R"({"detail":{"code":"room_gone","message":"Gone"}})")),
         BackendErrorKind::notFound, 404, "room_gone", "Gone", std::nullopt, false},
        {"409", BackendError::fromResponse(backendErrorAnswer(409, R"({"message":"ignored without detail"})")),
         BackendErrorKind::conflict, 409, "http_409", "Request failed (409)", std::nullopt, false},
        {"412", BackendError::fromResponse(backendErrorAnswer(412, "")), BackendErrorKind::preconditionFailed, 412,
         "http_412", "Request failed (412)", std::nullopt, false},
        {"429 with retry_after 5", BackendError::fromResponse(backendErrorAnswer(429, R"({"detail":"Slow down","retry_after":5})")),
         BackendErrorKind::rateLimited, 429, "http_429", "Slow down", 5000, true},
        {"429 whose header wins over its body",
         BackendError::fromResponse(backendErrorAnswer(429, R"({"retry_after":5})", "2")), BackendErrorKind::rateLimited,
         429, "http_429", "Request failed (429)", 2000, true},
        {"429 asking for an hour waits at most a minute",
         BackendError::fromResponse(backendErrorAnswer(429, R"({"error":{"retry_after":3600}})")),
         BackendErrorKind::rateLimited, 429, "http_429", "Request failed (429)", 60000, true},
        {"500", BackendError::fromResponse(backendErrorAnswer(500, R"({"detail":"Internal"})")), BackendErrorKind::server,
         500, "http_500", "Internal", std::nullopt, true},
        {"503 with an empty body", BackendError::fromResponse(backendErrorAnswer(503, "  ")), BackendErrorKind::server, 503,
         "http_503", "Request failed (503)", std::nullopt, true},
        {"502 with a malformed JSON body", BackendError::fromResponse(backendErrorAnswer(502, R"({"detail": "cut)")),
         BackendErrorKind::server, 502, "http_502", "Request failed (502)", std::nullopt, true},
        {"422 field issues", BackendError::fromResponse(backendErrorAnswer(422, R"({"detail":[{"loc":["body","room_id"]}]})")),
         BackendErrorKind::invalid, 422, "invalid_input", "Check room id and try again.", std::nullopt, false},
        {"an unexpected 418", BackendError::fromResponse(backendErrorAnswer(418, "teapot")), BackendErrorKind::refused, 418,
         "http_418", "Request failed (418)", std::nullopt, false},
        {"no token to send", BackendError::notAuthenticated(), BackendErrorKind::unauthorised, std::nullopt,
         "not_authenticated", "You are signed out.", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(backendErrorKindName(c.error.kind), backendErrorKindName(c.kind));
        EXPECT_EQ(c.error.status, c.status);
        EXPECT_EQ(c.error.code, c.code);
        EXPECT_EQ(c.error.message, c.message);
        EXPECT_EQ(c.error.retryAfterMs, c.retryAfterMs);
        EXPECT_EQ(c.error.isRetryable(), c.retryable);
        EXPECT_TRUE(c.error.details.is_object());
    }
}

TEST(BackendError, RetryAfterHeadersThatAreNotWholeSecondsAreIgnored)
{
    for (const char* header : {"", "0", "-3", "1.5", "Wed, 21 Oct 2026 07:28:00 GMT", "5s"})
        EXPECT_EQ(BackendError::retryAfterFromHeader(QByteArrayView(header)), std::nullopt) << header;
    EXPECT_EQ(BackendError::retryAfterFromHeader(" 7 "), 7000);
    EXPECT_EQ(BackendError::retryAfterFromHeader("99999999999999999999999"), 60000);
}

TEST(BackendError, TheExceptionsCarryTheSameError)
{
    // The JSON client's refusal and an exception built from parts tell the same kind.
    const BackendApiException refusal = BackendJsonClient::refusal(404, Json{{"detail", "No such room"}});
    EXPECT_EQ(refusal.kind(), BackendErrorKind::notFound);
    EXPECT_EQ(refusal.message(), QStringLiteral("No such room"));
    EXPECT_EQ(BackendApiException(std::nullopt, QStringLiteral("network_error"), {}).kind(), BackendErrorKind::network);
    EXPECT_EQ(BackendApiException::notAuthenticated().kind(), BackendErrorKind::unauthorised);
    EXPECT_EQ(BackendApiException(409, QStringLiteral("stale"), QStringLiteral("Changed meanwhile")).kind(),
              BackendErrorKind::conflict);
}

} // namespace tolvik
