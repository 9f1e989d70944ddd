#pragma once

// The forwarding stand-in's call "call-1" for the tests: who it admits, and an engine that joins it.

#include "media/media_forwarder.h"
#include "services/calls/media/call_media_engine.h"
#include "services/calls/media/gst/gst_livekit_client.h"
#include "support/fakes/fake_clock.h"

#include <memory>
#include <optional>

namespace tolvik::test {

// Admits "tok-ana", "tok-ben" and "tok-cat" to call "call-1" as ana, ben and cat; no other token.
inline std::optional<devbackend::MediaForwarder::Grant> admitToCallOne(const QString& token)
{
    for (const char* who : {"ana", "ben", "cat"}) {
        if (token == QStringLiteral("tok-") + QLatin1String(who))
            return devbackend::MediaForwarder::Grant{QStringLiteral("call-1"), QString::fromLatin1(who)};
    }
    return std::nullopt;
}

// A call media engine that joins call "call-1" of the stand-in at `url` as `identity` over its own
// client, with the token admitToCallOne takes for that identity.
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
