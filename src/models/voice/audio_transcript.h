#pragma once

#include "models/voice/transcription_status.h"
#include "utils/json/json_fwd.h"

#include <optional>

namespace tolvik {

// Where the transcription of a voice message stands.
struct AudioTranscript
{
    TranscriptionStatus status = TranscriptionStatus::queued;

    // None unless the AI context holds an "input_audio" map; an unknown or
    // missing "transcription_status" reads as queued. Never throws.
    static std::optional<AudioTranscript> fromAiContext(const std::optional<Json>& aiContext);
};

} // namespace tolvik
