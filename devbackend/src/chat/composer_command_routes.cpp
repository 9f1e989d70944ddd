// The composer's slash commands under "/api/v1". A fixed list: one command is
// listed but not available here, as a real backend does for commands whose
// connector is not set up.
//
//   GET /commands -> {"commands": [{"name", "summary", "available"}]}
#include "api_context.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

void registerComposerCommandRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/commands"), withBearer(context, [](const HttpRequest&, const AuthContext&) {
        Json commands = Json::array();
        commands.push_back({{"name", "summarize"}, {"summary", "Summarise this conversation"}, {"available", true}});
        commands.push_back({{"name", "task"}, {"summary", "Make a task from this message"}, {"available", true}});
        commands.push_back({{"name", "poll"}, {"summary", "Ask the room a question"}, {"available", true}});
        commands.push_back({{"name", "remind"}, {"summary", "Remind me about this later"}, {"available", true}});
        commands.push_back({{"name", "github"}, {"summary", "Open an issue on GitHub"}, {"available", false}});
        return HttpResponse::json(200, Json{{"commands", commands}});
    }));
}

} // namespace tolvik::devbackend
