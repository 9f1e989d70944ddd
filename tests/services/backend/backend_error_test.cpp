#include "providers/notifications/notification_actions.h"
#include "services/agents/agent_service.h"
#include "services/auth/auth_api_error.h"
#include "services/auth_http/dio_request.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/backend/api_errors.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_error.h"
#include "services/backend/backend_json_client.h"
#include "services/chat/chat_service_errors.h"
#include "services/connectors/whatsapp_api_service.h"
#include "services/http/http_response.h"
#include "services/http/transport_error.h"
#include "services/presence/presence_api.h"
#include "services/preferences/user_preferences_service.h"
#include "services/search/search_service.h"
#include "services/teams/team_service.h"
#include "support/wait_for_task.h"
#include "utils/async/async_errors.h"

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
        {"410", BackendError::fromResponse(backendErrorAnswer(410, R"({"detail":"Undo window passed"})")),
         BackendErrorKind::notFound, 410, "http_410", "Undo window passed", std::nullopt, false},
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

// What a screen may show in place of its own failure text: only a refusal's own words.
TEST(BackendError, ARefusalMessageIsTheBackendsOwnWordsForA4xx)
{
    struct Case
    {
        int status;
        QByteArray body;
        std::optional<QString> refusal;
    };
    const QList<Case> cases{
        {403, R"({"detail":"The owner cannot leave or be removed"})", QStringLiteral("The owner cannot leave or be removed")},
        {409, R"({"error":{"code":"busy","message":"Someone else is changing it"}})", QStringLiteral("Someone else is changing it")},
        {403, "", std::nullopt},                            // the client's generic "Request failed (403)"
        {404, R"({"detail":"   "})", std::nullopt},           // blanks say nothing
        {500, R"({"detail":"database is locked"})", std::nullopt}, // a server fault is not a refusal
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.body.toStdString());
        EXPECT_EQ(BackendError::fromResponse(backendErrorAnswer(each.status, each.body)).refusalMessage(), each.refusal);
    }
    EXPECT_EQ(BackendError::notAuthenticated().refusalMessage(), std::nullopt);
    EXPECT_EQ(BackendError::fromTransport(TransportError(TransportErrorKind::ConnectionRefused, true, QStringLiteral("refused")))
                  .refusalMessage(),
              std::nullopt);
}

// Lists drop what is no longer the user's to see; only a 410 says it ran out for good.
TEST(BackendError, GoneFromViewAndExpiredFollowTheKind)
{
    struct Case
    {
        BackendError error;
        bool goneFromView;
        bool expired;
    };
    const Case cases[] = {
        {BackendError::fromAnswer(403, Json()), true, false},
        {BackendError::fromAnswer(404, Json()), true, false},
        {BackendError::fromAnswer(410, Json()), true, true},
        {BackendError::fromAnswer(401, Json()), false, false},
        {BackendError::fromAnswer(409, Json()), false, false},
        {BackendError::fromAnswer(500, Json()), false, false},
        {BackendError::notAuthenticated(), false, false},
        {BackendError::fromTransport(TransportError(TransportErrorKind::ConnectionRefused, true, QStringLiteral("refused"))), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.status ? *c.error.status : -1);
        EXPECT_EQ(c.error.isGoneFromView(), c.goneFromView);
        EXPECT_EQ(c.error.isExpired(), c.expired);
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

TEST(BackendError, TheNamedFailuresCarryTheirStatusAsBackendErrorsAndKeepTheirTexts)
{
    struct Case
    {
        const char* name;
        std::exception_ptr failure;
        std::string text;
        std::optional<int> status;
        BackendErrorKind kind;
    };
    const Case cases[] = {
        {"team read", std::make_exception_ptr(TeamClientError(QStringLiteral("/teams/t1"), 404)),
         "GET /teams/t1 failed: 404", 404, BackendErrorKind::notFound},
        {"room command", std::make_exception_ptr(RoomCommandException(409, QStringLiteral("Already archived"))),
         "Already archived", 409, BackendErrorKind::conflict},
        {"sign-in refusal",
         std::make_exception_ptr(AuthApiError(400, QStringLiteral("invalid_grant"), QStringLiteral("Wrong password"))),
         "Wrong password", 400, BackendErrorKind::invalid},
        {"sign-in refused here",
         std::make_exception_ptr(AuthApiError(0, QStringLiteral("session_missing"), QStringLiteral("Auth session missing!"))),
         "Auth session missing!", std::nullopt, BackendErrorKind::refused},
        {"presence refusal", std::make_exception_ptr(PresenceApiException(QStringLiteral("Status not saved"), 503)),
         "Status not saved", 503, BackendErrorKind::server},
        {"presence not sent", std::make_exception_ptr(PresenceApiException(QStringLiteral("Not signed in"))),
         "Not signed in", std::nullopt, BackendErrorKind::network},
        {"search time-out",
         std::make_exception_ptr(SearchError(SearchError::Kind::timedOut, QStringLiteral("Search took too long"))),
         "Search took too long", std::nullopt, BackendErrorKind::timeout},
        {"search signed out",
         std::make_exception_ptr(SearchError(SearchError::Kind::notSignedIn, QStringLiteral("Sign in to search"))),
         "Sign in to search", std::nullopt, BackendErrorKind::unauthorised},
        {"preferences", std::make_exception_ptr(PreferenceRefused(403)), "Preferences request refused (403).", 403,
         BackendErrorKind::forbidden},
        {"message source",
         std::make_exception_ptr(BackendHttpException(QStringLiteral("send"), 500, QStringLiteral("boom"))),
         "Exception: BackendMessageSource.send failed: HTTP 500 \u2014 boom", 500, BackendErrorKind::server},
        {"thread start", std::make_exception_ptr(ApiStatusException(409, QStringLiteral("A thread already exists"))),
         "Exception: A thread already exists", 409, BackendErrorKind::conflict},
        {"usage", std::make_exception_ptr(AiUsageRequestError(429, Json{{"detail", "later"}})), "Request failed (429)",
         429, BackendErrorKind::rateLimited},
        {"usage unanswered",
         std::make_exception_ptr(AiUsageRequestError(TransportError(TransportErrorKind::Timeout, false, QString()))),
         "timeout", std::nullopt, BackendErrorKind::timeout},
        {"bridge", std::make_exception_ptr(WhatsAppLinkHttpError(502, Json())), "WhatsApp bridge answered 502", 502,
         BackendErrorKind::server},
        {"bridge unreachable", std::make_exception_ptr(WhatsAppLinkHttpError(std::nullopt, Json(), true)),
         "WhatsApp bridge unreachable", std::nullopt, BackendErrorKind::network},
        {"quick action", std::make_exception_ptr(NotificationActionRefused(404)), "NotificationActionRefused(404)", 404,
         BackendErrorKind::notFound},
        {"chat read",
         std::make_exception_ptr(test::waitForTask(ChatHttpException::fromAnswer(
             QStringLiteral("GET /api/v1/chat/rooms failed: 404"), QUrl(), 404, R"({"detail":"gone"})"))),
         "GET /api/v1/chat/rooms failed: 404", 404, BackendErrorKind::notFound},
        {"authenticated client answer",
         std::make_exception_ptr(DioException(DioErrorKind::BadResponse, HttpRequest(), QStringLiteral("Request failed (503)"),
                                              {}, backendErrorAnswer(503, {}))),
         "Request failed (503)", 503, BackendErrorKind::server},
        {"authenticated client unanswered",
         std::make_exception_ptr(DioException(
             DioErrorKind::ConnectionError, HttpRequest(), QStringLiteral("Connection refused"),
             std::make_exception_ptr(TransportError(TransportErrorKind::ConnectionRefused, true, QStringLiteral("Connection refused"))))),
         "Connection refused", std::nullopt, BackendErrorKind::network},
    };
    for (const Case& c : cases) {
        const BackendApiException* failure = failureAs<BackendApiException>(c.failure);
        ASSERT_NE(failure, nullptr) << c.name;
        EXPECT_EQ(std::string(failure->what()), c.text) << c.name;
        EXPECT_EQ(failure->status(), c.status) << c.name;
        EXPECT_EQ(backendErrorKindName(failure->kind()), std::string(backendErrorKindName(c.kind))) << c.name;
    }
}

TEST(BackendError, ARoomCommandsRefusalReadsKindAndRetryAfterWhereEveryAnswerIsRead)
{
    const RoomCommandException slow = RoomCommandException::fromResponse(
        429, R"({"error":{"code":"rate_limited","message":"Slow down","retry_after":5}})");
    EXPECT_EQ(slow.statusCode(), 429);
    EXPECT_EQ(slow.message(), QStringLiteral("Slow down"));
    EXPECT_EQ(slow.code(), std::optional<QString>(QStringLiteral("rate_limited")));
    EXPECT_EQ(slow.kind(), BackendErrorKind::rateLimited);
    EXPECT_EQ(slow.retryAfterMs(), std::optional<qint64>(5000));

    // Its own wording stays: a text "detail" wins, else the generic sentence.
    EXPECT_EQ(RoomCommandException::fromResponse(403, R"({"detail":"Not a member"})").message(),
              QStringLiteral("Not a member"));
    const RoomCommandException bare = RoomCommandException::fromResponse(503, {});
    EXPECT_EQ(bare.message(), QStringLiteral("Request failed (503)"));
    EXPECT_FALSE(bare.code());
    EXPECT_TRUE(bare.error().isRetryable());

    // A message source refusal keeps the retry-after its reader took from the answer.
    const BackendHttpException later(QStringLiteral("fetchPage"), 429, QStringLiteral("{}"), 2000);
    EXPECT_EQ(later.retryAfterMs(), std::optional<qint64>(2000));
    EXPECT_EQ(later.status(), 429);
}

} // namespace tolvik
