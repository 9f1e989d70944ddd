#include "screens/calls/call_overlay_install.h"

#include "providers/calls/account_calls.h"
#include "providers/calls/call_page/call_page_chat.h"
#include "providers/calls/call_live.h"
#include "providers/meetings/call_live_provider.h"
#include "providers/preferences/call_captions_shown.h"
#include "providers/calls/call_page/call_page_live.h"
#include "widgets/calls/call_live_views.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/calls/call_page/call_page_media_ports.h"
#include "providers/assistant/own_assistant_participant.h"
#include "providers/chat/rooms/room_by_id_provider.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/listen.h"
#include "screens/chat_list/open_chat_room.h"
#include "screens/linked_work/chat_column_lane.h"
#include "screens/meetings/live_transcript_panel.h"
#include "utils/async/spawn.h"
#include "screens/calls/call_back_dispatch.h"
#include "screens/calls/call_page_refresh_ports.h"
#include "providers/calls/call_page/call_page_ring.h"
#include "providers/calls/call_page/call_page_teardown.h"
#include "providers/calls/call_page/call_page_chat_ports.h"
#include "providers/navigation/pane_width_notifier.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "utils/async/completer.h"
#include "widgets/calls/screen_share_picker.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/routing/router_view.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/auth/signed_in_user.h"
#include "screens/calls/call_overlay_wrapper.h"
#include "screens/calls/call_page.h"
#include "widgets/documents/analysis_progress_dialog.h"

#include <QPointer>

#include <memory>
#include <utility>

namespace tolvik {

namespace {

CallPageArgs callPageArgsOf(const CallStart& call)
{
    CallPageArgs args;
    args.callId = call.sessionId;
    args.chatRoom = call.room;
    args.participants = call.participants;
    args.callType = call.video ? CallType::video : CallType::voice;
    if (call.mediaCredentials.is_object() && !call.mediaCredentials.empty())
        args.media = CallMediaCredentials::tryParse(call.mediaCredentials);
    args.isOutgoingCall = call.isOutgoingCall;
    return args;
}

QCoro::Task<std::optional<ScreenShareSource>> pickShareSource(QPointer<QWidget> over, QList<ScreenShareSource> sources)
{
    if (!over)
        co_return std::nullopt;
    auto picking = showScreenSharePicker(over.data(), std::move(sources));
    co_return co_await std::move(picking);
}

// The media controls' ports: the account's (mute record, saved devices, the engine's share
// calls) and the window's (synced switches, snack bars, the share picker over the page).
CallPageMediaDeps callPageMediaDeps(AccountSession& session, StateContainer& container, QPointer<QWidget> content,
                                    std::shared_ptr<QPointer<QWidget>> page)
{
    CallPageMediaDeps media = accountCallMediaDeps(session);
    QPointer<SyncedPreferencesNotifier> prefs(&container.read(syncedPreferencesProvider));
    media.readPreference = [prefs](const QString& key) -> std::optional<bool> {
        if (!prefs)
            return std::nullopt;
        const Json& values = prefs->state().values;
        const auto found = values.find(key.toStdString());
        if (found == values.end() || !found->is_boolean())
            return std::nullopt;
        return found->get<bool>();
    };
    media.writePreference = [prefs](const QString& key, bool value) {
        if (prefs)
            prefs->set(key, Json(value));
    };
    media.showSnack = [content](const CallMediaSnack& snack) {
        SnackBarHost* bars = content ? SnackBarHost::forWidget(content) : nullptr;
        if (!bars)
            return false;
        SnackBarRequest request;
        request.text = snack.message;
        // This desktop has no system settings pane to send the user to, so no action is offered.
        request.durationMs = snack.durationMs > 0 ? snack.durationMs : (snack.persistent ? 0 : 4000);
        request.tone = snack.errorTone ? SnackBarTone::failure : SnackBarTone::plain;
        bars->show(std::move(request));
        return true;
    };
    media.showScreenSharePicker = [page, content](QList<ScreenShareSource> sources) {
        QWidget* over = *page ? page->data() : content.data();
        return pickShareSource(QPointer<QWidget>(over), std::move(sources));
    };
    return media;
}

// The chat beside the call over the window's chat state: the call chat's answers, the rooms it
// knows, the viewer's agent names, the narrow rule and the room opener of the main window.
CallPageChatDeps callPageChatDeps(Clock& clock, StateContainer& container, QPointer<QWidget> content,
                                  std::function<RouterView*()> router, std::shared_ptr<QPointer<QWidget>> page)
{
    QPointer<StateContainer> state(&container);
    CallPageChatDeps chat{clock};
    chat.watch = [state](const CallChatKey& key, std::function<void(const CallChat&)> sink) -> std::function<void()> {
        if (!state)
            return {};
        auto* context = new QObject;
        listen(state->read(callChatProvider(key)), context, [sink](const CallChat& value) { sink(value); }, true);
        QPointer<QObject> owned(context);
        return [owned] { delete owned.data(); };
    };
    chat.roomKnown = [state](const QString& roomId) {
        return state && state->read(roomByIdProvider(roomId)).state().has_value();
    };
    chat.agentName = [state](const QString& senderId, const QString& title) {
        return state ? state->read(agentNameForViewerProvider).state()(senderId, title) : title;
    };
    chat.narrow = [content] { return content && content->width() < kChatPhoneLayoutMaxWidth; };
    chat.minimize = [page] {
        if (auto* shown = qobject_cast<CallPage*>(page->data()))
            shown->minimize();
    };
    chat.openRoomBeneath = [state, router](const QString& roomId) {
        if (!state)
            return;
        spawn(openChatRoom(QPointer<RouterView>(router()), *state, roomId, true), "call chat opens its room below");
    };
    return chat;
}

// The call page's live side over the window's `callLiveProvider` entry of the call, kept alive
// (and its changes told to the page) while the page follows that call.
CallPageLiveDeps callPageLiveDeps(StateContainer& container, CallPage* page)
{
    QPointer<StateContainer> state(&container);
    QPointer<CallPage> shown(page);
    auto followed = std::make_shared<QString>();
    auto keeper = std::make_shared<QPointer<QObject>>();
    const auto entry = [state, shown, followed, keeper](const QString& key) -> CallLiveNotifier* {
        if (!state || !shown || key.isEmpty())
            return nullptr;
        CallLiveNotifier& live = state->read(callLiveProvider(key));
        if (*followed != key) {
            delete keeper->data();
            auto* holder = new QObject(shown.data());
            *keeper = holder;
            *followed = key;
            listen(live, holder, [shown](const CallLiveState&) {
                if (shown && shown->live())
                    shown->live()->notifyLiveChanged();
            });
            listen(state->read(callCaptionsShownProvider), holder, [shown](bool) {
                if (shown && shown->live())
                    shown->live()->notifyLiveChanged();
            });
        }
        return &live;
    };
    CallPageLiveDeps live;
    live.setPresence = [entry](const QString& key, bool present, bool visible) {
        if (CallLiveNotifier* notifier = entry(key))
            notifier->setPresence(present, visible);
    };
    live.applySnapshot = [entry](const QString& key, const Json& snapshot) {
        if (CallLiveNotifier* notifier = entry(key))
            notifier->applySnapshot(snapshot);
    };
    live.captionsAvailable = [state] { return state && state->read(isCallCaptionsAvailableProvider).state(); };
    live.listeningOff = [entry](const QString& key) {
        CallLiveNotifier* notifier = entry(key);
        return !notifier || notifier->state().listening.off;
    };
    live.liveState = [entry](const QString& key) -> std::optional<CallLiveState> {
        CallLiveNotifier* notifier = entry(key);
        if (!notifier)
            return std::nullopt;
        return notifier->state();
    };
    live.captionsShown = [state] { return state && state->read(callCaptionsShownProvider).state(); };
    live.pausedByName = [state](const std::optional<QString>& pausedBy) {
        const std::optional<QString> self = state ? sessionUserId(*state) : std::nullopt;
        return callPausedByName(pausedBy, self, std::nullopt);
    };
    live.setListening = [entry](const QString& key, bool listening) {
        if (CallLiveNotifier* notifier = entry(key))
            spawn(notifier->setListening(listening), "call listening from the chip");
    };
    live.toggleCaptions = [state] {
        if (!state)
            return;
        SyncedPreferencesNotifier& prefs = state->read(syncedPreferencesProvider);
        const bool shown = state->read(callCaptionsShownProvider).state();
        prefs.set(QStringLiteral("calls.captions"), Json(!shown));
    };
    return live;
}

} // namespace

QCoro::Task<CallNoticeClose> showCallNotice(QWidget* content, CallNotice notice)
{
    SnackBarHost* bars = content ? SnackBarHost::forWidget(content) : nullptr;
    if (!bars)
        co_return CallNoticeClose::hidden;
    QPointer<SnackBarHost> host(bars);
    Completer<CallNoticeClose> closed;
    SnackBarRequest request;
    request.text = notice.message;
    request.actionLabel = notice.actionLabel;
    request.durationMs = 0;
    request.yieldsToNext = true;
    const quint64 id = bars->show(std::move(request));
    QMetaObject::Connection dismissed = QObject::connect(
        bars, &SnackBarHost::snackBarDismissed, bars, [closed, id](quint64 gone, SnackBarHost::DismissReason reason) mutable {
            if (gone != id)
                return;
            switch (reason) {
            case SnackBarHost::DismissReason::Action:
                closed.complete(CallNoticeClose::action);
                return;
            case SnackBarHost::DismissReason::Dismissed:
                closed.complete(CallNoticeClose::dismissed);
                return;
            case SnackBarHost::DismissReason::Cleared:
                closed.complete(CallNoticeClose::replaced);
                return;
            case SnackBarHost::DismissReason::Timeout:
                closed.complete(CallNoticeClose::hidden);
                return;
            }
        });
    QMetaObject::Connection destroyed = QObject::connect(
        bars, &QObject::destroyed, [closed]() mutable { closed.complete(CallNoticeClose::hidden); });
    const CallNoticeClose how = co_await closed.task();
    if (host) {
        QObject::disconnect(dismissed);
        QObject::disconnect(destroyed);
    }
    co_return how;
}

CallOverlayWrapper* installCallOverlay(QWidget* contentWidget, StateContainer& state, CallPageHostPorts host,
                                       std::function<void()> resetCallScreenFlag)
{
    QPointer<StateContainer> container(&state);
    CallOverlayPorts ports = windowCallOverlayPorts(state);
    ports.resetCallScreenFlag = std::move(resetCallScreenFlag);
    QPointer<QWidget> content(contentWidget);
    CallPageFactory pages = [container, host, content](const CallStart& call, CallOverlayController& controller) -> CallPage* {
        AccountSession* session = container ? sessionOf(*container) : nullptr;
        if (!session)
            return nullptr;
        QPointer<CallOverlayController> surface(&controller);
        const CallPageArgs args = callPageArgsOf(call);
        auto startCall = [surface](const CallAgainRequest& request) {
            if (!surface)
                return;
            CallStart next;
            next.video = request.callType == CallType::video;
            next.room = request.chatRoom;
            next.participants = request.participants;
            next.isOutgoingCall = true;
            surface->show(next);
        };
        CallPageWindowPorts window;
        window.closeSurface = [surface] {
            if (surface)
                surface->endCall();
        };
        window.restoreSurface = [surface] {
            if (surface)
                surface->restore();
        };
        window.startCall = std::move(startCall);
        window.hasWindow = [content] { return content && content->window() && content->window()->isVisible(); };
        window.showNotice = [content](CallNotice notice) { return showCallNotice(content.data(), std::move(notice)); };
        window.snackBar = [content](const QString& message, qint64 durationMs) {
            if (SnackBarHost* bars = content ? SnackBarHost::forWidget(content) : nullptr) {
                SnackBarRequest request;
                request.text = message;
                request.durationMs = durationMs;
                bars->show(std::move(request));
            }
        };
        // The window's main router sits in its content; found when asked, as routes come and go.
        const auto router = [content]() -> RouterView* {
            return content ? content->findChild<RouterView*>() : nullptr;
        };
        window.currentPath = [router] {
            RouterView* routes = router();
            return routes ? routes->currentLocation() : QString();
        };
        window.popRoute = [router] {
            RouterView* routes = router();
            return routes && routes->pop();
        };
        window.navigate = [router](const QString& path) {
            if (RouterView* routes = router())
                routes->go(path);
        };
        addChatWindowPorts(window, *container);
        // The end's refreshes of the room's messages, the documents and the tasks.
        addRefreshWindowPorts(window, *container);
        CallPageDeps deps = accountCallPageDeps(*session, args, host, std::move(window));
        auto pageRef = std::make_shared<QPointer<QWidget>>();
        deps.media = callPageMediaDeps(*session, *container, content, pageRef);
        Scheduler* scheduler = &windowScheduler(*container);
        deps.showAnalysisProgress = [content, scheduler] {
            if (content)
                showAnalysisProgressDialog(content->window(), scheduler);
        };
        auto state = std::make_unique<CallPageState>(args, std::move(deps));
        auto* page = new CallPage(std::move(state), windowScheduler(*container));
        *pageRef = page;
        // The app's back unwinds the call's panels, full screen, then minimises, before the router moves.
        new CallBackDispatch(page, router, [guard = QPointer<CallPage>(page)] {
            return guard && guard->state().phase() != CallPagePhase::ended && guard->handleBack();
        });
        // The side panel keeps the window's secondary pane width.
        page->setPaneWidths(&container->read(paneWidthProvider));
        page->setLive(callPageLiveDeps(*container, page));
        // The call's live transcript beside it, followed while the panel is open.
        QPointer<StateContainer> transcripts(container);
        page->setTranscriptPanel([transcripts](const QString& sessionPk, const std::optional<QString>& roomId) -> QWidget* {
            if (!transcripts)
                return nullptr;
            return new LiveTranscriptFeed(*transcripts, sessionPk, roomId.value_or(QString()), [] { return true; });
        });
        // The call's chat beside it: the room's column in a lane of its own.
        QPointer<StateContainer> lanes(container);
        page->setChat(callPageChatDeps(windowClock(*container), *container, content, router, pageRef),
                      [lanes](const QString& roomId) -> QWidget* {
                          if (!lanes)
                              return nullptr;
                          const std::optional<ChatRoom> room = lanes->read(roomByIdProvider(roomId)).state();
                          if (!room)
                              return nullptr;
                          auto* lane = new ChatColumnLane(*lanes, *room, false);
                          lane->setObjectName(QStringLiteral("call-chat-") + roomId);
                          return lane;
                      });
        return page;
    };
    auto* wrapper = new CallOverlayWrapper(contentWidget, std::move(ports), std::move(pages));
    onWindowSessionChanged(state, wrapper, [wrapper] {
        if (wrapper->page())
            wrapper->dropCall();
    });
    return wrapper;
}

} // namespace tolvik
