#include "services/backend/failure_wording.h"

#include "services/backend/backend_api_exception.h"
#include "services/http/transport_error.h"
#include "utils/async/async_errors.h"

namespace tolvik {

bool isConnectivityError(const std::exception& error)
{
    if (const auto* transport = dynamic_cast<const TransportError*>(&error)) {
        switch (transport->kind()) {
        case TransportErrorKind::Cancelled:
        case TransportErrorKind::LocalFile:
            return false;
        default:
            return true;
        }
    }
    if (dynamic_cast<const TimeoutError*>(&error))
        return true;
    // The JSON client's own wrapping of a transport failure.
    if (const auto* backend = plainBackendApiException(error))
        return !backend->status() && backend->code() == QLatin1String(BackendApiException::kNetworkError);

    // Errors from elsewhere are recognised by the words of the socket layer.
    const QString text = QString::fromUtf8(error.what()).toLower();
    static const char* const connectivityWords[] = {
        "socketexception",    "timeoutexception",    "failed host lookup",     "connection refused",
        "connection reset",   "connection closed",   "network is unreachable",
    };
    for (const char* words : connectivityWords) {
        if (text.contains(QLatin1String(words)))
            return true;
    }
    return false;
}

bool isConnectivityError(const std::exception_ptr& error)
{
    const auto* caught = failureAs<std::exception>(error);
    return caught && isConnectivityError(*caught);
}

namespace failure_wording_detail {

QString sendFailureSentence(bool connectivity, const QString& verb)
{
    return QStringLiteral("Couldn't %1. %2")
        .arg(verb, connectivity ? QStringLiteral("Check your connection and try again.")
                                : QStringLiteral("Please try again."));
}

} // namespace failure_wording_detail

QString sendFailureMessage(const std::exception& error, const QString& verb)
{
    return failure_wording_detail::sendFailureSentence(isConnectivityError(error), verb);
}

QString sendFailureMessage(const std::exception_ptr& error, const QString& verb)
{
    return failure_wording_detail::sendFailureSentence(isConnectivityError(error), verb);
}

} // namespace tolvik
