#include "providers/calls/account_call_media.h"

#include "platform/host_channels.h"
#include "providers/calls/account_calls.h"
#include "providers/calls/call_page/call_page_engine.h"
#include "providers/session/account_session_provider.h"
#include "services/calls/call_device_prefs.h"
#include "services/calls/call_hold_controller.h"
#include "services/calls/call_session_registry.h"
#include "services/calls/call_trace.h"
#include "services/calls/calls_v2_client.h"
#include "services/calls/media/call_media_client.h"
#include "services/calls/media/call_media_engine.h"
#include "services/calls/supabase_call_service.h"
#include "services/session/process_context.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"

#include <QPointer>

namespace tolvik {

namespace {

QCoro::Task<void> tellSystemCallUiOfHold(HostChannels& host, QString sessionId, bool held)
{
    try {
        Json arguments = Json::object();
        arguments["session_id"] = sessionId;
        arguments["held"] = held;
        const Json answer =
            co_await host.invoke(QStringLiteral("tolvik/callkit_hold"), QStringLiteral("setCallHeld"), std::move(arguments));
        static_cast<void>(answer);
    } catch (...) {
        logCaughtFailure(logCategory("calls.hold"), "telling the system call UI of a hold", QtDebugMsg);
    }
}

} // namespace

AccountCallMedia::AccountCallMedia(AccountSession& session)
    : _session(session)
    , _devicePreferences(std::make_unique<CallDevicePreferences>(session.process().preferences))
{
    HostChannels& host = session.process().host;
    CallsV2Client& intents = accountCallsOf(session).intents().intents();
    CallHoldController::Deps deps{
        session.process().preferences,
        [userId = session.userId()]() -> std::optional<QString> { return userId; },
        [&host](QString sessionId, bool held) { return tellSystemCallUiOfHold(host, std::move(sessionId), held); },
        [&intents, token = session.credentials().currentToken](QString sessionId, bool held) -> QCoro::Task<void> {
            const std::optional<QString> current = token ? token() : std::nullopt;
            // Without a token nothing is sent: the hold is this device's alone.
            if (!current || current->isEmpty())
                co_return;
            const std::optional<CallsV2Client::Answer> answer = co_await intents.hold(*current, held, sessionId);
            static_cast<void>(answer);
        },
    };
    _hold = std::make_unique<CallHoldController>(std::move(deps));
    // Before any call can be held: a hold reaches the engine and the flags the registry keeps.
    wireCallHold(*_hold, accountCallsOf(session).registry());
}

AccountCallMedia::~AccountCallMedia() = default;

CallDevicePreferences& AccountCallMedia::devicePreferences() { return *_devicePreferences; }
CallHoldController& AccountCallMedia::hold() { return *_hold; }

CallMediaClient* AccountCallMedia::mediaClient()
{
    if (!_clientMade) {
        _clientMade = true;
        const CallMediaClientMaker& maker = _session.process().makeCallMediaClient;
        // Capture and playback start on the devices saved for this user, read when they start.
        MediaDevicePicks picks = [prefs = _devicePreferences.get(),
                                  userId = _session.userId()](MediaDeviceKind kind) -> std::optional<QString> {
            const CallDevicePrefs saved = prefs->loadNow(userId);
            switch (kind) {
            case MediaDeviceKind::audioInput:
                return saved.microphoneId;
            case MediaDeviceKind::audioOutput:
                return saved.speakerId;
            case MediaDeviceKind::videoInput:
                return saved.cameraId;
            }
            return std::nullopt;
        };
        if (maker)
            _client = maker(std::move(picks), _whyNoMedia);
        else
            _whyNoMedia = QStringLiteral("this program carries no media client");
        if (!_client) {
            CallTraceOptions options;
            options.level = TraceLevel::warn;
            options.errorCode = TraceErrorCode::media;
            options.errorMessage = _whyNoMedia;
            traceCall(QStringLiteral("media"), QStringLiteral("call media is unavailable on this computer"),
                      std::move(options));
        }
    }
    return _client.get();
}

CallMediaAvailability AccountCallMedia::mediaAvailability()
{
    if (mediaClient())
        return CallMediaAvailability{true, {}};
    return CallMediaAvailability{false, QString::fromUtf8(kMediaUnavailable)};
}

std::shared_ptr<CallMediaEngine> AccountCallMedia::makeEngine(
    QString callId, CallMediaCredentials credentials,
    std::function<QCoro::Task<std::optional<CallMediaCredentials>>()> refresh)
{
    if (!mediaClient())
        return nullptr;
    ProcessContext& process = _session.process();
    CallMediaEngine::Deps deps{*_client, process.scheduler, process.clock, CallEffectsSupport{},
                               [] { flushCallTrace(true); }, &process.host};
    // The engine may outlive the session (a page still leaving it): it keeps the client with it.
    std::shared_ptr<CallMediaClient> client = _client;
    return std::shared_ptr<CallMediaEngine>(
        new CallMediaEngine(std::move(callId), std::move(credentials), std::move(refresh), std::move(deps)),
        [client](CallMediaEngine* engine) { delete engine; });
}

void wireCallHold(CallHoldController& hold, CallSessionRegistry& registry)
{
    CallSessionRegistry* calls = &registry;
    CallHoldHooks hooks;
    hooks.engineOf = [calls](const QString& sessionId) { return registryEngine(*calls, sessionId).get(); };
    hooks.cameraOn = [calls](const QString& sessionId) { return calls->isCameraOn(sessionId); };
    hooks.microphoneMuted = [calls](const QString& sessionId) { return calls->getMuteState(sessionId); };
    hooks.holdAudio = [calls](QString sessionId, bool held) { return calls->setAudioHeld(std::move(sessionId), held); };
    hooks.activeSessions = [calls] { return calls->sessions().ids(); };
    hold.wire(std::move(hooks));
}

std::optional<QString> callToHoldFor(const CallHoldController& hold, const CallSessionRegistry& registry)
{
    for (const QString& sessionId : registry.sessions().ids()) {
        if (!hold.isHeld(sessionId))
            return sessionId;
    }
    return std::nullopt;
}

AccountCallMedia& accountCallMediaOf(AccountSession& session)
{
    if (AccountCallMedia* made = session.part<AccountCallMedia>())
        return *made;
    auto part = std::make_unique<AccountCallMedia>(session);
    AccountCallMedia& media = *part;
    session.adopt(std::move(part));
    return media;
}

AccountCallMedia* callMediaOf(StateContainer& container)
{
    AccountSession* session = sessionOf(container);
    return session ? &accountCallMediaOf(*session) : nullptr;
}

} // namespace tolvik
