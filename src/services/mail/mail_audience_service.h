#pragma once

#include "models/mail/external_publish_exception.h"
#include "models/mail/guest_seating.h"
#include "models/mail/room_audience.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

namespace tolvik {

class HttpTransport;
struct HttpResponse;

// The client of a room's e-mail side: its audience, the addresses the user may
// send from, publishing by e-mail, seating guests and members, and delivery
// states. Each call carries the session's token itself (no refresh, no
// repeat) under the transport's usual time-outs; without a session it fails
// with ApiError "Not signed in." before anything is sent. Any 2xx answer is
// success; every other one is an ExternalPublishException; a 2xx body of the
// wrong shape throws RecordFormatError; a transport failure passes through.
class MailAudienceService
{
public:
    struct Options
    {
        // The account's token. None: nobody's, so every call fails as not signed in.
        std::function<std::optional<QString>()> token;
        HttpTransport* transport = nullptr;
    };

    MailAudienceService();
    explicit MailAudienceService(Options options);
    virtual ~MailAudienceService() = default;

    [[nodiscard]] virtual QCoro::Task<RoomAudience> roomAudience(QString roomId);
    // With a team id the workspace's addresses are asked for and the room id is not used.
    [[nodiscard]] virtual QCoro::Task<SendAddressResolution> sendAddresses(QString roomId,
                                                                           std::optional<QString> teamId = std::nullopt);
    [[nodiscard]] virtual QCoro::Task<ExternalPublishResult>
    publishExternal(QString roomId, QString content, QList<ExternalAttachment> attachments = {},
                    std::optional<QString> fromAddressId = std::nullopt,
                    std::optional<QString> sourceMessageId = std::nullopt,
                    std::optional<QString> subject = std::nullopt);
    [[nodiscard]] virtual QCoro::Task<void> addGuests(QString roomId, GuestSeating seating);
    [[nodiscard]] virtual QCoro::Task<void> addInternalMembers(QString roomId, QStringList userIds,
                                                               std::optional<QString> level = std::nullopt,
                                                               bool shareInternalHistory = false);
    [[nodiscard]] virtual QCoro::Task<void> removeGuestIdentity(QString roomId, QString identityId);
    // Message id -> delivery state ("failed" means the e-mail did not go out).
    [[nodiscard]] virtual QCoro::Task<std::map<QString, QString>> deliveryStates(QString roomId);

    // The body of a publish, keys in the backend's order.
    static Json publishBody(const QString& content, const QList<ExternalAttachment>& attachments,
                            const std::optional<QString>& fromAddressId,
                            const std::optional<QString>& sourceMessageId, const std::optional<QString>& subject);

private:
    // `path` has its variable segments encoded already.
    [[nodiscard]] QCoro::Task<QByteArray> call(QByteArray method, QString path, std::optional<Json> body);

    Options _options;
};

} // namespace tolvik
