#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace tolvik {

class SnackBarHost;

// Undoes a change; answers the refusal's text, or none when the undo worked.
using UndoStep = std::function<QCoro::Task<std::optional<QString>>()>;

inline constexpr qint64 kUndoSnackBarMs = 10000;
inline constexpr qint64 kUndoRefusalMs = 4000;

// Shows `message` with "Undo" for 10 s. "Undo" runs the step; a refusal shows
// its text for 4 s, with "Retry" (the same step again) when retryOnRefusal.
// Returns the snack bar's id in `host`; 0 without a host.
quint64 showUndoSnackBar(SnackBarHost* host, const QString& message, UndoStep undo, bool retryOnRefusal = false);

} // namespace tolvik
