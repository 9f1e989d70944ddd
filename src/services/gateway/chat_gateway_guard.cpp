#include "services/gateway/chat_gateway_guard.h"

#include "utils/async/async_errors.h"
#include "utils/logging/logging.h"

#include <exception>
#include <stdexcept>
#include <utility>

namespace tolvik {

namespace {
GatewayErrorReporter& gatewayGuardReporterSlot()
{
    static GatewayErrorReporter reporter;
    return reporter;
}
} // namespace

void setGatewayErrorReporter(GatewayErrorReporter reporter)
{
    gatewayGuardReporterSlot() = std::move(reporter);
}

std::string gatewayErrorText(std::exception_ptr error)
{
    // Anything but a std::exception has no text of its own.
    const std::exception* e = failureAs<std::exception>(error);
    return e ? std::string(e->what()) : std::string("unknown error");
}

void reportGatewayError(const char* where, std::exception_ptr error)
{
    if (auto& reporter = gatewayGuardReporterSlot()) {
        reporter(where, error);
        return;
    }
    qCWarning(logCategory("gateway")) << where << "failed:" << gatewayErrorText(error).c_str();
}

void runGatewayGuarded(const char* where, const std::function<void()>& fn)
{
    try {
        fn();
    } catch (...) {
        reportGatewayError(where, std::current_exception());
    }
}

} // namespace tolvik
