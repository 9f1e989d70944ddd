#pragma once

class QEasingCurve;

namespace tolvik {

// The standard ease-in-out of the design's motion: cubic (0.42, 0) (0.58, 1).
const QEasingCurve& easeInOutCurve();
// The ease-out of the design's motion: cubic (0, 0) (0.58, 1).
const QEasingCurve& easeOutCurve();

} // namespace tolvik
