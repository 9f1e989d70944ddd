#pragma once

#include "api_context.h"

namespace tolvik::devbackend {

// Image renditions under "/storage/v1/render/image" (the stored object as it is) and the MP3 address of a
// chat voice message.
void registerChatMediaRoutes(Router& router, ApiContext& context);

// From the storage routes: a signed read token for the object, and the
// "documents" object path of a message's file reference (empty when none).
bool storageReadTokenAllows(ApiContext& context, const HttpRequest& request, const QString& bucket, const QString& path);
QString storageMessageObjectPath(const QString& fileUrl);

} // namespace tolvik::devbackend
