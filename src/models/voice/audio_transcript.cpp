#include "models/voice/audio_transcript.h"

#include "utils/json/json_read.h"

namespace tolvik {

std::optional<AudioTranscript> AudioTranscript::fromAiContext(const std::optional<Json>& aiContext)
{
    const Json* audio = aiContext ? JsonRead::object(*aiContext, "input_audio") : nullptr;
    if (!audio)
        return std::nullopt;
    AudioTranscript out;
    const QString status = JsonRead::text(*audio, "transcription_status").value_or(QString());
    if (status == QLatin1String("running"))
        out.status = TranscriptionStatus::running;
    else if (status == QLatin1String("complete"))
        out.status = TranscriptionStatus::complete;
    else if (status == QLatin1String("failed"))
        out.status = TranscriptionStatus::failed;
    return out;
}

} // namespace tolvik
