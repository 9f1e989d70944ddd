#pragma once

#include <QString>

namespace tolvik {

// A wallet amount with the default locale's grouping ("1,234,567" in English).
QString formatAmount(qint64 amount);

} // namespace tolvik
