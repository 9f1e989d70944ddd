#include "providers/notifications/notification_actions.h"

#include "services/auth_http/send_withheld_exception.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "services/chat/chat_service.h"
#include "services/http/http_transport.h"
#include "utils/async/alive_token.h"
#include "utils/async/completer.h"
#include "utils/async/with_timeout.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <QDateTime>
#include <QUuid>

#include <stdexcept>

namespace tolvik {
namespace notification_actions_detail {

const QLoggingCategory& actionsLog()
{
    return logCategory("notifications.actions");
}

// An attempt that failed for a reason worth a second try; never shown.
class ActionAttemptFailed : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

using ActionOperation = std::function<QCoro::Task<void>(NotificationActionTransport&, SendPermit)>;

struct ActionsState
{
    NotificationActionsEnv env;
    std::shared_ptr<NotificationActionTransport> app;
};

ActionsState& actionsState()
{
    static ActionsState state;
    return state;
}

Preferences& actionsPrefs()
{
    Preferences* prefs = actionsState().env.prefs;
    return prefs ? *prefs : Preferences::instance();
}

std::optional<QString> actionsSignedInUser()
{
    const auto& read = actionsState().env.signedInUserId;
    return read ? read() : std::nullopt;
}

QString actionsNewId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString actionsText(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : displayText(value);
}

qint64 actionsMonotonicMs()
{
    return Clock::instance().monotonicMicros() / 1000;
}

Json actionsEncode(const QList<NotificationActions::RetryEntry>& entries)
{
    Json list = Json::array();
    for (const auto& entry : entries) {
        Json object = Json::object();
        object["id"] = entry.id.toStdString();
        object["action"] = entry.action.toStdString();
        object["room_id"] = entry.roomId.toStdString();
        object["recipient_id"] = entry.recipientId.toStdString();
        list.push_back(std::move(object));
    }
    return list;
}

bool actionsCanRetry(const NotificationActions::RetryEntry& entry)
{
    return !entry.id.isEmpty() && NotificationActions::normalisedRecipient(entry.recipientId)
           && NotificationActions::canRequest(entry.roomId);
}

QList<NotificationActions::RetryEntry> actionsValidOnly(const QList<NotificationActions::RetryEntry>& entries)
{
    QList<NotificationActions::RetryEntry> valid;
    for (const auto& entry : entries) {
        if (actionsCanRetry(entry))
            valid << entry;
    }
    return valid;
}

std::optional<QString> actionsOptionalText(const Json& map, const char* key)
{
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return std::nullopt;
    return actionsText(*it);
}

} // namespace notification_actions_detail

NotificationActionRefused::NotificationActionRefused(int status)
    : BackendApiException(BackendError::fromAnswer(status, Json()),
                          "NotificationActionRefused(" + std::to_string(status) + ")")
{
}

// ---- backend transport -------------------------------------------------

BackendActionTransport::BackendActionTransport(BackendActionTransportOptions options) : _options(std::move(options))
{
}

QCoro::Task<void> BackendActionTransport::call(QByteArray method, QString path, Json body, SendPermit permit,
                                               QList<QPair<QByteArray, QByteArray>> headers)
{
    using notification_actions_detail::ActionAttemptFailed;
    const QString base = _options.baseUrl ? *_options.baseUrl : backgroundBackendUrl();
    std::optional<QString> token;
    if (_options.accessToken)
        token = co_await _options.accessToken();
    if (!token || token->isEmpty())
        throw ActionAttemptFailed("signed out");
    permit.check(token);

    HttpRequest request;
    request.method = method;
    request.url = QUrl(base + path);
    request.setHeader("Content-Type", "application/json");
    request.bearerToken = *token;
    for (const auto& header : headers)
        request.setHeader(header.first, header.second);
    request.body = QByteArray::fromStdString(body.dump());
    // A redirect is an answer of its own here, not a way to somewhere else.
    request.followRedirects = false;
    HttpTransport& transport = _options.transport ? *_options.transport : HttpTransport::instance();
    const HttpResponse response = co_await transport.send(std::move(request));
    if (response.status >= 500)
        throw ActionAttemptFailed(QString(path + QStringLiteral(" answered ") + QString::number(response.status)).toStdString());
    if (response.status >= 400)
        throw NotificationActionRefused(response.status);
    // Only a 2xx did the action; a 3xx or anything else did not.
    if (response.status < 200 || response.status > 299)
        throw ActionAttemptFailed(QString(path + QStringLiteral(" answered ") + QString::number(response.status)).toStdString());
}

QCoro::Task<void> BackendActionTransport::send(QString clientId, SendPermit permit, QString roomId, QString text)
{
    Json body = Json::object();
    body["id"] = clientId.toStdString();
    body["room_id"] = roomId.toStdString();
    body["content"] = text.toStdString();
    body["message_type"] = "text";
    QList<QPair<QByteArray, QByteArray>> headers;
    headers.append(qMakePair(QByteArray("Idempotency-Key"), clientId.toUtf8()));
    co_await call(QByteArray("POST"), QStringLiteral("/api/v1/chat/send"), body, std::move(permit), headers);
}

QCoro::Task<void> BackendActionTransport::markRead(QString roomId, SendPermit permit)
{
    Json body = Json::object();
    body["read_at"] = formatWireTime(Clock::instance().now()).toStdString();
    co_await call(QByteArray("POST"),
                  QStringLiteral("/api/v1/chat/rooms/") + BackendJsonClient::pathPart(roomId) + QStringLiteral("/read"),
                  body, std::move(permit));
}

QCoro::Task<void> BackendActionTransport::mute(QString roomId, SendPermit permit)
{
    Json body = Json::object();
    body["level"] = "none";
    co_await call(QByteArray("PUT"),
                  QStringLiteral("/api/v1/chat/rooms/") + BackendJsonClient::pathPart(roomId)
                      + QStringLiteral("/notification-level"),
                  body, std::move(permit));
}

// ---- actions -----------------------------------------------------------

std::optional<QString> NotificationActions::normalisedRecipient(const std::optional<QString>& id)
{
    if (!id || id->isEmpty())
        return std::nullopt;
    return id->toLower();
}

bool NotificationActions::canRequest(const QString& roomId)
{
    try {
        static_cast<void>(BackendJsonClient::pathPart(roomId));
        return true;
    } catch (const BackendApiException&) {
        return false;
    }
}

void NotificationActions::attachApp(std::shared_ptr<NotificationActionTransport> transport)
{
    notification_actions_detail::actionsState().app = std::move(transport);
}

bool NotificationActions::hasAppTransport()
{
    return static_cast<bool>(notification_actions_detail::actionsState().app);
}

void NotificationActions::setEnvForTesting(NotificationActionsEnv env)
{
    notification_actions_detail::actionsState().env = std::move(env);
}

void NotificationActions::attachSignedInUser(std::function<std::optional<QString>()> signedInUserId)
{
    notification_actions_detail::actionsState().env.signedInUserId = std::move(signedInUserId);
}

void NotificationActions::attachBackgroundToken(std::function<QCoro::Task<std::optional<QString>>()> token)
{
    notification_actions_detail::actionsState().env.backgroundToken = std::move(token);
}

void NotificationActions::resetForTesting()
{
    notification_actions_detail::actionsState() = {};
}

QCoro::Task<NotificationActions::Outcome> NotificationActions::run(
    std::optional<QString> recipientId,
    std::function<QCoro::Task<void>(NotificationActionTransport&, SendPermit)> operation,
    std::optional<qint64> deadlineMs)
{
    using namespace notification_actions_detail;
    const std::optional<QString> owner = normalisedRecipient(recipientId);
    if (!owner)
        co_return Outcome::withheld;
    ActionsState& state = actionsState();
    std::shared_ptr<NotificationActionTransport> transport = state.app;
    if (!transport) {
        BackendActionTransportOptions options;
        options.accessToken = state.env.backgroundToken;
        transport = state.env.background ? state.env.background() : std::make_shared<BackendActionTransport>(options);
    }
    // Whatever way the run returns, its permit closes with it.
    const AliveToken run;

    SendPermit permit;
    permit.ownerUserId = *owner;
    permit.maySend = [live = run.guard()] { return live.isAlive(); };
    permit.isRefused = [owner = *owner] {
        const std::optional<QString> signedIn = actionsSignedInUser();
        return signedIn && signedIn->toLower() != owner;
    };

    const qint64 deadline = actionsMonotonicMs() + deadlineMs.value_or(kDefaultDeadlineMs);
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        const qint64 remaining = deadline - actionsMonotonicMs();
        if (remaining <= 0)
            break;
        try {
            co_await withTimeout(operation(*transport, permit), remaining);
            co_return Outcome::done;
        } catch (const SendWithheldException&) {
            co_return Outcome::withheld;
        } catch (const NotificationActionRefused&) {
            co_return Outcome::failed;
        } catch (...) {
            logCaughtFailure(actionsLog(), "a quick action's attempt");
        }
    }
    co_return Outcome::failed;
}

QCoro::Task<bool> NotificationActions::reply(QString roomId, QString text, std::optional<QString> clientId,
                                             std::optional<QString> recipientId, std::optional<qint64> deadlineMs)
{
    const QString trimmed = text.trimmed();
    if (roomId.isEmpty() || trimmed.isEmpty())
        co_return false;
    const QString id = clientId && !clientId->isEmpty() ? *clientId : notification_actions_detail::actionsNewId();
    notification_actions_detail::ActionOperation operation = [id, roomId, trimmed](NotificationActionTransport& transport, SendPermit permit) {
        return transport.send(id, std::move(permit), roomId, trimmed);
    };
    const Outcome outcome = co_await run(recipientId, std::move(operation), deadlineMs);
    co_return outcome == Outcome::done;
}

QCoro::Task<bool> NotificationActions::markRead(QString roomId, std::optional<QString> recipientId,
                                                std::optional<qint64> deadlineMs)
{
    if (!canRequest(roomId))
        co_return false;
    notification_actions_detail::ActionOperation operation = [roomId](NotificationActionTransport& transport, SendPermit permit) {
        return transport.markRead(roomId, std::move(permit));
    };
    const Outcome outcome = co_await run(recipientId, std::move(operation), deadlineMs);
    co_return outcome == Outcome::done;
}

QCoro::Task<bool> NotificationActions::mute(QString roomId, std::optional<QString> recipientId, bool keepIfFailed,
                                            std::optional<qint64> within)
{
    if (!canRequest(roomId))
        co_return false;
    notification_actions_detail::ActionOperation operation = [roomId](NotificationActionTransport& transport, SendPermit permit) {
        return transport.mute(roomId, std::move(permit));
    };
    const Outcome outcome = co_await run(recipientId, std::move(operation), within);
    if (keepIfFailed && outcome == Outcome::failed)
        static_cast<void>(co_await retryLater(roomId, recipientId));
    co_return outcome == Outcome::done;
}

QList<NotificationActions::RetryEntry> NotificationActions::decodeRetries(const std::optional<QString>& text)
{
    using notification_actions_detail::actionsText;
    QList<RetryEntry> entries;
    if (!text || text->isEmpty())
        return entries;
    const Json list = Json::parse(text->toStdString(), nullptr, false);
    if (list.is_discarded() || !list.is_array())
        return entries;
    for (const Json& item : list) {
        if (!item.is_object())
            continue;
        const auto read = [&item](const char* key) {
            const auto it = item.find(key);
            return it == item.end() ? QString() : actionsText(*it);
        };
        entries << RetryEntry{read("id"), read("action"), read("room_id"), read("recipient_id")};
    }
    return entries;
}

QList<NotificationActions::RetryEntry> NotificationActions::storedRetries()
{
    return decodeRetries(notification_actions_detail::actionsPrefs().getString(kRetriesKey));
}

QList<NotificationActions::RetryEntry> NotificationActions::changeRetries(
    const std::function<QList<RetryEntry>(QList<RetryEntry>)>& change)
{
    // Runs to its end without waiting, so changes of this process never interleave.
    try {
        Preferences& prefs = notification_actions_detail::actionsPrefs();
        const std::optional<QString> stored = prefs.getString(kRetriesKey);
        QList<RetryEntry> next = change(decodeRetries(stored));
        if ((!stored || stored->isEmpty()) && next.isEmpty())
            return next;
        prefs.setString(kRetriesKey, QString::fromStdString(notification_actions_detail::actionsEncode(next).dump()));
        return next;
    } catch (...) {
        logCaughtFailure(notification_actions_detail::actionsLog(), "changing the queued mutes");
    }
    return {};
}

QCoro::Task<bool> NotificationActions::retryLater(QString roomId, std::optional<QString> recipientId)
{
    const std::optional<QString> recipient = normalisedRecipient(recipientId);
    if (!recipient || !canRequest(roomId))
        co_return false;
    const QString id = notification_actions_detail::actionsNewId();
    const QList<RetryEntry> stored = changeRetries([&](QList<RetryEntry> entries) {
        QList<RetryEntry> kept;
        for (const RetryEntry& entry : notification_actions_detail::actionsValidOnly(entries)) {
            if (entry.roomId == roomId && normalisedRecipient(entry.recipientId) == recipient)
                continue;
            kept << entry;
        }
        while (kept.size() >= kMaxRetries) {
            const auto own = std::find_if(kept.begin(), kept.end(), [&](const RetryEntry& entry) {
                return normalisedRecipient(entry.recipientId) == recipient;
            });
            if (own == kept.end())
                return kept;
            kept.erase(own);
        }
        kept << RetryEntry{id, QStringLiteral("mute"), roomId, *recipient};
        return kept;
    });
    co_return std::any_of(stored.begin(), stored.end(), [&](const RetryEntry& entry) { return entry.id == id; });
}

QCoro::Task<int> NotificationActions::drainRetries(std::optional<QString> recipientId)
{
    const std::optional<QString> recipient = normalisedRecipient(recipientId);
    const QList<RetryEntry> work = changeRetries(
        [](QList<RetryEntry> entries) { return notification_actions_detail::actionsValidOnly(entries); });
    int count = 0;
    for (const RetryEntry& entry : work) {
        if (!recipient || normalisedRecipient(entry.recipientId) != recipient)
            continue;
        if (!co_await mute(entry.roomId, recipient))
            continue;
        changeRetries([&entry](QList<RetryEntry> entries) {
            entries.removeIf([&entry](const RetryEntry& other) { return other.id == entry.id; });
            return entries;
        });
        ++count;
    }
    co_return count;
}

QCoro::Task<bool> NotificationActions::fromDelegate(QString method, Json arguments)
{
    using notification_actions_detail::actionsOptionalText;
    const Json map = arguments.is_object() ? arguments : Json::object();
    const QString roomId = actionsOptionalText(map, "room_id").value_or(QString());
    const std::optional<QString> recipient = actionsOptionalText(map, "recipient_id");
    if (method == u"handleInlineReply") {
        co_return co_await reply(roomId, actionsOptionalText(map, "reply_text").value_or(QString()),
                                 actionsOptionalText(map, "client_id"), recipient, kDelegateDeadlineMs);
    }
    if (method == u"handleMarkAsRead")
        co_return co_await markRead(roomId, recipient, kDelegateDeadlineMs);
    if (method == u"handleMute")
        co_return co_await mute(roomId, recipient, false, kDelegateDeadlineMs);
    co_return false;
}

} // namespace tolvik
