#pragma once

#include <QLatin1String>
#include <QString>

namespace tolvik {

// The state of a transcription or analysis job.
enum class TranscriptionStatus { queued, running, complete, failed };

// "running", "complete" and "failed" by name; anything else is queued.
inline TranscriptionStatus transcriptionStatusFromWire(const QString& text)
{
    if (text == QLatin1String("running"))
        return TranscriptionStatus::running;
    if (text == QLatin1String("complete"))
        return TranscriptionStatus::complete;
    if (text == QLatin1String("failed"))
        return TranscriptionStatus::failed;
    return TranscriptionStatus::queued;
}

} // namespace tolvik
