#include "providers/calls/call_speaker_rename.h"

#include "providers/session/account_session_provider.h"
#include "services/calls/call_backend_client.h"

namespace tolvik {

const Provider<CallSpeakerRenameSenderHolder> callSpeakerRenameSenderProvider{
    "callSpeakerRenameSenderProvider", [](StateContainer& container) {
        // The account's tokens: the sender is made again for the next account.
        const SessionTokenSource tokens = sessionTokensOf(container);
        return std::make_unique<CallSpeakerRenameSenderHolder>(std::make_shared<const CallSpeakerRenameSender>(
            [tokens](QString callId, QString speaker, QString name, QString userId, bool merge) -> QCoro::Task<void> {
                co_await CallBackendClient(tokens).renameSpeaker(std::move(callId), std::move(speaker), std::move(name),
                                                           std::move(userId), merge);
            }));
    }};

} // namespace tolvik
