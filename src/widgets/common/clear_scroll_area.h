#pragma once

class QScrollArea;
class QString;
class QWidget;

namespace tolvik {

// A vertical scroll area that draws nothing of its own, for rows over a card or
// panel surface: no frame, no horizontal bar, no focus, a transparent viewport.
QScrollArea* makeClearScrollArea(const QString& objectName, QWidget* parent = nullptr);

} // namespace tolvik
