#pragma once

namespace tolvik {

// The spacing of the chat transcript column, one preset per layout: compact
// below 768 points of window width, regular from there on.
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

    // Where the message text starts: the highlight's bleed plus the avatar column.
    double textInset() const { return gutter + 40; }

    static constexpr ChatTranscriptSpacing compact() { return {6, 24, 8, 22, 4, 32, 8, 2, 2}; }
    static constexpr ChatTranscriptSpacing regular() { return {4, 16, 16, 20, 5, 32, 8, 2, 2}; }
    static constexpr ChatTranscriptSpacing forLayout(bool usesSheet) { return usesSheet ? compact() : regular(); }

    bool operator==(const ChatTranscriptSpacing&) const = default;
};

// Full-window surfaces without a panel header keep their top controls clear
// of the window buttons: ours are drawn over the content in a frameless window.
inline constexpr bool macOsWindowButtonsOverlap = true;

} // namespace tolvik
