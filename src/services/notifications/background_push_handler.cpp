#include "services/notifications/background_push_handler.h"

#include "core/config/app_constants.h"
#include "database/cache/user_key_value_cache.h"
#include "database/calendar/calendar_range_cache.h"
#include "services/calls/call_ring_support.h"
#include "services/calls/call_system.h"
#include "services/calls/call_trace.h"
#include "services/http/http_request.h"
#include "services/http/http_response.h"
#include "services/http/http_transport.h"
#include "platform/linux/notification_ledger_file.h"
#include "utils/paths/url_parts.h"
#include "utils/prefs/preferences.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <QLoggingCategory>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <initializer_list>
#include <utility>

namespace tolvik {

Q_LOGGING_CATEGORY(lcChatPush, "tolvik.push.background")

namespace {

// A text of the push's data map; empty when absent or not a text.
QString backgroundPushText(const Json& data, const char* key)
{
    if (!data.is_object())
        return {};
    const auto it = data.find(key);
    return it != data.end() && it->is_string() ? qStringFromUtf8(it->get<std::string>()) : QString();
}

QString backgroundPushFirst(const Json& data, const char* key, const char* fallbackKey)
{
    const QString first = backgroundPushText(data, key);
    return first.isEmpty() ? backgroundPushText(data, fallbackKey) : first;
}

void backgroundPushLog(const QString& message, std::initializer_list<std::pair<const char*, QString>> fields = {})
{
    QStringList parts;
    for (const auto& [key, value] : fields)
        parts << QString::fromLatin1(key) + QLatin1Char('=') + value;
    qCInfo(lcChatPush).noquote() << QStringLiteral("[ChatPush] ") + message
                                        + (parts.isEmpty() ? QString() : QLatin1Char(' ') + parts.join(QLatin1Char(' ')));
}

QString backgroundPushOrDash(const QString& value)
{
    return value.isEmpty() ? QStringLiteral("-") : value;
}

// Logging stays out of the coroutine frames (the macros' holders have internal linkage).
void backgroundPushWarn(const QString& what, const char* error)
{
    qCWarning(lcChatPush).noquote() << what << error;
}

Json backgroundPushKeys(const Json& data)
{
    QStringList keys;
    if (data.is_object()) {
        for (const auto& [key, value] : data.items())
            keys << qStringFromUtf8(key);
    }
    return keys.join(QLatin1Char(',')).toStdString();
}

} // namespace

std::optional<PushAlert> PushAlert::fromPush(const Json& data)
{
    PushAlert alert;
    alert.title = backgroundPushText(data, "title");
    alert.body = backgroundPushText(data, "body");
    if (alert.title.isEmpty() && alert.body.isEmpty())
        return std::nullopt;
    alert.id = backgroundPushFirst(data, "message_id", "id");
    alert.roomId = backgroundPushText(data, "room_id");
    alert.panelId = backgroundPushText(data, "panel_id");
    alert.soundKind = backgroundPushText(data, "sound") == u"none" ? QStringLiteral("none") : QStringLiteral("message");
    alert.createdAt = parseIsoLenient(backgroundPushText(data, "created_at"));
    return alert;
}

BackgroundPushHandler::BackgroundPushHandler(BackgroundPushPorts ports) : _ports(std::move(ports)) {}

QString BackgroundPushHandler::backendUrl() const
{
    const QString url = _ports.backendUrl ? _ports.backendUrl() : QString();
    return url.isEmpty() ? AppConstants::backendUrl() : url;
}

std::optional<QString> BackgroundPushHandler::lastUserId() const
{
    if (!_ports.prefs)
        return std::nullopt;
    const QString id = _ports.prefs->getString(QStringLiteral("brisko_last_auth_user_id")).value_or(QString());
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

QCoro::Task<void> BackgroundPushHandler::handleBackgroundPush(Json data)
{
    const QString type = backgroundPushText(data, "type");
    const QString kind = backgroundPushText(data, "kind");
    try {
        if (type == u"voip_call" || type == u"call" || type == u"active_call") {
            co_await presentRing(std::move(data));
        } else if (type == u"call_answered" || type == u"call_cancelled" || type == u"call_ended"
                   || type == u"call_handled_elsewhere") {
            co_await dismissRingFromBackground(std::move(data));
        } else if (type == u"message" || type == u"chat" || type == u"chat_message") {
            co_await showChatBanner(std::move(data));
        } else if (type == u"notif_dismiss") {
            if (_ports.banners) {
                _ports.banners->initialize();
                _ports.banners->applyDismiss(data);
            }
        } else if (!kind.isEmpty() && _ports.isNeedsYou && _ports.isNeedsYou(kind)) {
            showNeedsYouAlert(data);
        } else if (type == u"calendar_changed") {
            co_await refreshCalendar();
        }
    } catch (const std::exception& error) {
        backgroundPushWarn(QStringLiteral("background push %1 failed:").arg(type), error.what());
    }
}

void BackgroundPushHandler::showNeedsYouAlert(const Json& data)
{
    const std::optional<PushAlert> alert = PushAlert::fromPush(data);
    if (!alert || !_ports.banners)
        return;
    if (_ports.isPanelAlreadyRead && _ports.isPanelAlreadyRead(alert->createdAt, alert->panelId))
        return;
    _ports.banners->initialize();
    _ports.banners->showAlert(*alert, alert->soundKind != u"none");
}

QCoro::Task<void> BackgroundPushHandler::presentRing(Json data)
{
    QString callId = backgroundPushFirst(data, "session_id", "uuid");
    if (callId.isEmpty())
        callId = QStringLiteral("unknown");
    CallTrace::instance().trace(QStringLiteral("ring"), QStringLiteral("ring push woke the background worker"), callId,
                                Json{{"is_cold_start", true}});
    if (const std::optional<CallMediaCredentials> media = CallMediaCredentials::fromPushData(data); media && _ports.prepareMedia)
        _ports.prepareMedia(*media);
    if (_ports.calls) {
        QString caller = backgroundPushText(data, "caller_name");
        if (caller.isEmpty())
            caller = QStringLiteral("Incoming Call");
        co_await _ports.calls->showIncomingCall(backgroundPushText(data, "caller_avatar_url"),
                                                backgroundPushText(data, "call_title"), caller, data,
                                                backgroundPushText(data, "call_type") == u"video", callId);
    }
    // The realtime path and the other carriers see the ring as taken.
    const Instant now = Clock::instance().now();
    if (_ports.prefs)
        _ports.prefs->setInt(QStringLiteral("callShown_") + callId, now.micros() / 1000);
    if (const std::optional<QString> user = lastUserId()) {
        if (std::optional<NotificationLedgerFile> ledger = NotificationLedgerFile::forUser(_ports.ledgerFolder, *user))
            ledger->claim(ringClaimKey(callId), now.millis());
    }
    CallTrace::instance().trace(QStringLiteral("ring"), QStringLiteral("ring presented from the background worker"),
                                callId);
}

QCoro::Task<void> BackgroundPushHandler::dismissRingFromBackground(Json data)
{
    QString event = backgroundPushText(data, "type");
    if (event.isEmpty())
        event = QStringLiteral("unknown");
    const QString callId = backgroundPushText(data, "session_id");
    const QString channel = QStringLiteral("multi_device");
    if (callId.isEmpty()) {
        CallTrace::instance().trace(channel, QStringLiteral("stand-down push carried no session id"), callId,
                                    Json{{"step", "bg_dismiss_no_session"}, {"level", "error"},
                                         {"error_code", "payload"}, {"carrier", "fcm_bg"},
                                         {"event", event.toStdString()}, {"keys", backgroundPushKeys(data)}});
        co_return;
    }
    CallTrace::instance().trace(channel, QStringLiteral("state delta received"), callId,
                                Json{{"step", "bg_dismiss_received"}, {"carrier", "fcm_bg"}, {"event", event.toStdString()}});
    if (!_ports.calls)
        co_return;
    // Only an end stops a call this device answered; the rest mean "answered elsewhere".
    bool answeredHere = false;
    if (event != u"call_ended")
        answeredHere = co_await _ports.calls->isAnsweredOnThisDevice(callId);
    if (answeredHere) {
        CallTrace::instance().trace(channel, QStringLiteral("stand-down ignored: this device answered it"), callId,
                                    Json{{"step", "bg_dismiss_answered_here"}});
        co_return;
    }
    try {
        co_await _ports.calls->dismissLocally(callId);
        CallTrace::instance().trace(channel, QStringLiteral("ring dismissed from the background worker"), callId,
                                    Json{{"step", "bg_dismiss_callkit"}});
    } catch (const std::exception& error) {
        CallTrace::instance().trace(channel, QStringLiteral("the system call ui refused the dismissal"), callId,
                                    Json{{"step", "bg_dismiss_failed"}, {"level", "error"}, {"error_code", "platform"},
                                         {"error", error.what()}});
    }
}

QCoro::Task<void> BackgroundPushHandler::showChatBanner(Json data)
{
    const QString messageId = backgroundPushFirst(data, "message_id", "id");
    const QString roomId = backgroundPushText(data, "room_id");
    const QString shownId = backgroundPushOrDash(messageId);
    backgroundPushLog(QStringLiteral("push woke the background worker"),
                      {{"message", shownId}, {"room", backgroundPushOrDash(roomId)},
                       {"type", backgroundPushText(data, "type")}});
    try {
        if (_ports.banners)
            _ports.banners->initialize();
        if (_ports.isPushAlreadyRead && _ports.isPushAlreadyRead(roomId, backgroundPushText(data, "server_seq_id"))) {
            backgroundPushLog(QStringLiteral("dropped: read on another device"), {{"message", shownId}});
            co_return;
        }
        const std::optional<QString> user = lastUserId();
        // Without a known user the banner could belong to someone who signed out.
        if (!user) {
            backgroundPushLog(QStringLiteral("dropped: no signed-in user here"), {{"message", shownId}});
            co_return;
        }
        std::optional<NotificationLedgerFile> ledger = NotificationLedgerFile::forUser(_ports.ledgerFolder, *user);
        const Instant now = Clock::instance().now();
        if (!messageId.isEmpty() && ledger && ledger->wasClaimed(messageId, now.millis())) {
            backgroundPushLog(QStringLiteral("dropped: another carrier already claimed it"),
                              {{"message", shownId}, {"user", *user}});
            co_return;
        }
        const QString messageType = backgroundPushText(data, "message_type");
        if (messageType == u"aiResponse" || messageType == u"call") {
            backgroundPushLog(QStringLiteral("dropped: not a message somebody sent"),
                              {{"message", shownId}, {"message_type", backgroundPushOrDash(messageType)}});
            co_return;
        }
        const std::optional<PushAlert> alert = PushAlert::fromPush(data);
        if (!alert) {
            backgroundPushLog(QStringLiteral("dropped: not an alert"), {{"message", shownId}});
            co_return;
        }
        const bool sound = alert->soundKind != u"none" && backgroundPushText(data, "sound") != u"none";
        if (_ports.banners)
            _ports.banners->showAlert(*alert, sound);
        if (!messageId.isEmpty() && ledger)
            ledger->claim(messageId, now.millis());
        backgroundPushLog(QStringLiteral("notification posted"), {{"message", shownId}});
        co_await ackChatDelivery(roomId);
    } catch (const std::exception& error) {
        backgroundPushLog(QStringLiteral("threw before posting"), {{"error", QString::fromUtf8(error.what())}});
    }
}

QCoro::Task<void> BackgroundPushHandler::ackChatDelivery(QString roomId)
{
    if (roomId.isEmpty() || !_ports.accessToken)
        co_return;
    try {
        const std::optional<QString> token = co_await _ports.accessToken();
        if (!token || token->isEmpty())
            co_return;
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(backendUrl() + QStringLiteral("/api/v1/chat/rooms/") + pathPart(roomId)
                           + QStringLiteral("/delivered"));
        request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        request.bearerToken = *token;
        request.body = QByteArrayLiteral(R"({"delivered_via":"push"})");
        co_await HttpTransport::instance().send(std::move(request));
    } catch (const std::exception& error) {
        backgroundPushWarn(QStringLiteral("delivery acknowledgement failed:"), error.what());
    }
}

QCoro::Task<void> BackgroundPushHandler::refreshCalendar()
{
    if (!_ports.accessToken || !_ports.signedInUserId)
        co_return;
    try {
        const std::optional<QString> token = co_await _ports.accessToken();
        if (!token || token->isEmpty())
            co_return;
        const std::optional<QString> userId = _ports.signedInUserId();
        if (!userId || userId->isEmpty())
            co_return;
        Clock& clock = Clock::instance();
        const CalendarRangeQuery range = CalendarRangeQuery::upcoming(clock.now());
        QUrl url(backendUrl() + QStringLiteral("/api/v1/calendar/entries"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("from"), formatWireTime(range.from));
        query.addQueryItem(QStringLiteral("until"), formatWireTime(range.until));
        url.setQuery(query);
        HttpRequest request;
        request.url = url;
        request.bearerToken = *token;
        const HttpResponse response = co_await HttpTransport::instance().send(std::move(request));
        if (response.status != 200)
            co_return;
        const std::optional<Json> body = parseJson(QByteArrayView(response.body));
        if (body && body->is_object()) {
            // No window runs, so no session holds the account's cache: this write binds its own.
            UserKeyValueCache cache(CacheBinding(*userId), clock);
            co_await CalendarRangeCache::write(cache, range.key(), std::move(*body));
        }
    } catch (const std::exception& error) {
        backgroundPushWarn(QStringLiteral("calendar refresh failed:"), error.what());
    }
}

QCoro::Task<void> PushIntake::deliver(Json data)
{
    if (_handler)
        co_await _handler->handleBackgroundPush(std::move(data));
}

} // namespace tolvik
