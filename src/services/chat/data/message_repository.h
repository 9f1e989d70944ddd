#pragma once

#include <memory>

namespace tolvik {

// Kept by the chat state beside an account's outbox: its presence tells that
// the account's outbox wiring is done. Holds nothing.
class MessageRepository
{
public:
    static std::unique_ptr<MessageRepository> production();
};

} // namespace tolvik
