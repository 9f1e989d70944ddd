#include "models/chat/media/video_analysis.h"

#include "utils/json/json_read.h"

#include <QStringList>

namespace tolvik {

std::optional<VideoAnalysis> VideoAnalysis::fromAiContext(const std::optional<Json>& aiContext)
{
    const Json* video = aiContext ? JsonRead::object(*aiContext, "input_video") : nullptr;
    if (!video)
        return std::nullopt;
    const auto trimmed = [video](std::string_view key) {
        return JsonRead::text(*video, key).value_or(QString()).trimmed();
    };
    VideoAnalysis out;
    out.status = transcriptionStatusFromWire(JsonRead::text(*video, "analysis_status").value_or(QString()));
    out.summary = trimmed("summary");
    out.analysis = trimmed("analysis");
    out.transcript = trimmed("transcript");
    out.attempts = JsonRead::integer(*video, "attempts").value_or(0);
    return out;
}

std::optional<QString> videoAnalysisNotesMarkdown(const VideoAnalysis& video)
{
    if (!video.hasNotes())
        return std::nullopt;
    QStringList parts;
    if (!video.analysis.isEmpty())
        parts.append(video.analysis);
    if (!video.transcript.isEmpty())
        parts.append(QStringLiteral("**Transcript**\n\n") + video.transcript);
    return parts.join(QStringLiteral("\n\n"));
}

} // namespace tolvik
