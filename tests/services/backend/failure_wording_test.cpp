#include "services/backend/backend_api_exception.h"
#include "services/backend/failure_wording.h"
#include "services/backend/pre_send_failure.h"
#include "services/http/transport_error.h"
#include "utils/async/async_errors.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {

TEST(FailureWording, ConnectionFailuresAskToCheckTheConnection)
{
    const TransportError refused(TransportErrorKind::ConnectionRefused, true, QStringLiteral("Connection refused"));
    EXPECT_EQ(sendFailureMessage(refused, QStringLiteral("save")),
              QStringLiteral("Couldn't save. Check your connection and try again."));
    const BackendApiException forbidden(403, QStringLiteral("http_403"), QStringLiteral("No"));
    EXPECT_EQ(sendFailureMessage(forbidden, QStringLiteral("save")), QStringLiteral("Couldn't save. Please try again."));
    EXPECT_EQ(sendFailureMessage(std::make_exception_ptr(refused)),
              QStringLiteral("Couldn't send. Check your connection and try again."));
}

TEST(FailureWording, TellsConnectionFailuresFromOthers)
{
    struct Case
    {
        const char* name;
        std::exception_ptr error;
        bool connectivity;
    };
    const Case cases[] = {
        {"timeout", std::make_exception_ptr(TransportError(TransportErrorKind::Timeout, false, {})), true},
        {"reset", std::make_exception_ptr(TransportError(TransportErrorKind::RemoteClosed, false, {})), true},
        {"tls", std::make_exception_ptr(TransportError(TransportErrorKind::Tls, true, {})), true},
        {"cancelled", std::make_exception_ptr(TransportError(TransportErrorKind::Cancelled, true, {})), false},
        {"async time-out", std::make_exception_ptr(TimeoutError(1000)), true},
        {"backend network_error", std::make_exception_ptr(BackendApiException::networkError(QStringLiteral("x"))),
         true},
        {"backend refusal", std::make_exception_ptr(BackendApiException(500, QStringLiteral("network_error"), {})),
         false},
        {"words of the socket layer", std::make_exception_ptr(std::runtime_error("Connection Reset by peer")), true},
        {"host lookup", std::make_exception_ptr(std::runtime_error("Failed host lookup: api")), true},
        {"other", std::make_exception_ptr(std::runtime_error("bad state")), false},
        {"none", std::exception_ptr(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isConnectivityError(c.error), c.connectivity) << c.name;
}

TEST(PreSendFailure, OnlyFailuresBeforeAnythingLeft)
{
    struct Case
    {
        const char* name;
        std::exception_ptr error;
        bool preSend;
    };
    const Case cases[] = {
        {"refused", std::make_exception_ptr(TransportError(TransportErrorKind::ConnectionRefused, true, {})), true},
        {"unknown host", std::make_exception_ptr(TransportError(TransportErrorKind::HostNotFound, true, {})), true},
        {"tls handshake", std::make_exception_ptr(TransportError(TransportErrorKind::Tls, false, {})), true},
        {"unreachable before writing",
         std::make_exception_ptr(TransportError(TransportErrorKind::NetworkUnreachable, true, {})), true},
        {"unreachable after writing",
         std::make_exception_ptr(TransportError(TransportErrorKind::NetworkUnreachable, false, {})), false},
        {"connect time-out", std::make_exception_ptr(TransportError(TransportErrorKind::Timeout, true, {})), false},
        {"dropped after sending", std::make_exception_ptr(TransportError(TransportErrorKind::RemoteClosed, false, {})),
         false},
        {"cancelled", std::make_exception_ptr(TransportError(TransportErrorKind::Cancelled, true, {})), false},
        {"not a transport failure", std::make_exception_ptr(std::runtime_error("Connection failed")), false},
        {"none", std::exception_ptr(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isPreSendFailure(c.error), c.preSend) << c.name;
}

} // namespace tolvik
