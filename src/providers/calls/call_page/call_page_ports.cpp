#include "providers/calls/call_page/call_page_ports.h"

#include "providers/calls/account_call_media.h"

#include "core/calls/call_id.h"
#include "core/config/app_constants.h"
#include "providers/calls/account_calls.h"
#include "providers/calls/call_join_requests.h"
#include "providers/calls/call_page/call_page_engine.h"
#include "providers/calls/call_page/call_page_parts.h"
#include "providers/calls/incoming_calls.h"
#include "services/calls/active_call_store.h"
#include "services/calls/call_analysis_trigger.h"
#include "services/calls/call_backend_client.h"
#include "services/calls/call_device_prefs.h"
#include "services/calls/call_hold_controller.h"
#include "providers/calls/call_overlay_controller.h"
#include "services/calls/call_people_client.h"
#include "services/presence/active_presence_service.h"
#include "services/calls/call_session_registry.h"
#include "services/calls/call_teardown_coordinator.h"
#include "services/calls/http_call_signal_api.h"
#include "services/calls/media/call_media_engine.h"
#include "services/calls/supabase_call_service.h"
#include "services/gateway/chat_gateway.h"
#include "services/http/connectivity_source.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/gateway_catch_up.h"
#include "services/session/account_session.h"
#include "services/analytics/analytics.h"
#include "services/calls/call_trace.h"
#include "services/media/audio_recording_service.h"
#include "services/session/process_context.h"
#include "services/users/user_service.h"
#include "models/user/user.h"
#include "core/meetings/schedule_meeting_logic.h"
#include "models/calls/call_quality.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QUuid>

#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>
#include <variant>

namespace tolvik {

namespace {

const QLoggingCategory& callPagePortsLog() { return logCategory("calls.page"); }

QString callMediaJoinFallback()
{
    return QStringLiteral("Couldn't connect to the call. Check your connection and try again.");
}

QCoro::Task<std::optional<CallMediaCredentials>> askCredentials(
    std::function<QCoro::Task<std::optional<CallMediaCredentials>>(QString)> ask, QString callId)
{
    if (!ask)
        co_return std::nullopt;
    try {
        auto asking = ask(std::move(callId));
        co_return co_await std::move(asking);
    } catch (const std::exception& error) {
        qCWarning(callPagePortsLog) << "call media credentials failed:" << error.what();
        co_return std::nullopt;
    }
}

// The knocks of one page's call: the client they are read and answered over, kept with them.
class PageKnocks final : public QObject
{
public:
    PageKnocks(std::function<std::optional<QString>()> tokens, ChatInboxRouter* router, GatewayConnectHook onConnect,
               CallPageState& page)
        : QObject(&page)
        , client(std::move(tokens))
        , requests(CallJoinRequests::Options{client, router, std::move(onConnect),
                                             [owner = &page](const QString&) {
                                                 // A knock that left may be a guest now in: read the guests again.
                                                 if (owner->isMounted())
                                                     owner->parts().participants().guests().forget();
                                             },
                                             [owner = &page](const PendingJoinRequest& request) {
                                                 if (owner->isMounted())
                                                     owner->parts().participants().announceKnock(request);
                                             }})
    {
    }

    CallPeopleClient client;
    CallJoinRequests requests;
};

// The audio mix of one page's call, kept with the page.
class PageAudio final : public QObject
{
public:
    PageAudio(CallPageState& page, Scheduler& scheduler, CallSessionRegistry& registry,
              CallDevicePreferences& preferences, std::optional<QString> userId)
        : QObject(&page), audio(page, registry, preferences, std::move(userId))
    {
        // Made with the page, before its start: the load begins once the page is up.
        CallPageState* owner = &page;
        _start = scheduler.singleShot(0, [this, owner] {
            if (owner->isMounted())
                spawn(audio.load(), "call page audio load");
        });
    }
    // A handle does not cancel its timer when it goes: the start would run on a gone page.
    ~PageAudio() override { _start.cancel(); }

    CallPageAudio audio;

private:
    TimerHandle _start;
};

// Awaits whether the call is a meeting's; the answer lands on the page's record.
QCoro::Task<void> noteScheduledMeeting(QCoro::Task<bool> asking)
{
    co_await std::move(asking);
}

// Follows the knocks of the page's call while it is joined; stops at its end. Once joined, the call
// record is read for its meeting: a meeting's page expects knocks (its guests wait in the lobby),
// whatever kind of room the meeting has.
void followKnocks(CallPageState& page, PageKnocks* knocks, std::function<QCoro::Task<bool>(QString)> isMeeting)
{
    auto asked = std::make_shared<bool>(false);
    QObject::connect(&page, &CallPageState::changed, knocks, [&page, knocks, isMeeting, asked] {
        const CallPageRecord& r = page.record();
        if (r.ended) {
            knocks->requests.dispose();
            return;
        }
        if (!r.joined || r.sessionId.isEmpty())
            return;
        if (!*asked && isMeeting) {
            *asked = true;
            spawn(noteScheduledMeeting(isMeeting(r.sessionId)), "call page reads its meeting");
        }
        const bool meeting = page.args().chatRoom.type == ChatRoomType::meeting || page.record().meetingTitle.has_value();
        knocks->requests.setFollowing(CallId::canonical(page.record().sessionId), true,
                                      meeting ? JoinRequestSource::meeting : JoinRequestSource::invite);
    });
}

// Sends the voice message; a failure is logged and told, never thrown on (the ring ends the call
// after it either way).
QCoro::Task<void> sendVoiceMessageTold(std::function<QCoro::Task<void>(CallVoiceMessage)> send,
                                       std::function<void(const QString&, qint64)> snack, CallVoiceMessage message)
{
    try {
        co_await send(std::move(message));
    } catch (const std::exception& error) {
        qCWarning(callPagePortsLog) << "call voice message not sent:" << error.what();
        if (snack)
            snack(QStringLiteral("Couldn't send your voice message."), 4000);
    }
}

// Whether the call behind the page is a scheduled meeting, read from its record.
QCoro::Task<bool> readScheduledMeeting(QPointer<CallPageState> page, std::function<std::optional<QString>()> token,
                                       QString callId)
{
    std::optional<Json> record;
    try {
        record = co_await CallBackendClient(std::move(token)).call(CallId::canonical(callId));
    } catch (const std::exception&) {
        record.reset();
    }
    co_return page && scheduledMeetingFrom(*page, record);
}

// A part's trace line under the page's call.
std::function<void(const QString&, const QString&, const Json&)> pageTrace(CallPageState& page)
{
    QPointer<CallPageState> owner(&page);
    return [owner](const QString& feature, const QString& message, const Json& fields) {
        QString callId;
        if (owner)
            callId = owner->record().sessionId.isEmpty() ? owner->args().callId : owner->record().sessionId;
        traceCall(feature, message, callPageTraceOptions(callId, fields));
    };
}

} // namespace

CallTraceOptions callPageTraceOptions(const QString& callId, const Json& fields)
{
    CallTraceOptions options;
    options.callId = CallId::canonical(callId);
    options.fields = fields.is_object() ? fields : Json::object();
    // The parts name an error's level, code and message among their fields; the log keeps them apart.
    if (const auto level = options.fields.find("level"); level != options.fields.end()) {
        if (level->is_string() && level->get<std::string>() == "error")
            options.level = TraceLevel::error;
        options.fields.erase(level);
    }
    if (const auto code = options.fields.find("error_code"); code != options.fields.end()) {
        if (code->is_string())
            options.errorCode = traceErrorCodeFromText(QString::fromStdString(code->get<std::string>()));
        options.fields.erase(code);
    }
    if (const auto text = options.fields.find("error_message"); text != options.fields.end()) {
        if (text->is_string())
            options.errorMessage = QString::fromStdString(text->get<std::string>());
        options.fields.erase(text);
    }
    return options;
}

bool scheduledMeetingFrom(CallPageState& page, const std::optional<Json>& record)
{
    if (!record || !record->is_object())
        return false;
    const auto meeting = record->find("meeting");
    if (meeting == record->end() || !meeting->is_object())
        return false;
    const auto title = meeting->find("title");
    if (title != meeting->end() && title->is_string() && !title->get<std::string>().empty()) {
        const QString text = QString::fromStdString(title->get<std::string>());
        if (page.record().meetingTitle != text)
            page.update([&text](CallPageRecord& r) { r.meetingTitle = text; });
    }
    // The people panel copies the meeting's own link.
    const auto link = meeting->find("meeting_link");
    if (link != meeting->end() && link->is_string() && !link->get<std::string>().empty()) {
        const QString text = QString::fromStdString(link->get<std::string>());
        if (page.record().meetingLink != text)
            page.update([&text](CallPageRecord& r) { r.meetingLink = text; });
    }
    return true;
}

CallVoiceRecorder callVoiceRecorder(AudioRecordingService* recorder)
{
    CallVoiceRecorder voice;
    if (!recorder)
        return voice;
    QPointer<AudioRecordingService> heard(recorder);
    voice.requestPermission = [heard]() -> QCoro::Task<bool> {
        if (!heard)
            co_return false;
        co_return co_await heard->requestPermission();
    };
    // Kept until sent: the message is made from the file after the stop.
    voice.start = [heard]() -> QCoro::Task<bool> {
        if (!heard)
            co_return false;
        co_return co_await heard->startRecording(RecordingStorage::persistent);
    };
    voice.stop = [heard]() -> QCoro::Task<std::optional<QString>> {
        if (!heard)
            co_return std::nullopt;
        co_return co_await heard->stopRecording();
    };
    voice.recordedDurationMs = [heard]() -> qint64 { return heard ? qint64(heard->durationSeconds()) * 1000 : 0; };
    voice.fileSize = [](const QString& path) -> qint64 { return QFileInfo(path).size(); };
    return voice;
}

QCoro::Task<CallMediaJoinResult> joinCallMedia(CallMediaJoinSteps steps, QString callId)
{
    CallMediaJoinResult result;
    CallMediaClient* client = steps.client ? steps.client() : nullptr;
    if (!client || !steps.scheduler || !steps.clock || callId.isEmpty()) {
        const QString why = !client && steps.whyNoClient ? steps.whyNoClient() : QString();
        result.failure = why.isEmpty() ? callMediaJoinFallback() : why;
        result.dialogMessage = result.failure;
        co_return result;
    }
    std::optional<CallMediaCredentials> credentials = steps.given;
    if (!credentials)
        credentials = co_await askCredentials(steps.credentials, callId);
    if (!credentials) {
        result.failure = callMediaJoinFallback();
        result.dialogMessage = result.failure;
        co_return result;
    }
    auto renew = steps.renew;
    CallMediaRefresh refresh = [renew, callId]() { return askCredentials(renew, callId); };
    std::shared_ptr<CallMediaEngine> engine;
    if (steps.makeEngine) {
        engine = steps.makeEngine(callId, *credentials, std::move(refresh));
    } else {
        CallMediaEngine::Deps deps{*client, *steps.scheduler, *steps.clock, CallEffectsSupport{}, {}};
        engine = std::make_shared<CallMediaEngine>(callId, *credentials, std::move(refresh), std::move(deps));
    }
    if (!engine) {
        result.failure = callMediaJoinFallback();
        result.dialogMessage = result.failure;
        co_return result;
    }
    // The camera's failure is told during the join, before anyone follows the engine.
    auto cameraFailed = std::make_shared<std::optional<bool>>();
    const QMetaObject::Connection camera
        = QObject::connect(engine.get(), &CallMediaEngine::mediaEvent, engine.get(), [cameraFailed](const CallMediaEvent& event) {
              if (const auto* failed = std::get_if<CallLocalCameraFailed>(&event))
                  *cameraFailed = failed->missing;
          });
    const auto stopHearing = qScopeGuard([camera] { QObject::disconnect(camera); });
    try {
        auto joining = engine->join(steps.publishCamera, true);
        co_await std::move(joining);
    } catch (const CallMediaJoinException& error) {
        result.failure = error.message();
        result.dialogMessage = error.message();
        co_return result;
    } catch (const std::exception& error) {
        qCWarning(callPagePortsLog) << "call media join failed:" << error.what();
        result.failure = callMediaJoinFallback();
        result.dialogMessage = result.failure;
        co_return result;
    }
    if (steps.confirmJoined)
        steps.confirmJoined(callId);
    result.joined = true;
    result.cameraFailed = *cameraFailed;
    result.engine = std::move(engine);
    co_return result;
}

namespace {

QCoro::Task<void> afterCallWait(Scheduler& scheduler, qint64 ms)
{
    Completer<void> done;
    const TimerHandle timer = scheduler.singleShot(ms, [done]() mutable { done.complete(); });
    co_await done.task();
}


// The page's after-call check over the account's analysis trigger; whether the call was
// recorded is kept as the page changes, since the page may be gone by the time it runs.
std::function<QCoro::Task<void>(QString)> afterCallCheckOf(
    AccountSession& session, CallPageState& page, Scheduler& scheduler,
    std::function<QCoro::Task<std::optional<Json>>(QString)> fetch, std::function<void()> refresh)
{
    auto recorded = std::make_shared<bool>(page.record().recorded);
    QObject::connect(&page, &CallPageState::changed, &page,
                     [recorded, owner = &page] { *recorded = *recorded || owner->record().recorded; });
    QPointer<CallPageState> watched(&page);
    CallAnalysisTrigger* analysis = &CallAnalysisTrigger::of(session);
    return [watched, recorded, scheduler = &scheduler, fetch = std::move(fetch), analysis,
            refresh = std::move(refresh)](QString callId) {
        CallAfterCallPorts ports;
        ports.wait = [scheduler](qint64 ms) { return afterCallWait(*scheduler, ms); };
        ports.fetchCallState = fetch;
        ports.pageMounted = [watched] { return watched && watched->isMounted(); };
        ports.recorded = *recorded;
        ports.followingSession = [watched] { return watched && watched->sessionBinding().isSubscribed(); };
        ports.followSession = [watched] {
            if (watched)
                spawn(watched->sessionBinding().setupSessionStatusSubscription(),
                      "call page follows the session after leaving");
        };
        ports.analyse = [analysis](QString sessionId) { return analysis->afterCall(true, std::move(sessionId)); };
        ports.refresh = refresh;
        return checkAfterCall(std::move(ports), std::move(callId));
    };
}

} // namespace

static CallPagePartsDeps accountCallPageParts(AccountSession& session, CallPageState& page, const CallPageDeps& base,
                                              std::function<std::optional<QString>()> currentToken)
{
    AccountCalls& calls = accountCallsOf(session);
    SupabaseCallService* intents = &calls.intents();
    CallSessionRegistry& registry = calls.registry();
    CallPagePartsDeps parts{CallPageTeardownDeps{base.clock, base.scheduler, registry, &calls.teardown()},
                            CallPageRingDeps{base.clock, base.scheduler, base.userId},
                            CallPageParticipantsDeps{base.clock, base.scheduler, registry, base.userId}};
    parts.callState = &calls.callState();
    parts.callSignals = &calls.callSignals();

    CallPageTeardownDeps& end = parts.teardown;
    end.cancelCall = [intents](QString callId) -> QCoro::Task<void> {
        co_await intents->cancelCallSession(std::move(callId));
    };
    end.hangUpCall = [intents](QString callId) { return intents->hangUpCallSession(std::move(callId)); };
    end.leaveCall = [intents](QString callId) { return intents->leaveCallSession(std::move(callId)); };
    end.reportQuality = [currentToken](CallQualityReport report,
                                       std::optional<CallQualityFigures> measured) -> QCoro::Task<void> {
        co_await CallBackendClient(currentToken)
            .reportQuality(report.callId, report.connectionDrops, report.durationSeconds, measured,
                           report.worstQuality);
    };
    end.analytics = base.analytics;
    end.stopRingback = base.stopRingback;
    end.endOverlayCall = base.closeSurface;
    // The account's presence says it is in a call from the media join (below) to the call's end.
    ActivePresenceService* presence = &session.activePresence();
    end.setInCall = [presence](bool inCall) { presence->setInCall(inCall); };
    // The call just left, with how many stay in it, for the room's card of this user.
    end.optimisticLeave = [userId = base.userId](const QString& callId, int othersInCall) {
        CallOverlayController::callLeft(callId, othersInCall, userId);
    };
    AccountCallMedia* media = &accountCallMediaOf(session);
    end.holdController = [media]() -> CallHoldController* { return &media->hold(); };
    end.releaseEngine = [](std::shared_ptr<CallMediaEngine> engine) -> QCoro::Task<void> { co_await engine->leave(); };
    // The end's report carries what the page's engine sampled over the call.
    QPointer<CallPageState> measuredPage(&page);
    end.measuredQuality = [measuredPage]() -> std::optional<CallQualityFigures> {
        const std::shared_ptr<CallMediaEngine> engine = measuredPage ? measuredPage->engineBinding().engine() : nullptr;
        if (!engine)
            return std::nullopt;
        return callQualityFigures(engine->measuredQuality());
    };
    // The incoming side keeps the call this device is in, for a rejoin after a restart.
    AccountSession* account = &session;
    end.persistActiveCall = [account](const QString& callType, const QString& roomId, const QString& sessionId) {
        if (IncomingCalls* incoming = madeIncomingCalls(*account))
            incoming->activeCalls().persist(callType, std::nullopt, roomId, sessionId);
    };
    end.clearPersistedCall = [account] {
        if (IncomingCalls* incoming = madeIncomingCalls(*account))
            incoming->activeCalls().clear();
    };

    CallPageRingDeps& ring = parts.ring;
    ring.consumePendingSession = [intents]() { return intents->consumePendingSession(); };
    ring.createCall = [intents](QString callId, CallType type, QString chatRoomId, QStringList calleeIds) {
        return intents->createCall(std::move(callId), type, std::move(chatRoomId), std::move(calleeIds));
    };
    ring.ringCallees = [intents](QString callId) { return intents->ringCallees(std::move(callId)); };
    ring.newCallId = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
    ring.startRingback = base.startRingback;
    ring.stopRingback = base.stopRingback;
    ring.endOverlayCall = base.closeSurface;
    ring.restoreOverlay = base.restoreSurface;
    CallPageState* owner = &page;
    ring.resubscribeSession = [owner] {
        spawn(owner->sessionBinding().setupSessionStatusSubscription(), "call page session status");
    };

    CallPageParticipantsDeps& people = parts.participants;
    people.fetchCallState = base.fetchCallState;
    // Names and avatars from the account's users (this user's own profile for the signed-in id).
    UserService* users = &session.users();
    people.userById = [users](QString userId) -> QCoro::Task<std::optional<Json>> {
        const std::optional<User> user = co_await users->getUserById(std::move(userId));
        if (!user)
            co_return std::nullopt;
        co_return user->toJson();
    };
    people.lookupRoom = [currentToken](QString roomId) -> QCoro::Task<std::optional<Json>> {
        co_return co_await CallBackendClient(currentToken).room(std::move(roomId));
    };
    people.ringCallees = [intents](QString callId, QStringList recipients) {
        return intents->ringCallees(std::move(callId), std::move(recipients));
    };
    // The meeting behind the call is read from the call record; the page keeps its title.
    QPointer<CallPageState> watched(&page);
    auto isMeeting = [watched, currentToken](QString callId) {
        return readScheduledMeeting(watched, currentToken, std::move(callId));
    };
    people.isScheduledMeeting = isMeeting;
    end.isScheduledMeeting = isMeeting;
    people.followCallRoom = [watched](const QString& roomId) {
        if (watched && watched->isMounted())
            spawn(watched->parts().participants().resolveCallRoom(roomId), "call page follows its room");
    };
    // The pill follows the page's changes: a change told is a pill refreshed.
    people.refreshPill = [watched] {
        if (watched)
            watched->update([](CallPageRecord&) {});
    };
    // The call's audio mix (volumes, muted-for-me, hold) over the page's engine and tiles.
    QPointer<PageAudio> mix(new PageAudio(page, base.scheduler, registry, media->devicePreferences(), base.userId));
    people.applyAudioMix = [mix] {
        if (mix)
            mix->audio.apply();
    };
    people.audio = [mix]() -> CallPageAudio* { return mix ? &mix->audio : nullptr; };
    people.trace = pageTrace(page);
    people.flushTrace = [] { flushCallTrace(true); };
    end.trace = pageTrace(page);
    end.flushTrace = [] { flushCallTrace(true); };
    ring.trace = pageTrace(page);
    ring.flushTrace = [] { flushCallTrace(true); };
    auto* knocks = new PageKnocks(currentToken, &session.inboxRouter(), gatewayReconnects(session.gateway()), page);
    followKnocks(page, knocks, isMeeting);
    QPointer<PageKnocks> heard(knocks);
    people.admit = [heard](PendingJoinRequest request) -> QCoro::Task<void> {
        if (!heard)
            throw std::runtime_error("the call's knocks are gone");
        co_await heard->requests.admit(std::move(request));
    };
    people.deny = [heard](PendingJoinRequest request) -> QCoro::Task<void> {
        if (!heard)
            throw std::runtime_error("the call's knocks are gone");
        co_await heard->requests.deny(std::move(request));
    };
    people.callGuests = [client = &knocks->client, heard](QString sessionId) -> QCoro::Task<QList<CallGuest>> {
        if (!heard)
            co_return QList<CallGuest>{};
        co_return co_await client->callGuests(std::move(sessionId));
    };
    people.knocks = [heard] { return heard ? heard->requests.requests() : QList<PendingJoinRequest>{}; };
    people.knocksLoading = [heard] { return heard && heard->requests.loading(); };
    // The people panel reads the knocks on each page change.
    QObject::connect(&knocks->requests, &CallJoinRequests::requestsChanged, &page,
                     [watched] { if (watched) watched->update([](CallPageRecord&) {}); });
    QObject::connect(&knocks->requests, &CallJoinRequests::loadingChanged, &page,
                     [watched] { if (watched) watched->update([](CallPageRecord&) {}); });
    people.inviteEmails = [heard](QString callId, QStringList emails) -> QCoro::Task<CreateCallInvitesResult> {
        if (!heard)
            throw std::runtime_error("the call's people are gone");
        co_return co_await heard->client.createCallInvites(std::move(callId), std::move(emails));
    };
    people.searchPeople = [users](QString query, std::optional<QString> teamId) -> QCoro::Task<QList<ChatParticipant>> {
        const QList<User> found = co_await users->searchWorkspaceRoster(query, std::move(teamId));
        QList<InvitePerson> people;
        for (const User& user : found) {
            InvitePerson person;
            person.userId = user.id;
            person.name = user.displayName;
            person.avatarUrl = user.avatarUrl;
            if (!user.email.isEmpty())
                person.email = user.email;
            people.append(person);
        }
        co_return callPeopleCandidates(people, query, {});
    };
    return parts;
}

QCoro::Task<void> checkAfterCall(CallAfterCallPorts ports, QString callId)
{
    try {
        if (ports.wait)
            co_await ports.wait(1000);
        if (!ports.fetchCallState)
            co_return;
        auto reading = ports.fetchCallState(callId);
        const std::optional<Json> state = co_await std::move(reading);
        if (!state || !state->is_object())
            co_return;
        const auto mounted = [&ports] { return ports.pageMounted && ports.pageMounted(); };
        if (!callOverForEveryone(*state)) {
            if (mounted() && ports.followSession && !(ports.followingSession && ports.followingSession()))
                ports.followSession();
            co_return;
        }
        // Only a recorded call has anything to analyse.
        if (!ports.recorded || !ports.analyse)
            co_return;
        const auto refresh = [&ports, &mounted] {
            if (ports.refresh && mounted())
                ports.refresh();
        };
        refresh();
        spawn(ports.analyse(callId), "call analysis after the call");
        for (const qint64 gap : {500, 1500, 3000}) {
            if (!ports.wait)
                break;
            co_await ports.wait(gap);
            refresh();
        }
    } catch (const std::exception& error) {
        qCDebug(callPagePortsLog) << "after-call check ended:" << error.what();
    }
}

bool callOverForEveryone(const Json& state)
{
    const auto status = state.find("status");
    const auto endedAt = state.find("ended_at");
    const bool ended = (status != state.end() && status->is_string() && status->get<std::string>() == "ended")
                       || (endedAt != state.end() && !endedAt->is_null());
    if (!ended)
        return false;
    const auto people = state.find("participants");
    if (people == state.end() || !people->is_array())
        return true;
    for (const Json& person : *people) {
        if (person.is_object() && !person.contains("left_at"))
            return false;
    }
    return true;
}

CallQualityFigures callQualityFigures(const CallMeasuredQuality& measured)
{
    CallQualityFigures figures;
    if (measured.rttMs)
        figures.rttMs = static_cast<double>(*measured.rttMs);
    if (measured.jitterMs)
        figures.jitterMs = static_cast<double>(*measured.jitterMs);
    figures.packetLossPct = measured.packetLossPct;
    figures.screenShareFps = measured.screenShareFps;
    if (measured.screenShareHeight)
        figures.screenShareHeight = static_cast<int>(*measured.screenShareHeight);
    return figures;
}

CallPageDeps accountCallPageDeps(AccountSession& session, const CallPageArgs& args, const CallPageHostPorts& host,
                                 CallPageWindowPorts window)
{
    ProcessContext& process = session.process();
    AccountCalls& calls = accountCallsOf(session);
    CallPageDeps deps{process.clock, process.scheduler, calls.registry()};
    const SessionCredentials& credentials = session.credentials();
    deps.userId = session.userId();
    if (credentials.email)
        deps.email = credentials.email();

    SupabaseCallService* intents = &calls.intents();
    if (host.transport) {
        auto freshToken = credentials.freshToken;
        auto signalApi = std::make_shared<HttpCallSignalApi>(HttpCallSignalApi::Options{
            *host.transport,
            [freshToken]() -> QCoro::Task<std::optional<QString>> {
                if (!freshToken)
                    co_return std::nullopt;
                co_return co_await freshToken();
            },
            [] { return AppConstants::backendUrl(); }});
        deps.fetchCallState = [signalApi](QString callId) { return signalApi->fetchCallState(std::move(callId)); };
    }
    auto currentToken = credentials.currentToken;
    deps.callRecord = [currentToken](QString callId) -> QCoro::Task<std::optional<Json>> {
        co_return co_await CallBackendClient(currentToken).call(std::move(callId));
    };
    deps.leaveCall = [intents](QString callId) { return intents->leaveCallSession(std::move(callId)); };
    deps.createSession = [intents]() -> QCoro::Task<std::optional<QString>> {
        const std::optional<CallSession> created = co_await intents->consumePendingSession();
        if (!created)
            co_return std::nullopt;
        co_return created->sessionId;
    };

    CallMediaJoinSteps steps;
    steps.given = args.media;
    steps.credentials = [intents](QString callId) { return intents->joinCredentialsV2(std::move(callId)); };
    steps.renew = [intents](QString callId) { return intents->renewMediaCredentials(std::move(callId)); };
    if (host.media) {
        steps.client = host.media;
    } else {
        // The account's client, made from the process's maker at the first call.
        AccountCallMedia* media = &accountCallMediaOf(session);
        steps.client = [media]() { return media->mediaClient(); };
        steps.makeEngine = [media](QString callId, CallMediaCredentials credentials, CallMediaRefresh refresh) {
            return media->makeEngine(std::move(callId), std::move(credentials), std::move(refresh));
        };
        steps.whyNoClient = [media]() {
            const CallMediaAvailability availability = media->mediaAvailability();
            return availability.available ? QString() : availability.message;
        };
    }
    steps.scheduler = &process.scheduler;
    steps.clock = &process.clock;
    steps.publishCamera = args.callType == CallType::video;
    ActivePresenceService* presence = &session.activePresence();
    steps.confirmJoined = [intents, presence](QString callId) {
        spawn(intents->confirmMediaJoinedV2(std::move(callId)), "call media joined");
        presence->setInCall(true);
    };
    deps.joinMedia = [steps](QString callId) { return joinCallMedia(steps, std::move(callId)); };

    ChatInboxRouter* router = &session.inboxRouter();
    deps.followCallEvents = [router](std::function<void(const QString&, const Json&)> sink) {
        return listenToInboxStream(*router, &ChatInboxRouter::calls,
                                   [sink](const InboxEvent& event) { sink(event.kind, event.data); });
    };
    ChatGateway* gateway = &session.gateway();
    deps.onReconnect = [gateway](std::function<void()> hook) -> std::function<void()> {
        return gateway->onReconnect(std::move(hook));
    };
    // The platform's transport, for the page's roster refresh after a change of network.
    deps.followConnectivity = [](std::function<void(const ConnectivityResults&)> sink) -> std::function<void()> {
        std::shared_ptr<ConnectivitySource> source = ConnectivitySource::createPlatformSource();
        QObject::connect(source.get(), &ConnectivitySource::connectivityChanged, source.get(), std::move(sink));
        return [source]() mutable { source.reset(); };
    };
    // "call_started" and "call_ended" go to the process's product analytics.
    Analytics* analytics = &process.analytics;
    deps.analytics = [analytics](const QString& event, const Json& properties) { analytics->capture(event, properties); };
    deps.startRingback = host.startRingback;
    deps.stopRingback = host.stopRingback;
    deps.closeSurface = window.closeSurface;
    deps.restoreSurface = window.restoreSurface;
    deps.debugLine = [](const QString& line) { qCDebug(callPagePortsLog).noquote() << line; };
    // The ring's create places the call; the prepared-session placement is for windows without it.
    deps.createSession = nullptr;
    auto playBeep = host.playNotificationBeep;
    deps.makeParts = [&session, base = deps, currentToken, window, playBeep](CallPageState& page) {
        CallPagePartsDeps parts = accountCallPageParts(session, page, base, currentToken);
        parts.ring.startCall = window.startCall;
        parts.ring.snackBar = window.snackBar;
        parts.teardown.showNotice = window.showNotice;
        parts.teardown.hasWindow = window.hasWindow;
        parts.teardown.currentPath = window.currentPath;
        parts.teardown.popRoute = window.popRoute;
        parts.teardown.navigate = window.navigate;
        parts.participants.roomById = window.roomById;
        parts.teardown.refreshRoomMessages = window.refreshRoomMessages;
        parts.teardown.refreshProviders = window.refreshProviders;
        parts.teardown.afterCallCheck = afterCallCheckOf(session, page, base.scheduler, base.fetchCallState,
                                                         window.refreshProviders);
        // A voice message is offered only where it can be sent; a failed send is told, never dropped quietly.
        if (window.sendVoiceMessage) {
            parts.ring.recorder = callVoiceRecorder(session.process().recorder);
            parts.ring.selectRoom = window.selectRoom;
            parts.ring.sendVoiceMessage = [send = window.sendVoiceMessage, snack = window.snackBar](CallVoiceMessage message) {
                return sendVoiceMessageTold(send, snack, std::move(message));
            };
        }
        parts.participants.playNotificationBeep = playBeep;
        return std::make_unique<CallPageParts>(page, std::move(parts));
    };
    return deps;
}

} // namespace tolvik
