#pragma once

#include <QString>

namespace tolvik {

// "Mar 4" for a date of this year, "Mar 4, 2025" otherwise; from a calendar
// date ("2025-03-04") or a timestamp (read in local time). Unreadable input
// comes back unchanged.
QString shortDay(const QString& text);

} // namespace tolvik
