#pragma once

#include "models/contacts/contact_request.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace tolvik {

// A refused or failed contact request, in the words the user sees.
struct ContactRefusal
{
    QString message;
    bool operator==(const ContactRefusal&) const = default;
};

// The signed-in user's incoming requests and the server's pending count.
struct IncomingContactRequests
{
    qint64 pendingCount = 0;
    QList<ContactRequest> requests;
};

// Contact requests on the backend: listing, sending and answering.
class ContactService
{
public:
    // Asks with `tokens`, its account's.
    explicit ContactService(std::function<std::optional<QString>()> tokens);
    virtual ~ContactService() = default;

    // GET "/contacts/requests". "pending_count" when it is an integer, else
    // the number of requests; entries that are not objects are skipped.
    [[nodiscard]] virtual QCoro::Task<IncomingContactRequests> getIncomingRequests();
    // None on success; every failure comes back as a refusal.
    [[nodiscard]] virtual QCoro::Task<std::optional<ContactRefusal>>
    sendContactRequest(QString message, std::optional<QString> teamId, QString toUserId);
    // The direct room's id after an accept, when the backend names one.
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> answerRequest(QString requestId, bool accept);

    // The known refusal codes' sentences, else the general backend message.
    static ContactRefusal contactRefusal(const std::exception& error);
    static ContactRefusal contactRefusal(const std::exception_ptr& error);

private:
    std::function<std::optional<QString>()> _tokens;
};

} // namespace tolvik
