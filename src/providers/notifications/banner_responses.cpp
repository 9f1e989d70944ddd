#include "providers/notifications/banner_responses.h"

#include "core/notifications/desktop_notifications.h"
#include "models/notifications/notification_target.h"
#include "providers/notifications/notification_handler_service.h"
#include "providers/notifications/notification_target_opener.h"
#include "services/backend/backend_json_client.h"
#include "services/meetings/meeting_capture_service.h"
#include "services/notifications/chat_notification_payload_store.h"
#include "services/device/device_info_service.h"
#include "services/notifications/local_notification_service.h"
#include "providers/notifications/notification_actions.h"
#include "services/notifications/notification_swipes.h"
#include "services/notifications/room_card_lines.h"
#include "services/notifications/tracker_never_notice.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"

#include <QUuid>

namespace tolvik {
namespace banner_responses_detail {

const QLoggingCategory& responsesLog()
{
    return logCategory("notifications.responses");
}

BannerResponsePorts& responsePorts()
{
    static BannerResponsePorts ports;
    return ports;
}

NotificationHandlerService& responseHandler()
{
    auto* handler = responsePorts().handler;
    return handler ? *handler : NotificationHandlerService::instance();
}

LocalNotificationService& responseBanners()
{
    auto* banners = responsePorts().banners;
    return banners ? *banners : LocalNotificationService::instance();
}

Preferences& responsePrefs()
{
    auto* prefs = responsePorts().prefs;
    return prefs ? *prefs : Preferences::instance();
}

EntryTrace& responseTrace()
{
    auto* trace = responsePorts().trace;
    return trace ? *trace : responseHandler().trace();
}

[[nodiscard]] QCoro::Task<QString> responseDeviceId()
{
    if (responsePorts().deviceId)
        co_return co_await responsePorts().deviceId();
    co_return co_await DeviceInfoService::instance().getDeviceId();
}

// The members of an "alert:" payload's object whose values are texts.
Json responseAlertMap(const QString& text)
{
    Json map = Json::object();
    const Json decoded = Json::parse(text.toStdString(), nullptr, false);
    if (decoded.is_discarded() || !decoded.is_object())
        return map;
    for (auto it = decoded.begin(); it != decoded.end(); ++it) {
        if (it.value().is_string())
            map[it.key()] = it.value();
    }
    return map;
}

std::optional<QString> responseMapText(const Json& map, const char* key)
{
    const auto it = map.find(key);
    if (it == map.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

const char* const kStoredPayloadKeys[] = {"content",   "sender_id", "sender_actor_kind", "sender_name",    "sender_avatar",
                                          "team_id",   "team_name", "is_personal_team",  "parent_room_id", "root_room_id"};

} // namespace banner_responses_detail

std::optional<QString> roomOfPayload(const std::optional<QString>& payload)
{
    if (!payload)
        return std::nullopt;
    const QStringList parts = payload->split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.at(0) != u"chat" || parts.at(1).isEmpty())
        return std::nullopt;
    return parts.at(1);
}

std::optional<QString> recipientOfPayload(const std::optional<QString>& payload)
{
    if (!payload)
        return std::nullopt;
    const QStringList parts = payload->split(QLatin1Char(':'));
    if (parts.size() != 5 || parts.at(0) != u"chat" || parts.at(4).isEmpty())
        return std::nullopt;
    return parts.at(4).toLower();
}

void BannerResponses::setPorts(BannerResponsePorts ports)
{
    banner_responses_detail::responsePorts() = std::move(ports);
}

void BannerResponses::attach(BannerResponsePorts ports)
{
    setPorts(std::move(ports));
    banner_responses_detail::responseBanners().setResponseHandler([](const DesktopNotificationResponse& response) {
        spawn(onNotificationTapped(response), "a banner response");
    });
}

bool BannerResponses::isCardAction(const QString& actionId, const std::optional<QString>& input)
{
    return (input && !input->trimmed().isEmpty()) || actionId == u"mark_as_read" || actionId == u"mute";
}

QCoro::Task<void> BannerResponses::onNotificationTapped(DesktopNotificationResponse response)
{
    if (const auto& callRing = banner_responses_detail::responsePorts().callRing; callRing && callRing(response))
        co_return;
    if (response.dismissed) {
        if (response.id != 0) {
            NotificationSwipes::recordById(response.id, {banner_responses_detail::responsePorts().prefs});
            static_cast<void>(co_await drainSwipes());
        }
        co_return;
    }
    if (TrackerNeverNotice::handles(response.payload)) {
        TrackerNeverNotice::answered(response.payload,
                                     response.actionId.isEmpty() ? std::nullopt : std::optional(response.actionId));
        co_return;
    }
    if (isCardAction(response.actionId, response.input)) {
        static_cast<void>(co_await runCardAction(response.actionId, response.input,
                                                 response.id ? std::optional(response.id) : std::nullopt,
                                                 response.payload));
        co_return;
    }
    if (response.actionId == u"reply") {
        // The desktop cannot take the text in the banner: ask in a window of ours.
        if (const auto& prompt = banner_responses_detail::responsePorts().promptReply)
            prompt(response.payload, response.id);
        co_return;
    }
    if (const auto& show = banner_responses_detail::responsePorts().showWindow)
        show();
    static_cast<void>(co_await handleNotificationPayload(response.payload, EntryPoint::localTap));
}

QCoro::Task<void> BannerResponses::handleBackgroundNotificationTapped(DesktopNotificationResponse response)
{
    if (response.dismissed) {
        if (response.id == 0)
            co_return;
        try {
            NotificationSwipes::recordById(response.id, {banner_responses_detail::responsePorts().prefs});
            const QString device = co_await banner_responses_detail::responseDeviceId();
            NotificationSwipes::TokenSource token = banner_responses_detail::responsePorts().backgroundToken;
            if (!token)
                token = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
            NotificationSwipes::Options options{banner_responses_detail::responsePorts().prefs};
            static_cast<void>(co_await NotificationSwipes::drain(std::move(token), device, std::move(options)));
        } catch (...) {
            logCaughtFailure(banner_responses_detail::responsesLog(), "reporting a swipe without the window");
        }
        co_return;
    }
    if (isCardAction(response.actionId, response.input)) {
        static_cast<void>(co_await runCardAction(response.actionId, response.input,
                                                 response.id ? std::optional(response.id) : std::nullopt,
                                                 response.payload));
    }
}

QCoro::Task<bool> BannerResponses::handlePayloadTap(QString payload)
{
    co_return co_await handleNotificationPayload(std::move(payload), EntryPoint::macosNativeTap);
}

QCoro::Task<bool> BannerResponses::handleNotificationPayload(std::optional<QString> payload, EntryPoint point)
{
    using namespace banner_responses_detail;
    EntryTrace& trace = responseTrace();
    if (!payload || payload->isEmpty()) {
        trace.record(point, EntryOutcome::dropped, {}, EntryReason::badPayload);
        co_return false;
    }
    const QString text = *payload;
    if (text.startsWith(QLatin1String("alert:"))) {
        const Json map = responseAlertMap(text.mid(6));
        NotificationOpenOptions open;
        open.roomId = responseMapText(map, "room_id");
        open.messageId = responseMapText(map, "message_id");
        open.point = point;
        co_return co_await NotificationTargetOpener::open(responseHandler(), NotificationTarget::fromData(map),
                                                          std::move(open));
    }
    if (TrackerNeverNotice::handles(text)) {
        TrackerNeverNotice::answered(text, std::nullopt);
        co_return true;
    }
    if (MeetingCaptureNotices::handlesPayload(text)) {
        co_return responsePorts().meetingCaptureTap ? responsePorts().meetingCaptureTap(text) : true;
    }
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() >= 2 && parts.at(0) == u"chat") {
        const QString roomId = parts.at(1);
        try {
            Json data = Json::object();
            data["room_id"] = roomId.toStdString();
            data["message_id"] = parts.size() >= 3 ? Json(parts.at(2).toStdString()) : Json(nullptr);
            data["type"] = "chat_message";
            if (parts.size() >= 4 && !parts.at(3).isEmpty())
                data["team_id"] = parts.at(3).toStdString();
            if (parts.size() >= 3) {
                try {
                    const std::optional<Json> stored = ChatNotificationPayloadStore::take(responsePrefs(), parts.at(2));
                    if (stored && stored->is_object()) {
                        for (const char* key : kStoredPayloadKeys) {
                            const auto value = stored->find(key);
                            const auto held = data.find(key);
                            const bool missing = held == data.end() || held->is_null();
                            if (value != stored->end() && !value->is_null() && missing)
                                data[key] = *value;
                        }
                    }
                } catch (...) {
                    logCaughtFailure(responsesLog(), "reading a banner's stored payload");
                }
            }
            co_return co_await responseHandler().handleChatNotificationTap(std::move(data), nullptr, point);
        } catch (...) {
            EntryBeginOptions begin;
            begin.target = EntryTarget::chat;
            begin.roomId = roomId;
            trace.record(point, EntryOutcome::failed, std::move(begin), EntryReason::exception,
                         NotificationHandlerService::failureName(std::current_exception()));
        }
        co_return false;
    }
    trace.record(point, EntryOutcome::dropped, {}, EntryReason::unknownType, text.section(QLatin1Char(':'), 0, 0));
    co_return false;
}

QCoro::Task<bool> BannerResponses::runCardAction(QString actionId, std::optional<QString> input,
                                                 std::optional<int> bannerId, QString payload)
{
    using namespace banner_responses_detail;
    const std::optional<QString> room = roomOfPayload(payload);
    const std::optional<QString> recipient = recipientOfPayload(payload);
    const QString text = input ? input->trimmed() : QString();
    if (!text.isEmpty())
        co_return co_await replyFromCard(room, text, bannerId, recipient);
    bool done = false;
    if (actionId == u"mute") {
        if (room)
            done = co_await NotificationActions::mute(*room, recipient, true, kCardDeadlineMs);
    } else if (actionId == u"mark_as_read") {
        if (room) {
            done = co_await NotificationActions::markRead(*room, recipient, kCardDeadlineMs);
            if (done)
                co_await responseBanners().clearForRoom(*room, std::nullopt, recipient);
        }
    } else {
        co_return false;
    }
    if (done && bannerId) {
        co_await responseBanners().cancelActive(*bannerId);
        try {
            responsePrefs().remove(LocalNotificationService::kInlineReplyPrefix + QString::number(*bannerId));
        } catch (...) {
            logCaughtFailure(responsesLog(), "forgetting a banner's inline reply");
        }
    }
    co_return done;
}

QCoro::Task<bool> BannerResponses::replyFromCard(std::optional<QString> roomId, QString text,
                                                 std::optional<int>, std::optional<QString> recipientId)
{
    using namespace banner_responses_detail;
    const QString requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool sent = false;
    std::exception_ptr failure;
    if (roomId) {
        try {
            sent = co_await NotificationActions::reply(*roomId, text, requestId, recipientId, kCardDeadlineMs);
        } catch (...) {
            failure = std::current_exception();
        }
        // Card work of one room is synchronous here, so it lands in the order the replies end.
        try {
            if (sent)
                RoomCardLines::dropLinesOf(responsePrefs(), *roomId, recipientId);
            else
                RoomCardLines::appendRoomMessage(responsePrefs(), *roomId, QStringLiteral("reply-") + requestId, true,
                                                 recipientId, text.trimmed());
        } catch (...) {
            logCaughtFailure(responsesLog(), "updating a room's card lines");
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return sent;
}

QCoro::Task<int> BannerResponses::drainSwipes()
{
    using namespace banner_responses_detail;
    try {
        const auto current = responsePorts().currentToken;
        NotificationSwipes::TokenSource token = [current]() -> QCoro::Task<std::optional<QString>> {
            co_return current ? current() : std::nullopt;
        };
        const QString device = co_await responseDeviceId();
        NotificationSwipes::Options options{responsePorts().prefs};
        co_return co_await NotificationSwipes::drain(std::move(token), device, std::move(options));
    } catch (...) {
        logCaughtFailure(responsesLog(), "reporting swipes");
    }
    co_return 0;
}

} // namespace tolvik
