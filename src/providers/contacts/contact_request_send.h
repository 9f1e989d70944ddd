#pragma once

#include "services/contacts/contact_service.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class ContactService;

// Sends a contact request; none when it went, else the backend's refusal.
using ContactRequestSend = std::function<QCoro::Task<std::optional<ContactRefusal>>(
    QString message, std::optional<QString> teamId, QString toUserId)>;

// Through `injected` (not owned: it must outlive every call), else a client of its own that each
// request keeps until its answer.
ContactRequestSend contactRequestSend(ContactService* injected = nullptr);

} // namespace tolvik
