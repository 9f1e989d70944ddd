#pragma once

#include "core/layout/breakpoints.h"

namespace tolvik {

// The spacing and text sizes of the chat transcript column, one preset per
// layout: compact below 768 points of window width, regular from there on.
struct ChatTranscriptSpacing
{
    double rowGap = 4;
    double groupGap = 16;
    double gutter = 16;
    double nameLineHeight = 20;
    double nameGap = 5;
    double avatar = 32;
    double avatarGap = 8;
    double bubbleInset = 2;
    double reactionGap = 2;
    // Message text: its size, line height (a multiple of the size) and the gap between paragraphs.
    double bodyFontSize = 14;
    double bodyLineHeight = 1.4286;
    double paragraphGap = 4;

    // Where the message text starts: the highlight's bleed plus the avatar column.
    double textInset() const { return gutter + 40; }
    // The gap before a list item: half the text size.
    double listGap() const { return bodyFontSize / 2; }

    static constexpr ChatTranscriptSpacing compact() { return {6, 24, 8, 22, 4, 32, 8, 2, 2, 16, 1.25, 6}; }
    static constexpr ChatTranscriptSpacing regular() { return {4, 16, 16, 20, 5, 32, 8, 2, 2, 14, 1.4286, 4}; }
    static constexpr ChatTranscriptSpacing forLayout(bool usesSheet) { return usesSheet ? compact() : regular(); }
    // The preset of a window width; wide windows (1920, 2560) get 1.1 and 1.2 times the text size.
    static ChatTranscriptSpacing atWidth(double viewportWidth)
    {
        if (!isDesktopWidth(viewportWidth))
            return compact();
        ChatTranscriptSpacing spacing = regular();
        spacing.bodyFontSize *= viewportWidth >= 2560 ? 1.2 : viewportWidth >= 1920 ? 1.1 : 1.0;
        return spacing;
    }

    bool operator==(const ChatTranscriptSpacing&) const = default;
};

// Full-window surfaces without a panel header keep their top controls clear
// of the window buttons: ours are drawn over the content in a frameless window.
inline constexpr bool macOsWindowButtonsOverlap = true;

} // namespace tolvik
