#pragma once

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

// Sets which chats the window's account's WhatsApp link syncs, through the link of the time of the
// call; throws what the link threw.
std::function<QCoro::Task<void>(QList<WhatsAppChatSelection> chats)> whatsAppChatSyncOf(StateContainer& state);

} // namespace tolvik
