#pragma once

#include "core/config/app_constants.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/process_sign_in.h"
#include "services/http/http_transport.h"
#include "support/devbackend_fixture.h"
#include "utils/prefs/preferences.h"

#include <QObject>

#include <memory>

namespace tolvik::test {

// The process-wide preferences, emptied for this test.
inline Preferences& freshProcessPreferences()
{
    Preferences::resetForTesting();
    return Preferences::instance();
}

// Keeps `client` shown to the process-wide account objects while it lives, or until
// hideFromProcess(client).
inline void showToProcess(HostedAuthClient& client)
{
    auto* holder = new QObject(&client);
    holder->setObjectName(QStringLiteral("processSignInShown"));
    auto shown = process_sign_in::show(client);
    QObject::connect(holder, &QObject::destroyed, [shown]() mutable { shown.reset(); });
}

inline void hideFromProcess(HostedAuthClient& client)
{
    delete client.findChild<QObject*>(QStringLiteral("processSignInShown"), Qt::FindDirectChildrenOnly);
}

// Points the app at the stand-in and makes a hosted sign-in client over it, shown to the
// process-wide account objects. The caller keeps the client and hides it on tear-down, after
// whatever still reads it is gone.
inline std::unique_ptr<HostedAuthClient> hostedAuthClientOverStandIn(DevBackendFixture& backend, SessionStore& store)
{
    AppConstants::setBackendUrl(backend.baseUrl().toString());
    HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
    HostedAuthClient::Options options;
    options.projectUrl = backend.baseUrl();
    options.anonKey = backend.anonKey();
    options.store = &store;
    auto client = std::make_unique<HostedAuthClient>(options);
    showToProcess(*client);
    return client;
}

} // namespace tolvik::test
