#pragma once

#include <QList>
#include <QStringView>

namespace tolvik {

// A stretch of a text: one colour emoji (a whole grapheme, with its skin tone,
// joiners and variation selector), or text between emoji.
struct EmojiRun
{
    qsizetype start = 0;
    qsizetype length = 0;
    bool emoji = false;

    bool operator==(const EmojiRun&) const = default;
};

// The text cut into emoji and the text around them, in order; a text without
// emoji is one run (or none when empty).
QList<EmojiRun> emojiRuns(QStringView text);

// Whether one grapheme shows as a colour emoji: a pictograph of the emoji
// planes, a symbol that shows as emoji by default, a flag, or anything asked
// for with U+FE0F or made a keycap.
bool isEmojiGrapheme(QStringView grapheme);

} // namespace tolvik
