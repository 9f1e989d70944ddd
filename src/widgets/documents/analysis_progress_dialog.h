#pragma once

class QWidget;

namespace tolvik {

class Scheduler;

// "Call Analysis in Progress": a modal card over the window, shown after the current turn and
// only while none shows there already. Neither a click outside nor Escape closes it; it goes
// after 3 s (on `scheduler`, none: the event loop's timers) or on closeAnalysisProgressDialog.
void showAnalysisProgressDialog(QWidget* window, Scheduler* scheduler = nullptr);
void closeAnalysisProgressDialog(QWidget* window);
// The card shown over that window, or none.
QWidget* shownAnalysisProgressDialog(const QWidget* window);

} // namespace tolvik
