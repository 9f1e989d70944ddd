#include "services/chat/sync/message_source_factory.h"

#include "services/auth/token_refresh.h"
#include "services/chat/chat_service.h"
#include "services/gateway/chat_gateway.h"
#include "services/http/http_transport.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"

namespace tolvik {

std::unique_ptr<BackendMessageSource> messageSourceFor()
{
    BackendMessageSourceOptions options;
    options.tokenSource = [] { return getValidAccessToken(); };
    options.transport = &HttpTransport::instance();
    options.gatewayClient = [] { return ChatGateway::instance().client(); };
    options.chat = &ChatService::instance();
    return std::make_unique<BackendMessageSource>(std::move(options));
}

std::unique_ptr<BackendMessageSource> messageSourceFor(AccountSession& session)
{
    BackendMessageSourceOptions options;
    options.tokenSource = session.credentials().freshToken;
    options.transport = &session.process().transport;
    options.gatewayClient = [gateway = &session.gateway()] { return gateway->client(); };
    options.chat = &session.chat();
    return std::make_unique<BackendMessageSource>(std::move(options));
}

} // namespace tolvik
