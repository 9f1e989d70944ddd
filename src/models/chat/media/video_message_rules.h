#pragma once

#include "models/chat/media/video_analysis.h"

#include <QSizeF>
#include <QString>

#include <optional>

namespace tolvik {

struct ChatMessage;

// What a video message's box may be, from the width its bubble offers.
struct VideoMessageBox
{
    // An ordinary video: at least `minimum`, at most `maximum`; a video note: exactly `maximum`.
    QSizeF minimum;
    QSizeF maximum;
    // The box drawn: the ratio fitted into the limits (the circle for a video note).
    QSizeF size;
    double cornerRadius = 6;
    bool circle = false;
    // The width the analysis line under the box may take.
    double contentWidth = 0;
};

inline constexpr double kDefaultVideoAspectRatio = 4.0 / 3.0;
inline constexpr double kMinVideoAspectRatio = 0.5625;
inline constexpr double kMaxVideoAspectRatio = 1.7778;
inline constexpr double kVideoNoteMinDiameter = 140;
inline constexpr double kVideoNoteMaxDiameter = 240;

// The placeholder a video message carries without a caption.
inline const QString kVideoPlaceholderContent = QStringLiteral("🎥 Video");

// The content is a caption: not empty, not the placeholder, not the file name.
bool videoMessageHasCaption(const ChatMessage& message);

// The ratio the box is drawn with: the reported one (4/3 before a report), clamped.
double videoBoxAspectRatio(std::optional<double> reported);

// Whether a new report replaces the kept ratio: a number above 0 that differs
// from the kept one by more than 0.01.
bool videoAspectRatioChanges(std::optional<double> kept, double reported);

// `offeredWidth` not finite or not above 0 counts as 400; `usesSheet` for
// windows narrower than 768 points.
VideoMessageBox videoMessageBox(double offeredWidth, bool usesSheet, std::optional<double> aspectRatio,
                                double screenHeight, bool videoNote);

// The analysis line under a video: running, failed (with or without a retry), or done.
struct VideoAnalysisLine
{
    bool inProgress = false;
    bool failed = false;
    QString inProgressText;
    QString failedText;
    bool offersRetry = false;
};

// `retriesRefused`: the backend refused a further retry of this message.
VideoAnalysisLine videoAnalysisLine(const VideoAnalysis& analysis, bool retriesRefused);

} // namespace tolvik
