#pragma once

#include "core/theme/app_tokens.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

class QColor;
class QWidget;

namespace tolvik {

class ClampedText;

// A line of the access views in the body face at `size` and `weight`.
ClampedText* accessText(const QString& text, double size, int weight, std::function<QColor()> color,
                        QWidget* parent = nullptr, int lines = 1);
// The same in one of the theme's ink steps.
ClampedText* accessInkText(const QString& text, double size, int weight, InkStep ink, QWidget* parent = nullptr,
                           int lines = 1);

// Awaits one write of an access view: none when it worked, else the failure
// as the access views word it.
[[nodiscard]] QCoro::Task<std::optional<QString>> accessAttempt(std::function<QCoro::Task<void>()> operation);

} // namespace tolvik
