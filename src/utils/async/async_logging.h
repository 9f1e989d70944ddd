#pragma once

#include <QLoggingCategory>

namespace tolvik {

// "tolvik.async": errors of started-and-not-awaited work and dropped late results.
Q_DECLARE_LOGGING_CATEGORY(lcTolvikAsync)

} // namespace tolvik
