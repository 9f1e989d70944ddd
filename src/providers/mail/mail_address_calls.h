#pragma once

#include "models/mail/managed_mail_address.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace tolvik {

class MailMessageService;
class StateContainer;

// What the mail addresses block asks about the user's addresses and their managers.
struct MailAddressCalls
{
    std::function<QCoro::Task<QList<ManagedMailAddress>>()> listAddresses;
    std::function<QCoro::Task<AddressManagement>(QString addressId)> listManagers;
    std::function<QCoro::Task<void>(QString addressId, QString actorId)> addManager;
    std::function<QCoro::Task<void>(QString addressId, QString actorId)> removeManager;
};

// Over the window's account's client, read at each call and kept by it until its answer.
MailAddressCalls mailAddressCallsForWindow(StateContainer& window);
// Over a client the caller keeps alive (galleries, tests).
MailAddressCalls mailAddressCallsOf(MailMessageService& service);
// The sentence a failed mail call gave, when it gave one.
std::optional<QString> mailFailureText(std::exception_ptr failure);

} // namespace tolvik
