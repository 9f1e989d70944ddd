#pragma once

#include "core/config/app_constants.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "support/devbackend_fixture.h"
#include "support/process_tokens.h"
#include "utils/json/json.h"

#include <QString>

#include <optional>

namespace tolvik::test {

// The stand-in with "me" signed in: the backend clients point at it and carry
// `token` (which a test may change) until the session ends.
class ContactsBackendSession
{
public:
    ContactsBackendSession()
    {
        me = backend.createAccount(QStringLiteral("me@example.com"), QStringLiteral("Me"));
        token = me.accessToken;
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        test::showProcessTokens([this] { return token; });
    }
    ~ContactsBackendSession()
    {
        test::hideProcessTokens();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }
    ContactsBackendSession(const ContactsBackendSession&) = delete;
    ContactsBackendSession& operator=(const ContactsBackendSession&) = delete;

    DevBackendFixture backend;
    DevBackendAccount me;
    std::optional<QString> token;
};

// A pending contact request as the backend lists it.
inline Json contactRequestWire(const QString& id, const QString& to, const char* createdAt,
                               const char* message = nullptr, const char* from = "u-from")
{
    Json request{{"id", id.toStdString()},
                 {"from_user_id", from},
                 {"to_user_id", to.toStdString()},
                 {"status", "pending"},
                 {"created_at", createdAt},
                 {"updated_at", createdAt}};
    if (message)
        request["message"] = message;
    return request;
}

} // namespace tolvik::test
