#include "providers/mail/mail_address_calls.h"

#include "services/mail/mail_message_service.h"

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

MailAddressCalls ownMailAddressCalls()
{
    return mail_address_calls_detail::mailAddressCallsOver(std::make_shared<MailMessageService>());
}

MailAddressCalls mailAddressCallsOf(MailMessageService& service)
{
    return mail_address_calls_detail::mailAddressCallsOver(
        std::shared_ptr<MailMessageService>(std::shared_ptr<void>(), &service));
}

} // namespace tolvik
