#include "widgets/chat/transcript/room_notice_pill.h"

#include "core/layout/chat_transcript_spacing.h"
#include "core/theme/apple_spacing.h"
#include "widgets/ui/controls/app_shape_fill.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tolvik {

TextStyle RoomNoticePill::textStyle(const AppTokens& tokens)
{
    return AppleTypography::bodySmStyle().withWeight(500).withColor(tokens.ink(30));
}

QMargins RoomNoticePill::marginOf(bool usesSheet, bool opensRun, double gap)
{
    const double total = gap + (opensRun ? ChatTranscriptSpacing::forLayout(usesSheet).groupGap : 0);
    const int top = int(std::floor(total / 2));
    return QMargins(0, top, 0, int(std::ceil(total / 2)));
}

void RoomNoticePill::paintBox(QPainter& painter, const QRectF& box, const AppTokens& tokens)
{
    const double radius = AppleSpacing::cardBorderRadius();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Every day separator and notice fills one of a few pills: drawn once, copied after. Filled
    // afresh, a pill's soft edges make enough spans that the raster engine waits on its pool.
    fillShapeCached(painter, box, tokens.ink(5), {kRoomNoticePillShape, {radius}}, [radius](const QRectF& at) {
        QPainterPath path;
        path.addRoundedRect(at, radius, radius);
        return path;
    });
    painter.restore();
}

} // namespace tolvik
