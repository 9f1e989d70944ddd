#include "providers/calls/call_speaker_rename.h"

#include "services/calls/call_backend_client.h"

namespace tolvik {

const Provider<CallSpeakerRenameSenderHolder> callSpeakerRenameSenderProvider{
    "callSpeakerRenameSenderProvider", [](StateContainer&) {
        return std::make_unique<CallSpeakerRenameSenderHolder>(std::make_shared<const CallSpeakerRenameSender>(
            [](QString callId, QString speaker, QString name, QString userId, bool merge) -> QCoro::Task<void> {
                co_await CallBackendClient().renameSpeaker(std::move(callId), std::move(speaker), std::move(name),
                                                           std::move(userId), merge);
            }));
    }};

} // namespace tolvik
