#include "widgets/computers/computer_parts.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/async/async_errors.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/ui/text/themed_label.h"

namespace tolvik {

QLabel* computerText(const QString& text, double size, int weight, int ink, QWidget* parent)
{
    auto* label = new ThemedLabel(
        text, [size, weight] { return AppleTypography::role(weight, size).toFont(); },
        [ink] { return currentTokens().ink(ink); }, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QLabel* computerCommandText(const QString& text, double size, QWidget* parent)
{
    auto* label = new ThemedLabel(
        text,
        [size] {
            QFont font = AppleTypography::role(AppleTypography::regular(), size).toFont();
            font.setFamily(AppleTypography::monoFontFamily());
            font.setStyleHint(QFont::Monospace);
            return font;
        },
        [] { return currentTokens().ink(90); }, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

void computerSay(const QWidget* near, const QString& text)
{
    if (SnackBarHost* host = SnackBarHost::forWidget(near)) {
        host->dismissCurrent();
        host->show(SnackBarRequest{text, {}, {}, 4000});
    }
}

QString computerFailureText(const std::exception_ptr& failure)
{
    QString text = exceptionText(failure);
    const qsizetype at = text.indexOf(QLatin1String("Exception: "));
    if (at >= 0)
        text.remove(at, 11);
    return text;
}

} // namespace tolvik
