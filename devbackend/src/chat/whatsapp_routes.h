#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>

namespace tolvik::devbackend {

using Json = nlohmann::ordered_json;

struct ApiContext;
class EventHub;
class Router;
class Store;

// The WhatsApp link's events, played by hand (there is no bridge here):
//   POST /api/v1/dev/whatsapp/events {"user_id", "type", "data"} (loopback stand-in only)
//     "type" one of "whatsapp.qr", "whatsapp.session_changed",
//     "whatsapp.selection_changed"; stores it as the user's latest of its type
//     and publishes it on the user's inbox. 422 for another type or a "data"
//     that is not an object, 404 for an unknown user.
//   GET  /api/v1/dev/whatsapp/events?user_id=   {"qr", "session", "selection"}: the latest of each, or null
void registerWhatsAppRoutes(Router& router, ApiContext& context);

// The same for tests; false (nothing stored or sent) for another type.
bool standInPublishWhatsApp(Store& store, EventHub& hub, const QString& userId, const QString& type, const Json& data);

} // namespace tolvik::devbackend
