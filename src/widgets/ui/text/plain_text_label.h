#pragma once

#include "core/theme/app_tokens.h"

#include <QString>

class QColor;

class QLabel;
class QWidget;

namespace tolvik {

// A word-wrapping label that shows its text as plain text, in the body font at
// `pixelSize` times the user's text size and the current theme's colour for `role`, both
// followed live.
QLabel* plainTextLabel(const QString& text, ColorRole role, int pixelSize, bool bold = false, QWidget* parent = nullptr);
// The same in a colour of the caller's (a tone the theme has no role for).
QLabel* plainTextLabel(const QString& text, const QColor& ink, int pixelSize, bool bold = false, QWidget* parent = nullptr);

} // namespace tolvik
