#include "services/chat/data/message_repository.h"

namespace tolvik {

std::unique_ptr<MessageRepository> MessageRepository::production()
{
    return std::make_unique<MessageRepository>();
}

} // namespace tolvik
