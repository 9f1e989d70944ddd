#pragma once

#include "core/config/app_constants.h"
#include "services/auth/hosted_auth_client.h"
#include "services/http/http_transport.h"
#include "support/devbackend_fixture.h"
#include "utils/prefs/preferences.h"

#include <memory>

namespace tolvik::test {

// The process-wide preferences, emptied for this test.
inline Preferences& freshProcessPreferences()
{
    Preferences::resetForTesting();
    return Preferences::instance();
}

// Points the app at the stand-in and installs a hosted sign-in client over it
// as the process-wide instance. The caller keeps the client and clears the
// instance on tear-down, after whatever still reads it is gone.
inline std::unique_ptr<HostedAuthClient> hostedAuthClientOverStandIn(DevBackendFixture& backend, SessionStore& store)
{
    AppConstants::setBackendUrl(backend.baseUrl().toString());
    HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
    HostedAuthClient::Options options;
    options.projectUrl = backend.baseUrl();
    options.anonKey = backend.anonKey();
    options.store = &store;
    auto client = std::make_unique<HostedAuthClient>(options);
    HostedAuthClient::setInstance(client.get());
    return client;
}

} // namespace tolvik::test
