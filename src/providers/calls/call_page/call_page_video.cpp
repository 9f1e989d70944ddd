#include "providers/calls/call_page/call_page_video.h"

#include "core/calls/call_roster.h"
#include "providers/calls/call_page/call_page_engine.h"
#include "providers/calls/call_page/call_page_state.h"
#include "services/calls/media/call_media_engine.h"

namespace tolvik {

CallVideoFor callPageVideoFor(CallPageState& state)
{
    return [&state](const CallPerson& person, CallFeedKind feed) -> CallVideoSource* {
        const std::shared_ptr<CallMediaEngine>& engine = state.engineBinding().engine();
        if (!engine || engine->hasLeft())
            return nullptr;
        const QString identity = person.isLocal ? engine->credentials().identity : person.identity;
        return engine->videoView(identity, feed == CallFeedKind::screen);
    };
}

} // namespace tolvik
