#pragma once

#include "models/chat/messages/poll_store.h"

#include <memory>

namespace tolvik {

class PollService;

// The polls of an account over its poll client: a refusal of 404 reads as not found, another
// status as refused, anything else as unreachable.
std::shared_ptr<PollStore> accountPolls(PollService& service);

} // namespace tolvik
