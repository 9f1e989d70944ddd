#pragma once

namespace tolvik::devbackend {

class DevBackend;
struct ApiContext;

// Publishes the chat inbox events of the room and message commands whose
// routes store without publishing: stars, dismissals, seats, blocks, clears,
// roster changes and dismissals of the reader's banners on other devices.
// Each is published once its command was answered with success.
void watchChatInboxFeed(DevBackend& backend, ApiContext& context);

} // namespace tolvik::devbackend
