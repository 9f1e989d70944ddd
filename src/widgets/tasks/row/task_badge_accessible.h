#pragma once

class QWidget;

namespace tolvik {

// Screen readers hear a plain group header as a heading, and a chevron that
// folds something as a button with its expanded state.
void markTaskHeading(QWidget* widget);
void markTaskExpandable(QWidget* widget, bool expanded);

} // namespace tolvik
