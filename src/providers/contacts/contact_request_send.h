#pragma once

#include "services/contacts/contact_service.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class ContactService;
class StateContainer;

// Sends a contact request; none when it went, else the backend's refusal.
using ContactRequestSend = std::function<QCoro::Task<std::optional<ContactRefusal>>(
    QString message, std::optional<QString> teamId, QString toUserId)>;

// Through `injected` (not owned: it must outlive every call).
ContactRequestSend contactRequestSend(ContactService& injected);
// Through a client of its own over `tokens` that each request keeps until its answer.
ContactRequestSend contactRequestSend(std::function<std::optional<QString>()> tokens);
// As the account signed in on `window` when each request starts.
ContactRequestSend contactRequestSendFor(StateContainer& window);

} // namespace tolvik
