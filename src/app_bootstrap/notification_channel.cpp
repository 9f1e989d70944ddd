#include "app_bootstrap/notification_channel.h"

#include "app_bootstrap/host_intents.h"
#include "app_bootstrap/startup_steps.h"
#include "app_bootstrap/startup/supabase_ready.h"
#include "app_bootstrap/tolvik_app.h"
#include "core/links/internal_links.h"
#include "core/startup/app_ready_gate.h"
#include "platform/host_channel_error.h"
#include "platform/host_channels.h"
#include "providers/notifications/banner_responses.h"
#include "providers/notifications/call_system_actions.h"
#include "providers/notifications/notification_actions.h"
#include "providers/notifications/notification_handler_service.h"
#include "models/calls/call_engine.h"
#include "services/notifications/apns_token_service.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/routing/router_view.h"
#include "widgets/shell/intent_loading_overlay.h"
#include "utils/json/json_read.h"

#include <stdexcept>
#include <utility>

namespace tolvik {
namespace {

const QLoggingCategory& channelLog()
{
    return logCategory("notifications.channel");
}

// Argument maps arrive as maps with text keys; anything else fails the call.
Json channelMap(const Json& arguments)
{
    if (!arguments.is_object())
        throw std::invalid_argument("the argument is not a map");
    return arguments;
}

bool channelIsQuickAction(const QString& method)
{
    return method == u"handleInlineReply" || method == u"handleMarkAsRead" || method == u"handleMute";
}

bool channelIsHeldEarly(const QString& method)
{
    return method == u"handleNotificationTap" || method == u"handleIntentOpenChat"
           || method == u"handleIntentOpenChats" || method == u"processSharedContent"
           || method == u"processInlineShare";
}

NotificationChannelPorts channelWithDefaults(NotificationChannelPorts ports)
{
    if (!ports.router)
        ports.router = [] { return TolvikApp::routerHandle(); };
    if (!ports.appReady)
        ports.appReady = [] { return AppReadyGate::instance().isReady(); };
    if (!ports.quickAction)
        ports.quickAction = [](QString method, Json arguments) {
            return NotificationActions::fromDelegate(std::move(method), std::move(arguments));
        };
    if (!ports.callTap)
        ports.callTap = [](Json data) {
            return NotificationHandlerService::instance().handleCallNotificationTap(std::move(data));
        };
    if (!ports.notificationTap)
        ports.notificationTap = [](Json arguments) {
            return NotificationHandlerService::instance().handleNotificationTap(std::move(arguments));
        };
    if (!ports.drainSwipes)
        ports.drainSwipes = []() -> QCoro::Task<void> { co_await BannerResponses::drainSwipes(); };
    if (!ports.voipToken)
        ports.voipToken = [](QString token) { return APNsTokenService::instance().handleVoIPToken(std::move(token)); };
    if (!ports.voipTokenInvalidated)
        ports.voipTokenInvalidated = [] { return APNsTokenService::instance().handleVoIPTokenInvalidated(); };
    if (!ports.voipPush)
        ports.voipPush = [](Json push) { return CallSystemActions::instance().handleVoIPPush(std::move(push)); };
    if (!ports.callKitAction)
        ports.callKitAction = [](Json action) {
            return CallSystemActions::instance().handleCallKitAction(std::move(action));
        };
    if (!ports.callKitActionEarly)
        ports.callKitActionEarly = [](Json action) {
            return CallSystemActions::instance().handleCallKitActionEarly(std::move(action));
        };
    if (!ports.openChat)
        ports.openChat = [](Json request) { return HostIntents::instance().handleIntentOpenChat(std::move(request)); };
    if (!ports.openChats)
        ports.openChats = [](Json request) {
            return HostIntents::instance().handleMultipleChatShare(std::move(request));
        };
    if (!ports.meetingLink)
        ports.meetingLink = [](Json request) {
            return HostIntents::instance().handleMeetingDeepLink(std::move(request));
        };
    if (!ports.underOverlay)
        ports.underOverlay = [](std::function<QCoro::Task<void>()> operation, QString loading, QString timeout) {
            return IntentLoadingOverlay::instance().run(std::move(operation), std::move(loading), std::move(timeout));
        };
    if (!ports.checkSharedContent)
        ports.checkSharedContent = []() -> QCoro::Task<void> { co_return; };
    if (!ports.callKitEvent)
        ports.callKitEvent = [](QString method, Json arguments) {
            CallKitService* callKit = CallEngine::installed().callKit.get();
            return callKit && callKit->handleChannelEvent(method, arguments);
        };
    if (!ports.addParticipants)
        ports.addParticipants = [](QString sessionId) {
            if (CallKitService* callKit = CallEngine::installed().callKit.get())
                callKit->triggerAddParticipants(std::move(sessionId));
        };
    if (!ports.pending)
        ports.pending = &PendingEntryCalls::instance();
    if (!ports.channel)
        ports.channel = &NotificationChannel::instance();
    return ports;
}

void channelRecordLinkEntry(const NotificationChannelPorts& ports, EntryTarget target,
                            const std::optional<QString>& token)
{
    EntryTrace& trace = ports.trace ? *ports.trace : EntryTrace::instance();
    EntryBeginOptions options;
    options.target = target;
    options.cold = !ports.router() || !ports.appReady();
    if (token && !token->isEmpty())
        trace.record(EntryPoint::appLink, EntryOutcome::opened, options);
    else
        trace.record(EntryPoint::appLink, EntryOutcome::dropped, options, EntryReason::badPayload);
}

EntryTrace& channelTrace(const NotificationChannelPorts& ports)
{
    return ports.trace ? *ports.trace : EntryTrace::instance();
}

void channelRecordMeetingEntry(const NotificationChannelPorts& ports, const Json& request)
{
    EntryBeginOptions options;
    options.target = EntryTarget::meeting;
    if (request.contains("meeting_code") && !request["meeting_code"].is_null())
        channelTrace(ports).record(EntryPoint::appLink, EntryOutcome::opened, options);
    else
        channelTrace(ports).record(EntryPoint::appLink, EntryOutcome::dropped, options, EntryReason::badPayload);
}

void channelOpenLink(const NotificationChannelPorts& ports, EntryTarget target, const std::optional<QString>& token,
                     const QString& base)
{
    channelRecordLinkEntry(ports, target, token);
    RouterView* router = ports.router();
    if (token && !token->isEmpty() && router)
        router->go(codeRoute(base, *token));
}

QCoro::Task<Json> channelReady(Json value)
{
    co_return value;
}

QCoro::Task<Json> channelQuickAction(NotificationChannelPorts ports, QString method, Json arguments)
{
    const bool done = co_await ports.quickAction(std::move(method), std::move(arguments));
    co_return Json(done);
}

// Runs one step and answers true once it has finished.
QCoro::Task<Json> channelThenTrue(QCoro::Task<void> step)
{
    co_await std::move(step);
    co_return Json(true);
}

QCoro::Task<Json> channelThenTrueBool(QCoro::Task<bool> step)
{
    co_await std::move(step);
    co_return Json(true);
}

QCoro::Task<void> channelUnderOverlay(const NotificationChannelPorts& ports,
                                      std::function<QCoro::Task<void>(Json)> operation, Json request, QString loading,
                                      QString timeout)
{
    return ports.underOverlay([operation = std::move(operation), request = std::move(request)]() {
        return operation(request);
    }, std::move(loading), std::move(timeout));
}

QCoro::Task<Json> channelShareToChats(NotificationChannelPorts ports, Json request)
{
    EntryBeginOptions begin;
    begin.target = EntryTarget::chat;
    EntryAttemptPtr attempt = channelTrace(ports).begin(EntryPoint::iosShareExtension, begin);
    if (request.contains("chatIds") && request["chatIds"].is_array())
        attempt->field(QStringLiteral("chats_targeted"), Json(request["chatIds"].size()));
    std::exception_ptr failure;
    try {
        // Built outside the co_await: GCC 12 mishandles such temporaries there.
        QCoro::Task<void> step = channelUnderOverlay(ports, ports.openChats, request,
                                                     QStringLiteral("Sharing to chats..."),
                                                     QStringLiteral("Failed to share - please try again"));
        co_await std::move(step);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        attempt->finish(EntryOutcome::failed, EntryReason::exception, NotificationHandlerService::failureName(failure));
        std::rethrow_exception(failure);
    }
    attempt->finish(EntryOutcome::opened);
    co_return Json(true);
}

// The full dispatcher; a wrong argument or an unknown method throws.
QCoro::Task<Json> channelDispatch(const NotificationChannelPorts& ports, const QString& method, const Json& arguments)
{
    if (channelIsQuickAction(method))
        return channelQuickAction(ports, method, arguments);
    if (method == u"handleCallNotificationTap")
        return channelThenTrueBool(ports.callTap(channelMap(arguments)));
    if (method == u"drainNotificationSwipes")
        return channelThenTrue(ports.drainSwipes());
    if (method == u"handleNotificationTap")
        return channelThenTrueBool(ports.notificationTap(channelMap(arguments)));
    if (method == u"onVoIPToken") {
        if (!arguments.is_string())
            throw std::invalid_argument("the VoIP token is not a text");
        return channelThenTrue(ports.voipToken(QString::fromStdString(arguments.get<std::string>())));
    }
    if (method == u"onVoIPTokenInvalidated")
        return channelThenTrue(ports.voipTokenInvalidated());
    if (method == u"onVoIPPush")
        return channelThenTrue(ports.voipPush(channelMap(arguments)));
    if (method == u"onCallKitAction")
        return channelThenTrue(ports.callKitAction(channelMap(arguments)));
    if (method == u"handleIntentOpenChat")
        return channelThenTrue(channelUnderOverlay(ports, ports.openChat, channelMap(arguments),
                                                   QStringLiteral("Opening chat..."),
                                                   QStringLiteral("Failed to open chat - please try again")));
    if (method == u"handleIntentOpenChats")
        return channelShareToChats(ports, channelMap(arguments));
    if (method == u"handleMeetingDeepLink") {
        const Json request = channelMap(arguments);
        channelRecordMeetingEntry(ports, request);
        return channelThenTrue(channelUnderOverlay(ports, ports.meetingLink, request,
                                                   QStringLiteral("Joining meeting..."),
                                                   QStringLiteral("Failed to join meeting - please try again")));
    }
    if (method == u"handleShareDeepLink") {
        channelOpenLink(ports, EntryTarget::route, JsonRead::text(channelMap(arguments), "share_token"),
                        QStringLiteral("/share"));
        return channelReady(Json(true));
    }
    if (method == u"handleInviteDeepLink") {
        channelOpenLink(ports, EntryTarget::teamInvite, JsonRead::text(channelMap(arguments), "invite_token"),
                        QStringLiteral("/invite"));
        return channelReady(Json(true));
    }
    if (method == u"processSharedContent")
        return channelThenTrue(ports.underOverlay(ports.checkSharedContent, QStringLiteral("Processing shared content..."),
                                                  QStringLiteral("Failed to process shared content - please try again")));
    if (method == u"processInlineShare")
        return channelThenTrue(ports.checkSharedContent());
    if (method == u"onAddParticipants") {
        if (const std::optional<QString> sessionId = JsonRead::text(channelMap(arguments), "session_id"))
            ports.addParticipants(*sessionId);
        return channelReady(Json(true));
    }
    if (ports.callKitEvent(method, arguments))
        return channelReady(Json(true));
    throw HostChannelNotImplementedError(QStringLiteral("tolvik/notifications"), method);
}

} // namespace

NotificationChannel& NotificationChannel::instance()
{
    static NotificationChannel channel;
    return channel;
}

HostChannels& NotificationChannel::host() const
{
    return _host ? *_host : HostChannels::instance();
}

void NotificationChannel::setMethodHandler(Handler handler)
{
    host().setAppHandler(kChannel, std::move(handler));
}

bool NotificationChannel::hasMethodHandler() const
{
    return host().hasAppHandler(kChannel);
}

QCoro::Task<Json> NotificationChannel::deliver(QString method, Json arguments)
{
    co_return co_await host().callApp(kChannel, std::move(method), std::move(arguments));
}

PendingEntryCalls& PendingEntryCalls::instance()
{
    static PendingEntryCalls calls;
    return calls;
}

bool PendingEntryCalls::hold(Call call)
{
    while (_calls.size() >= kCapacity)
        _calls.removeFirst();
    _calls.append(std::move(call));
    return true;
}

QCoro::Task<void> PendingEntryCalls::release(Dispatcher dispatcher)
{
    if (_calls.isEmpty())
        co_return;
    const QList<Call> calls = std::exchange(_calls, {});
    for (const Call& call : calls) {
        try {
            co_await dispatcher(call.method, call.arguments);
        } catch (...) {
            logCaughtFailure(channelLog(), "replaying a held notification call");
        }
    }
}

QCoro::Task<Json> dispatchNotificationChannelCall(NotificationChannelPorts ports, QString method, Json arguments)
{
    ports = channelWithDefaults(std::move(ports));
    try {
        Json answer = co_await channelDispatch(ports, method, arguments);
        co_return answer;
    } catch (...) {
        logCaughtFailure(channelLog(), "a notification channel call");
    }
    co_return Json(false);
}

QCoro::Task<Json> earlyNotificationChannelCall(NotificationChannelPorts ports, QString method, Json arguments)
{
    ports = channelWithDefaults(std::move(ports));
    if (method == u"handleCallNotificationTap") {
        try {
            Json map = channelMap(arguments);
        co_await ports.callTap(std::move(map));
            co_return Json(true);
        } catch (...) {
            logCaughtFailure(channelLog(), "an early call tap");
        }
        co_return Json(false);
    }
    if (method == u"onCallKitAction") {
        Json action = arguments.is_object() ? arguments : Json::object();
        spawn(ports.callKitActionEarly(std::move(action)), "early call action");
        co_return Json(true);
    }
    if (ports.callKitEvent(method, arguments))
        co_return Json(true);
    if (channelIsQuickAction(method)) {
        try {
        {
        const bool done = co_await ports.quickAction(method, std::move(arguments));
        co_return Json(done);
    }
        } catch (...) {
            logCaughtFailure(channelLog(), "an early quick action");
        }
        co_return Json(false);
    }
    if (channelIsHeldEarly(method)) {
        const bool held = ports.pending->hold({method, std::move(arguments)});
        co_return Json(held);
    }
    co_return Json();
}

void registerEarlyNotificationChannelHandler(NotificationChannelPorts ports)
{
    ports = channelWithDefaults(std::move(ports));
    NotificationChannel& channel = *ports.channel;
    channel.setMethodHandler([ports](QString method, Json arguments) {
        return earlyNotificationChannelCall(ports, std::move(method), std::move(arguments));
    });
}

void installNotificationChannelHandlers(std::function<QCoro::Task<void>()> checkSharedContent,
                                        NotificationChannelPorts ports)
{
    ports.checkSharedContent = std::move(checkSharedContent);
    ports = channelWithDefaults(std::move(ports));
    NotificationChannel& channel = *ports.channel;
    PendingEntryCalls& pending = *ports.pending;
    auto dispatcher = [ports](QString method, Json arguments) {
        return dispatchNotificationChannelCall(ports, std::move(method), std::move(arguments));
    };
    channel.setMethodHandler(dispatcher);
    spawn(pending.release(dispatcher), "held notification calls");
    notifyHostReady();
}

namespace {

bool& channelDispatcherInstalled()
{
    static bool installed = false;
    return installed;
}

} // namespace

void completeSignedInNotifications(ChatNotifier& chat, std::function<QCoro::Task<void>()> checkSharedContent)
{
    HostIntents::recordChatHolder(&chat);
    // Signing out does not bring the early handler back.
    bool& installed = channelDispatcherInstalled();
    if (installed)
        return;
    installed = true;
    installNotificationChannelHandlers(std::move(checkSharedContent));
}

void resetSignedInNotificationsForTesting()
{
    channelDispatcherInstalled() = false;
}

void notifyHostReady()
{
    startup_steps::announceNotificationsReady(HostChannels::instance());
}

} // namespace tolvik
