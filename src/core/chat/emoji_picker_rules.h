#pragma once

#include <QString>
#include <QStringList>

namespace tolvik {

// Skin tones of the emoji picker: 0 is the default yellow, 1..5 the five
// Fitzpatrick modifiers (U+1F3FB..U+1F3FF), light to dark.
inline constexpr int kEmojiSkinToneCount = 6;

// The Unicode name of the emoji's first code point, lower-cased ("grinning face").
QString emojiSearchName(const QString& emoji);
// The emojis whose name holds every word of the trimmed, lower-cased query,
// in their order; all of them for an empty query.
QStringList searchEmojis(const QStringList& emojis, const QString& query);
// Whether the emoji's first code point takes a skin tone modifier.
bool emojiTakesSkinTone(const QString& emoji);
// The emoji in `tone`: the modifier follows the first code point (a
// variation selector there is dropped); tone 0, an out-of-range tone or an
// emoji without tones gives the emoji unchanged.
QString emojiWithSkinTone(const QString& emoji, int tone);
// The recently used list after choosing `emoji`: it moves to the front,
// once, and the list keeps at most `cap` entries.
QStringList recordRecentEmoji(QStringList recents, const QString& emoji, int cap = 32);

} // namespace tolvik
