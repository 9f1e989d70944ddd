#pragma once

class QWidget;

namespace tolvik {

// Screen-reader state for the kit's choice controls: a selected trigger,
// segment or pill, and the on/off state of a switch. The marks are read by an
// accessibility factory that stands in front of the kit's plain button nodes.
void setAccessibleSelected(QWidget* control, bool selected);
void setAccessibleToggle(QWidget* control, bool on);

} // namespace tolvik
