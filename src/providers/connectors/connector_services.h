#pragma once

#include "models/connectors/connector_accounts.h"
#include "models/connectors/whatsapp_records.h"
#include "providers/session/session_services.h"
#include "providers/state/provider.h"

#include <qcoro/qcorotask.h>

#include <QList>

#include <functional>

namespace tolvik {

class AccountSession;
class ConnectorsService;
class McpService;
class OAuthConnectionsService;
class WhatsAppApiService;

// The account's connector clients, one each per session; the OAuth one hears the session's
// inbox router.
ConnectorsService& sessionConnectors(AccountSession& session);
McpService& sessionMcp(AccountSession& session);
OAuthConnectionsService& sessionOAuthConnections(AccountSession& session);
WhatsAppApiService& sessionWhatsApp(AccountSession& session);

// The window's account's clients (signed out: ones that send no token and hear no inbox).
extern const Provider<AccountServiceNotifier<ConnectorsService>> connectorsServiceProvider;
extern const Provider<AccountServiceNotifier<McpService>> mcpServiceProvider;
extern const Provider<AccountServiceNotifier<OAuthConnectionsService>> oauthConnectionsServiceProvider;
extern const Provider<AccountServiceNotifier<WhatsAppApiService>> whatsAppApiServiceProvider;

// Connects an MCP server to a workspace: the server as added. A key goes along only when given,
// its header name only with a key.
using McpServerConnect = std::function<QCoro::Task<McpServer>(QString apiKey, QString apiKeyHeader,
                                                              QString serverName, QString teamId, QString serverUrl)>;
// Through the window's account's MCP client of the time of the call; NotSignedInException once the
// window is gone.
McpServerConnect mcpServerConnectOf(StateContainer& state);
// Through the client given (it must outlive the function).
McpServerConnect mcpServerConnectThrough(McpService& mcp);

// Sets which chats the window's account's WhatsApp link syncs, through the link of the time of the
// call; throws what the link threw.
std::function<QCoro::Task<void>(QList<WhatsAppChatSelection> chats)> whatsAppChatSyncOf(StateContainer& state);

} // namespace tolvik
