#include "providers/contacts/contact_request_send.h"

#include <memory>

namespace tolvik {

namespace contact_request_send_detail {

QCoro::Task<std::optional<ContactRefusal>> contactRequestSendKeeping(std::shared_ptr<ContactService> contacts,
                                                                     QString message, std::optional<QString> teamId,
                                                                     QString toUserId)
{
    co_return co_await contacts->sendContactRequest(std::move(message), std::move(teamId), std::move(toUserId));
}

} // namespace contact_request_send_detail

ContactRequestSend contactRequestSend(ContactService* injected)
{
    std::shared_ptr<ContactService> contacts = injected
                                                   ? std::shared_ptr<ContactService>(std::shared_ptr<void>(), injected)
                                                   : std::make_shared<ContactService>();
    return [contacts](QString message, std::optional<QString> teamId, QString toUserId) {
        return contact_request_send_detail::contactRequestSendKeeping(contacts, std::move(message), std::move(teamId),
                                                                      std::move(toUserId));
    };
}

} // namespace tolvik
