#include "services/chat/sync/message_source_factory.h"

#include "services/auth/process_sign_in.h"
#include "services/auth/token_refresh.h"
#include "services/chat/chat_service.h"
#include "services/gateway/chat_gateway.h"
#include "services/http/http_transport.h"

namespace tolvik {

std::unique_ptr<BackendMessageSource> messageSourceFor()
{
    BackendMessageSourceOptions options;
    options.tokenSource = [] { return process_sign_in::freshToken(); };
    options.transport = &HttpTransport::instance();
    options.gatewayClient = [] { return ChatGateway::instance().client(); };
    options.chat = &ChatService::instance();
    return std::make_unique<BackendMessageSource>(std::move(options));
}

} // namespace tolvik
