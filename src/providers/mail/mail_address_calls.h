#pragma once

#include "models/mail/managed_mail_address.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>

namespace tolvik {

class MailMessageService;

// What the mail addresses block asks about the user's addresses and their managers.
struct MailAddressCalls
{
    std::function<QCoro::Task<QList<ManagedMailAddress>>()> listAddresses;
    std::function<QCoro::Task<AddressManagement>(QString addressId)> listManagers;
    std::function<QCoro::Task<void>(QString addressId, QString actorId)> addManager;
    std::function<QCoro::Task<void>(QString addressId, QString actorId)> removeManager;
};

// Over a client of their own, which each call keeps until its answer.
MailAddressCalls ownMailAddressCalls();
// Over a client the caller keeps alive (galleries, tests).
MailAddressCalls mailAddressCallsOf(MailMessageService& service);

} // namespace tolvik
