#pragma once

namespace tolvik {

// The state of a transcription or analysis job.
enum class TranscriptionStatus { queued, running, complete, failed };

} // namespace tolvik
