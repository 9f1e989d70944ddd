#pragma once

#include "services/chat/sync/backend_message_source.h"

#include <memory>

namespace tolvik {

// A fresh source over the process's chat service, transport, gateway and hosted sign-in, for
// callers that do not reach an account session yet. Sources hold no other state.
std::unique_ptr<BackendMessageSource> messageSourceFor();

} // namespace tolvik
