#include "widgets/chat/media/audio_message_content.h"

#include "models/chat/messages/message_content_kind.h"
#include "models/voice/audio_transcript.h"
#include "utils/json/json_read.h"
#include "widgets/chat/agents/widget_message_content.h"
#include "widgets/chat/media/audio_message_widget.h"

namespace tolvik {

AudioMessageInputs audioMessageInputsFor(const MessageContentInput& input, bool withUploadControls)
{
    const ChatMessage& message = input.message;
    AudioMessageInputs in;
    in.audioUrl = message.fileUrl.value_or(QString());
    const std::optional<AudioTranscript> transcript = AudioTranscript::fromAiContext(message.aiContext);
    in.isTranscribing = transcript
        && (transcript->status == TranscriptionStatus::queued || transcript->status == TranscriptionStatus::running);
    in.transcriptionFailed = transcript && transcript->status == TranscriptionStatus::failed;
    // None: the failure is said without a retry.
    in.retryTranscription = input.actions.retryTranscription;
    in.isMe = input.isOwn;
    if (input.isOwn)
        in.ownBubbleInk = input.state.ownTextColor;
    in.senderAvatarUrl = message.senderAvatar.value_or(QString());
    in.senderId = message.senderId;
    in.senderName = message.senderName;
    in.messageId = message.id;
    in.fileName = message.fileName.value_or(QString());
    if (message.aiContext) {
        if (const std::optional<double> seconds = JsonRead::number(*message.aiContext, "audio_duration_seconds");
            seconds && *seconds > 0 && *seconds < 24 * 3600)
            in.durationMs = qint64(*seconds * 1000);
    }
    if (withUploadControls) {
        const MessageContentState& state = input.state;
        const bool active = state.retryingUpload || (state.online && !state.uploadPaused);
        const bool uploading = isUploadingMedia(message);
        in.uploadRunning = uploading && active;
        in.retryUploadOffered = uploading && !active;
        in.pauseUploadOffered = in.uploadRunning;
        in.uploadRetrying = state.retryingUpload;
    }
    return in;
}

std::unique_ptr<MessageContentView> buildAudioMessageContent(const MessageContentInput& input, bool withUploadControls)
{
    AudioMessageDeps deps;
    deps.playbacks = input.audioPlaybacks;
    deps.audio = input.media.voiceNotes;
    deps.session = input.media.audioFocus;
    auto* player = new AudioMessageWidget(audioMessageInputsFor(input, withUploadControls), std::move(deps));
    if (const auto retry = input.actions.retryUpload)
        QObject::connect(player, &AudioMessageWidget::uploadRetryRequested, player, retry);
    if (const auto pause = input.actions.pauseUpload)
        QObject::connect(player, &AudioMessageWidget::uploadPauseRequested, player, pause);
    return std::make_unique<WidgetMessageContent>(nullptr, player, 0);
}

} // namespace tolvik
