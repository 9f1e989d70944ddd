#pragma once

#include <exception>

namespace tolvik {

// True when the failure happened before any byte of the request left the
// machine, so repeating it cannot do anything twice: a refused connection, an
// unknown host, a TLS handshake failure, or any failure before the request was
// written. Time-outs and cancellations never count; nor does a null error.
bool isPreSendFailure(const std::exception& error);
bool isPreSendFailure(const std::exception_ptr& error);

} // namespace tolvik
