#include "services/chat/sync/message_source_factory.h"

namespace tolvik {

std::unique_ptr<BackendMessageSource> messageSourceFor(HttpTransport* transport)
{
    BackendMessageSourceOptions options;
    options.transport = transport;
    return std::make_unique<BackendMessageSource>(std::move(options));
}

} // namespace tolvik
