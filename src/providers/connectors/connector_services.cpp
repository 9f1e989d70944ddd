#include "providers/connectors/connector_services.h"

#include "services/auth_http/send_withheld_exception.h"
#include "services/connectors/connectors_service.h"
#include "services/connectors/mcp_service.h"
#include "services/connectors/oauth_connections_service.h"
#include "services/connectors/whatsapp_api_service.h"
#include "services/session/account_session.h"

#include <QPointer>

namespace tolvik {

namespace {

template <typename S>
std::unique_ptr<S> connectorServicesPlain(AccountSession&)
{
    return std::make_unique<S>();
}

// Speaking with the session's own token, never the process's.
template <typename S>
std::unique_ptr<S> connectorServicesSigned(AccountSession& session)
{
    return std::make_unique<S>(BackendJsonClient(session.credentials().currentToken));
}

// A window without a session: a client of nobody, whose calls send nothing.
template <typename S>
std::unique_ptr<S> connectorServicesSignedOut()
{
    if constexpr (std::is_constructible_v<S, BackendJsonClient>) {
        return std::make_unique<S>(BackendJsonClient::signedOut());
    } else if constexpr (std::is_same_v<S, OAuthConnectionsService>) {
        OAuthConnectionsService::Deps deps;
        deps.tokens = [] { return std::optional<QString>(); };
        return std::make_unique<S>(std::move(deps));
    } else {
        return std::make_unique<S>();
    }
}

} // namespace

ConnectorsService& sessionConnectors(AccountSession& session)
{
    return sessionService<ConnectorsService>(session, &connectorServicesSigned<ConnectorsService>);
}

McpService& sessionMcp(AccountSession& session)
{
    return sessionService<McpService>(session, &connectorServicesSigned<McpService>);
}

OAuthConnectionsService& sessionOAuthConnections(AccountSession& session)
{
    return sessionService<OAuthConnectionsService>(session, [](AccountSession& owner) {
        OAuthConnectionsService::Deps deps;
        deps.integrations = OAuthConnectionsService::integrationsOf(owner.inboxRouter());
        deps.onConnect = gatewayOpenings(owner.gateway());
        deps.tokens = owner.credentials().currentToken;
        return std::make_unique<OAuthConnectionsService>(std::move(deps));
    });
}

WhatsAppApiService& sessionWhatsApp(AccountSession& session)
{
    return sessionService<WhatsAppApiService>(session, &connectorServicesPlain<WhatsAppApiService>);
}

const Provider<AccountServiceNotifier<ConnectorsService>> connectorsServiceProvider{
    "connectorsServiceProvider", [](StateContainer& container) {
        return accountServiceHolder<ConnectorsService>(container, &sessionConnectors,
                                                       &connectorServicesSignedOut<ConnectorsService>);
    }};

const Provider<AccountServiceNotifier<McpService>> mcpServiceProvider{
    "mcpServiceProvider", [](StateContainer& container) {
        return accountServiceHolder<McpService>(container, &sessionMcp, &connectorServicesSignedOut<McpService>);
    }};

const Provider<AccountServiceNotifier<OAuthConnectionsService>> oauthConnectionsServiceProvider{
    "oauthConnectionsServiceProvider", [](StateContainer& container) {
        return accountServiceHolder<OAuthConnectionsService>(container, &sessionOAuthConnections,
                                                             &connectorServicesSignedOut<OAuthConnectionsService>);
    }};

const Provider<AccountServiceNotifier<WhatsAppApiService>> whatsAppApiServiceProvider{
    "whatsAppApiServiceProvider", [](StateContainer& container) {
        return accountServiceHolder<WhatsAppApiService>(container, &sessionWhatsApp,
                                                        &connectorServicesSignedOut<WhatsAppApiService>);
    }};

std::function<QCoro::Task<void>(QList<WhatsAppChatSelection> chats)> whatsAppChatSyncOf(StateContainer& state)
{
    QPointer<StateContainer> guard(&state);
    return [guard](QList<WhatsAppChatSelection> chats) -> QCoro::Task<void> {
        WhatsAppApiService* link = guard ? guard->read(whatsAppApiServiceProvider).state() : nullptr;
        if (!link)
            throw NotSignedInException();
        co_await link->setChatSync(std::move(chats));
    };
}

McpServerConnect mcpServerConnectOf(StateContainer& state)
{
    QPointer<StateContainer> guard(&state);
    return [guard](QString apiKey, QString apiKeyHeader, QString serverName, QString teamId,
                   QString serverUrl) -> QCoro::Task<McpServer> {
        McpService* mcp = guard ? guard->read(mcpServiceProvider).state() : nullptr;
        if (!mcp)
            throw NotSignedInException();
        co_return co_await mcp->connectServer(std::move(apiKey), std::move(apiKeyHeader), std::move(serverName),
                                              std::move(teamId), std::move(serverUrl));
    };
}

McpServerConnect mcpServerConnectThrough(McpService& mcp)
{
    McpService* client = &mcp;
    return [client](QString apiKey, QString apiKeyHeader, QString serverName, QString teamId, QString serverUrl) {
        return client->connectServer(std::move(apiKey), std::move(apiKeyHeader), std::move(serverName),
                                     std::move(teamId), std::move(serverUrl));
    };
}

} // namespace tolvik
