#pragma once

#include "core/theme/apple_typography.h"

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace tolvik {

// A wrapping label of plain text in one font and colour.
QLabel* chatPlainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
QLabel* chatPlainLabel(const QString& text, const TextStyle& style, const QColor& color, QWidget* parent = nullptr);

} // namespace tolvik
