#include "widgets/display/retry_line.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/display/clamped_text.h"
#include "widgets/ui/controls/small_button.h"

#include <QHBoxLayout>

namespace tolvik {

RetryLine::RetryLine(const QString& message, std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent), _message(message)
{
    setObjectName(QStringLiteral("retryLine"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* text = new ClampedText(
        message,
        [] {
            TextStyle style = AppleTypography::bodyStyle();
            style.size = 12;
            return style.toFont();
        },
        [] { return currentTokens().ink(InkStep::ink70); }, 2, this);
    text->setObjectName(QStringLiteral("retryLineMessage"));
    row->addWidget(text, 1, Qt::AlignVCenter);
    _button = new SmallButton(QStringLiteral("Retry"), SmallButtonTone::ghost, this);
    _button->setObjectName(QStringLiteral("retryLineButton"));
    row->addWidget(_button, 0, Qt::AlignVCenter);
    connect(_button, &SmallButton::tapped, this, [onRetry = std::move(onRetry)] {
        if (onRetry)
            onRetry();
    });
}

} // namespace tolvik
