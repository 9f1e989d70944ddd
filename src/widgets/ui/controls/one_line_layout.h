#pragma once

#include <qnamespace.h>

#include <memory>

class QFont;
class QString;
class QTextLayout;

namespace tolvik {

// `text` laid out as one line that never wraps, as the plain drawText call lays it, in the given
// direction; null when it makes more than one line.
std::unique_ptr<QTextLayout> shapeOneLine(const QString& text, const QFont& font, Qt::LayoutDirection direction);

} // namespace tolvik
