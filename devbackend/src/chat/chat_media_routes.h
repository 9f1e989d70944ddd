#pragma once

#include "api_context.h"

namespace tolvik::devbackend {

// Image renditions under "/storage/v1/render/image" (the stored object as it is) and the MP3 address of a
// chat voice message.
void registerChatMediaRoutes(Router& router, ApiContext& context);

} // namespace tolvik::devbackend
