#pragma once

#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>

#include <optional>

namespace tolvik {

// Texts at least this long are parsed on the CPU pool; shorter ones cost less
// than the hop there and back.
inline constexpr qsizetype kLargeJsonBytes = 64 * 1024;

// parseJson for a body that may be large (a page of rooms or messages): on the
// CPU pool from kLargeJsonBytes on, at once on the calling thread below.
[[nodiscard]] QCoro::Task<std::optional<Json>> parseLargeJson(QByteArray utf8);

} // namespace tolvik
