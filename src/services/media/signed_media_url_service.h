#pragma once

#include "utils/async/alive_token.h"
#include "utils/async/shared_result.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class HttpTransport;

struct SignedMediaUrlServiceOptions
{
    std::function<std::optional<QString>()> currentToken; // none: nobody's
    HttpTransport* transport = nullptr;                    // none: HttpTransport::instance()
};

struct SignedMediaResolveOptions
{
    // False while the server has not confirmed the message: nothing is requested.
    bool confirmed = true;
    // Local file addresses are handed back only for the signed-in user's own messages.
    bool sentBySignedInUser = false;
};

// Turns the address of a message's media into a short-lived signed URL
// through the backend: reused until a minute before it expires, one request
// per message at a time, and a memory of messages the backend refused.
// Never fails: without a signature the caller's address comes back.
class SignedMediaUrlService
{
public:
    static constexpr qint64 kSigningTimeoutMs = 5000;
    static constexpr qint64 kRenewMarginSeconds = 60;
    static constexpr qint64 kDefaultLifetimeSeconds = 3300;

    using Options = SignedMediaUrlServiceOptions;
    using ResolveOptions = SignedMediaResolveOptions;

    // One per account session; its tables are emptied in the SignedMediaUrlsForget account slot.
    SignedMediaUrlService();
    explicit SignedMediaUrlService(Options options);

    // The URL to fetch the media from. None only for a file on this device
    // that belongs to another user's message: such a file is never read.
    [[nodiscard]] QCoro::Task<std::optional<QString>> resolve(QString messageId, QString address,
                                                              ResolveOptions options);
    [[nodiscard]] QCoro::Task<std::optional<QString>> resolve(QString messageId, QString address)
    {
        return resolve(std::move(messageId), std::move(address), ResolveOptions{});
    }

    // Empties the signed cache, the refused ids and the requests in flight.
    void clearForUser();

    // The address carries a signed-storage token valid for at least another minute.
    static bool usableAsSigned(const QString& address);

private:
    struct Entry
    {
        QString url;
        Instant expiresAt;
    };
    using Flight = SharedResult<QString>;

    [[nodiscard]] QCoro::Task<QString> signedResult(QString messageId, QString address);
    [[nodiscard]] QCoro::Task<QString> signAndLand(QString messageId, QString address, std::shared_ptr<Flight> flight);
    [[nodiscard]] QCoro::Task<QString> startFlight(QString messageId, QString address, std::shared_ptr<Flight> flight);
    [[nodiscard]] QCoro::Task<QString> sign(QString messageId, QString address);

    Options _options;
    QHash<QString, Entry> _signed;
    QSet<QString> _refused;
    QHash<QString, std::shared_ptr<Flight>> _inFlight;
    // Dies with the service: a signing answered after the session ended is not kept.
    AliveToken _alive;
};

} // namespace tolvik
