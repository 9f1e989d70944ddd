#include "providers/calls/call_speaker_rename.h"

#include "providers/session/account_session_provider.h"

namespace tolvik {

const Provider<CallSpeakerRenameSenderHolder> callSpeakerRenameSenderProvider{
    "callSpeakerRenameSenderProvider", [](StateContainer& container) {
        // The account's tokens: the sender is made again for the next account.
        const SessionTokenSource tokens = sessionTokensOf(container);
        return std::make_unique<CallSpeakerRenameSenderHolder>(std::make_shared<const CallSpeakerRenameSender>(
            [tokens](QString sessionKey,
                     CallBackendClient::SpeakerRename rename) -> QCoro::Task<std::optional<LearnedTranscriptWord>> {
                co_return co_await CallBackendClient(tokens).renameSpeaker(std::move(sessionKey), std::move(rename));
            }));
    }};

std::function<QCoro::Task<void>(QString, QString, QString, QString, bool)>
speakerLabelRenamer(std::shared_ptr<const CallSpeakerRenameSender> sender)
{
    return [sender](QString callId, QString speaker, QString name, QString userId, bool merge) -> QCoro::Task<void> {
        CallBackendClient::SpeakerRename rename;
        rename.name = std::move(name);
        rename.speaker = std::move(speaker);
        if (!userId.isEmpty())
            rename.userId = std::move(userId);
        rename.merge = merge;
        co_await (*sender)(std::move(callId), std::move(rename));
    };
}

} // namespace tolvik
