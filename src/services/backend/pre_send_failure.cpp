#include "services/backend/pre_send_failure.h"

#include "services/http/transport_error.h"
#include "utils/async/async_errors.h"

namespace tolvik {

bool isPreSendFailure(const std::exception& error)
{
    const auto* transport = dynamic_cast<const TransportError*>(&error);
    if (!transport)
        return false;
    switch (transport->kind()) {
    case TransportErrorKind::ConnectionRefused:
    case TransportErrorKind::HostNotFound:
    case TransportErrorKind::Tls:
        return true;
    case TransportErrorKind::Timeout:
    case TransportErrorKind::Cancelled:
        // A connect time-out may leave nothing sent, but it is not repeated:
        // waiting another 15 s twice is worse than telling the user.
        return false;
    default:
        return transport->failedBeforeSending();
    }
}

bool isPreSendFailure(const std::exception_ptr& error)
{
    const auto* caught = failureAs<std::exception>(error);
    return caught && isPreSendFailure(*caught);
}

} // namespace tolvik
