#pragma once

namespace tolvik {

// Makes the time grid's painted busy and entry blocks readable by assistive technology: the
// day area gets one button node per block, labelled as the block reads. Installed once.
void installCalendarGridAccessibility();

} // namespace tolvik
