#include "widgets/access/access_ui.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/sharing/share_sources.h"
#include "widgets/display/clamped_text.h"

#include <exception>

namespace tolvik {

ClampedText* accessText(const QString& text, double size, int weight, std::function<QColor()> color, QWidget* parent,
                        int lines)
{
    return new ClampedText(
        text,
        [size, weight] {
            TextStyle style = AppleTypography::bodyStyle();
            style.size = size;
            style.weight = weight;
            return style.toFont();
        },
        std::move(color), lines, parent);
}

ClampedText* accessInkText(const QString& text, double size, int weight, InkStep ink, QWidget* parent, int lines)
{
    return accessText(text, size, weight, [ink] { return currentTokens().ink(ink); }, parent, lines);
}

QCoro::Task<std::optional<QString>> accessAttempt(std::function<QCoro::Task<void>()> operation)
{
    std::exception_ptr failure;
    try {
        co_await operation();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_return accessFailureText(failure);
    co_return std::nullopt;
}

} // namespace tolvik
