#include "models/voice/audio_transcript.h"

#include "utils/json/json_read.h"

namespace tolvik {

std::optional<AudioTranscript> AudioTranscript::fromAiContext(const std::optional<Json>& aiContext)
{
    const Json* audio = aiContext ? JsonRead::object(*aiContext, "input_audio") : nullptr;
    if (!audio)
        return std::nullopt;
    return AudioTranscript{transcriptionStatusFromWire(JsonRead::text(*audio, "transcription_status").value_or(QString()))};
}

} // namespace tolvik
