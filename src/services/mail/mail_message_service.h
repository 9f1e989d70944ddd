#pragma once

#include "models/mail/managed_mail_address.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace tolvik {

class DioService;

// The client of the managed mail address endpoints, through the shared
// authenticated client (which refreshes the token). Without a session every
// call fails with ApiError "Not signed in." before anything is sent; refusals
// and transport failures are the client's DioException.
class MailMessageService
{
public:
    // `dio`: the account's signed client; none: nobody's (every call "Not signed in.").
    explicit MailMessageService(std::shared_ptr<DioService> dio);
    virtual ~MailMessageService() = default;

    // The user's addresses; empty when the answer has no "addresses".
    [[nodiscard]] virtual QCoro::Task<QList<ManagedMailAddress>> listAddresses();
    [[nodiscard]] virtual QCoro::Task<AddressManagement> listManagers(QString addressId);
    [[nodiscard]] virtual QCoro::Task<void> addManager(QString addressId, QString actorId);
    [[nodiscard]] virtual QCoro::Task<void> removeManager(QString addressId, QString actorId);

private:
    // Kept alive while a call is in flight; its tokens are the account's that made the service.
    std::shared_ptr<DioService> _dio;
};

// The backend's own sentence in a refusal of these calls: the "detail"
// object's "message", or a text "detail"; nothing otherwise.
std::optional<QString> mailErrorMessage(std::exception_ptr error);

} // namespace tolvik
