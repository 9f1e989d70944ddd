#pragma once

// A call media engine that joins call "call-1" of the forwarding stand-in at `url` as
// `identity` over its own client, with the stand-in's test token for that identity.

#include "services/calls/media/call_media_engine.h"
#include "services/calls/media/gst/gst_livekit_client.h"
#include "support/fakes/fake_clock.h"

#include <memory>

namespace tolvik::test {

inline std::unique_ptr<CallMediaEngine> forwarderEngine(GstLiveKitClient& client, FakeClock& clock, const QString& url,
                                                        const QString& identity)
{
    CallMediaEngine::Deps deps{client, clock, clock, {}, {}};
    return std::make_unique<CallMediaEngine>(
        QStringLiteral("c1"),
        CallMediaCredentials{url, QStringLiteral("call-1"), QStringLiteral("tok-") + identity, identity},
        CallMediaRefresh{}, std::move(deps));
}

} // namespace tolvik::test
