#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include "models/mail/managed_mail_address.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class HostedMailService;
class StateContainer;

// The window's account's hosted mail client; while signed out one whose calls send nothing.
// Shared, so a call in flight keeps it after the view that asked has gone.
extern const Provider<ValueNotifier<std::shared_ptr<HostedMailService>>> hostedMailServiceProvider;

// What the hosted mailbox form asks of the hosted mail tool.
struct HostedMailCalls
{
    std::function<QCoro::Task<HostedMailConfig>()> config;
    // The created address.
    std::function<QCoro::Task<QString>(QString domain, std::optional<QString> installationId, QString localPart)>
        createMailbox;
};

// Over `service`, which each call keeps until its answer (so after the asking view has gone).
HostedMailCalls hostedMailCallsOf(std::shared_ptr<HostedMailService> service);
// Over a service the caller keeps alive (galleries, tests).
HostedMailCalls hostedMailCallsOf(HostedMailService& service);
// The window's account's client as it is now.
HostedMailCalls windowHostedMailCalls(StateContainer& state);
// What the mailbox form says when a call failed.
QString hostedMailFailureText(std::exception_ptr failure);

} // namespace tolvik
