#pragma once

#include "models/voice/transcription_status.h"
#include "utils/json/json_fwd.h"

#include <QString>

#include <optional>

namespace tolvik {

// The assistant's analysis of a video attached to a message.
struct VideoAnalysis
{
    TranscriptionStatus status = TranscriptionStatus::queued;
    QString summary; // trimmed
    QString analysis;
    QString transcript;
    qint64 attempts = 0;

    // None unless the AI context holds an "input_video" map; never throws.
    static std::optional<VideoAnalysis> fromAiContext(const std::optional<Json>& aiContext);

    bool hasNotes() const { return !analysis.isEmpty() || !transcript.isEmpty(); }
};

// The analysis, then "**Transcript**" and the transcript; none without notes.
std::optional<QString> videoAnalysisNotesMarkdown(const VideoAnalysis& video);

} // namespace tolvik
