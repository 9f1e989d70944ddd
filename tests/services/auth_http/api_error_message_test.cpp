#include "services/auth_http/api_error_message.h"

#include "services/auth_http/dio_request.h"
#include "services/backend/backend_api_exception.h"
#include "services/http/transport_error.h"
#include "utils/async/async_errors.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

const QString kApiErrorConnection = QStringLiteral("Couldn't reach the server. Check your connection and try again.");
const QString kApiErrorFallback = QStringLiteral("Something went wrong. Please try again.");

DioException apiErrorRefused(const QByteArray& body, DioErrorKind kind = DioErrorKind::BadResponse, int status = 400)
{
    HttpResponse response;
    response.status = status;
    response.body = body;
    return DioException(kind, HttpRequest(), QStringLiteral("refused"), {}, response);
}

} // namespace

TEST(ApiErrorMessage, ConnectionFailures)
{
    EXPECT_EQ(apiErrorMessage(TransportError(TransportErrorKind::ConnectionRefused, true, QStringLiteral("refused"))),
              kApiErrorConnection);
    EXPECT_EQ(apiErrorMessage(TransportError(TransportErrorKind::Tls, false, QStringLiteral("tls"))),
              kApiErrorConnection);
    EXPECT_EQ(apiErrorMessage(BackendApiException::networkError(QStringLiteral("down"))), kApiErrorConnection);
    EXPECT_EQ(apiErrorMessage(apiErrorRefused(QByteArray(), DioErrorKind::ReceiveTimeout)), kApiErrorConnection);
    EXPECT_EQ(apiErrorMessage(apiErrorRefused(QByteArray(), DioErrorKind::BadCertificate)), kApiErrorConnection);
    EXPECT_EQ(apiErrorMessage(TimeoutError(30000)), kApiErrorConnection);
    EXPECT_EQ(apiErrorMessage(DioException(DioErrorKind::Unknown, HttpRequest(), QStringLiteral("x"),
                                           std::make_exception_ptr(TimeoutError(30000)))),
              kApiErrorConnection);
}

TEST(ApiErrorMessage, BackendRefusalsAndBodies)
{
    EXPECT_EQ(apiErrorMessage(BackendApiException(403, QStringLiteral("forbidden"), QStringLiteral("No access"))),
              QStringLiteral("No access"));

    struct Case
    {
        QByteArray body;
        QString expected;
    };
    const Case cases[] = {
        {R"({"error":{"message":"Bad name"},"detail":"other"})", QStringLiteral("Bad name")},
        {R"({"detail":"Too long"})", QStringLiteral("Too long")},
        {R"({"detail":{"message":"Nope"}})", QStringLiteral("Nope")},
        {R"({"detail":[{"msg":"a missing"},{"loc":1},{"msg":"b bad"}]})", QStringLiteral("a missing. b bad")},
        {R"({"detail":[{"msg":"a"},{"msg":"b"},{}]})", QStringLiteral("a. b")},
        {R"({"detail":[]})", kApiErrorFallback},
        // Empty texts do not count: the next source is read.
        {R"({"error":{"message":""},"detail":"Later"})", QStringLiteral("Later")},
        {R"({"detail":""})", kApiErrorFallback},
        {R"({"detail":{"message":""}})", kApiErrorFallback},
        {R"(["detail"])", kApiErrorFallback},
        {"<html>", kApiErrorFallback},
        {QByteArray(), kApiErrorFallback},
    };
    for (const Case& c : cases)
        EXPECT_EQ(apiErrorMessage(apiErrorRefused(c.body)), c.expected) << c.body.constData();

    EXPECT_EQ(apiErrorMessage(std::runtime_error("boom"), QStringLiteral("Couldn't save.")), QStringLiteral("Couldn't save."));
    EXPECT_EQ(apiErrorMessage(std::make_exception_ptr(std::runtime_error("boom"))), kApiErrorFallback);
}

TEST(ApiErrorCode, BackendCodesAndRefusedBodies)
{
    EXPECT_EQ(apiErrorCode(BackendApiException(409, QStringLiteral("conflict"), QStringLiteral("x"))),
              QStringLiteral("conflict"));
    EXPECT_EQ(apiErrorCode(apiErrorRefused(R"({"error":{"code":"room_full","message":"Full"}})")), QStringLiteral("room_full"));
    EXPECT_EQ(apiErrorCode(apiErrorRefused(R"({"error":{"code":7}})")), std::nullopt);
    EXPECT_EQ(apiErrorCode(apiErrorRefused(R"({"error":"room_full","code":"room_full"})")), std::nullopt);
    EXPECT_EQ(apiErrorCode(apiErrorRefused("not json")), std::nullopt);
    EXPECT_EQ(apiErrorCode(std::runtime_error("room_full")), std::nullopt);
    EXPECT_EQ(apiErrorCode(std::make_exception_ptr(BackendApiException::notFound())), QStringLiteral("not_found"));
    EXPECT_EQ(apiErrorCode(std::exception_ptr()), std::nullopt);
}

TEST(IsGoneError, ForbiddenMissingAndGone)
{
    for (int status : {403, 404, 410}) {
        EXPECT_TRUE(isGoneError(BackendApiException(status, QStringLiteral("c"), QStringLiteral("m")))) << status;
        EXPECT_TRUE(isGoneError(apiErrorRefused(QByteArray(), DioErrorKind::BadResponse, status))) << status;
    }
    for (int status : {401, 409, 500}) {
        EXPECT_FALSE(isGoneError(BackendApiException(status, QStringLiteral("c"), QStringLiteral("m")))) << status;
        EXPECT_FALSE(isGoneError(apiErrorRefused(QByteArray(), DioErrorKind::BadResponse, status))) << status;
    }
    EXPECT_FALSE(isGoneError(BackendApiException::networkError(QStringLiteral("down")))); // no status
    EXPECT_FALSE(isGoneError(std::runtime_error("404")));
    EXPECT_TRUE(isGoneError(std::make_exception_ptr(BackendApiException::notFound())));
    EXPECT_FALSE(isGoneError(std::exception_ptr()));
}

// A stored failure reads as the failure it holds; nothing, or a throw of no std::exception, as none.
TEST(ApiErrorMessage, AStoredFailureReadsAsTheOneItHolds)
{
    const QString fallback = QStringLiteral("Couldn't save.");
    for (const std::exception_ptr& none : {std::exception_ptr(), std::make_exception_ptr(42)}) {
        EXPECT_EQ(apiErrorMessage(none, fallback), fallback);
        EXPECT_EQ(apiErrorCode(none), std::nullopt);
        EXPECT_FALSE(isGoneError(none));
    }
    const std::exception_ptr gone =
        std::make_exception_ptr(BackendApiException(410, QStringLiteral("archived"), QStringLiteral("It was archived.")));
    EXPECT_EQ(apiErrorMessage(gone, fallback), QStringLiteral("It was archived."));
    EXPECT_EQ(apiErrorCode(gone), QStringLiteral("archived"));
    EXPECT_TRUE(isGoneError(gone));
}

} // namespace tolvik
