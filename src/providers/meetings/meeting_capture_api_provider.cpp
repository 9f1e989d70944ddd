#include "providers/meetings/meeting_capture_api_provider.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/session/account_session.h"

namespace tolvik {

const Provider<MeetingCaptureApiHolder> meetingCaptureApiProvider{
    "meetingCaptureApiProvider", [](StateContainer& container) {
        AccountSession* session = sessionOf(container);
        auto api = session ? std::make_shared<const MeetingCaptureApi>(session->credentials().currentToken)
                           : std::make_shared<const MeetingCaptureApi>(BackendJsonClient::signedOut(
                                 QStringLiteral("/api/v1"), MeetingCaptureApi::kReceiveTimeoutMs));
        return std::make_unique<MeetingCaptureApiHolder>(std::move(api));
    }};

} // namespace tolvik
