#include "providers/computers/terminal_refusal.h"

#include "services/backend/backend_api_exception.h"
#include "utils/async/async_errors.h"

namespace tolvik {

std::optional<TerminalRefusal> terminalRefusalOf(const std::exception_ptr& failure)
{
    const auto* refusal = failureAs<BackendApiException>(failure);
    if (!refusal)
        return std::nullopt;
    return TerminalRefusal{refusal->code(), refusal->message()};
}

} // namespace tolvik
