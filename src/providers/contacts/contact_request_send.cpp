#include "providers/contacts/contact_request_send.h"

#include "providers/session/account_session_provider.h"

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

namespace {

ContactRequestSend contactRequestSendThrough(std::shared_ptr<ContactService> contacts)
{
    return [contacts](QString message, std::optional<QString> teamId, QString toUserId) {
        return contact_request_send_detail::contactRequestSendKeeping(contacts, std::move(message), std::move(teamId),
                                                                      std::move(toUserId));
    };
}

} // namespace

ContactRequestSend contactRequestSend(ContactService& injected)
{
    return contactRequestSendThrough(std::shared_ptr<ContactService>(std::shared_ptr<void>(), &injected));
}

ContactRequestSend contactRequestSend(std::function<std::optional<QString>()> tokens)
{
    return contactRequestSendThrough(std::make_shared<ContactService>(std::move(tokens)));
}

ContactRequestSend contactRequestSendFor(StateContainer& window)
{
    return contactRequestSend(windowTokensAtCall(window));
}

} // namespace tolvik
