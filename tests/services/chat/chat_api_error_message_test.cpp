#include "services/chat/api_error_message.h"

#include "services/auth_http/dio_request.h"
#include "services/backend/backend_api_exception.h"
#include "services/http/transport_error.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

const QString kApiErrorConnection = QStringLiteral("Couldn't reach the server. Check your connection and try again.");
const QString kApiErrorFallback = QStringLiteral("Something went wrong. Please try again.");

DioException apiErrorRefused(const QByteArray& body, DioErrorKind kind = DioErrorKind::BadResponse)
{
    HttpResponse response;
    response.status = 400;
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
        {R"({"detail":[]})", kApiErrorFallback},
        {"<html>", kApiErrorFallback},
        {QByteArray(), kApiErrorFallback},
    };
    for (const Case& c : cases)
        EXPECT_EQ(apiErrorMessage(apiErrorRefused(c.body)), c.expected) << c.body.constData();

    EXPECT_EQ(apiErrorMessage(std::runtime_error("boom"), QStringLiteral("Couldn't save.")), QStringLiteral("Couldn't save."));
    EXPECT_EQ(apiErrorMessage(std::make_exception_ptr(std::runtime_error("boom"))), kApiErrorFallback);
}

} // namespace tolvik
