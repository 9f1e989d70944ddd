#pragma once

#include "services/http/transport_error.h"

namespace tolvik {

// The connection could not be made or was lost: refused, no such host, no network, timed out or
// closed by the far end. What a caller tells as being offline rather than refused.
inline bool isConnectionLoss(TransportErrorKind kind)
{
    switch (kind) {
    case TransportErrorKind::ConnectionRefused:
    case TransportErrorKind::HostNotFound:
    case TransportErrorKind::NetworkUnreachable:
    case TransportErrorKind::Timeout:
    case TransportErrorKind::RemoteClosed:
        return true;
    default:
        return false;
    }
}

} // namespace tolvik
