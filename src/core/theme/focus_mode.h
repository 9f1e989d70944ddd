#pragma once

#include <QString>

namespace tolvik {

// Which accent family the interface uses.
enum class FocusMode { Me, Work, Community };

// "me", "work", "community": the text the colour accessors take.
QString focusModeKey(FocusMode mode);
// "FocusMode.me".
QString focusModeText(FocusMode mode);
// "Me", "Work", "Community".
QString focusModeName(FocusMode mode);
QString focusModeDescription(FocusMode mode);
// The mode's glyph in the line-icon font (Lucide: user, briefcase, globe).
char32_t focusModeIcon(FocusMode mode);

} // namespace tolvik
