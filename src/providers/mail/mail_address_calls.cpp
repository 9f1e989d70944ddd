#include "providers/mail/mail_address_calls.h"

#include "providers/session/account_session_provider.h"
#include "providers/session/session_dio.h"
#include "providers/state/state_container.h"
#include "services/mail/mail_message_service.h"

#include <QPointer>

#include <memory>

namespace tolvik {

namespace mail_address_calls_detail {

QCoro::Task<QList<ManagedMailAddress>> mailAddressCallsList(std::shared_ptr<MailMessageService> mail)
{
    co_return co_await mail->listAddresses();
}

QCoro::Task<AddressManagement> mailAddressCallsManagers(std::shared_ptr<MailMessageService> mail, QString addressId)
{
    co_return co_await mail->listManagers(std::move(addressId));
}

QCoro::Task<void> mailAddressCallsAdd(std::shared_ptr<MailMessageService> mail, QString addressId, QString actorId)
{
    co_await mail->addManager(std::move(addressId), std::move(actorId));
}

QCoro::Task<void> mailAddressCallsRemove(std::shared_ptr<MailMessageService> mail, QString addressId, QString actorId)
{
    co_await mail->removeManager(std::move(addressId), std::move(actorId));
}

MailAddressCalls mailAddressCallsOver(std::shared_ptr<MailMessageService> mail)
{
    MailAddressCalls calls;
    calls.listAddresses = [mail] { return mailAddressCallsList(mail); };
    calls.listManagers = [mail](QString addressId) { return mailAddressCallsManagers(mail, std::move(addressId)); };
    calls.addManager = [mail](QString addressId, QString actorId) {
        return mailAddressCallsAdd(mail, std::move(addressId), std::move(actorId));
    };
    calls.removeManager = [mail](QString addressId, QString actorId) {
        return mailAddressCallsRemove(mail, std::move(addressId), std::move(actorId));
    };
    return calls;
}

} // namespace mail_address_calls_detail

MailAddressCalls mailAddressCallsForWindow(StateContainer& window)
{
    // The window's account at each call, its client kept by the call until the answer; signed out
    // (or the window gone), nobody's, which refuses before anything is sent.
    const QPointer<StateContainer> guarded(&window);
    const auto client = [guarded] {
        AccountSession* session = guarded ? sessionOf(*guarded) : nullptr;
        return std::make_shared<MailMessageService>(session ? sessionDio(*session) : nullptr);
    };
    MailAddressCalls calls;
    calls.listAddresses = [client] { return mail_address_calls_detail::mailAddressCallsList(client()); };
    calls.listManagers = [client](QString addressId) {
        return mail_address_calls_detail::mailAddressCallsManagers(client(), std::move(addressId));
    };
    calls.addManager = [client](QString addressId, QString actorId) {
        return mail_address_calls_detail::mailAddressCallsAdd(client(), std::move(addressId), std::move(actorId));
    };
    calls.removeManager = [client](QString addressId, QString actorId) {
        return mail_address_calls_detail::mailAddressCallsRemove(client(), std::move(addressId), std::move(actorId));
    };
    return calls;
}

MailAddressCalls mailAddressCallsOf(MailMessageService& service)
{
    return mail_address_calls_detail::mailAddressCallsOver(
        std::shared_ptr<MailMessageService>(std::shared_ptr<void>(), &service));
}

std::optional<QString> mailFailureText(std::exception_ptr failure)
{
    return mailErrorMessage(std::move(failure));
}

} // namespace tolvik
