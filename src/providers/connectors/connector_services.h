#pragma once

#include "providers/session/session_services.h"
#include "providers/state/provider.h"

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

} // namespace tolvik
