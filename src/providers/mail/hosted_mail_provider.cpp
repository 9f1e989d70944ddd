#include "providers/mail/hosted_mail_provider.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/mail/hosted_mail_service.h"

namespace tolvik {

const Provider<ValueNotifier<std::shared_ptr<HostedMailService>>> hostedMailServiceProvider{
    "hostedMailServiceProvider", [](StateContainer& container) {
        // Read as a dependency: the next account gets a client of its own.
        return std::make_unique<ValueNotifier<std::shared_ptr<HostedMailService>>>(
            std::make_shared<HostedMailService>(sessionTokensOf(container)));
    }};

namespace hosted_mail_provider_detail {

QCoro::Task<HostedMailConfig> hostedMailCallsConfig(std::shared_ptr<HostedMailService> service)
{
    co_return co_await service->config();
}

QCoro::Task<QString> hostedMailCallsCreate(std::shared_ptr<HostedMailService> service, QString domain,
                                           std::optional<QString> installationId, QString localPart)
{
    co_return co_await service->createMailbox(std::move(domain), std::move(installationId), std::move(localPart));
}

} // namespace hosted_mail_provider_detail

HostedMailCalls hostedMailCallsOf(std::shared_ptr<HostedMailService> service)
{
    HostedMailCalls calls;
    calls.config = [service] { return hosted_mail_provider_detail::hostedMailCallsConfig(service); };
    calls.createMailbox = [service](QString domain, std::optional<QString> installationId, QString localPart) {
        return hosted_mail_provider_detail::hostedMailCallsCreate(service, std::move(domain), std::move(installationId),
                                                                  std::move(localPart));
    };
    return calls;
}

HostedMailCalls hostedMailCallsOf(HostedMailService& service)
{
    return hostedMailCallsOf(std::shared_ptr<HostedMailService>(std::shared_ptr<void>(), &service));
}

HostedMailCalls windowHostedMailCalls(StateContainer& state)
{
    return hostedMailCallsOf(state.read(hostedMailServiceProvider).state());
}

QString hostedMailFailureText(std::exception_ptr failure)
{
    return hostedMailboxFailureMessage(std::move(failure));
}

} // namespace tolvik
