#pragma once

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"

#include <QMargins>
#include <QRectF>

class QPainter;

namespace tolvik {

// The centred pill of transcript notices (room events, day separators):
// its text style, its vertical spacing and its box.
class RoomNoticePill
{
public:
    // The gap the message list gives day separators, and the one the room's
    // own notices use.
    static constexpr double kDaySeparatorGap = 32;
    static constexpr double kNoticeGap = 8;
    // The widest a box may be, as a share of the window's width.
    static constexpr double kMaxWidthShare = 0.85;

    // Every notice text: the small body style, weight 500, ink 30.
    static TextStyle textStyle(const AppTokens& tokens);
    // Half above, half below: the gap, plus the transcript's group gap when
    // the row opens a run; nothing at the sides.
    static QMargins marginOf(bool usesSheet, bool opensRun, double gap);
    // The ink 05 box with the card radius.
    static void paintBox(QPainter& painter, const QRectF& box, const AppTokens& tokens);
};

} // namespace tolvik
