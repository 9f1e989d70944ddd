#include "widgets/display/api_error_message.h"

#include "services/backend/backend_api_exception.h"
#include "services/backend/failure_wording.h"

namespace tolvik {

QString apiErrorMessage(const std::exception_ptr& error, const QString& fallback)
{
    static const QString kOffline = QStringLiteral("Couldn't reach the server. Check your connection and try again.");
    if (!error)
        return fallback;
    if (isConnectivityError(error))
        return kOffline;
    try {
        std::rethrow_exception(error);
    } catch (const BackendApiException& refusal) {
        if (refusal.code() == QLatin1String(BackendApiException::kNetworkError))
            return kOffline;
        return refusal.message();
    } catch (...) {
    }
    return fallback;
}

} // namespace tolvik
