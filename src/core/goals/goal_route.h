#pragma once

#include <QString>

namespace tolvik {

// The goal page: "/goals/" and the id as one encoded path segment.
QString goalRoute(const QString& goalId);

} // namespace tolvik
