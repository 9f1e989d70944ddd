#include "widgets/chat/transcript/room_notice_pill.h"

#include "core/layout/chat_transcript_spacing.h"
#include "core/theme/apple_spacing.h"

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
    QPainterPath path;
    const double radius = AppleSpacing::cardBorderRadius();
    path.addRoundedRect(box, radius, radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, tokens.ink(5));
    painter.restore();
}

} // namespace tolvik
