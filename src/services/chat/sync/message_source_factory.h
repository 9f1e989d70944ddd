#pragma once

#include "services/chat/sync/backend_message_source.h"

#include <memory>

namespace tolvik {

class HttpTransport;

// A fresh source over the HTTP client installed for this context (the given
// transport), else the shared one. Sources hold no other state.
std::unique_ptr<BackendMessageSource> messageSourceFor(HttpTransport* transport = nullptr);

} // namespace tolvik
