#pragma once

#include "http_message.h"
#include "json_util.h"
#include "request_body.h"

#include <QString>

namespace tolvik::devbackend {

class Router;
struct ApiContext;

// POST "/api/v1/chat/send" with "?dry_run=true": checked, answered, not stored.
bool isChatSendDryRun(const HttpRequest& request);
HttpResponse chatSendDryRun(ApiContext& context, const RequestBody& body, const QString& userId);
// Seats mentioned team members and adds "seated_actor_ids", "unseated_mentions"
// and "share_failures" to a new send's answer.
void addChatSendSeating(ApiContext& context, const QString& userId, const RequestBody& body, Json& answer);
void registerChatSendRoutes(Router& router, ApiContext& context);

} // namespace tolvik::devbackend
