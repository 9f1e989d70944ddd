#include "services/backend/backend_request.h"
#include "services/http/http_transport.h"
#include "services/http/transport_error.h"
#include "support/main_thread_gaps.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

namespace tolvik {

namespace {

// Answers every request with one scripted answer, or loses it with one transport failure, and
// keeps what was sent.
class ScriptedBackendTransport final : public HttpTransport
{
public:
    HttpResponse answer;
    std::optional<TransportError> lose;
    std::vector<HttpRequest> sent;

    QCoro::Task<HttpResponse> send(HttpRequest request) override
    {
        sent.push_back(request);
        if (lose)
            throw *lose;
        co_return answer;
    }
};

HttpResponse backendRequestAnswer(int status, QByteArray body, QByteArray retryAfter = {})
{
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    if (!retryAfter.isEmpty())
        response.headers.append({QByteArray("Retry-After"), retryAfter});
    return response;
}

// The failure as the send decides it: from the answer, or from the transport when none came.
std::optional<BackendError> backendRequestOutcome(ScriptedBackendTransport& transport)
{
    try {
        const BackendReply reply = test::waitForTask(
            sendBackendRequest(transport, HttpRequest(), BackendBearer::account(QStringLiteral("token"), {})));
        return reply.failure;
    } catch (const TransportError& lost) {
        return BackendError::fromTransport(lost);
    }
}

} // namespace

TEST(BackendRequest, TheSendDecidesEveryFailuresKindStatusAndRetryAfter)
{
    struct Case
    {
        const char* name;
        std::optional<HttpResponse> answer; // none: the transport loses the request
        std::optional<TransportError> lost;
        std::optional<BackendErrorKind> kind; // none: a success
        std::optional<int> status;
        std::optional<qint64> retryAfterMs;
        QString message;
    };
    const QString generic503 = QStringLiteral("Request failed (503)");
    const Case cases[] = {
        {"transport failure", std::nullopt,
         TransportError(TransportErrorKind::ConnectionRefused, true, QStringLiteral("refused")), BackendErrorKind::network,
         std::nullopt, std::nullopt, QStringLiteral("Couldn't reach the server.")},
        {"time-out", std::nullopt, TransportError(TransportErrorKind::Timeout, false, {}), BackendErrorKind::timeout,
         std::nullopt, std::nullopt, QStringLiteral("Couldn't reach the server.")},
        {"401", backendRequestAnswer(401, R"({"detail":"Token expired"})"), std::nullopt, BackendErrorKind::unauthorised,
         401, std::nullopt, QStringLiteral("Token expired")},
        {"403", backendRequestAnswer(403, R"({"error":{"code":"not_member","message":"Not yours"}})"), std::nullopt,
         BackendErrorKind::forbidden, 403, std::nullopt, QStringLiteral("Not yours")},
        {"404", backendRequestAnswer(404, R"({"detail":{"code":"room_gone","message":"Gone"}})"), std::nullopt,
         BackendErrorKind::notFound, 404, std::nullopt, QStringLiteral("Gone")},
        {"409", backendRequestAnswer(409, "{}"), std::nullopt, BackendErrorKind::conflict, 409, std::nullopt,
         QStringLiteral("Request failed (409)")},
        {"412", backendRequestAnswer(412, ""), std::nullopt, BackendErrorKind::preconditionFailed, 412, std::nullopt,
         QStringLiteral("Request failed (412)")},
        {"429 with retry_after 5", backendRequestAnswer(429, R"({"detail":"Slow down","retry_after":5})"), std::nullopt,
         BackendErrorKind::rateLimited, 429, 5000, QStringLiteral("Slow down")},
        {"429 with a Retry-After header", backendRequestAnswer(429, "", "3"), std::nullopt, BackendErrorKind::rateLimited,
         429, 3000, QStringLiteral("Request failed (429)")},
        {"500", backendRequestAnswer(500, R"({"detail":"Internal"})"), std::nullopt, BackendErrorKind::server, 500,
         std::nullopt, QStringLiteral("Internal")},
        {"503 with an empty body", backendRequestAnswer(503, ""), std::nullopt, BackendErrorKind::server, 503,
         std::nullopt, generic503},
        {"503 with a malformed JSON body", backendRequestAnswer(503, R"({"detail": "cut)"), std::nullopt,
         BackendErrorKind::server, 503, std::nullopt, generic503},
        {"200", backendRequestAnswer(200, R"({"ok":true})"), std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}},
        {"204 is a success as much as 200", backendRequestAnswer(204, ""), std::nullopt, std::nullopt, std::nullopt,
         std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedBackendTransport transport;
        if (c.answer)
            transport.answer = *c.answer;
        transport.lose = c.lost;
        const std::optional<BackendError> failure = backendRequestOutcome(transport);
        ASSERT_EQ(failure.has_value(), c.kind.has_value());
        if (!failure)
            continue;
        EXPECT_STREQ(backendErrorKindName(failure->kind), backendErrorKindName(*c.kind));
        EXPECT_EQ(failure->status, c.status);
        EXPECT_EQ(failure->retryAfterMs, c.retryAfterMs);
        EXPECT_EQ(failure->message, c.message);
        // What the send decided is what reading the same answer on its own decides.
        if (c.answer) {
            const BackendError alone = BackendError::fromResponse(*c.answer);
            EXPECT_EQ(alone.kind, failure->kind);
            EXPECT_EQ(alone.code, failure->code);
            EXPECT_EQ(alone.retryAfterMs, failure->retryAfterMs);
        }
    }
}

TEST(BackendRequest, EachBearerGoesWhereItsPlacementSays)
{
    HttpRequest asked;
    asked.setHeader("Authorization", "Bearer placeholder");
    asked.setHeader("apikey", "anon");

    // The account's token is the transport's to place; the caller's header stays as it was.
    HttpRequest account = asked;
    attachBackendBearer(account, BackendBearer::account(QStringLiteral("acct"), {}));
    EXPECT_EQ(account.bearerToken, QStringLiteral("acct"));

    // A checked host's token replaces the header the caller asked for auth with.
    HttpRequest checked = asked;
    checked.setHeader("authorization", "Bearer other");
    attachBackendBearer(checked, BackendBearer::checkedHost(QStringLiteral("fresh")));
    int authorizations = 0;
    for (const auto& [name, value] : checked.headers) {
        if (name.compare("Authorization", Qt::CaseInsensitive) == 0) {
            ++authorizations;
            EXPECT_EQ(value, QByteArray("Bearer fresh"));
        }
    }
    EXPECT_EQ(authorizations, 1);
    EXPECT_TRUE(checked.bearerToken.isEmpty());

    // An empty checked token sends no Authorization at all.
    HttpRequest emptied = asked;
    attachBackendBearer(emptied, BackendBearer::checkedHost(QString()));
    for (const auto& header : emptied.headers)
        EXPECT_NE(header.first.toLower(), QByteArray("authorization"));

    // No token of ours: the request's own headers go as they are.
    HttpRequest own = asked;
    attachBackendBearer(own, BackendBearer::none());
    EXPECT_EQ(own.headers, asked.headers);
    EXPECT_TRUE(own.bearerToken.isEmpty());
}

TEST(BackendRequest, WithoutTheAccountsTokenNothingIsSentAndTheCallersRefusalIsThrown)
{
    struct NotSignedIn : std::runtime_error
    {
        NotSignedIn() : std::runtime_error("not signed in") {}
    };
    for (const std::optional<QString>& token : {std::optional<QString>(), std::optional<QString>(QString())}) {
        ScriptedBackendTransport transport;
        transport.answer = backendRequestAnswer(200, "{}");
        EXPECT_THROW(test::waitForTask(sendBackendRequest(transport, HttpRequest(),
                                                          BackendBearer::account(token, [] { throw NotSignedIn(); }))),
                     NotSignedIn);
        EXPECT_THROW(test::waitForTask(sendAsAccount(transport, HttpRequest(), token, [] { throw NotSignedIn(); })),
                     NotSignedIn);
        EXPECT_TRUE(transport.sent.empty());
    }
}

TEST(BackendRequest, ALargeRefusalIsReadOffTheMainThread)
{
    const test::SlowAnswer big = test::answerSlowToParse(Json{{"detail", "Internal"}});
    ScriptedBackendTransport transport;
    transport.answer = backendRequestAnswer(500, big.text);
    std::optional<BackendError> failure;
    qint64 longestMs = 0;
    {
        const test::MainThreadGaps gaps;
        failure = backendRequestOutcome(transport);
        longestMs = gaps.longestMs();
    }
    std::printf("[ refusal body ] %lld KB, parse on the main thread %lld ms, longest main-thread gap %lld ms\n",
                qint64(big.text.size() / 1024), qint64(big.parseOnMainMs), qint64(longestMs));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, BackendErrorKind::server);
    EXPECT_EQ(failure->message, QStringLiteral("Internal"));
    EXPECT_LT(longestMs, big.parseOnMainMs / 2);
}

} // namespace tolvik
