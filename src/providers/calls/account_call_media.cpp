#include "providers/calls/account_call_media.h"

#include "platform/host_channels.h"
#include "providers/calls/account_calls.h"
#include "providers/session/account_session_provider.h"
#include "services/calls/call_device_prefs.h"
#include "services/calls/call_hold_controller.h"
#include "services/calls/calls_v2_client.h"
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
    : _devicePreferences(std::make_unique<CallDevicePreferences>(session.process().preferences))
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
}

AccountCallMedia::~AccountCallMedia() = default;

CallDevicePreferences& AccountCallMedia::devicePreferences() { return *_devicePreferences; }
CallHoldController& AccountCallMedia::hold() { return *_hold; }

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
