#include "providers/wallet/wallet_failures.h"

#include "services/backend/backend_api_exception.h"
#include "services/backend/ledger_error_messages.h"
#include "utils/async/async_errors.h"

namespace tolvik {

QString walletFailureSentence(const std::exception_ptr& failure)
{
    return ledgerErrorMessage(failure);
}

QString rateSaveFailure(const std::exception_ptr& failure)
{
    return timeErrorMessage(failure);
}

QString weekReadFailure(const std::exception& failure)
{
    if (const auto* refusal = dynamic_cast<const BackendApiException*>(&failure); refusal && refusal->status() == 403)
        return timeErrorMessage(failure);
    return QStringLiteral("Couldn't load this week.");
}

QString weekReadFailure(const std::exception_ptr& failure)
{
    if (const auto* error = failureAs<std::exception>(failure))
        return weekReadFailure(*error);
    return QStringLiteral("Couldn't load this week.");
}

} // namespace tolvik
