#pragma once

#include "models/mail/managed_mail_address.h"
#include "services/backend/backend_json_client.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <exception>
#include <optional>

namespace tolvik {

// Hosted mailboxes: the deployment's configuration and creating a mailbox on
// one of its domains. Failures are BackendApiException (a non-object answer is
// JsonFormatError "expected a JSON object").
class HostedMailService
{
protected:
    // Signed out: for fakes that answer themselves.
    HostedMailService() = default;

public:
    explicit HostedMailService(AccessTokenSource tokens) : _client(std::move(tokens)) {}
    virtual ~HostedMailService() = default;

    [[nodiscard]] virtual QCoro::Task<HostedMailConfig> config();
    // The created address (the answer's "address", else local part @ domain).
    [[nodiscard]] virtual QCoro::Task<QString> createMailbox(QString domain, std::optional<QString> installationId,
                                                             QString localPart);

private:
    BackendJsonClient _client = BackendJsonClient::signedOut();
};

// The sentence shown for a failed mailbox creation.
QString hostedMailboxFailureMessage(std::exception_ptr error);

} // namespace tolvik
