#pragma once

namespace tolvik::devbackend {

class Router;
struct ApiContext;

// Passkey sign-up and sign-in, Google account connections and the personal
// team check, as the sign-in code uses them.
void registerPasskeyRoutes(Router& router, ApiContext& context);
void registerGoogleConnectionRoutes(Router& router, ApiContext& context);

} // namespace tolvik::devbackend
