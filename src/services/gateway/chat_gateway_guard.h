#pragma once

#include <exception>
#include <functional>
#include <string>

namespace tolvik {

// Where errors of realtime handlers, hooks, catch-up fetches and applies go.
// The default logs a warning under "tolvik.gateway"; the application shell (or
// a test) may install its own reporter. nullptr restores the default.
using GatewayErrorReporter = std::function<void(const char* where, std::exception_ptr error)>;
void setGatewayErrorReporter(GatewayErrorReporter reporter);

// Hands an error to the current reporter.
void reportGatewayError(const char* where, std::exception_ptr error);

// Runs fn and reports whatever it throws, so one failing handler never stops
// the others.
void runGatewayGuarded(const char* where, const std::function<void()>& fn);

// The text of an exception for logs and traces ("unknown error" for non-std ones).
std::string gatewayErrorText(std::exception_ptr error);

} // namespace tolvik
