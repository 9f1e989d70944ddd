#include "models/chat/media/video_message_rules.h"

#include "models/chat/messages/chat_message.h"

#include <algorithm>
#include <cmath>

namespace tolvik {

bool videoMessageHasCaption(const ChatMessage& message)
{
    const QString& content = message.content;
    if (content.isEmpty() || content == kVideoPlaceholderContent)
        return false;
    return !message.fileName || content != *message.fileName;
}

double videoBoxAspectRatio(std::optional<double> reported)
{
    const double ratio = reported && std::isfinite(*reported) && *reported > 0 ? *reported : kDefaultVideoAspectRatio;
    return std::clamp(ratio, kMinVideoAspectRatio, kMaxVideoAspectRatio);
}

bool videoAspectRatioChanges(std::optional<double> kept, double reported)
{
    if (!std::isfinite(reported) || reported <= 0)
        return false;
    return !kept || std::abs(*kept - reported) > 0.01;
}

VideoMessageBox videoMessageBox(double offeredWidth, bool usesSheet, std::optional<double> aspectRatio,
                                double screenHeight, bool videoNote)
{
    const double offered = std::isfinite(offeredWidth) && offeredWidth > 0 ? offeredWidth : 400;
    const double w = offered * (usesSheet ? 0.80 : 0.84);
    VideoMessageBox box;
    box.contentWidth = w;
    if (videoNote) {
        const double d = std::clamp(std::clamp(w, kVideoNoteMinDiameter, kVideoNoteMaxDiameter), 0.0, offered);
        box.minimum = box.maximum = box.size = QSizeF(d, d);
        box.cornerRadius = d / 2;
        box.circle = true;
        return box;
    }
    const double r = videoBoxAspectRatio(aspectRatio);
    const double h = std::clamp(w / r, 40.0, std::max(40.0, 0.55 * screenHeight));
    box.minimum = QSizeF(40, 40);
    box.maximum = QSizeF(std::max(40.0, w), h);
    const double width = std::min(box.maximum.width(), h * r);
    box.size = QSizeF(std::max(40.0, width), std::clamp(width / r, 40.0, h));
    return box;
}

VideoAnalysisLine videoAnalysisLine(const VideoAnalysis& analysis, bool retriesRefused)
{
    VideoAnalysisLine line;
    line.inProgress = analysis.status == TranscriptionStatus::queued || analysis.status == TranscriptionStatus::running;
    line.failed = analysis.status == TranscriptionStatus::failed;
    line.inProgressText = QStringLiteral("Wendo is watching…");
    const bool final = retriesRefused || analysis.attempts >= 3;
    line.failedText = final ? QStringLiteral("Couldn't analyse this video") : QStringLiteral("Couldn't analyse");
    line.offersRetry = !final;
    return line;
}

} // namespace tolvik
